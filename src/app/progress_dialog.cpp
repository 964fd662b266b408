// The progress dialog of background page jobs.
#include "app/progress_dialog.h"

#include "core/strings/placeholders.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tabulon {

// The total is raised to at least 1, because QProgressBar shows a range of 0 to 0 as a busy
// indicator. Cancel is wired to reject(), the same way out that Escape takes, so there is one path
// for stopping the job.
ProgressDialog::ProgressDialog(QWidget* parent, const QString& title, int total_pages)
    : QDialog(parent), total_pages_(std::max(1, total_pages)) {
  setWindowTitle(title);
  setModal(true);
  setObjectName(QStringLiteral("progress_dialog"));
  auto* layout = new QVBoxLayout(this);
  page_label_ = new QLabel;
  page_label_->setObjectName(QStringLiteral("progress_page_label"));
  layout->addWidget(page_label_);
  bar_ = new QProgressBar;
  bar_->setRange(0, total_pages_);
  bar_->setValue(0);
  bar_->setMinimumWidth(320);
  layout->addWidget(bar_);
  time_label_ = new QLabel;
  time_label_->setObjectName(QStringLiteral("progress_time_label"));
  layout->addWidget(time_label_);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  cancel_button_ = new QPushButton(tr("Cancel"));
  cancel_button_->setObjectName(QStringLiteral("progress_cancel_button"));
  row->addWidget(cancel_button_);
  layout->addLayout(row);
  connect(cancel_button_, &QPushButton::clicked, this, &ProgressDialog::reject);
  clock_.start();
  // Runs after clock_.start(), which elapsed() relies on. It fills in "Page 1 of N" and leaves the
  // time empty, as no page has been timed yet.
  set_pages_done(0);
}

void ProgressDialog::set_pages_done(int pages_done) {
  // The page being made is one past those done, capped at the end: with 10 pages, 3 done shows
  // page 4, and 10 done still shows page 10.
  const int current = std::min(pages_done + 1, total_pages_);
  page_label_->setText(
      fill_placeholders(tr("Page {} of {}"), {QString::number(current), QString::number(total_pages_)}));
  bar_->setValue(std::min(pages_done, total_pages_));
  if (pages_done > 0 && !cancel_requested_) {
    // The pages so far predict the rest: a page takes about as long as the ones before it.
    const double per_page = static_cast<double>(clock_.elapsed()) / 1000.0 / pages_done;
    // Rounded up to whole seconds: 3 of 10 pages in 6 s make 2 s a page, so the 7 left show 14 s.
    const long seconds = std::lround(std::ceil(per_page * (total_pages_ - pages_done)));
    time_label_->setText(fill_placeholders(tr("About {} s left"), {QString::number(seconds)}));
  }
  Q_EMIT pages_done_changed(pages_done);
}

void ProgressDialog::finish(int result) {
  // Set before done(), so that a reject() from here on closes the dialog instead of asking the job
  // to stop.
  finished_ = true;
  done(result);
}

void ProgressDialog::reject() {
  if (finished_) {
    QDialog::reject();
    return;
  }
  if (cancel_requested_) return;
  // Set before cancelled() goes out: a page count arriving later then leaves "Cancelling..." in
  // place, and a second reject() returns early without another signal.
  cancel_requested_ = true;
  cancel_button_->setEnabled(false);
  time_label_->setText(tr("Cancelling..."));
  Q_EMIT cancelled();
}

}  // namespace tabulon
