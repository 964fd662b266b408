// MainWindow: choosing the caption font and size.
#include "app/font_dialog.h"
#include "app/main_window.h"

namespace tabulon {

void MainWindow::open_font_dialog() {
  const Project& project = model_->project();
  FontDialog dialog(this, font_map_, project.font_path, project.font_size);
  if (modal_ui_->run_dialog(dialog) != QDialog::Accepted) return;
  const auto [font_path, font_size] = dialog.get_selected();
  if (font_path != project.font_path || font_size != project.font_size) {
    model_->set_font(font_path, font_size);
    return;
  }
  // An unchanged choice is no step to undo, but it still starts from fresh thumbnails, as a way
  // to have the captions laid out anew.
  preview_->reset_thumbnails();
  preview_->reload();
}

}  // namespace tabulon
