// Generated photos for the benchmarks: JPEGs that compress and decode like real ones.
#pragma once

#include "core/exif_preview_fixture.h"
#include "core/image_fixtures.h"

#include <string>

namespace tabulon::bench {

// Smooth colour blobs with fine grain: compresses and decodes like a photo, unlike flat colour.
// Carries an Exif APP1 segment with a capture time, right after SOI, as cameras write it; with
// `exif_preview`, also the 160-pixel JPEG preview most cameras and phones put there.
inline fixtures::Bytes photo_jpeg(int index, bool progressive, int width, int height, double grain = 6.0,
                                  bool exif_preview = false) {
  using vips::VImage;
  const int small_width = width / 32;
  const int small_height = height / 32;
  std::vector<VImage> bands;
  for (int band = 0; band < 3; ++band) {
    VImage blobs =
        VImage::gaussnoise(
            small_width, small_height,
            VImage::option()->set("mean", 128.0)->set("sigma", 50.0 + 10 * band)->set("seed", 3 * index + band))
            .resize(32.0, VImage::option()->set("kernel", VIPS_KERNEL_CUBIC));
    bands.push_back(blobs + VImage::gaussnoise(width, height,
                                               VImage::option()
                                                   ->set("mean", 0.0)
                                                   ->set("sigma", grain + index % 3)
                                                   ->set("seed", 1000 + 3 * index + band)));
  }
  const VImage rgb = VImage::bandjoin(bands)
                         .cast(VIPS_FORMAT_UCHAR)
                         .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  fixtures::Bytes jpeg = fixtures::blob_bytes(
      rgb.jpegsave_buffer(VImage::option()->set("Q", 90)->set("interlace", progressive)->set("strip", true)));
  const std::string date = "2024:06:" + std::to_string(10 + index % 20) + " 09:30:00";
  fixtures::Bytes exif;
  if (exif_preview) {
    const VImage small = rgb.resize(160.0 / width, VImage::option()->set("kernel", VIPS_KERNEL_LINEAR));
    exif = fixtures::exif_block_with_preview(
        date, fixtures::blob_bytes(small.jpegsave_buffer(VImage::option()->set("Q", 75)->set("strip", true))));
  } else {
    exif = fixtures::exif_block(date);
  }
  fixtures::Bytes segment{0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  segment.insert(segment.end(), exif.begin(), exif.end());
  segment[2] = static_cast<std::uint8_t>((segment.size() - 2) >> 8);
  segment[3] = static_cast<std::uint8_t>((segment.size() - 2) & 0xFF);
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  return jpeg;
}

}  // namespace tabulon::bench
