// The window's one job runner: a worker thread on which preview pages, prefetching, export, print
// and photo header reads run one at a time; the thumbnail cache lives there while they do.
#pragma once

#include "core/render/lru_cache.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tabulon {

class RenderQueue : public QObject {
  Q_OBJECT

 public:
  // Which jobs a newer state makes pointless: previews and prefetches are superseded; cache edits,
  // page jobs (export, print) and tasks (reading photo headers) run to their end or their own cancel.
  enum class Kind { preview, prefetch, pages, cache_edit, task };

  // Runs on the worker thread with the cache; it should read `stop` between images.
  using Work = std::function<void(LRUCache& cache, const std::atomic<bool>& stop)>;

  // A running or queued job's stop flag.
  using StopFlag = std::shared_ptr<std::atomic<bool>>;

  explicit RenderQueue(QObject* parent = nullptr);
  // Stops the running job (within one image), drops the rest and joins the thread.
  ~RenderQueue() override;

  // True while the worker holds the cache: from the first job after an idle spell until the
  // queue is empty again and take_cache() was called.
  bool holds_cache() const { return holds_cache_; }

  // Hands the cache to the worker; called with the window's cache before its first job.
  void lend_cache(LRUCache&& cache);

  // Queues `work`; `done` runs afterwards on the GUI thread unless the job was dropped before it
  // started. Returns the job's stop flag.
  StopFlag submit(Kind kind, Work work, std::function<void()> done = {});

  // Stops the running preview or prefetch job and drops the queued ones.
  void supersede(bool previews_too = true);

  // True when no job is queued or running and every completion has been delivered.
  bool idle() const;

  // The cache back from the worker; only when idle().
  LRUCache take_cache();

 Q_SIGNALS:
  // The last job finished and its completion ran: the cache may come home.
  void became_idle();

 private:
  struct Job {
    Kind kind;
    Work work;
    std::function<void()> done;
    StopFlag stop;
  };

  void run();
  void finished(const std::shared_ptr<Job>& job);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Job>> queue_;
  std::shared_ptr<Job> running_;
  int undelivered_ = 0;  // jobs taken or queued whose completion has not run on the GUI thread
  bool quitting_ = false;
  bool holds_cache_ = false;  // GUI thread only
  LRUCache cache_;            // worker thread while holds_cache_
  std::thread thread_;
};

}  // namespace tabulon
