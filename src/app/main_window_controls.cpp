// MainWindow: the control panel (steps, combos, sort row, status line) and the page spec.
// Placeholder: the full panel arrives with the working-window work.
#include "app/main_window.h"
#include "app/ui_utils.h"

#include <QVBoxLayout>

namespace tabulon {

QWidget* MainWindow::create_control_panel() {
  auto* panel = new QWidget;
  auto* layout = new QVBoxLayout(panel);
  label = new ElidedLabel(tr("No images selected."));
  label->setObjectName(QStringLiteral("status_label"));
  layout->addStretch(1);
  layout->addWidget(label);
  return panel;
}

void MainWindow::_update_image_controls() {}
std::string MainWindow::_get_selected_paper_size_key() const { return KEY_SIZE_A4; }
std::string MainWindow::_get_selected_layout_key() const { return KEY_LAYOUT_6x4; }
void MainWindow::_update_layout_options() {}
PageSpec MainWindow::_get_current_page_spec() const { return PageSpec{}; }

}  // namespace tabulon
