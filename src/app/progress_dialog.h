// The modal progress dialog of a background page job (export, print): page N of M, time left and
// Cancel. It closes only when the job says it has ended, so Cancel never leaves work running.
#pragma once

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tabulon {

class ProgressDialog : public QDialog {
  Q_OBJECT

 public:
  ProgressDialog(QWidget* parent, const QString& title, int total_pages);

  // `pages_done` pages of the total are finished; the one after it is being made.
  void set_pages_done(int pages_done);
  // The job has ended: closes the dialog with `result`.
  void finish(int result);
  bool finished_work() const { return finished_; }
  bool cancel_requested() const { return cancel_requested_; }

  QPushButton* cancel_button() const { return cancel_button_; }

 Q_SIGNALS:
  void cancelled();
  // After the texts show a new page count; tests press Cancel from here.
  void pages_done_changed(int pages_done);

 public Q_SLOTS:
  // Escape, the close button and Cancel all come here: the job is asked to stop, and the dialog
  // stays until it has.
  void reject() override;

 private:
  int total_pages_;
  bool finished_ = false;
  bool cancel_requested_ = false;
  QElapsedTimer clock_;
  QLabel* page_label_;
  QLabel* time_label_;
  QProgressBar* bar_;
  QPushButton* cancel_button_;
};

}  // namespace tabulon
