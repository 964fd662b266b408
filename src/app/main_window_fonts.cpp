// MainWindow: choosing the caption font and size.
#include "app/font_dialog.h"
#include "app/main_window.h"
#include "core/text/font.h"
#include "core/strings/placeholders.h"

#include <QMessageBox>

namespace tabulon {

void MainWindow::open_font_dialog() {
  const Project& project = model_->project();
  FontDialog dialog(this, font_map_, font_families_.get(), project.font_path, project.font_size);
  if (modal_ui_->run_dialog(dialog) != QDialog::Accepted) return;
  const auto [font_path, font_size] = dialog.get_selected();
  // A damaged font can open and still fail on its first glyph, and then every caption and every
  // export would fail: it is refused here, and the font in use stays.
  try {
    check_font_draws(font_path);
  } catch (const std::exception& failure) {
    QMessageBox box(this);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(tr("Font Not Usable"));
    box.setText(fill_placeholders(tr("The font {} cannot be used: {}"),
                                  {QString::fromStdString(font_path), QString::fromStdString(failure.what())}));
    box.setStandardButtons(QMessageBox::Ok);
    modal_ui_->run_message_box(box);
    return;
  }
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
