/*
 * Hands each modal request straight to Qt and keeps no state; the dialog calls return only once
 * the user or the job has ended the dialog, while events go on being handled.
 */
#include "app/modal_ui.h"

#include "app/progress_dialog.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace tabulon {

QStringList QtModalUi::get_open_file_names(QWidget* parent, const QString& title, const QString& dir,
                                           const QString& filter) {
  return QFileDialog::getOpenFileNames(parent, title, dir, filter);
}

QString QtModalUi::get_open_file_name(QWidget* parent, const QString& title, const QString& dir,
                                      const QString& filter) {
  // A cancelled dialog gives a null QString, which load_project() catches with isEmpty().
  return QFileDialog::getOpenFileName(parent, title, dir, filter);
}

QString QtModalUi::get_save_file_name(QWidget* parent, const QString& title, const QString& dir,
                                      const QString& filter) {
  return QFileDialog::getSaveFileName(parent, title, dir, filter);
}

QString QtModalUi::get_existing_directory(QWidget* parent, const QString& title, const QString& dir) {
  return QFileDialog::getExistingDirectory(parent, title, dir);
}

QAbstractButton* QtModalUi::run_message_box(QMessageBox& box) {
  box.exec();
  // exec() returns an opaque value for buttons added with addButton(), so the button itself is
  // returned; the box owns it, so compare it while the box lives.
  return box.clickedButton();
}

int QtModalUi::run_dialog(QDialog& dialog) { return dialog.exec(); }

int ModalUi::run_progress_dialog(ProgressDialog& dialog) { return dialog.exec(); }

bool QtModalUi::open_url(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace tabulon
