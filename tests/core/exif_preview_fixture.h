// An Exif block carrying a small JPEG preview in its second directory, as cameras and phones
// write it, for the draft tests and the window benchmark.
#pragma once

#include "core/image_fixtures.h"

#include <string>

namespace tabulon::fixtures {

// Capture time in the Exif directory; the preview in IFD1 (JPEGInterchangeFormat and its length).
inline Bytes exif_block_with_preview(const std::string& date_time_original, const Bytes& preview_jpeg) {
  Bytes b{'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto u16 = [&b](std::uint16_t v) {
    b.push_back(v & 0xFF);
    b.push_back(v >> 8);
  };
  const auto u32 = [&b](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
  };
  std::string date = date_time_original;
  date.resize(19, ' ');
  constexpr std::uint32_t kExifIfd = 8 + 18;
  constexpr std::uint32_t kDate = kExifIfd + 18;
  constexpr std::uint32_t kIfd1 = kDate + 20;
  constexpr std::uint32_t kPreview = kIfd1 + 2 + 3 * 12 + 4;
  u16(1), u16(0x8769), u16(4), u32(1), u32(kExifIfd), u32(kIfd1);  // IFD0
  u16(1), u16(0x9003), u16(2), u32(20), u32(kDate), u32(0);         // Exif directory
  b.insert(b.end(), date.begin(), date.end());
  b.push_back(0);
  u16(3);  // IFD1: JPEG compression, where the preview is and how long
  u16(0x0103), u16(3), u32(1), u16(6), u16(0);
  u16(0x0201), u16(4), u32(1), u32(kPreview);
  u16(0x0202), u16(4), u32(1), u32(static_cast<std::uint32_t>(preview_jpeg.size()));
  u32(0);
  b.insert(b.end(), preview_jpeg.begin(), preview_jpeg.end());
  return b;
}

}  // namespace tabulon::fixtures
