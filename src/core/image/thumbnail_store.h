// Previews kept on disk between sessions, in the freedesktop thumbnail folders of the user's cache
// ($XDG_CACHE_HOME/thumbnails/large, x-large, xx-large): a PNG named by the MD5 of the photo's
// file URI, carrying Thumb::URI and Thumb::MTime, so file managers' previews are reused here and
// ours by them. A preview is served only while the photo's modification time matches; a damaged
// file is dropped; files are written whole and renamed into place, so a second instance (or a
// file manager) never reads half a file. The folders are kept under a size bound, oldest first.
#pragma once

#include "core/image/rgb_image.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tabulon {

struct StoredPreview {
  RgbImage image;
  int full_width = 0;  // the photo's own size, when the file says it (0 otherwise)
  int full_height = 0;
  std::optional<std::string> colour_note;
};

class ThumbnailStore {
 public:
  static constexpr std::uintmax_t kDefaultMaxBytes = std::uintmax_t{300} << 20;

  // `root` is the thumbnails folder itself.
  explicit ThumbnailStore(std::filesystem::path root, std::uintmax_t max_bytes = kDefaultMaxBytes);

  // $XDG_CACHE_HOME/thumbnails, else ~/.cache/thumbnails.
  static std::filesystem::path default_root();

  // The smallest stored preview of the photo whose longer side is at least `side` (or that holds
  // the whole photo), made from the photo as it is now. Never throws.
  std::optional<StoredPreview> find(const std::string& path, int side);

  // Keeps `image` (a reduction of the whole photo of full_width x full_height) in the largest
  // folder it fills, reduced to that folder's size; smaller than the smallest folder, and not the
  // whole photo, it is not kept. Failures are silent: the store is only a shortcut.
  void store(const std::string& path, const RgbImage& image, int full_width, int full_height,
             const std::optional<std::string>& colour_note);

  // Drops the oldest files of the three folders until they hold at most the bound.
  void trim();

  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
  std::uintmax_t max_bytes_;
  std::mutex mutex_;
  int stores_since_trim_ = 0;
};

struct LoadedImage;

// load_preview_source through the preview store: a stored preview that serves a cell of
// `cell_size` is taken as it is (milliseconds), and a decode is stored for next time.
LoadedImage load_preview_source_stored(const std::string& path, int source_side, int cell_size,
                                       const std::function<bool()>& stopped = {});

// The store the preview uses; none unless set (the window sets one; tests may).
void set_preview_store(std::shared_ptr<ThumbnailStore> store);
std::shared_ptr<ThumbnailStore> preview_store();

}  // namespace tabulon
