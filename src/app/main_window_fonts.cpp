// MainWindow: choosing the caption font and size. Placeholder: arrives with the font dialog.
#include "app/main_window.h"

namespace tabulon {

void MainWindow::open_font_dialog() {}

}  // namespace tabulon
