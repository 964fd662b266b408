// The image list: its model over the paths, the painted action cells and the drag-and-drop move of one row.
#include "app/image_table.h"

#include "app/icons.h"
#include "app/list_thumbnails.h"
#include "core/constants.h"
#include "core/paths.h"
#include "core/project/image_ops.h"
#include "core/strings/placeholders.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStyle>
#include <QDropEvent>
#include <QMimeData>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTransform>
#include <QToolTip>

#include <algorithm>

namespace tabulon {

namespace {

// Column 0 shows the thumbnail and file name; this one has no display text and is painted by
// ImageActionDelegate.
constexpr int ACTION_COLUMN = 1;
constexpr int ICON_SIZE = 20;

// The enum value serves both as the button's place from the left in button_rect and as its slot in
// icons_, so reordering the enum moves the buttons and changes which icon they get.
int button_index(MyImageTableWidget::RowButton button) { return static_cast<int>(button); }

// A cell with a wide photo in it, drawn as the mode places it: whole inside the cell (Fit), or
// covering it with a mark where the picture is held (start, centre, end).
QIcon fit_mode_icon(FitMode mode, const QColor& ink) {
  constexpr int side = 32;
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // The square's centre is 4.5 + 11.5 = 16 both ways, the middle of the 32 pixel side; the bar and
  // the middle dot below are centred on the same point.
  const QRectF cell(4.5, 4.5, 23, 23);
  painter.setPen(QPen(ink, 2));
  painter.setBrush(Qt::NoBrush);
  if (mode == FitMode::fit) {
    painter.drawRect(cell);
    painter.setBrush(ink);
    painter.drawRect(QRectF(7.5, 11.5, 17, 9));
    return QIcon(pixmap);
  }
  QColor shade = ink;
  shade.setAlphaF(0.35);
  painter.setBrush(shade);
  painter.drawRect(cell);
  // Modes other than fill_start and fill_end get the middle. With a radius of 4 the dot spans 6 to
  // 14 at the start and 18 to 26 at the end, so it stays inside the square's 4.5 to 27.5.
  const double x = mode == FitMode::fill_start ? 10 : mode == FitMode::fill_end ? 22 : 16;
  painter.setPen(Qt::NoPen);
  painter.setBrush(ink);
  painter.drawEllipse(QPointF(x, 16), 4, 4);
  return QIcon(pixmap);
}

}  // namespace

// ---- Model ------------------------------------------------------------------------------------

void ImageListModel::set_paths(std::shared_ptr<const PathList> paths) {
  // The reset makes attached views drop their selection and current row, which is why
  // keyPressEvent has to cope with having no current row.
  beginResetModel();
  // A null pointer becomes an empty list, because rowCount and the other readers dereference
  // paths_ without a check.
  paths_ = paths ? std::move(paths) : std::make_shared<const PathList>();
  endResetModel();
}

// Here target is the row the photo has after the move, not a gap between rows. A source out of
// range changes nothing, while a target out of range is pulled to the nearest end.
void ImageListModel::move_row(int source, int target) {
  const int count = rowCount();
  if (source < 0 || source >= count) return;
  target = std::clamp(target, 0, count - 1);
  // Qt counts the destination among the rows before the move.
  const int destination = target > source ? target + 1 : target;
  // Qt refuses a move that leaves the row in place, so source == target ends here with the list
  // untouched. For a move from 1 to 3 the destination is 4; from 3 to 1 it is 1.
  if (!beginMoveRows(QModelIndex(), source, source, QModelIndex(), destination)) return;
  // The rows are shared with the project; a drag works on a copy of its own.
  auto moved_rows = std::make_shared<PathList>(*paths_);
  std::string moved = std::move((*moved_rows)[static_cast<std::size_t>(source)]);
  moved_rows->erase(moved_rows->begin() + source);
  // Erasing first shifts the later rows up by one, so inserting at target is right in both
  // directions: A B C D with 0 moved to 2 becomes B C D, then B C A D.
  moved_rows->insert(moved_rows->begin() + target, std::move(moved));
  // Swapping the pointer between beginMoveRows and endMoveRows leaves other holders of the old
  // list with their order unchanged.
  paths_ = std::move(moved_rows);
  endMoveRows();
}

// A valid parent means a cell, and cells have no children in a flat table, so Qt's model contract
// wants 0 there.
int ImageListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(paths_->size());
}

int ImageListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

// Column 0 answers from the path at that row; column 1 answers just the accessible text, as its
// buttons exist only as paint.
QVariant ImageListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (index.column() != 0) {
    // The painted buttons have no widgets; the cell names them, the fit button with its mode.
    if (role != Qt::AccessibleTextRole) return {};
    return QStringLiteral("%1, %2, %3, %4")
        .arg(MyImageTableWidget::fit_button_name(fit_mode_at(index.row())),
             QCoreApplication::translate("tabulon::MyImageTableWidget", "Rotate counterclockwise"),
             QCoreApplication::translate("tabulon::MyImageTableWidget", "Rotate clockwise"),
             QCoreApplication::translate("tabulon::MyImageTableWidget", "Remove"));
  }
  const std::string& path = (*paths_)[static_cast<std::size_t>(index.row())];
  // A photo moved away or unreadable is marked, so its empty cell on the page has a reason.
  const auto missing = [&path] {
    const QFileInfo file(QString::fromStdString(path));
    return !file.isFile() || !file.isReadable();
  };
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(file_name_of(path));
    case Qt::DecorationRole:
      // The file is looked up again whenever this role is asked for, so the warning appears or
      // goes away at a repaint without any stored state.
      if (missing()) return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
      if (thumbnails_) {
        QIcon picture = thumbnails_->icon(path);
        const int degrees = rotation_of_ ? rotation_of_(path) : 0;
        // A picture that is not there yet is returned as it is, and a full turn needs no work. The
        // rotation is applied here to a copy, so turning a photo needs no new thumbnail.
        if (picture.isNull() || degrees % 360 == 0) return picture;
        const QPixmap turned = picture.pixmap(ListThumbnails::SIDE).transformed(QTransform().rotate(degrees));
        return QIcon(turned);
      }
      return {};
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole: {
      // The whole name and where it lies: the row shows the name cut in the middle.
      const QString shown = QDir::toNativeSeparators(QString::fromStdString(path));
      if (missing())
        return fill_placeholders(
            QCoreApplication::translate("tabulon::MyImageTableWidget", "Missing or unreadable: {}"), {shown});
      return shown;
    }
    default:
      return {};
  }
}

QVariant ImageListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < header_labels_.size())
    return header_labels_[section];
  return QAbstractTableModel::headerData(section, orientation, role);
}

// Rows out of range, or a model without a lookup function, count as plain fit, so the painting
// code can ask without checking first. The mode is asked for afresh on each call and not cached.
FitMode ImageListModel::fit_mode_at(int row) const {
  if (row < 0 || row >= rowCount() || !fit_mode_of_) return FitMode::fit;
  return fit_mode_of_((*paths_)[static_cast<std::size_t>(row)]);
}

// The model keeps both arguments and uses them from data(), so the thumbnails object and whatever
// rotation_of captures must stay alive as long as rows are drawn.
void ImageListModel::set_thumbnails(ListThumbnails* thumbnails, std::function<int(const std::string&)> rotation_of) {
  thumbnails_ = thumbnails;
  rotation_of_ = std::move(rotation_of);
  // Pictures arrive one by one; the rows repaint once per turn of the event loop.
  connect(thumbnails_, &ListThumbnails::ready, this, [this] {
    // The first arrival sets the flag and starts a timer; later ones return at once. Ten pictures
    // arriving before the timer fires cause one dataChanged, not ten.
    if (thumbnails_arrived_) return;
    thumbnails_arrived_ = true;
    QTimer::singleShot(0, this, [this] {
      // Cleared before the signal, so a picture that arrives from here on starts a new round. The
      // row count is read now because the list may have been emptied since the timer was started.
      thumbnails_arrived_ = false;
      if (rowCount() > 0) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
    });
  });
}

