// The eliding status label and the preview's scroll area with its modified wheel.
#include "app/ui_utils.h"

#include "app/main_window.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace tabulon {

void repaint_after_dialog(QWidget* window) {
  // The expose events of the uncovered area come through the event loop; input is held back so
  // that no click runs in the middle of the caller's work. The repaint covers what has not yet
  // been exposed.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  if (window->isVisible()) window->repaint();
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setText(text);
}

void ElidedLabel::setText(const QString& text) {
  _full_text = text;
  _update_elided_text();
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  _update_elided_text();
}

void ElidedLabel::_update_elided_text() {
  const int width = contentsRect().width();
  if (width <= 0) {
    QLabel::setText(_full_text);
    return;
  }
  QLabel::setText(fontMetrics().elidedText(_full_text, Qt::ElideRight, width));
}

namespace {

class FocusedWheelFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Wheel) return false;
    auto* control = qobject_cast<QWidget*>(watched);
    if (control == nullptr || control->hasFocus()) return false;
    // Ignored, the wheel goes on to the control's parents: the scroll area scrolls.
    event->ignore();
    return true;
  }
};

}  // namespace

void take_wheel_only_with_focus(QWidget* root) {
  auto* filter = new FocusedWheelFilter(root);
  QList<QWidget*> controls;
  for (QComboBox* combo : root->findChildren<QComboBox*>()) controls << combo;
  for (QAbstractSpinBox* spin : root->findChildren<QAbstractSpinBox*>()) controls << spin;
  for (QWidget* control : controls) {
    // A wheel-focus policy would hand the focus over, and the value with it, on the first notch.
    if (control->focusPolicy() == Qt::WheelFocus) control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(filter);
  }
}

CustomScrollArea::CustomScrollArea(MainWindow* window, QWidget* parent) : QScrollArea(parent), main_window(window) {}

void CustomScrollArea::wheelEvent(QWheelEvent* event) {
  // The keyboard state, not the event's: the plain scroll area would otherwise take the wheel.
  const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
  const int delta = event->angleDelta().y();
  if (modifiers == Qt::ControlModifier) {
    if (delta > 0)
      main_window->zoom_in();
    else if (delta < 0)
      main_window->zoom_out();
    event->accept();
  } else if (modifiers == Qt::ShiftModifier) {
    if (delta != 0) horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta);
    event->accept();
  } else {
    QScrollArea::wheelEvent(event);
  }
}

OptionsScrollArea::OptionsScrollArea(QWidget* parent) : QScrollArea(parent) {
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

int OptionsScrollArea::scroll_bar_room() const {
  return verticalScrollBar()->sizeHint().width();
}

QSize OptionsScrollArea::sizeHint() const {
  if (widget() == nullptr) return QScrollArea::sizeHint();
  const QSize wanted = widget()->sizeHint();
  return {wanted.width() + scroll_bar_room(), wanted.height()};
}

QSize OptionsScrollArea::minimumSizeHint() const {
  if (widget() == nullptr) return QScrollArea::minimumSizeHint();
  // The full width always (nothing is cut at the side); a few lines of height at the least.
  const int width = std::max(widget()->minimumSizeHint().width(), widget()->sizeHint().width());
  const int height = std::min(widget()->sizeHint().height(), fontMetrics().height() * 8);
  return {width + scroll_bar_room(), height};
}

bool OptionsScrollArea::eventFilter(QObject* watched, QEvent* event) {
  // A panel added or a text changed inside the column changes what the column asks for.
  if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
  return QScrollArea::eventFilter(watched, event);
}

}  // namespace tabulon
