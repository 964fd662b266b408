// The window's worker thread and its queue of render jobs.
#include "app/render_queue.h"

#include "core/image/decode_ahead.h"

#include <QMetaObject>

#include <algorithm>

namespace tabulon {

// The thread starts running here. thread_ is declared last so that the mutex, queue and cache are
// built before run() touches them.
RenderQueue::RenderQueue(QObject* parent) : QObject(parent), thread_([this] { run(); }) {}

RenderQueue::~RenderQueue() {
  {
    std::lock_guard lock(mutex_);
    quitting_ = true;
    // Set under the lock, as the worker resets running_ under the same one. The dropped jobs'
    // completions do not run.
    if (running_) *running_->stop = true;
    queue_.clear();
  }
  wake_.notify_all();
  thread_.join();
  // A stopped preview may have left a decode running; it must not outlive what it reads from.
  finish_stopped_decodes();
}

void RenderQueue::lend_cache(LRUCache&& cache) {
  cache_ = std::move(cache);
  holds_cache_ = true;
}

RenderQueue::StopFlag RenderQueue::submit(Kind kind, Work work, std::function<void()> done) {
  auto job = std::make_shared<Job>(Job{kind, std::move(work), std::move(done), std::make_shared<std::atomic<bool>>()});
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(job);
    // Counted from here until the completion has run, so idle() stays false while a finished job
    // is still on its way to the GUI thread.
    ++undelivered_;
  }
  wake_.notify_one();
  return job->stop;
}

void RenderQueue::supersede(bool previews_too) {
  const auto superseded = [previews_too](Kind kind) {
    return kind == Kind::prefetch || (previews_too && kind == Kind::preview);
  };
  bool now_idle = false;
  {
    std::lock_guard lock(mutex_);
    // The running job is only told to stop; it keeps its place in undelivered_ until finished()
    // has run its completion.
    if (running_ && superseded(running_->kind)) *running_->stop = true;
    for (auto it = queue_.begin(); it != queue_.end();) {
      if (superseded((*it)->kind)) {
        it = queue_.erase(it);
        --undelivered_;
      } else {
        ++it;
      }
    }
    now_idle = undelivered_ == 0;
  }
  // Sent after the lock is released: a slot calling idle() or submit() would otherwise wait for a
  // mutex its own thread holds.
  if (now_idle) Q_EMIT became_idle();
}

bool RenderQueue::idle() const {
  std::lock_guard lock(mutex_);
  return undelivered_ == 0;
}

LRUCache RenderQueue::take_cache() {
  holds_cache_ = false;
  return std::move(cache_);
}

void RenderQueue::run() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return quitting_ || !queue_.empty(); });
      if (quitting_) return;
      job = queue_.front();
      queue_.pop_front();
      running_ = job;
    }
    try {
      job->work(cache_, *job->stop);
    } catch (...) {
      // Jobs catch and report their own failures; this only keeps the thread (and the program)
      // alive should one forget.
    }
    {
      std::lock_guard lock(mutex_);
      running_.reset();
    }
    // Queued, so the completion runs on the thread this object lives on and not on the worker.
    QMetaObject::invokeMethod(this, [this, job] { finished(job); }, Qt::QueuedConnection);
  }
}

void RenderQueue::finished(const std::shared_ptr<Job>& job) {
  // Runs before the count drops: a completion that submits another job raises it from 1 to 2, so
  // became_idle() waits for that job as well.
  if (job->done) job->done();
  bool now_idle = false;
  {
    std::lock_guard lock(mutex_);
    now_idle = --undelivered_ == 0;
  }
  if (now_idle) Q_EMIT became_idle();
}

}  // namespace tabulon