// An invalid index stands for the space outside the rows. Accepting drops there lets a row be
// dropped below the last one, which dropEvent treats as a move to the end.
Qt::ItemFlags ImageListModel::flags(const QModelIndex& index) const {
  // Drops land between rows as well as on them; the list moves the row itself.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

Qt::DropActions ImageListModel::supportedDropActions() const { return Qt::MoveAction | Qt::CopyAction; }

// ---- Painted action cells ---------------------------------------------------------------------

// Draws the four buttons of an action cell as push buttons, hovered and pressed as the list says.
class ImageActionDelegate : public QStyledItemDelegate {
 public:
  explicit ImageActionDelegate(MyImageTableWidget* table) : QStyledItemDelegate(table), table_(table) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The base class paints the background and selection first, so the buttons lie on top of them.
    QStyledItemDelegate::paint(painter, option, index);
    if (index.column() != ACTION_COLUMN) return;
    QStyle* style = table_->style();
    for (const auto button : MyImageTableWidget::ROW_BUTTONS) {
      QStyleOptionButton face;
      face.initFrom(table_->viewport());
      // The same rectangles serve the hit test in button_at, so the place that reacts to a click
      // is the place drawn.
      face.rect = table_->button_rect(index.row(), button);
      face.icon = table_->button_icon(index.row(), button);
      face.iconSize = QSize(ICON_SIZE, ICON_SIZE);
      const std::pair<int, MyImageTableWidget::RowButton> self{index.row(), button};
      // Replaces the state initFrom copied from the viewport; otherwise focus or hover of the
      // whole list would show on every button.
      face.state = QStyle::State_Enabled;
      face.state |= table_->pressed_ == self ? QStyle::State_Sunken : QStyle::State_Raised;
      if (table_->hovered_ == self) face.state |= QStyle::State_MouseOver;
      else face.state &= ~QStyle::State_MouseOver;
      style->drawControl(QStyle::CE_PushButton, &face, painter, table_);
    }
  }

 private:
  MyImageTableWidget* table_;
};

// ---- The list ---------------------------------------------------------------------------------

MyImageTableWidget::MyImageTableWidget(PathFn remove, std::function<void()> reordered, PathFn rotate_ccw,
                                       PathFn rotate_cw, PathFn toggle_image_fit, QWidget* parent)
    : QTableView(parent),
      model_(new ImageListModel(this)),
      _remove_image_by_path_fn(std::move(remove)),
      _drop_event_callback_fn(std::move(reordered)),
      _rotate_ccw_fn(std::move(rotate_ccw)),
      _rotate_cw_fn(std::move(rotate_cw)),
      _toggle_image_fit_fn(std::move(toggle_image_fit)) {
  model_->set_header_labels({tr("Filename"), tr("Action")});
  setModel(model_);
  setItemDelegateForColumn(ACTION_COLUMN, new ImageActionDelegate(this));
  // Addresses column 0 by number, which exists only after setModel, so the order of these calls
  // matters.
  horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // One Tab stop: Tab leaves the list, the arrows move inside it.
  setTabKeyNavigation(false);
  setTextElideMode(Qt::ElideMiddle);
  setWordWrap(false);
  // A right click now emits customContextMenuRequested instead of opening a menu here;
  // keyPressEvent emits the same signal for the keyboard.
  setContextMenuPolicy(Qt::CustomContextMenu);
  setAccessibleName(tr("Images"));
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDragDropOverwriteMode(false);
  // Makes Qt send the hover events that viewportEvent uses to light up buttons while no mouse
  // button is held.
  viewport()->setAttribute(Qt::WA_Hover);

  // Listed in the order of the RowButton values, since button_icon indexes icons_ with them. The
  // loop below runs to the size of icons_, so this array needs at least as many entries.
  const char* icon_files[] = {FIT_SCREEN_ICON_FILENAME, ROTATE_CCW_ICON_FILENAME, ROTATE_CW_ICON_FILENAME,
                              DELETE_ICON_FILENAME};
  for (std::size_t i = 0; i < icons_.size(); ++i)
    icons_[i] = load_icon_with_aspect_ratio(icon_path(icon_files[i]), ICON_SIZE);
  // Stored under the mode's enum value, which is how button_icon looks them up for a row.
  for (const FitTerm& fit : fit_terms())
    fit_icons_[static_cast<std::size_t>(fit.id)] = fit_mode_icon(fit.id, palette().color(QPalette::ButtonText));

  // A rebuild or a move leaves no button pressed or hovered on a row that has changed.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    // Both hold row numbers, which may mean another photo after the change. With the press
    // cleared, the mouse release that follows starts no operation.
    pressed_.reset();
    hovered_.reset();
  });
  connect(model_, &QAbstractItemModel::rowsMoved, this, [this] {
    pressed_.reset();
    hovered_.reset();
  });
}

