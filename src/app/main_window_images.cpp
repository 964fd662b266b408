// MainWindow: the project state operations (add, remove, fit, rotate, sort, reorder, captions).
// Placeholder: the operations arrive with the working-window work.
#include "app/main_window.h"

namespace tabulon {

void MainWindow::open_file_dialog(bool) {}
void MainWindow::remove_image_by_path(const std::string&) {}
void MainWindow::remove_image(int) {}
void MainWindow::confirm_remove_all_images() {}
void MainWindow::remove_all_images() {}
void MainWindow::_sync_image_rotations() {}
void MainWindow::_sync_image_fit_overrides() {}
void MainWindow::on_image_fit_changed() {}
void MainWindow::toggle_image_fit_override(const std::string&) {}
void MainWindow::rotate_image_cw(const std::string&) {}
void MainWindow::rotate_image_ccw(const std::string&) {}
void MainWindow::on_paper_or_layout_changed() {}
void MainWindow::on_sort_option_changed() {}
void MainWindow::sort_images() {}
void MainWindow::update_image_paths_from_table() {}
void MainWindow::on_metadata_changed() {}
void MainWindow::on_table_rows_reordered() {}
void MainWindow::populate_image_table() {}

}  // namespace tabulon
