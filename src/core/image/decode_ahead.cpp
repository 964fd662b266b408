// Decoding the cache misses of a render on the decode pool, ahead of the page being composed.
#include "core/image/decode_ahead.h"

#include "core/image/decode_budget.h"
#include "core/image/thumbnail_store.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace tabulon {

struct DecodeAhead::Shared : std::enable_shared_from_this<DecodeAhead::Shared> {
  enum class State { waiting, running, done, taken };
  struct Job {
    std::string path;
    State state = State::waiting;
    std::optional<LoadedImage> result;
    std::optional<std::string> error;  // the file's own error, reported as it was
    bool wants_draft = false;
    std::optional<JpegDraft> draft;  // made while it decoded, until taken
  };

  Shared(int cell_size, int source_side, int threads, std::size_t window, const std::atomic<bool>* cancel)
      : cell_size(cell_size), source_side(source_side), threads(threads), window(window), cancel(cancel) {}

  // For the pool: decodes the next job, if one may start.
  void run_one();
  void post_work(std::unique_lock<std::mutex>& lock);
  bool stopped();
  // Told to stop for good; `cancel` is not read again, as its owner may be gone.
  void stop();

  std::vector<Job> jobs;
  std::unordered_map<std::string, std::size_t> index;
  const int cell_size;
  const int source_side;
  const int threads;
  const std::size_t window;
  std::mutex cancel_mutex;
  const std::atomic<bool>* cancel;  // under cancel_mutex
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t next = 0;     // the next job a worker starts
  std::size_t allowed = 0;  // jobs below this index may start
  int running = 0;
  int posted = 0;  // turns handed to the pool and not yet begun
  bool held = false;
  bool drafts_waiting = false;  // a job holds a draft not yet taken
  std::atomic<bool> stopping{false};
};

namespace {

std::atomic<int> configured_threads{-1};

// The process's decode threads, started on first use and kept for the life of the process. A
// turn names the decodes to serve; a DecodeAhead being destroyed withdraws its turns and, unless
// it lets go, waits for those under way.
class DecodePool {
 public:
  using Owner = std::shared_ptr<DecodeAhead::Shared>;

  static DecodePool& instance() {
    // Never destroyed: its threads wait on it until the process ends.
    static DecodePool* pool = new DecodePool;
    return *pool;
  }

  // Queues one turn for `owner`, with at least `threads` threads in the pool besides those still
  // busy with decodes let go of.
  void post(const Owner& owner, int threads) {
    {
      std::lock_guard lock(mutex_);
      turns_.push_back(owner);
      const std::size_t wanted =
          static_cast<std::size_t>(threads) + std::min(let_go_running(), static_cast<std::size_t>(threads));
      while (workers_ < wanted) {
        try {
          std::thread([this] { serve(); }).detach();
        } catch (const std::system_error&) {
          break;  // the threads there are do the work
        }
        ++workers_;
      }
      if (workers_ == 0) {
        // Not even one thread: the turn is withdrawn and the caller decodes alone.
        turns_.pop_back();
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      }
    }
    changed_.notify_all();
  }

  // Drops the turns of `owner` not yet begun; waits for those under way unless `let_go`.
  void withdraw(const Owner& owner, bool let_go) {
    std::unique_lock lock(mutex_);
    turns_.erase(std::remove(turns_.begin(), turns_.end(), owner), turns_.end());
    if (let_go) {
      if (active_.count(owner.get()) != 0) let_go_.insert(owner.get());
      return;
    }
    changed_.wait(lock, [&] { return active_.count(owner.get()) == 0; });
  }

