// A quick look at a JPEG that carries no EXIF preview: decoded at an eighth of its size, where
// libjpeg needs only the DC coefficient of each block, and for a progressive file only its first
// scan, which holds those coefficients (at most one bit short) and is a fraction of the file.
#pragma once

#include "core/image/rgb_image.h"

#include <optional>
#include <string>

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

}  // namespace tabulon