PathList MyImageTableWidget::selected_paths() const {
  // Qt gives these in selection order, not list order: clicking row 4 and then row 1 may give 4,
  // 1. The sort returns the paths as the list shows them.
  QModelIndexList rows = selectionModel()->selectedRows();
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  PathList paths;
  for (const QModelIndex& row : rows)
    if (const auto path = path_at_row(row.row())) paths.push_back(*path);
  return paths;
}

void MyImageTableWidget::dragEnterEvent(QDragEnterEvent* event) {
  // Files dragged in carry URLs. Ignoring the event leaves them to a parent widget, while drags
  // without URLs go on to the table.
  if (event->mimeData()->hasUrls()) {
    event->ignore();
    return;
  }
  QTableView::dragEnterEvent(event);
}

// Returns a copy, so the path stays usable after the rows are rebuilt; a row out of range gives
// nothing.
std::optional<std::string> MyImageTableWidget::path_at_row(int row) const {
  if (row < 0 || row >= rowCount()) return std::nullopt;
  return model_->paths()[static_cast<std::size_t>(row)];
}

QRect MyImageTableWidget::button_rect(int row, RowButton button) const {
  const QRect cell = visualRect(model_->index(row, ACTION_COLUMN));
  // A cell that is not laid out gives an empty rectangle, which contains no point and therefore
  // never counts as hit.
  if (cell.isEmpty()) return {};
  // Laid out as a row of four equal buttons with the style's spacing and no margins.
  int spacing = style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, this);
  // A negative value means the style has no single spacing to offer.
  if (spacing < 0) spacing = 6;
  // Four buttons have three gaps between them: a cell 218 wide with spacing 6 gives (218 - 18) / 4
  // = 50, with left edges at 0, 56, 112 and 168. A remainder of the division stays free at the
  // right, and a very narrow cell still gives a width of 1.
  const int width = std::max(1, (cell.width() - 3 * spacing) / 4);
  const int i = button_index(button);
  return QRect(cell.left() + i * (width + spacing), cell.top() + 1, width, std::max(1, cell.height() - 2));
}

QString MyImageTableWidget::button_tooltip(RowButton button) const {
  switch (button) {
    case RowButton::fit_toggle:
      return tr("Toggle image fit mode");
    case RowButton::rotate_ccw:
      return tr("Rotate counterclockwise");
    case RowButton::rotate_cw:
      return tr("Rotate clockwise");
    case RowButton::remove:
      return tr("Remove");
  }
  return {};
}

const QIcon& MyImageTableWidget::button_icon(RowButton button) const {
  return icons_[static_cast<std::size_t>(button_index(button))];
}

// The fit button's icon depends on the row's current mode; the other three look the same in all
// rows.
const QIcon& MyImageTableWidget::button_icon(int row, RowButton button) const {
  if (button != RowButton::fit_toggle) return button_icon(button);
  return fit_icons_[static_cast<std::size_t>(model_->fit_mode_at(row))];
}

