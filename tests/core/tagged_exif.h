// The EXIF block of the captions fixture tagged.jpg (a Canon EOS R5 with its lens, exposure,
// aperture, ISO and capture time), to give photos of any size the facts a caption can show.
#pragma once

#include "core/image_fixtures.h"

#include <cstddef>
#include <stdexcept>

namespace tabulon::fixtures {

// The block without its "Exif\0\0" header, as jpeg_bytes takes it.
inline Bytes tagged_jpeg_exif_block() {
  const Bytes jpeg = read_bytes(TABULON_TEST_DATA_DIR "/captions/tagged.jpg");
  std::size_t at = 2;
  while (at + 10 <= jpeg.size() && jpeg[at] == 0xFF) {
    const std::size_t length = (std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3];
    if (jpeg[at + 1] == 0xE1 && jpeg[at + 4] == 'E' && jpeg[at + 5] == 'x')
      return Bytes(jpeg.begin() + static_cast<std::ptrdiff_t>(at + 10),
                   jpeg.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
    at += 2 + length;
  }
  throw std::runtime_error("tagged.jpg has no EXIF segment");
}

}  // namespace tabulon::fixtures
