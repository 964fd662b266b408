// MainWindow: the preview panel (page rendering, preview cache, zoom and paging).
// Placeholder: the preview arrives with the working-window work.
#include "app/main_window.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tabulon {

QWidget* MainWindow::create_preview_panel() {
  auto* panel = new QWidget;
  auto* layout = new QVBoxLayout(panel);
  preview_label = new QLabel(tr("Click the 'Add Images' button to select photos."));
  preview_label->setAlignment(Qt::AlignCenter);
  layout->addWidget(preview_label);
  return panel;
}

void MainWindow::update_preview(bool) {}
void MainWindow::zoom_in() {}
void MainWindow::zoom_out() {}
void MainWindow::reset_zoom() {}
void MainWindow::on_zoom_slider_changed(int) {}
void MainWindow::change_page(int) {}
void MainWindow::on_prev_page() {}
void MainWindow::on_next_page() {}

}  // namespace tabulon
