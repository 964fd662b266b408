// MainWindow: the menu bar, the help entries and the language switch.
// Placeholder: arrives with the menu and language work.
#include "app/main_window.h"

namespace tabulon {

void MainWindow::_create_menu_bar() {}
void MainWindow::open_feedback_form() {}
void MainWindow::show_about_dialog() {}
void MainWindow::open_website() {}
void MainWindow::set_language(const QString&) {}
void MainWindow::restart_app() {}

}  // namespace tabulon
