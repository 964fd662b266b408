// Decoding the cache misses of a render on worker threads, ahead of the page being composed.
#include "core/image/decode_ahead.h"

#include <algorithm>
#include <atomic>

namespace tabulon {

namespace {

std::atomic<int> configured_threads{-1};

}  // namespace

void set_decode_thread_count(int count) { configured_threads = count; }

int decode_thread_count() {
  const int configured = configured_threads;
  if (configured >= 0) return configured;
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

DecodeAhead::DecodeAhead(std::vector<std::string> paths, int cell_size, int threads, std::size_t window)
    : cell_size_(cell_size), window_(std::max<std::size_t>(1, window)) {
  for (std::string& path : paths) {
    if (index_.count(path) != 0) continue;
    index_.emplace(path, jobs_.size());
    jobs_.push_back(Job{std::move(path), State::waiting, std::nullopt});
  }
  allowed_ = std::min(window_, jobs_.size());
  const int workers = std::min<int>(threads, static_cast<int>(jobs_.size()));
  for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

DecodeAhead::~DecodeAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void DecodeAhead::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || (!held_ && next_ < allowed_); });
    if (stopping_) return;
    Job& job = jobs_[next_++];
    job.state = State::running;
    ++running_;
    lock.unlock();
    std::optional<LoadedImage> result;
    try {
      result = load_thumbnail(job.path, cell_size_);
    } catch (...) {
      // Reported by the caller's own load; see take().
    }
    lock.lock();
    job.result = std::move(result);
    job.state = State::done;
    --running_;
    changed_.notify_all();
  }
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
  changed_.notify_all();
  if (threads_.empty()) return std::nullopt;
  changed_.wait(lock, [&job] { return job.state == State::done; });
  job.state = State::taken;
  return std::move(job.result);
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
