// MainWindow: exporting every page. Placeholder: arrives with the export work.
#include "app/main_window.h"

namespace tabulon {

void MainWindow::export_files() {}

}  // namespace tabulon
