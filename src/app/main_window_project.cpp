// MainWindow: project files (record, save, load, temporary project) and the project commands
// with the unsaved-changes guard. Placeholder: arrives with the project-file work.
#include "app/main_window.h"

#include <QCloseEvent>

namespace tabulon {

SettingsRecord MainWindow::_current_settings() const { return SettingsRecord::object(); }
void MainWindow::_apply_settings(const SettingsRecord&) {}
void MainWindow::_save_to_file(const QString&) {}
SettingsRecord MainWindow::_load_from_file(const QString&) { return SettingsRecord::object(); }
void MainWindow::_sanitize_loaded_settings(SettingsRecord&) {}
std::string MainWindow::_resolve_font_path(const std::string& font_file_name) const { return font_file_name; }
void MainWindow::_load_temp_project() {}
bool MainWindow::_maybe_save_project() { return true; }

void MainWindow::save_project() {}
void MainWindow::save_project_as() {}
void MainWindow::load_project() {}
void MainWindow::close_project() {}
void MainWindow::quit_application() {}
void MainWindow::closeEvent(QCloseEvent* event) { event->accept(); }

}  // namespace tabulon
