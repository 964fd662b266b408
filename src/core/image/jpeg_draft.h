// A quick look at a JPEG that carries no EXIF preview: decoded at an eighth of its size, where
// libjpeg needs only the DC coefficient of each block, and for a progressive file only its first
// scan, which holds those coefficients (at most one bit short) and is a fraction of the file.
#pragma once

#include "core/image/rgb_image.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tabulon {

struct JpegDraft {
  RgbImage image;  // about an eighth of the photo's sides, EXIF orientation not applied
  bool progressive = false;
  int full_width = 0;  // the photo's own size, from its header
  int full_height = 0;
};

// No value for anything but a readable YCbCr, RGB or grey JPEG (CMYK, damage, a file too large
// for a draft's memory); never throws. Colour profiles are not applied: a draft is replaced by
// the photo's real decode within a second or so.
// With `source_side` above 0, also no value (after reading the header only) where the draft would
// not come much sooner than the preview's decode to that side: a baseline file whose decode is an
// eighth anyway costs what its draft would.
std::optional<JpegDraft> load_jpeg_draft(const std::string& path, int source_side = 0);

// A progressive JPEG's pixels as libjpeg gives them at 1/scale: RGB (3 bands) or grey (1), rows
// packed, no colour profile applied.
struct ProgressivePixels {
  std::vector<std::uint8_t> pixels;
  int width = 0;
  int height = 0;
  int bands = 0;
};

// Decodes a progressive YCbCr, RGB or grey JPEG at 1/scale (1, 2, 4 or 8) in one reading of the
// file, and hands `first_scan` a draft at that scale (see JpegDraft) as soon as the first scan is
// read: the draft costs a pass over pixels, not a second decode. The pixels are those libvips'
// JPEG loader gives at that shrink. No value for a baseline file, CMYK, or anything libjpeg
// warns about or fails on: the caller decodes it the usual way, which reports the damage.
// Throws DecodeStopped once `stopped` says so; what `first_scan` throws is ignored.
std::optional<ProgressivePixels> decode_progressive_jpeg(const std::string& path, int scale,
                                                         const std::function<void(JpegDraft&&)>& first_scan,
                                                         const std::function<bool()>& stopped = {});

}  // namespace tabulon
