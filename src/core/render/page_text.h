// A page's captions and page number as text rather than pixels: what a PDF writes as real text
// (searchable, copyable, sharp at any size) over the page's pictures.
#pragma once

#include "core/text/font.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tabulon {

// Glyphs of one face in one size and colour, in page pixels.
struct TextRun {
  FaceData face;
  double pixel_size = 0;  // the em size in page pixels
  std::array<std::uint8_t, 3> colour{0, 0, 0};
  std::string text;  // the characters the glyphs draw, UTF-8
  struct Glyph {
    unsigned id = 0;
    double x = 0;  // pen position on the baseline, page pixels
    double y = 0;
    unsigned cluster = 0;  // byte offset in `text` of the characters it draws
  };
  std::vector<Glyph> glyphs;
};

using PageText = std::vector<TextRun>;

// Appends one line as `font` draws it with its layout origin at (x, y), everything scaled by
// `scale` (0.5 for text drawn at twice the size and halved), one run per face.
void append_line(PageText& text, const Font& font, std::string_view line, double x, double y, double scale,
                 const std::array<std::uint8_t, 3>& colour);

}  // namespace tabulon
