// What an image container says about the picture a decoder will really make, read from its boxes
// or chunks without decoding: the sizes a file declares for itself can differ from what its
// coded data holds, and memory is taken for what is decoded.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace tabulon {

struct HeifLayout {
  int declared_width = 0;  // the primary image's ispe
  int declared_height = 0;
  // The picture libheif builds for the primary image: a grid's tiles side by side, or a single
  // coded picture's own size when its parameter set says more than ispe.
  long long decoded_width = 0;
  long long decoded_height = 0;
  int tiles = 1;
  int bit_depth = 8;
  bool alpha = false;
  // Set when what the file declares and what it codes cannot both be true.
  std::optional<std::string> mismatch;
};

// Reads the 'meta' box of an ISO base media (HEIF) file. Nothing when the file's structure is not
// understood here; the decoder then judges it alone.
std::optional<HeifLayout> read_heif_layout(std::FILE* file);

struct WebpLayout {
  bool animated = false;
  int canvas_width = 0;
  int canvas_height = 0;
};

// Reads the VP8X chunk of a WebP file, when it has one.
std::optional<WebpLayout> read_webp_layout(std::FILE* file);

}  // namespace tabulon
