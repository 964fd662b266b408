// Previews kept on disk between sessions, in the freedesktop thumbnail folders of the user's cache
// ($XDG_CACHE_HOME/thumbnails/large, x-large, xx-large): a PNG named by the MD5 of the photo's
// file URI, carrying Thumb::URI and Thumb::MTime, so file managers' previews are reused here and
// ours by them. As the convention has it, previews are kept upright (the photo's EXIF orientation
// applied); they are handed out as the photo is stored. A preview is served only while the photo's
// modification time matches and its shape is one a preview of the photo can have; a damaged file
// is dropped; files are written whole and renamed into place, so a second instance (or a file
// manager) never reads half a file. Nothing is written, read or removed through a link planted in
// the size folders. The folders are kept under a size bound, oldest first.
#pragma once

#include "core/image/rgb_image.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tabulon {

struct StoredPreview {
  RgbImage image;
  int full_width = 0;  // the photo's own size, as stored
  int full_height = 0;
  std::optional<std::string> colour_note;
};

class ThumbnailStore {
 public:
  static constexpr std::uintmax_t kDefaultMaxBytes = std::uintmax_t{300} << 20;

  // `root` is the thumbnails folder itself. Temporary files of ours left there by a write that
  // never finished are removed.
  explicit ThumbnailStore(std::filesystem::path root, std::uintmax_t max_bytes = kDefaultMaxBytes);
  ~ThumbnailStore();  // finishes the writes
  ThumbnailStore(const ThumbnailStore&) = delete;
  ThumbnailStore& operator=(const ThumbnailStore&) = delete;

  // What store_later keeps in memory at most: a page of previews as decoded (24 photos reduced to
  // about 750 x 500), before they are brought to their folders' sizes.
  static constexpr std::size_t kMaxQueuedBytes = std::size_t{28} << 20;

  // $XDG_CACHE_HOME/thumbnails, else ~/.cache/thumbnails.
  static std::filesystem::path default_root();

  // The smallest stored preview of the photo whose longer side is at least `side` (or that holds
  // the whole photo), made from the photo as it is now, with its pixels as the photo stores them
  // (EXIF orientation not applied). Never throws.
  std::optional<StoredPreview> find(const std::string& path, int side);

  // Keeps `image` (a reduction of the whole photo of full_width x full_height, as stored) upright in the largest
  // folder it fills, reduced to that folder's size; smaller than the smallest folder, and not the
  // whole photo, it is not kept. Failures are silent: the store is only a shortcut.
  void store(const std::string& path, const RgbImage& image, int full_width, int full_height,
             const std::optional<std::string>& colour_note);

  // As store, but while a WriteHold is held the file is written later, on a thread of the
  // store's own once no hold is left: a PNG costs 10-20 ms, taken from the decodes a page on
  // screen is waiting for. The photo is keyed now; the image is shared, not copied, and reduced
  // to its folder's size when written. Without a hold, or past the bound on what waits in memory,
  // it writes at once.
  void store_later(const std::string& path, std::shared_ptr<const RgbImage> image, int full_width, int full_height,
                   const std::optional<std::string>& colour_note);

  // Delays store_later's writes while it lives.
  class WriteHold {
   public:
    explicit WriteHold(ThumbnailStore* store);
    ~WriteHold();
    WriteHold(const WriteHold&) = delete;
    WriteHold& operator=(const WriteHold&) = delete;

   private:
    ThumbnailStore* store_;
  };

  // Writes every preview still waiting, holds or not, and returns once they are on disk.
  void finish_writes();

  // Drops the oldest files of the three folders until they hold at most the bound.
  void trim();

  const std::filesystem::path& root() const { return root_; }

 private:
  // A preview to be written: named and keyed; brought to its folder's size once `width` and
  // `height` are 0, and upright once `orientation` is 1.
  struct Pending {
    std::string name;
    const char* folder = nullptr;
    std::shared_ptr<const RgbImage> image;
    int width = 0;
    int height = 0;
    int orientation = 1;
    std::vector<std::pair<std::string, std::string>> texts;
  };
  // With `reduce` false the reduction is left to bring_to_size: a held preview is reduced by the
  // writer, after the page that waits for the decodes.
  std::optional<Pending> prepare(const std::string& path, std::shared_ptr<const RgbImage> image, int full_width,
                                 int full_height, const std::optional<std::string>& colour_note, bool reduce = true);
  static void bring_to_size(Pending& pending);
  void write(const Pending& pending);
  void write_queued();
  void remove_stale_temporaries();

  std::filesystem::path root_;
  std::uintmax_t max_bytes_;
  std::mutex mutex_;
  int stores_since_trim_ = 0;

  std::mutex queue_mutex_;
  std::condition_variable queue_changed_;
  std::deque<Pending> queue_;
  std::size_t queued_bytes_ = 0;
  int holds_ = 0;
  bool finishing_ = false;
  std::thread writer_;
};

struct LoadedImage;
struct JpegDraft;

// load_preview_source through the preview store: a stored preview that serves a cell of
// `cell_size` is taken as it is (milliseconds), and a decode is stored for next time.
// `first_scan` as for load_preview_source: called only when the photo is decoded.
LoadedImage load_preview_source_stored(const std::string& path, int source_side, int cell_size,
                                       const std::function<bool()>& stopped = {},
                                       const std::function<void(JpegDraft&&)>& first_scan = {});

// The store the preview uses; none unless set (the window sets one; tests may).
void set_preview_store(std::shared_ptr<ThumbnailStore> store);
std::shared_ptr<ThumbnailStore> preview_store();

}  // namespace tabulon
