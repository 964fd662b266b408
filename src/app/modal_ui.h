// The one seam for everything modal: file dialogs, message boxes, custom dialogs and the browser.
// The program uses QtModalUi; tests substitute scripted answers, so no test needs a person or a
// timer to get past a nested event loop.
#pragma once

#include <QString>
#include <QStringList>

class QAbstractButton;
class QDialog;
class QMessageBox;
class QUrl;
class QWidget;

namespace tabulon {

class ProgressDialog;

class ModalUi {
 public:
  virtual ~ModalUi() = default;

  virtual QStringList get_open_file_names(QWidget* parent, const QString& title, const QString& dir,
                                          const QString& filter) = 0;
  virtual QString get_open_file_name(QWidget* parent, const QString& title, const QString& dir,
                                     const QString& filter) = 0;
  virtual QString get_save_file_name(QWidget* parent, const QString& title, const QString& dir,
                                     const QString& filter) = 0;
  // A folder; empty when the user cancelled.
  virtual QString get_existing_directory(QWidget* parent, const QString& title, const QString& dir) = 0;

  // Runs a fully configured message box; returns the button that closed it (the escape button
  // when it was closed otherwise), or nullptr when there is none.
  virtual QAbstractButton* run_message_box(QMessageBox& box) = 0;

  // Runs a custom dialog modally and returns its result code (QDialog::Accepted or Rejected).
  virtual int run_dialog(QDialog& dialog) = 0;

  // Runs a background job's progress dialog modally until the job has ended (the dialog closes
  // itself then) and returns its result code. Cancel asks the job to stop; the dialog waits.
  // Runs the real dialog unless overridden.
  virtual int run_progress_dialog(ProgressDialog& dialog);

  // Asks the desktop to open the address in the default browser; false when that failed.
  virtual bool open_url(const QUrl& url) = 0;
};

class QtModalUi final : public ModalUi {
 public:
  QStringList get_open_file_names(QWidget* parent, const QString& title, const QString& dir,
                                  const QString& filter) override;
  QString get_open_file_name(QWidget* parent, const QString& title, const QString& dir,
                             const QString& filter) override;
  QString get_save_file_name(QWidget* parent, const QString& title, const QString& dir,
                             const QString& filter) override;
  QString get_existing_directory(QWidget* parent, const QString& title, const QString& dir) override;
  QAbstractButton* run_message_box(QMessageBox& box) override;
  int run_dialog(QDialog& dialog) override;
  bool open_url(const QUrl& url) override;
};

}  // namespace tabulon
