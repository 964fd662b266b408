// MainWindow: choosing the caption font and size.
#include "app/font_dialog.h"
#include "app/main_window.h"
#include "core/text/font.h"
#include "core/text/placeholders.h"

#include <QMessageBox>

namespace tabulon {

void MainWindow::open_font_dialog() {
  FontDialog dialog(this, font_map, font_path, font_size);
  if (modal_ui_->run_dialog(dialog) != QDialog::Accepted) return;
  const auto [chosen_path, chosen_size] = dialog.get_selected();
  // A damaged font can open and still fail on its first glyph, and then every caption and every
  // export would fail: it is refused here, and the font in use stays.
  try {
    check_font_draws(chosen_path);
  } catch (const std::exception& failure) {
    QMessageBox box(this);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(tr("Font Not Usable"));
    box.setText(fill_placeholders(tr("The font {} cannot be used: {}"),
                                  {QString::fromStdString(chosen_path), QString::fromStdString(failure.what())}));
    box.setStandardButtons(QMessageBox::Ok);
    modal_ui_->run_message_box(box);
    return;
  }
  font_path = chosen_path;
  font_size = chosen_size;
  // Even an unchanged choice starts from fresh thumbnails: captions are laid out with the font.
  _reset_thumbnail_cache();
  update_preview();
}

}  // namespace tabulon
