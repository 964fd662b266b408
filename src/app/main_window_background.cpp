// MainWindow: work on the worker thread: lending it the thumbnail cache, and page jobs (export,
// print) under a modal progress dialog with Cancel.
#include "app/main_window.h"
#include "app/progress_dialog.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>

#include <condition_variable>
#include <mutex>

namespace tabulon {

bool MainWindow::background_idle() const { return render_queue_->idle() && !render_queue_->holds_cache(); }

RenderInput MainWindow::_render_input(const PageSpec& page_layout) const {
  RenderInput input;
  input.paths = image_paths;
  input.rotations = image_rotations;
  input.fit_overrides = image_fit_overrides;
  input.options = _grid_options(page_layout);
  return input;
}

RenderQueue::StopFlag MainWindow::_submit_job(RenderQueue::Kind kind,
                                              std::function<void(LRUCache&, const std::atomic<bool>&)> work,
                                              std::function<void()> done) {
  // Any new job makes a waiting prefetch pointless; a page render also ends the previous one.
  render_queue_->supersede(kind == RenderQueue::Kind::preview);
  if (!render_queue_->holds_cache()) {
    render_queue_->lend_cache(std::move(image_cache));
    image_cache = LRUCache();
  }
  return render_queue_->submit(kind, std::move(work), std::move(done));
}

void MainWindow::_on_render_queue_idle() {
  if (render_queue_->holds_cache()) image_cache = render_queue_->take_cache();
}

void MainWindow::_reset_thumbnail_cache() {
  image_cache = LRUCache();
  if (render_queue_->holds_cache())
    _submit_job(RenderQueue::Kind::cache_edit, [](LRUCache& cache, const std::atomic<bool>&) { cache = LRUCache(); });
}

void MainWindow::_forget_thumbnail(const std::string& path) {
  image_cache.remove(path);
  if (render_queue_->holds_cache())
    _submit_job(RenderQueue::Kind::cache_edit,
                [path](LRUCache& cache, const std::atomic<bool>&) { cache.remove(path); });
}

namespace {

// The worker waits after each page until the dialog has shown it, so a Cancel pressed on seeing
// page N stops before page N + 1 is drawn. The wait is bounded: a busy window only slows it.
class PageHandshake {
 public:
  void wait_for_ack(int pages_done) {
    std::unique_lock lock(mutex_);
    acked_.wait_for(lock, std::chrono::seconds(1), [&] { return acked_pages_ >= pages_done; });
  }
  void ack(int pages_done) {
    {
      std::lock_guard lock(mutex_);
      acked_pages_ = std::max(acked_pages_, pages_done);
    }
    acked_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable acked_;
  int acked_pages_ = 0;
};

}  // namespace

MainWindow::PagesJobResult MainWindow::_run_pages_job(const QString& title, int total_pages, const RenderInput& input,
                                                      PagesWork work) {
  ProgressDialog dialog(this, title, total_pages);
  auto shared_input = std::make_shared<RenderInput>(input);
  auto result = std::make_shared<std::atomic<PagesJobResult>>(PagesJobResult::failed);
  auto handshake = std::make_shared<PageHandshake>();
  bool ended = false;
  QPointer<ProgressDialog> dialog_pointer(&dialog);

  const RenderQueue::StopFlag stop = _submit_job(
      RenderQueue::Kind::pages,
      [shared_input, result, handshake, work, dialog_pointer](LRUCache& cache, const std::atomic<bool>& stop_flag) {
        const GridOptions options = shared_input->bound(&stop_flag);
        const auto page_done = [&](int pages_done) {
          QMetaObject::invokeMethod(
              dialog_pointer.data(),
              [dialog_pointer, handshake, pages_done] {
                if (dialog_pointer) dialog_pointer->set_pages_done(pages_done);
                handshake->ack(pages_done);
              },
              Qt::QueuedConnection);
          handshake->wait_for_ack(pages_done);
        };
        try {
          work(cache, options, page_done);
          *result = PagesJobResult::finished;
        } catch (const RenderCancelled&) {
          *result = PagesJobResult::cancelled;
        } catch (...) {
          *result = PagesJobResult::failed;
        }
      },
      [&ended, dialog_pointer, result] {
        ended = true;
        if (dialog_pointer)
          dialog_pointer->finish(*result == PagesJobResult::finished ? QDialog::Accepted : QDialog::Rejected);
      });
  connect(&dialog, &ProgressDialog::cancelled, this, [stop] { *stop = true; });

  modal_ui().run_progress_dialog(dialog);
  if (!ended) {
    // The dialog went away before its job ended (a scripted answer): that is a Cancel.
    *stop = true;
    QEventLoop loop;
    while (!ended) loop.processEvents(QEventLoop::WaitForMoreEvents);
  }
  return *result;
}

}  // namespace tabulon
