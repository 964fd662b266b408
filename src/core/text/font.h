// The text engine: TrueType/OpenType fonts opened at a pixel size, measured and drawn anti-aliased.
// Characters the font has no glyph for are drawn with a fallback font (see fallback_fonts.h).
#pragma once

#include "core/image/rgb_image.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tabulon {

// The box of a text laid out from its layout origin, in whole pixels, y growing downward.
// The origin is the left end of the line's top edge: the baseline lies ascender() below it.
// Horizontally the box runs from the origin to the pen's advance after the last character, so a
// trailing space adds width; ink reaching past either end widens it. Vertically it is the ink's
// extent (top = bottom = 0 for a text without ink, such as an empty text or spaces).
struct TextBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

// One glyph of a shaped line, for writers that draw text themselves (a PDF's text layer): the
// face that draws it (see Font::face_file), its glyph index in that face, its pen position in
// whole pixels from the line's layout origin on the baseline, its rise above the baseline, and the
// byte offset in the line of the characters it draws.
struct LineGlyph {
  unsigned glyph = 0;
  int face = 0;
  int x = 0;
  int rise = 0;
  unsigned cluster = 0;
};

// The font data of one face: a file's bytes (kept alive by `owner`, absent for data compiled in)
// and the face's index in a collection.
struct FaceData {
  std::shared_ptr<const void> owner;
  const std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
  int index = 0;
  std::string name;  // the file, or "(built-in)"
};

class FontError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Font {
 public:
  // Size of the built-in font; it ignores any size a caller asks for.
  static constexpr int kBuiltinPixelSize = 20;
  // Pixel sizes are clamped to this range: below 1 nothing could be drawn, far above it glyph
  // coordinates overflow. The program's own sizes are well inside.
  static constexpr int kMinPixelSize = 1;
  static constexpr int kMaxPixelSize = 16384;
  // Font files above this are refused unread: the largest CJK collections are about half of it.
  static constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;

  // Opens a TrueType or OpenType file (UTF-8 path, any characters) at a pixel size.
  // Throws FontError when the file is not a regular file, is larger than kMaxFileBytes, cannot be
  // read or holds no scalable font.
  static Font open(const std::string& path, int pixel_size);
  // A font compiled into the program; needs no file.
  static Font builtin();

  Font(Font&&) noexcept;
  Font& operator=(Font&&) noexcept;
  ~Font();

  int pixel_size() const;
  // How many glyphs of the shaped line are missing-glyph boxes: characters no font could draw.
  int missing_glyphs(std::string_view text) const;
  // Distance from the top of a line (the layout origin) to its baseline.
  int ascender() const;
  // Distance between the tops of consecutive lines when no extra spacing is added.
  int line_height() const;

  TextBox measure(std::string_view text) const;
  int width(std::string_view text) const { return measure(text).width(); }

  // Draws one line with its layout origin at (x, y), blending `ink` over the pixels by coverage.
  // Whatever falls outside the image is dropped.
  void draw(GreyImage& image, int x, int y, std::string_view text, std::uint8_t ink) const;
  void draw(RgbImage& image, int x, int y, std::string_view text, const std::array<std::uint8_t, 3>& ink) const;

  // Draws the "\n"-separated lines of `text`: the widest line's box starts at x, every other line
  // is centred on it, and the tops of consecutive lines are line_height() + spacing apart.
  void draw_multiline(GreyImage& image, int x, int y, std::string_view text, int spacing, std::uint8_t ink) const;

  // The lines of `text` and the layout origin draw_multiline gives each, relative to (x, y).
  struct PlacedLine {
    std::string_view text;
    int x = 0;
    int y = 0;
  };
  std::vector<PlacedLine> multiline_layout(std::string_view text, int spacing) const;

  // The glyphs draw() draws for one line, and the data of the faces they name.
  std::vector<LineGlyph> shape_line(std::string_view text) const;
  FaceData face_data(int face) const;

 private:
  struct Impl;
  explicit Font(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Opens the font at the sizes captions and page numbers are drawn at and draws the text every
// render draws with it (the sample its line height is measured on, digits, the punctuation of
// capture times): a damaged font can open and still fail on its first glyph. Throws FontError
// with the failure.
void check_font_draws(const std::string& path);

}  // namespace tabulon
