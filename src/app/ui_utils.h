// Small widgets of the main window: the eliding status label and the preview's scroll area.
#pragma once

#include <QLabel>
#include <QScrollArea>
#include <QString>

namespace tabulon {

class MainWindow;

// A label that shows its text cut with an ellipsis at the right when it is wider than the label,
// while text() keeps returning the whole text.
class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(const QString& text = QString(), QWidget* parent = nullptr);

  void setText(const QString& text);
  QString text() const { return _full_text; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _update_elided_text();
  QString _full_text;
};

// Lets the event loop repaint the window where a dialog that has just closed was, so that the
// dialog is gone from the screen before long work starts.
void repaint_after_dialog(QWidget* window);

// The preview's scroll area: Control with the wheel zooms, Shift with the wheel scrolls sideways.
class CustomScrollArea : public QScrollArea {
  Q_OBJECT

 public:
  explicit CustomScrollArea(MainWindow* main_window, QWidget* parent = nullptr);

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  MainWindow* main_window;
};

// Combo boxes and spin boxes under `root` take the wheel only while they have the focus; otherwise
// it scrolls what they sit in, so scrolling past a control never changes it. A click or Tab gives
// them the focus; the wheel does not.
void take_wheel_only_with_focus(QWidget* root);

// The control panel's options column: as wide as its contents need, never cut at the side, and
// scrolling up and down when the window is shorter than the options.
class OptionsScrollArea : public QScrollArea {
  Q_OBJECT

 public:
  explicit OptionsScrollArea(QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int scroll_bar_room() const;
};

}  // namespace tabulon