// Static, because the model also uses it for the accessible text and has no widget at hand. A mode
// without a translation context shows its stored text.
QString MyImageTableWidget::fit_button_name(FitMode mode) {
  const FitTerm& fit = term(mode);
  const QString label = fit.label_context ? QCoreApplication::translate(fit.label_context, fit.stored)
                                          : QString::fromUtf8(fit.stored);
  return fill_placeholders(tr("Image fit: {}"), {label});
}

// A point in the gap between two buttons gives nothing, so a click there reaches the table as an
// ordinary click on the row.
std::optional<std::pair<int, MyImageTableWidget::RowButton>> MyImageTableWidget::button_at(
    const QPoint& position) const {
  const QModelIndex index = indexAt(position);
  if (!index.isValid() || index.column() != ACTION_COLUMN) return std::nullopt;
  for (const auto button : ROW_BUTTONS)
    if (button_rect(index.row(), button).contains(position)) return std::pair{index.row(), button};
  return std::nullopt;
}

void MyImageTableWidget::update_row_actions(int row) {
  if (row >= 0 && row < rowCount()) viewport()->update(visualRect(model_->index(row, ACTION_COLUMN)));
}

// Returning early when nothing changed avoids a repaint for each mouse move within one button.
// Otherwise the cell left and the cell entered are both repainted.
void MyImageTableWidget::set_hovered(std::optional<std::pair<int, RowButton>> hovered) {
  if (hovered == hovered_) return;
  if (hovered_) update_row_actions(hovered_->first);
  hovered_ = hovered;
  if (hovered_) update_row_actions(hovered_->first);
}

// Only arms the button; the operation runs in release_button.
void MyImageTableWidget::press_button(int row, RowButton button) {
  pressed_ = std::pair{row, button};
  update_row_actions(row);
}

// Acts like a push button: the operation runs if press and release hit the same button of the same
// row. Pressing Remove on row 2 and letting go on row 3 just disarms it.
void MyImageTableWidget::release_button(int row, RowButton button) {
  const auto pressed = pressed_;
  // Cleared before the operation runs, so a callback that rebuilds or repaints the list finds no
  // button held down.
  pressed_.reset();
  if (pressed) update_row_actions(pressed->first);
  // Also leaves when nothing was pressed, since an empty optional differs from any pair.
  if (pressed != std::pair{row, button}) return;
  // The operation may rebuild the rows, so the path is read first.
  const std::optional<std::string> path = path_at_row(row);
  if (!path) return;
  const PathFn* operation = nullptr;
  switch (button) {
    case RowButton::fit_toggle:
      operation = &_toggle_image_fit_fn;
      break;
    case RowButton::rotate_ccw:
      operation = &_rotate_ccw_fn;
      break;
    case RowButton::rotate_cw:
      operation = &_rotate_cw_fn;
      break;
    case RowButton::remove:
      operation = &_remove_image_by_path_fn;
      break;
  }
  if (operation && *operation) (*operation)(*path);
}

