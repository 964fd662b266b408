// Decoding the cache misses of a render on worker threads, ahead of the page being composed.
//
// What runs where: the thread that calls generate_grid_pages (the window's GUI thread, or
// tabulon-render's main thread) does everything a render is seen by: it looks up and fills the
// thumbnail cache, composes the pages, writes the diagnostic lines and hands pages on. Workers
// only call load_thumbnail on paths planned up front and park the result in their job; they touch
// neither the cache nor the log. The mutex guards the job table and the counters below (next_,
// allowed_, running_, held_, stopping_); a worker holds it only to pick a job or store a result,
// never while decoding. Diagnostics stay in order because the caller takes results in page order
// and writes each line itself, and a failed decode is redone by the caller under run_alone, so
// its message comes from the caller too, exactly as when no worker runs.
#pragma once

#include "core/image/image_loader.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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
  DecodeAhead(std::vector<std::string> paths, int cell_size, int threads, std::size_t window);
  ~DecodeAhead();
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;

  // The thumbnail of a planned path, waiting for it if need be. Empty when the path was not
  // planned, was already taken, or failed to decode (the caller then loads it itself, so the
  // failure is reported from the calling thread exactly as without workers).
  std::optional<LoadedImage> take(const std::string& path);

  // Runs `work` while no worker decodes. libvips keeps one error buffer for the whole process,
  // so a load that may fail and report its error runs with the workers held.
  void run_alone(const std::function<void()>& work);

 private:
  enum class State { waiting, running, done, taken };
  struct Job {
    std::string path;
    State state = State::waiting;
    std::optional<LoadedImage> result;
  };

  void work();

  std::vector<Job> jobs_;
  std::unordered_map<std::string, std::size_t> index_;
  const int cell_size_;
  const std::size_t window_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;     // the next job a worker starts
  std::size_t allowed_ = 0;  // jobs below this index may start
  int running_ = 0;
  bool held_ = false;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tabulon
