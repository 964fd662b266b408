#include "app/ui_utils.h"

#include "app/main_window.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

namespace tabulon {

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

CustomScrollArea::CustomScrollArea(MainWindow* window, QWidget* parent) : QScrollArea(parent), main_window(window) {}

void CustomScrollArea::wheelEvent(QWheelEvent* event) {
  // Placeholder until the preview work: ordinary scrolling only.
  QScrollArea::wheelEvent(event);
}

}  // namespace tabulon
