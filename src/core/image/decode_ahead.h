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
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tabulon {

// Worker threads a render may use for decoding: 0 decodes on the calling thread only; a negative
// count means one per core (the default). Process-wide; takes effect at the next render.
void set_decode_thread_count(int count);
int decode_thread_count();

// Waits until every decode left running by a DecodeAhead that let go of it (see below) has
// ended; the window calls it before the process ends.
void finish_stopped_decodes();

// Decodes planned paths in order, at most `window` ahead of the last one taken. Results are
// handed out by take(), so the caller stays the only one touching the cache and the log.
class DecodeAhead {
 public:
  // `cancel`, when given, stops decodes that wait for memory once it is raised. A `source_side`
  // above 0 decodes the preview's sources (load_preview_source) instead of cell thumbnails.
  // With `let_go`, destroying it does not wait for decodes under way: they are told to stop and
  // end on their own (a progressive JPEG is read whole before its first rows can be stopped,
  // which would hold up the preview's next page for most of a second). Their memory share and
  // threads are theirs until then.
  // Of the preview's sources, the photos in `drafted` that are progressive JPEGs also give a
  // draft of their first scan while they decode (see take_drafts).
  DecodeAhead(std::vector<std::string> paths, int cell_size, int threads, std::size_t window,
              const std::atomic<bool>* cancel = nullptr, int source_side = 0, bool let_go = false,
              const std::vector<std::string>& drafted = {});

  // Waits up to `timeout` for planned decodes to end or a draft to come; returns the decodes
  // ended and not yet taken, in plan order (empty when none ended in time, or none is left).
  std::vector<std::string> wait_ended(std::chrono::milliseconds timeout);
  // The first-scan drafts made since last asked, of photos not yet taken (a decode may have ended
  // since: its draft is still given, so the caller decides).
  std::vector<std::pair<std::string, JpegDraft>> take_drafts();
  // True while a decode runs or is about to; false when the waiting jobs get no turn of their own.
  bool working();
  ~DecodeAhead();
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;

  // The thumbnail of a planned path, waiting for it if need be. Throws ImageLoadError with the
  // first attempt's error when the decode failed for a reason of the file's own. Empty when the
  // path was not planned, was already taken, or failed in a way the caller should retry alone
  // (then the caller loads it itself, with the workers held). Throws DecodeStopped when it would
  // wait and `cancel` is raised.
  std::optional<LoadedImage> take(const std::string& path);

  // Runs `work` while no worker decodes. libvips keeps one error buffer for the whole process,
  // so a load that may fail and report its error runs with the workers held.
  void run_alone(const std::function<void()>& work);

  // What the pool's turns share with it; it outlives the DecodeAhead while a let-go decode runs.
  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  const bool let_go_;
};

}  // namespace tabulon
