// Decoding an image file into a thumbnail for one image cell, with its EXIF capture time.
#pragma once

#include "core/image/exif.h"
#include "core/image/jpeg_draft.h"
#include "core/image/rgb_image.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace tabulon {

class ImageLoadError : public std::runtime_error {
 public:
  explicit ImageLoadError(const std::string& what, bool text_certain = true)
      : std::runtime_error(what), text_certain_(text_certain) {}
  explicit ImageLoadError(const char* what) : std::runtime_error(what) {}
  // False when the text came from libvips' process-wide error buffer while another decode failed
  // at about the same time, so it may carry that decode's words too (see load_thumbnail).
  bool text_certain() const { return text_certain_; }

 private:
  bool text_certain_ = true;
};

struct LoadedImage {
  RgbImage thumbnail;
  // Set instead of `thumbnail` where the pixels are shared (a preview source also kept by the
  // thumbnail store until it is written).
  std::shared_ptr<const RgbImage> source;
  const RgbImage& pixels() const { return source ? *source : thumbnail; }
  std::optional<std::string> timestamp;  // EXIF DateTimeOriginal as stored, without its NUL
  PhotoDetails details = {};             // camera, lens and exposure, from the same EXIF block
  // Why the photo's own colour profile or description was not applied, when it was not: one
  // sentence for its diagnostic line.
  std::optional<std::string> colour_note = std::nullopt;
  // The photo's own size in pixels, as stored.
  int full_width = 0;
  int full_height = 0;
};

// Decodes a JPEG, PNG, HEIF or WebP file (told apart by content, never by name) to 8-bit sRGB (alpha dropped
// without blending) reduced to fit within cell_size x cell_size. A photo with an ICC profile (or a
// HEIF colour description) is converted to sRGB; one without is taken as sRGB and its pixels kept
// as they are. EXIF orientation is not applied.
// Throws ImageLoadError with a one-line description for anything it cannot read.
// Safe to call from several threads at once. libvips keeps one error buffer for the whole
// process: an error text read from it is marked uncertain (text_certain() false) when another
// load failed while this one ran, and a caller that needs the exact text loads again alone.
// Errors found here (format, size, damage the decoder logs on this thread) are always certain.
// `stopped`, when given, is asked while the decode waits for its share of the memory budget; a
// stop there throws DecodeStopped (decode_budget.h).
LoadedImage load_thumbnail(const std::string& path, int cell_size, const std::function<bool()>& stopped = {});

// For the preview: decodes once at a size that serves every cell up to `source_side`: a JPEG at
// the strongest shrink-on-load whose longer side is still at least source_side (kept whole, as
// the decoder gives it), WebP likewise; other formats, and anything far larger, reduced to fit
// 2 x source_side. Cells are then made from it by resampling. Same errors as load_thumbnail.
// With `first_scan`, a progressive JPEG hands it a draft once its first scan is read, from the
// same reading of the file (see decode_progressive_jpeg); the result is the same either way.
LoadedImage load_preview_source(const std::string& path, int source_side, const std::function<bool()>& stopped = {},
                                const std::function<void(JpegDraft&&)>& first_scan = {});

// A draft in milliseconds: the small JPEG preview a camera or phone stores in the EXIF block, with
// the photo's own size (from its header), capture time and shooting details. No value when the photo carries none
// or it cannot be read; never throws for a damaged thumbnail.
struct ExifDraft {
  RgbImage image;
  int full_width = 0;
  int full_height = 0;
  std::optional<std::string> timestamp;
  PhotoDetails details = {};  // camera, lens and exposure, as load_thumbnail reads them
  bool progressive = false;  // a progressive JPEG, whose decode is the slowest of its size
};
std::optional<ExifDraft> load_exif_draft(const std::string& path);

// The photo's own size in pixels as stored, from its header alone; no value when it cannot be read.
std::optional<std::pair<int, int>> read_photo_size(const std::string& path);

// The thumbnail size for an image of width x height: unchanged when it fits the cell, otherwise
// the longer side becomes cell_size and the other is scaled in proportion (rounded, at least 1).
std::pair<int, int> thumbnail_size(int width, int height, int cell_size);

// The strongest JPEG decode reduction (8, 4, 2 or 1) that keeps both sides at least cell_size.
int jpeg_shrink_factor(int width, int height, int cell_size);

// What a photo's EXIF block says, read without decoding its pixels.
struct PhotoExif {
  std::optional<std::string> date_time_original;
  std::optional<int> orientation;
};

// Reads the EXIF block of a JPEG, PNG, HEIF or WebP file (told apart by content), the same block
// load_thumbnail takes the capture time from. A file without one gives no values; one that cannot
// be opened or is none of these formats throws ImageLoadError. HEIF gives no orientation: its
// decoder turns the image by the file's own rotation boxes already.
// Safe to call from several threads at once.
PhotoExif read_photo_exif(const std::string& path);

}  // namespace tabulon
