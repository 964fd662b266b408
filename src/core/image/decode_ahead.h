// Decoding the cache misses of a render on worker threads, ahead of the page being composed.
//
// What runs where: the thread that calls generate_grid_pages (the window's render thread, or
// tabulon-render's main thread) does everything a render is seen by: it looks up and fills the
// thumbnail cache, composes the pages, writes the diagnostic lines and hands pages on. Decodes
// run on the threads of one process-wide pool, started once and kept (a render or prefetch does
// not start threads of its own); they only call load_thumbnail on paths planned up front and park
// the result in their job, touching neither the cache nor the log. The mutex guards the job table
// and the counters below; a pool thread holds it only to pick a job or store a result, never
// while decoding. Diagnostics stay in order because the caller takes results in page order and
// writes each line itself. A photo that failed keeps its first error when the error is the
// file's own (damage, size, format): it is not decoded twice. Only an error whose text may be
// mixed with another decode's (libvips' shared error buffer) is redone by the caller under
// run_alone.
#pragma once

#include "core/image/image_loader.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tabulon {

// Worker threads a render may use for decoding: 0 decodes on the calling thread only; a negative
// count means one per core (the default). Process-wide; takes effect at the next render.
void set_decode_thread_count(int count);
int decode_thread_count();

// Decodes planned paths in order, at most `window` ahead of the last one taken. Results are
// handed out by take(), so the caller stays the only one touching the cache and the log.
class DecodeAhead {
 public:
  // `cancel`, when given, stops decodes that wait for memory once it is raised. A `source_side`
  // above 0 decodes the preview's sources (load_preview_source) instead of cell thumbnails.
  DecodeAhead(std::vector<std::string> paths, int cell_size, int threads, std::size_t window,
              const std::atomic<bool>* cancel = nullptr, int source_side = 0);

  // Waits up to `timeout` for planned decodes to end; returns those ended and not yet taken, in
  // plan order (empty when none ended in time, or none is left).
  std::vector<std::string> wait_ended(std::chrono::milliseconds timeout);
  // True while a decode runs or is about to; false when the waiting jobs get no turn of their own.
  bool working();
  ~DecodeAhead();
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;

  // The thumbnail of a planned path, waiting for it if need be. Throws ImageLoadError with the
  // first attempt's error when the decode failed for a reason of the file's own. Empty when the
  // path was not planned, was already taken, or failed in a way the caller should retry alone
  // (then the caller loads it itself, with the workers held).
  std::optional<LoadedImage> take(const std::string& path);

  // Runs `work` while no worker decodes. libvips keeps one error buffer for the whole process,
  // so a load that may fail and report its error runs with the workers held.
  void run_alone(const std::function<void()>& work);

  // For the pool: decodes the next job, if one may start.
  void run_one();

 private:
  enum class State { waiting, running, done, taken };
  struct Job {
    std::string path;
    State state = State::waiting;
    std::optional<LoadedImage> result;
    std::optional<std::string> error;  // the file's own error, reported as it was
  };

  void post_work(std::unique_lock<std::mutex>& lock);
  bool stopped() const;

  std::vector<Job> jobs_;
  std::unordered_map<std::string, std::size_t> index_;
  const int cell_size_;
  const int source_side_;
  const int threads_;
  const std::size_t window_;
  const std::atomic<bool>* cancel_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;     // the next job a worker starts
  std::size_t allowed_ = 0;  // jobs below this index may start
  int running_ = 0;
  int posted_ = 0;  // turns handed to the pool and not yet begun
  bool held_ = false;
  std::atomic<bool> stopping_{false};
};

}  // namespace tabulon