void MyImageTableWidget::keyPressEvent(QKeyEvent* event) {
  const bool menu_key = event->key() == Qt::Key_Menu ||
                        (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
  if (menu_key && rowCount() > 0) {
    // After the rows were rebuilt there may be no current row: the first selected one stands in.
    if (!currentIndex().isValid()) {
      const QModelIndexList rows = selectionModel()->selectedRows();
      // With rows selected, the current index is set without touching the selection, so a menu for
      // several photos still covers them all. With none selected, the first row becomes both
      // current and selected.
      selectionModel()->setCurrentIndex(rows.isEmpty() ? model_->index(0, 0) : rows.first(),
                                        rows.isEmpty() ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                                                       : QItemSelectionModel::NoUpdate);
    }
    Q_EMIT customContextMenuRequested(visualRect(currentIndex()).center());
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void MyImageTableWidget::mouseMoveEvent(QMouseEvent* event) {
  set_hovered(button_at(event->position().toPoint()));
  // A press on a button neither selects nor drags.
  if (pressed_) return;
  QTableView::mouseMoveEvent(event);
}

// Sees mouse events before the table's own handlers do. Returning true keeps a press on a button
// from changing the selection or starting a drag; what breaks out of the switch goes on to the
// table.
bool MyImageTableWidget::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    // The second press of two quick clicks arrives as a double click. Handling it like a press
    // makes two fast clicks on a rotate button turn the photo twice.
    case QEvent::MouseButtonDblClick: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) break;
      if (const auto hit = button_at(mouse->position().toPoint())) {
        press_button(hit->first, hit->second);
        event->accept();
        return true;
      }
      break;
    }
    case QEvent::MouseButtonRelease: {
      // With no button armed the release belongs to the table, which needs it to finish a
      // selection or a click.
      if (!pressed_) break;
      auto* mouse = static_cast<QMouseEvent*>(event);
      const auto hit = button_at(mouse->position().toPoint());
      if (hit)
        release_button(hit->first, hit->second);
      else
        release_button(-1, RowButton::remove);  // released elsewhere: disarm only
      event->accept();
      return true;
    }
    case QEvent::HoverMove:
      set_hovered(button_at(static_cast<QHoverEvent*>(event)->position().toPoint()));
      break;
    case QEvent::HoverLeave:
      set_hovered(std::nullopt);
      break;
    case QEvent::ToolTip: {
      auto* help = static_cast<QHelpEvent*>(event);
      // Tooltips over a button are answered here; elsewhere the table shows the model's tooltip
      // with the full path.
      if (const auto hit = button_at(help->pos())) {
        QString text = button_tooltip(hit->second);
        if (hit->second == RowButton::fit_toggle)
          text = QStringLiteral("%1 (%2)").arg(text, fit_button_name(model_->fit_mode_at(hit->first)));
        // Passing the button's rectangle makes the tooltip go away once the pointer leaves that
        // button.
        QToolTip::showText(help->globalPos(), text, viewport(),
                           button_rect(hit->first, hit->second));
        return true;
      }
      break;
    }
    default:
      break;
  }
  return QTableView::viewportEvent(event);
}

void MyImageTableWidget::startDrag(Qt::DropActions supported_actions) {
  const QModelIndexList rows = selectionModel()->selectedRows();
  // One row is remembered even when several are selected. Its presence during the drag also tells
  // dropEvent that the drag came from this list.
  _drag_row_index = rows.isEmpty() ? std::nullopt : std::optional<int>(rows.first().row());
  QTableView::startDrag(supported_actions);
  // The drag runs to its end inside the call above; a drag dropped elsewhere must not leave a
  // stale source row behind for a later drop.
  _drag_row_index.reset();
}

void MyImageTableWidget::dropEvent(QDropEvent* event) {
  // Without a remembered row the drag did not start here, so the drop is accepted and changes
  // nothing.
  if (!_drag_row_index) {
    event->accept();
    return;
  }
  const int source = *_drag_row_index;
  // Taken before the source row goes, so the row lands at the target's old index.
  const QModelIndex under = indexAt(event->position().toPoint());
  // The photo takes the place of the row under the pointer: row 1 dropped on row 3 ends up as row
  // 3. A drop on the empty space goes to the last row.
  int target = under.isValid() ? under.row() : rowCount() - 1;
  // A row dropped on itself ends here, so the reorder callback does not run for an unchanged
  // order.
  if (target == source) {
    event->accept();
    return;
  }

  target = std::clamp(target, 0, rowCount() - 1);
  model_->move_row(source, target);
  // The selection is rebuilt to hold just the moved photo, even when several rows were selected
  // before.
  clearSelection();
  selectRow(target);
  _drag_row_index.reset();

  // The view's own drag handling would insert or remove rows again after the drop.
  event->setDropAction(Qt::IgnoreAction);
  event->accept();
  // Runs from the event loop after this handler has returned, so a callback that rebuilds the rows
  // does not do so in the middle of the drop.
  QTimer::singleShot(0, this, [this] { _drop_event_callback_fn(); });
}

}  // namespace tabulon
