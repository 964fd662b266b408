// MainWindow: choosing the caption font and size.
#include "app/font_dialog.h"
#include "app/main_window.h"

namespace tabulon {

void MainWindow::open_font_dialog() {
  FontDialog dialog(this, font_map, font_path, font_size);
  if (modal_ui_->run_dialog(dialog) != QDialog::Accepted) return;
  std::tie(font_path, font_size) = dialog.get_selected();
  // Even an unchanged choice starts from fresh thumbnails: captions are laid out with the font.
  _reset_thumbnail_cache();
  update_preview();
}

}  // namespace tabulon