  void finish_let_go() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return let_go_.empty(); });
  }

 private:
  std::size_t let_go_running() const {
    std::size_t count = 0;
    for (DecodeAhead::Shared* owner : let_go_) count += static_cast<std::size_t>(active_.at(owner));
    return count;
  }

  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return !turns_.empty(); });
      Owner owner = std::move(turns_.front());
      turns_.pop_front();
      ++active_[owner.get()];
      lock.unlock();
      try {
        owner->run_one();
      } catch (...) {
        // run_one keeps its own failures; nothing may end a pool thread.
      }
      lock.lock();
      if (--active_[owner.get()] == 0) {
        active_.erase(owner.get());
        let_go_.erase(owner.get());
      }
      // The last reference may be this one: the decodes' results go with it, outside the lock.
      lock.unlock();
      owner.reset();
      lock.lock();
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Owner> turns_;
  std::unordered_map<DecodeAhead::Shared*, int> active_;
  std::unordered_set<DecodeAhead::Shared*> let_go_;  // in active_ too
  std::size_t workers_ = 0;
};

}  // namespace

void set_decode_thread_count(int count) { configured_threads = count; }

int decode_thread_count() {
  const int configured = configured_threads;
  if (configured >= 0) return configured;
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void finish_stopped_decodes() { DecodePool::instance().finish_let_go(); }

DecodeAhead::DecodeAhead(std::vector<std::string> paths, int cell_size, int threads, std::size_t window,
                         const std::atomic<bool>* cancel, int source_side, bool let_go,
                         const std::vector<std::string>& drafted)
    : shared_(std::make_shared<Shared>(cell_size, source_side, std::max(0, threads), std::max<std::size_t>(1, window),
                                       cancel)),
      let_go_(let_go) {
  Shared& s = *shared_;
  for (std::string& path : paths) {
    if (s.index.count(path) != 0) continue;
    s.index.emplace(path, s.jobs.size());
    s.jobs.push_back(
        Shared::Job{std::move(path), Shared::State::waiting, std::nullopt, std::nullopt, false, std::nullopt});
  }
  if (source_side > 0)
    for (const std::string& path : drafted)
      if (const auto found = s.index.find(path); found != s.index.end()) s.jobs[found->second].wants_draft = true;
  std::unique_lock lock(s.mutex);
  s.allowed = std::min(s.window, s.jobs.size());
  s.post_work(lock);
}

DecodeAhead::~DecodeAhead() {
  shared_->stop();
  {
    std::lock_guard lock(shared_->mutex);
    shared_->held = false;
  }
  shared_->changed.notify_all();
  DecodePool::instance().withdraw(shared_, let_go_);
}

bool DecodeAhead::Shared::stopped() {
  if (stopping) return true;
  std::lock_guard lock(cancel_mutex);
  return cancel != nullptr && cancel->load();
}

void DecodeAhead::Shared::stop() {
  std::lock_guard lock(cancel_mutex);
  stopping = true;
  cancel = nullptr;
}

// Hands the pool as many turns as there are jobs allowed to start, up to this render's threads.
void DecodeAhead::Shared::post_work(std::unique_lock<std::mutex>&) {
  while (!stopping && posted + running < threads && static_cast<std::size_t>(posted) < allowed - next) {
    try {
      DecodePool::instance().post(shared_from_this(), threads);
    } catch (const std::exception&) {
      return;  // no thread could be had: take() finds the jobs waiting and the caller loads them
    }
    ++posted;
  }
}

void DecodeAhead::Shared::run_one() {
  std::unique_lock lock(mutex);
  --posted;
  changed.wait(lock, [this] { return stopping || !held; });
  // Once stopped, no new decode starts: each would only stop again at its first check.
  if (stopping || next >= allowed || stopped()) {
    changed.notify_all();  // take() may be waiting for the last turn to end
    return;
  }
  Job& job = jobs[next++];
  job.state = State::running;
  ++running;
  lock.unlock();
  std::optional<LoadedImage> result;
  std::optional<std::string> error;
  std::function<void(JpegDraft &&)> first_scan;
  if (job.wants_draft)
    first_scan = [this, &job](JpegDraft&& draft) {
      {
        std::lock_guard draft_lock(mutex);
        if (job.state != State::running || stopping) return;
        job.draft = std::move(draft);
        drafts_waiting = true;
      }
      changed.notify_all();
    };
  try {
    result = source_side > 0 ? load_preview_source_stored(
                                   job.path, source_side, cell_size, [this] { return stopped(); }, first_scan)
                             : load_thumbnail(job.path, cell_size, [this] { return stopped(); });
  } catch (const ImageLoadError& failure) {
    // The file's own error is kept; a text that may be mixed with another decode's is not,
    // and the caller loads the photo again alone.
    if (failure.text_certain()) error = failure.what();
  } catch (...) {
    // Stopped while waiting for memory, out of memory, anything else: the caller loads it again.
  }
  lock.lock();
  // Let go of: nobody takes it, and the memory is better returned now.
  if (stopping) result.reset();
  job.result = std::move(result);
  job.error = std::move(error);
  job.state = State::done;
  --running;
  post_work(lock);
  changed.notify_all();
}

std::optional<LoadedImage> DecodeAhead::take(const std::string& path) {
  Shared& s = *shared_;
  const auto found = s.index.find(path);
  if (found == s.index.end()) return std::nullopt;
  const std::size_t position = found->second;
  std::unique_lock lock(s.mutex);
  Shared::Job& job = s.jobs[position];
  if (job.state == Shared::State::taken) return std::nullopt;
  // Slide the window so the workers keep ahead of the caller.
  s.allowed = std::max(s.allowed, std::min(s.jobs.size(), position + 1 + s.window));
  s.post_work(lock);
  while (job.state != Shared::State::done) {
    // A stop ends the wait at once: the decode may not reach a point where it can stop for most
    // of a second (a progressive JPEG), and nobody wants its result any more.
    if (s.stopped()) throw DecodeStopped();
    // A job no turn is coming for (no thread could be had) is left to the caller.
    if (job.state == Shared::State::waiting && s.posted + s.running == 0) return std::nullopt;
    s.changed.wait_for(lock, std::chrono::milliseconds(10));
  }
  job.state = Shared::State::taken;
  if (job.error) throw ImageLoadError(*job.error);
  return std::move(job.result);
}

std::vector<std::string> DecodeAhead::wait_ended(std::chrono::milliseconds timeout) {
  Shared& s = *shared_;
  std::unique_lock lock(s.mutex);
  const auto ended = [&s] {
    std::vector<std::string> paths;
    for (const Shared::Job& job : s.jobs)
      if (job.state == Shared::State::done) paths.push_back(job.path);
    return paths;
  };
  const auto none_left = [&s] {
    const auto in = [](Shared::State state) { return [state](const Shared::Job& job) { return job.state == state; }; };
    return std::all_of(s.jobs.begin(), s.jobs.end(), in(Shared::State::taken)) ||
           (s.posted + s.running == 0 && std::none_of(s.jobs.begin(), s.jobs.end(), in(Shared::State::done)));
  };
  std::vector<std::string> paths = ended();
  if (!paths.empty() || none_left() || s.drafts_waiting) return paths;
  s.changed.wait_for(lock, timeout,
                     [&] { return !ended().empty() || none_left() || s.drafts_waiting || s.stopping.load(); });
  return ended();
}

std::vector<std::pair<std::string, JpegDraft>> DecodeAhead::take_drafts() {
  Shared& s = *shared_;
  std::lock_guard lock(s.mutex);
  std::vector<std::pair<std::string, JpegDraft>> drafts;
  if (!s.drafts_waiting) return drafts;
  for (Shared::Job& job : s.jobs) {
    if (!job.draft || job.state == Shared::State::taken) continue;
    drafts.emplace_back(job.path, std::move(*job.draft));
    job.draft.reset();
  }
  s.drafts_waiting = false;
  return drafts;
}

bool DecodeAhead::working() {
  std::lock_guard lock(shared_->mutex);
  return shared_->posted + shared_->running > 0;
}

void DecodeAhead::run_alone(const std::function<void()>& work) {
  Shared& s = *shared_;
  {
    std::unique_lock lock(s.mutex);
    s.held = true;
    s.changed.wait(lock, [&s] { return s.running == 0; });
  }
  struct Release {
    Shared& s;
    ~Release() {
      {
        std::lock_guard lock(s.mutex);
        s.held = false;
      }
      s.changed.notify_all();
    }
  } release{s};
  work();
}

}  // namespace tabulon
