// A page of untagged RGB and grey photos of every kind the loader reads, and a digest of its
// pixels: colour management must leave such pages exactly as they were before it existed.
#pragma once

#include "core/image_fixtures.h"
#include "core/render/grid_generator.h"

#include <cstdint>

namespace tabulon::fixtures {

// Writes one synthetic gradient in seven encodings, all without metadata, then renders those files
// through the grid generator and folds the resulting pixels into one 64-bit number. The returned
// path list feeds the digest, and its order matters because bytes are hashed in page and pixel
// order. Changing the image, an encoder setting or the list order can therefore change the digest.
inline PathList write_untagged_photos(const fs::path& dir) {
  const RgbImage image = make_rgb(300, 200, [](int x, int y) {
    // Red and green span the full range (x = 299 gives 255), while blue wraps: x + y = 498 gives
    // 242.
    return std::array<std::uint8_t, 3>{std::uint8_t(x * 255 / 299), std::uint8_t(y * 255 / 199), std::uint8_t((x + y) % 256)};
  });
  const vips::VImage rgb =
      to_vips(image.pixels, image.width, image.height, 3).copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  const auto save = [&](const char* name, const Bytes& bytes) {
    write_bytes(dir / name, bytes);
    return path_to_utf8(dir / name);
  };
  // Builds a new option set per call, since a vips operation frees the one it is given.
  const auto no_metadata = [] { return vips::VImage::option()->set("strip", true); };
  PathList paths;
  paths.push_back(save("photo.jpg", blob_bytes(rgb.jpegsave_buffer(no_metadata()->set("Q", 90)))));
  paths.push_back(save("photo.png", blob_bytes(rgb.pngsave_buffer(no_metadata()))));
  paths.push_back(save("grey.png", blob_bytes(rgb.colourspace(VIPS_INTERPRETATION_B_W).pngsave_buffer(no_metadata()))));
  // Multiplying by 257 maps 255 to 65535, the full 16-bit range; the product is float, hence the
  // second cast.
  paths.push_back(save("deep.png", blob_bytes((rgb.cast(VIPS_FORMAT_USHORT) * 257)
                                                  .cast(VIPS_FORMAT_USHORT)
                                                  .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16))
                                                  .pngsave_buffer(no_metadata()))));
  paths.push_back(save("photo.webp", blob_bytes(rgb.webpsave_buffer(no_metadata()->set("Q", 90)))));
  paths.push_back(save("photo.heic", blob_bytes(rgb.heifsave_buffer(
                                         no_metadata()->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC)->set("Q", 90)))));
  // Enlarged to 2400 x 1600 and saved as a progressive JPEG.
  paths.push_back(save("large.jpg", blob_bytes(rgb.resize(8.0).jpegsave_buffer(no_metadata()->set("Q", 85)->set("interlace", true)))));
  return paths;
}

// FNV-1a over the rows of every page.
inline std::uint64_t untagged_page_digest(const PathList& paths) {
  // A new cache per call keeps earlier renders out of the digest.
  LRUCache cache;
  GridOptions options;
  options.include_filename = false;
  options.include_datetime = false;
  options.include_page_number = false;
  options.log = nullptr;
  std::uint64_t hash = 1469598103934665603ull;
  // Unsigned overflow wraps modulo 2^64, so the multiplication is well defined.
  for (const RgbImage& page : generate_grid_image(paths, cache, options))
    for (const std::uint8_t byte : page.pixels) hash = (hash ^ byte) * 1099511628211ull;
  return hash;
}

}  // namespace tabulon::fixtures
