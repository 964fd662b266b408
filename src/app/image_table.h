// The image list: one row per image with its file name and an action cell of four buttons, and
// rows that can be dragged to reorder the images. The rows are a model over the project's paths
// and the buttons are painted, so ten thousand images cost no more widgets than ten.
#pragma once

#include "core/catalogue.h"
#include "core/project_types.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QTableView>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tabulon {

// The rows of the list: the image paths in page order, shown by file name.
class ImageListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;

  // Replaces every row. The list is shared with the project it came from, not copied.
  void set_paths(std::shared_ptr<const PathList> paths);
  const PathList& paths() const { return *paths_; }
  // Shares `paths` when they are the rows already shown (after a drag has moved one): no reset,
  // so the selection and scroll position stay.
  void adopt_paths(std::shared_ptr<const PathList> paths) { paths_ = std::move(paths); }
  // Moves one row so that it ends at `target`, counted among the rows without it.
  void move_row(int source, int target);
  void set_header_labels(const QStringList& labels) { header_labels_ = labels; }
  // The fit mode each row's photo is drawn with; without it every row reads as Fit.
  void set_fit_mode_of(std::function<FitMode(const std::string&)> fit_mode_of) { fit_mode_of_ = std::move(fit_mode_of); }
  FitMode fit_mode_at(int row) const;
  // Rows show their photo's small picture from `thumbnails`, turned by `rotation_of` (degrees).
  void set_thumbnails(class ListThumbnails* thumbnails, std::function<int(const std::string&)> rotation_of);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  Qt::DropActions supportedDropActions() const override;

 private:
  std::shared_ptr<const PathList> paths_ = std::make_shared<const PathList>();
  QStringList header_labels_;
  std::function<FitMode(const std::string&)> fit_mode_of_;
  class ListThumbnails* thumbnails_ = nullptr;
  std::function<int(const std::string&)> rotation_of_;
  bool thumbnails_arrived_ = false;  // a repaint of the pictures is queued
};

class MyImageTableWidget : public QTableView {
  Q_OBJECT

 public:
  using PathFn = std::function<void(const std::string&)>;

  // The buttons of an action cell, left to right.
  enum class RowButton { fit_toggle, rotate_ccw, rotate_cw, remove };
  static constexpr std::array<RowButton, 4> ROW_BUTTONS = {RowButton::fit_toggle, RowButton::rotate_ccw,
                                                           RowButton::rotate_cw, RowButton::remove};

  // `remove` and `reordered` are required. The other operations may be empty: their buttons are
  // shown and do nothing. Every button passes the path of its row.
  MyImageTableWidget(PathFn remove, std::function<void()> reordered, PathFn rotate_ccw = {}, PathFn rotate_cw = {},
                     PathFn toggle_image_fit = {}, QWidget* parent = nullptr);

  ImageListModel* list_model() const { return model_; }
  int rowCount() const { return model_->rowCount(); }
  int columnCount() const { return model_->columnCount(); }
  // Replaces every row with one per path; selection and scroll position start afresh.
  void set_paths(std::shared_ptr<const PathList> paths) { model_->set_paths(std::move(paths)); }

  // The path of a row, or no value outside the rows.
  std::optional<std::string> path_at_row(int row) const;
  // The paths of the selected rows, in row order.
  PathList selected_paths() const;

  // Where a row's button is drawn, in viewport coordinates, and what its tooltip and icon are.
  QRect button_rect(int row, RowButton button) const;
  QString button_tooltip(RowButton button) const;
  const QIcon& button_icon(RowButton button) const;
  // The fit button shows the row's own mode: its icon and the name a screen reader says.
  const QIcon& button_icon(int row, RowButton button) const;
  static QString fit_button_name(FitMode mode);
  // The button under a viewport position, if any.
  std::optional<std::pair<int, RowButton>> button_at(const QPoint& position) const;

  // The row where the current drag started; no value outside a drag.
  std::optional<int> _drag_row_index;

 protected:
  void startDrag(Qt::DropActions supported_actions) override;
  // Files dragged in from elsewhere are the window's to take, not a move of rows.
  void dragEnterEvent(QDragEnterEvent* event) override;
  // Moves the dragged row itself (the view's own move is suppressed), then calls the reorder
  // operation once the drop has fully finished.
  void dropEvent(QDropEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  // The menu key and Shift+F10 open the context menu at the current row.
  void keyPressEvent(QKeyEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  friend class ImageActionDelegate;

  // A press on a button arms it; the release over the same button runs its operation.
  void press_button(int row, RowButton button);
  void release_button(int row, RowButton button);
  void set_hovered(std::optional<std::pair<int, RowButton>> hovered);
  void update_row_actions(int row);

  ImageListModel* model_ = nullptr;
  std::array<QIcon, 4> icons_;
  std::array<QIcon, 4> fit_icons_;  // one per fit mode, in FitMode order
  std::optional<std::pair<int, RowButton>> hovered_;
  std::optional<std::pair<int, RowButton>> pressed_;

  PathFn _remove_image_by_path_fn;
  std::function<void()> _drop_event_callback_fn;
  PathFn _rotate_ccw_fn;
  PathFn _rotate_cw_fn;
  PathFn _toggle_image_fit_fn;
};

}  // namespace tabulon
