// The image list widget: rows, action cells and the drag-and-drop move of one row.
#include "app/image_table.h"

#include "app/icons.h"
#include "core/constants.h"

#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTimer>

#include <algorithm>

namespace tabulon {

MyImageTableWidget::MyImageTableWidget(PathFn remove, std::function<void()> reordered, PathFn rotate_ccw,
                                       PathFn rotate_cw, PathFn toggle_image_fit, QWidget* parent)
    : QTableWidget(parent),
      _remove_image_by_path_fn(std::move(remove)),
      _drop_event_callback_fn(std::move(reordered)),
      _rotate_ccw_fn(std::move(rotate_ccw)),
      _rotate_cw_fn(std::move(rotate_cw)),
      _toggle_image_fit_fn(std::move(toggle_image_fit)) {
  setColumnCount(2);
  setHorizontalHeaderLabels({tr("Filename"), tr("Action")});
  horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDragDropOverwriteMode(false);
}

QWidget* MyImageTableWidget::_create_action_widget(const std::string& path) {
  auto* cell = new ImageActionCell(path);
  auto* layout = new QHBoxLayout(cell);
  layout->setContentsMargins(0, 0, 0, 0);

  // Each button calls its operation with the path bound here, whatever row the cell ends up in.
  auto add_button = [&](QPushButton* button, const char* object_name, const char* icon_file, const QString& tooltip,
                        const PathFn& operation) {
    if (object_name) button->setObjectName(QString::fromLatin1(object_name));
    set_icon_with_aspect_ratio(button, icon_path(icon_file));
    button->setToolTip(tooltip);
    connect(button, &QPushButton::clicked, cell, [operation, path] {
      if (operation) operation(path);
    });
    layout->addWidget(button);
  };
  add_button(new QPushButton, "image_fit_button", FIT_SCREEN_ICON_FILENAME, tr("Toggle image fit mode"),
             _toggle_image_fit_fn);
  add_button(new QPushButton, "rotate_ccw_button", ROTATE_CCW_ICON_FILENAME, tr("Rotate counterclockwise"),
             _rotate_ccw_fn);
  add_button(new QPushButton, "rotate_cw_button", ROTATE_CW_ICON_FILENAME, tr("Rotate clockwise"), _rotate_cw_fn);
  add_button(new MyImageTableRemoveButton(path), nullptr, DELETE_ICON_FILENAME, tr("Remove"), _remove_image_by_path_fn);
  return cell;
}

std::optional<std::string> MyImageTableWidget::path_at_row(int row) const {
  const auto* cell = qobject_cast<const ImageActionCell*>(cellWidget(row, 1));
  if (!cell) return std::nullopt;
  return cell->path;
}

void MyImageTableWidget::startDrag(Qt::DropActions supported_actions) {
  const QModelIndexList rows = selectionModel()->selectedRows();
  _drag_row_index = rows.isEmpty() ? std::nullopt : std::optional<int>(rows.first().row());
  QTableWidget::startDrag(supported_actions);
  // The drag runs to its end inside the call above; a drag dropped elsewhere must not leave a
  // stale source row behind for a later drop.
  _drag_row_index.reset();
}

void MyImageTableWidget::dropEvent(QDropEvent* event) {
  if (!_drag_row_index) {
    event->accept();
    return;
  }
  const int source = *_drag_row_index;
  // Taken before the source row goes, so the row lands at the target's old index.
  const QModelIndex under = indexAt(event->position().toPoint());
  int target = under.isValid() ? under.row() : rowCount() - 1;
  if (target == source) {
    event->accept();
    return;
  }

  QTableWidgetItem* item = takeItem(source, 0);
  QWidget* old_cell = cellWidget(source, 1);
  const std::optional<std::string> path = path_at_row(source);
  removeRow(source);
  if (old_cell) old_cell->deleteLater();

  target = std::clamp(target, 0, rowCount());
  insertRow(target);
  setItem(target, 0, item);
  if (path) setCellWidget(target, 1, _create_action_widget(*path));
  clearSelection();
  selectRow(target);
  _drag_row_index.reset();

  // The view's own drag handling would insert or remove rows again after the drop.
  event->setDropAction(Qt::IgnoreAction);
  event->accept();
  QTimer::singleShot(0, this, [this] { _drop_event_callback_fn(); });
}

}  // namespace tabulon
