// Decoding the cache misses of a render on the decode pool, ahead of the page being composed.
#include "core/image/decode_ahead.h"

#include "core/image/decode_budget.h"
#include "core/image/thumbnail_store.h"

#include <algorithm>
#include <deque>
#include <system_error>
#include <thread>

namespace tabulon {

namespace {

std::atomic<int> configured_threads{-1};

// The process's decode threads, started on first use and kept for the life of the process. A
// turn names the DecodeAhead to serve; a DecodeAhead being destroyed withdraws its turns and
// waits for those under way.
class DecodePool {
 public:
  static DecodePool& instance() {
    // Never destroyed: its threads wait on it until the process ends.
    static DecodePool* pool = new DecodePool;
    return *pool;
  }

  // Queues one turn for `owner`, with at least `threads` threads in the pool.
  void post(DecodeAhead* owner, int threads) {
    {
      std::lock_guard lock(mutex_);
      turns_.push_back(owner);
      while (static_cast<int>(workers_) < threads) {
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

  // Drops the turns of `owner` not yet begun and waits for those under way.
  void withdraw(DecodeAhead* owner) {
    std::unique_lock lock(mutex_);
    turns_.erase(std::remove(turns_.begin(), turns_.end(), owner), turns_.end());
    changed_.wait(lock, [&] { return active_.count(owner) == 0; });
  }

 private:
  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return !turns_.empty(); });
      DecodeAhead* owner = turns_.front();
      turns_.pop_front();
      ++active_[owner];
      lock.unlock();
      try {
        owner->run_one();
      } catch (...) {
        // run_one keeps its own failures; nothing may end a pool thread.
      }
      lock.lock();
      if (--active_[owner] == 0) active_.erase(owner);
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<DecodeAhead*> turns_;
  std::unordered_map<DecodeAhead*, int> active_;
  std::size_t workers_ = 0;
};

}  // namespace

void set_decode_thread_count(int count) { configured_threads = count; }

int decode_thread_count() {
  const int configured = configured_threads;
  if (configured >= 0) return configured;
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

DecodeAhead::DecodeAhead(std::vector<std::string> paths, int cell_size, int threads, std::size_t window,
                         const std::atomic<bool>* cancel, int source_side)
    : cell_size_(cell_size), source_side_(source_side), threads_(std::max(0, threads)), window_(std::max<std::size_t>(1, window)), cancel_(cancel) {
  for (std::string& path : paths) {
    if (index_.count(path) != 0) continue;
    index_.emplace(path, jobs_.size());
    jobs_.push_back(Job{std::move(path), State::waiting, std::nullopt, std::nullopt});
  }
  std::unique_lock lock(mutex_);
  allowed_ = std::min(window_, jobs_.size());
  post_work(lock);
}

DecodeAhead::~DecodeAhead() {
  stopping_ = true;
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  changed_.notify_all();
  DecodePool::instance().withdraw(this);
}

bool DecodeAhead::stopped() const { return stopping_ || (cancel_ != nullptr && cancel_->load()); }

// Hands the pool as many turns as there are jobs allowed to start, up to this render's threads.
void DecodeAhead::post_work(std::unique_lock<std::mutex>&) {
  while (!stopping_ && posted_ + running_ < threads_ && static_cast<std::size_t>(posted_) < allowed_ - next_) {
    try {
      DecodePool::instance().post(this, threads_);
    } catch (const std::exception&) {
      return;  // no thread could be had: take() finds the jobs waiting and the caller loads them
    }
    ++posted_;
  }
}

void DecodeAhead::run_one() {
  std::unique_lock lock(mutex_);
  --posted_;
  changed_.wait(lock, [this] { return stopping_ || !held_; });
  if (stopping_ || next_ >= allowed_) {
    changed_.notify_all();  // take() may be waiting for the last turn to end
    return;
  }
  Job& job = jobs_[next_++];
  job.state = State::running;
  ++running_;
  lock.unlock();
  std::optional<LoadedImage> result;
  std::optional<std::string> error;
  try {
    result = source_side_ > 0 ? load_preview_source_stored(job.path, source_side_, cell_size_, [this] { return stopped(); })
                              : load_thumbnail(job.path, cell_size_, [this] { return stopped(); });
  } catch (const ImageLoadError& failure) {
    // The file's own error is kept; a text that may be mixed with another decode's is not,
    // and the caller loads the photo again alone.
    if (failure.text_certain()) error = failure.what();
  } catch (...) {
    // Stopped while waiting for memory, out of memory, anything else: the caller loads it again.
  }
  lock.lock();
  job.result = std::move(result);
  job.error = std::move(error);
  job.state = State::done;
  --running_;
  post_work(lock);
  changed_.notify_all();
}

std::optional<LoadedImage> DecodeAhead::take(const std::string& path) {
  const auto found = index_.find(path);
  if (found == index_.end()) return std::nullopt;
  const std::size_t position = found->second;
  std::unique_lock lock(mutex_);
  Job& job = jobs_[position];
  if (job.state == State::taken) return std::nullopt;
  // Slide the window so the workers keep ahead of the caller.
  allowed_ = std::max(allowed_, std::min(jobs_.size(), position + 1 + window_));
  post_work(lock);
  // A job no turn is coming for (no thread could be had) is left to the caller.
  if (job.state == State::waiting && posted_ + running_ == 0) return std::nullopt;
  changed_.wait(lock, [&] { return job.state == State::done || (job.state == State::waiting && posted_ + running_ == 0); });
  if (job.state != State::done) return std::nullopt;
  job.state = State::taken;
  if (job.error) throw ImageLoadError(*job.error);
  return std::move(job.result);
}

std::vector<std::string> DecodeAhead::wait_ended(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  const auto ended = [this] {
    std::vector<std::string> paths;
    for (const Job& job : jobs_)
      if (job.state == State::done) paths.push_back(job.path);
    return paths;
  };
  const auto none_left = [this] {
    return std::all_of(jobs_.begin(), jobs_.end(), [](const Job& job) { return job.state == State::taken; }) ||
           (posted_ + running_ == 0 && std::none_of(jobs_.begin(), jobs_.end(), [](const Job& job) {
              return job.state == State::done;
            }));
  };
  std::vector<std::string> paths = ended();
  if (!paths.empty() || none_left()) return paths;
  changed_.wait_for(lock, timeout, [&] { return !ended().empty() || none_left() || stopping_.load(); });
  return ended();
}

bool DecodeAhead::working() {
  std::lock_guard lock(mutex_);
  return posted_ + running_ > 0;
}

void DecodeAhead::run_alone(const std::function<void()>& work) {
  {
    std::unique_lock lock(mutex_);
    held_ = true;
    changed_.wait(lock, [this] { return running_ == 0; });
  }
  struct Release {
    DecodeAhead* self;
    ~Release() {
      {
        std::lock_guard lock(self->mutex_);
        self->held_ = false;
      }
      self->changed_.notify_all();
    }
  } release{this};
  work();
}

}  // namespace tabulon
