// The image list: one row per image with its file name and an action cell of four buttons, and
// rows that can be dragged to reorder the images.
#pragma once

#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace tabulon {

// The widget in the second column of a row: it carries the row's image path and holds the fit,
// rotate and remove buttons.
class ImageActionCell : public QWidget {
  Q_OBJECT

 public:
  explicit ImageActionCell(std::string image_path, QWidget* parent = nullptr)
      : QWidget(parent), path(std::move(image_path)) {}

  const std::string path;
};

// The remove button of an action cell, bound to its image path.
class MyImageTableRemoveButton : public QPushButton {
  Q_OBJECT

 public:
  explicit MyImageTableRemoveButton(std::string image_path, const QString& text = QString(), QWidget* parent = nullptr)
      : QPushButton(text, parent), path(std::move(image_path)) {}

  const std::string path;
};

class MyImageTableWidget : public QTableWidget {
  Q_OBJECT

 public:
  using PathFn = std::function<void(const std::string&)>;

  // `remove` and `reordered` are required. The other operations may be empty: their buttons are
  // shown and do nothing. Every button passes the path its cell was made for.
  MyImageTableWidget(PathFn remove, std::function<void()> reordered, PathFn rotate_ccw = {}, PathFn rotate_cw = {},
                     PathFn toggle_image_fit = {}, QWidget* parent = nullptr);

  // A new action cell for the path.
  QWidget* create_action_widget(const std::string& path) { return _create_action_widget(path); }
  QWidget* _create_action_widget(const std::string& path);

  // The path carried by a row's action cell, or no value for a row without one.
  std::optional<std::string> path_at_row(int row) const;

  // The row where the current drag started; no value outside a drag.
  std::optional<int> _drag_row_index;

 protected:
  void startDrag(Qt::DropActions supported_actions) override;
  // Moves the dragged row itself (the view's own move is suppressed), then calls the reorder
  // operation once the drop has fully finished.
  void dropEvent(QDropEvent* event) override;

 private:
  PathFn _remove_image_by_path_fn;
  std::function<void()> _drop_event_callback_fn;
  PathFn _rotate_ccw_fn;
  PathFn _rotate_cw_fn;
  PathFn _toggle_image_fit_fn;
};

}  // namespace tabulon
