// The text engine: opening fonts, the box convention, and where drawn ink lands.
#include "core/text/font.h"
#include "core/app_paths.h"
#include "core/constants.h"
#include "core/paths.h"

#include <gtest/gtest.h>
#include <hb.h>
#include <vips/vips8>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace tabulon {
namespace {

namespace fs = std::filesystem;

std::string poppins() { return load_font_path(DEFAULT_CAPTION_FONT_FILENAME); }
std::string mplus() { return load_font_path(APP_FONT_FILENAME); }

// The part of the canvas from column `left` on.
GreyImage columns_from(const GreyImage& image, int left) {
  GreyImage part(image.width - left, image.height);
  for (int y = 0; y < image.height; ++y) std::copy_n(image.row(y) + left, part.width, part.row(y));
  return part;
}

// The smallest box around pixels that are not white; width 0 when there are none.
TextBox ink_box(const GreyImage& image) {
  TextBox box{image.width, image.height, 0, 0};
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.row(y)[x] != 255) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
      }
  if (box.right == 0) return {};
  return box;
}

fs::path scratch_dir() {
  const fs::path dir = fs::temp_directory_path() / "tabulon_font_test";
  fs::create_directories(dir);
  return dir;
}

TEST(Font, BoxConventionTrailingSpaceAndEmptyText) {
  const Font font = Font::open(poppins(), 40);
  EXPECT_EQ(font.pixel_size(), 40);
  const TextBox word = font.measure("Tabulon");
  EXPECT_GT(word.width(), 0);
  EXPECT_GT(word.height(), 0);
  EXPECT_GT(font.width("Tabulon "), word.width());  // the pen's advance counts
  EXPECT_EQ(font.measure("").width(), 0);
  EXPECT_EQ(font.measure("").height(), 0);
  EXPECT_GT(font.width(" "), 0);
  EXPECT_EQ(font.measure(" ").height(), 0);
  // Descenders and ascenders both count towards the height.
  EXPECT_GT(font.measure("bp").height(), font.measure("b").height());
  EXPECT_GT(font.line_height(), font.measure("x").height());
}

TEST(Font, DrawnInkLiesInTheMeasuredBox) {
  const Font font = Font::open(poppins(), 40);
  for (const std::string text : {"Tabulon", "jolly_photo-1.jpg", "2023:05:01 12:34:56", "日本"}) {
    GreyImage canvas(600, 120);
    font.draw(canvas, 30, 20, text, 0);
    const TextBox measured = font.measure(text);
    const TextBox ink = ink_box(canvas);
    SCOPED_TRACE(text);
    ASSERT_GT(ink.width(), 0);
    EXPECT_GE(ink.left, 30 + measured.left);
    EXPECT_LE(ink.right, 30 + measured.right);
    // The ink fills the measured extent to within a pixel of edge antialiasing.
    EXPECT_NEAR(ink.top, 20 + measured.top, 1);
    EXPECT_NEAR(ink.bottom, 20 + measured.bottom, 1);
    const bool has_grey =
        std::any_of(canvas.pixels.begin(), canvas.pixels.end(), [](std::uint8_t v) { return v > 0 && v < 255; });
    EXPECT_TRUE(has_grey) << "not anti-aliased";
  }
}

TEST(Font, MultilineCentresOnTheWidestLine) {
  const Font font = Font::open(poppins(), 40);
  GreyImage canvas(800, 300);
  font.draw_multiline(canvas, 0, 0, "ii\nwide line here", 16, 0);
  GreyImage second(800, 300);
  font.draw(second, 0, font.line_height() + 16, "wide line here", 0);
  const TextBox wide = ink_box(second);
  // Cut the canvas into its two line bands and compare centres.
  GreyImage top_band(800, font.line_height() + 16);
  std::copy_n(canvas.pixels.begin(), top_band.pixels.size(), top_band.pixels.begin());
  const TextBox narrow = ink_box(top_band);
  EXPECT_NEAR((narrow.left + narrow.right) / 2.0, (wide.left + wide.right) / 2.0, 1.5);
  EXPECT_GT(narrow.left, 0);
  EXPECT_EQ(ink_box(canvas).left, wide.left);  // the widest line starts at the origin
  EXPECT_EQ(ink_box(canvas).bottom, wide.bottom);
}

TEST(Font, DrawsGreyOnRgbAndClipsAtTheEdges) {
  const Font font = Font::open(poppins(), 60);
  RgbImage page(100, 40);
  font.draw(page, -20, -10, "8888888", {128, 128, 128});  // runs off three edges
  bool full_coverage = false;
  for (std::size_t i = 0; i < page.pixels.size(); i += 3) {
    EXPECT_EQ(page.pixels[i], page.pixels[i + 1]);
    EXPECT_GE(page.pixels[i], 128);
    full_coverage |= page.pixels[i] == 128;
  }
  EXPECT_TRUE(full_coverage);
}

TEST(Font, OpensPathsWithNonAsciiCharacters) {
  const fs::path copy = scratch_dir() / fs::path(u8"フォント é.ttf");
  fs::copy_file(fs::path(poppins()), copy, fs::copy_options::overwrite_existing);
  EXPECT_NO_THROW(Font::open(path_to_utf8(copy), 20));
}

TEST(Font, UnreadableFilesFailAndTheBuiltinFontNeedsNoFile) {
  const fs::path not_a_font = scratch_dir() / "notes.ttf";
  std::ofstream(not_a_font) << "this is not a font";
  EXPECT_THROW(Font::open(not_a_font.string(), 20), FontError);
  EXPECT_THROW(Font::open((scratch_dir() / "missing.ttf").string(), 20), FontError);
  EXPECT_THROW(Font::open(scratch_dir().string(), 20), FontError);

  const Font builtin = Font::builtin();
  EXPECT_EQ(builtin.pixel_size(), Font::kBuiltinPixelSize);
  EXPECT_GT(builtin.measure("0123456789").height(), 0);
}

TEST(Font, SizesOutsideTheUsableRangeAreClamped) {
  EXPECT_EQ(Font::open(poppins(), 0).pixel_size(), 1);
  EXPECT_EQ(Font::open(poppins(), -5).pixel_size(), 1);
  const Font huge = Font::open(poppins(), 1'000'000);
  EXPECT_EQ(huge.pixel_size(), Font::kMaxPixelSize);
  GreyImage canvas(50, 50);
  EXPECT_NO_THROW(huge.draw(canvas, 0, -5000, "W", 0));  // one huge glyph, clipped to the canvas
}

TEST(FontFallback, TextTheFontCoversIsDrawnAsBefore) {
  // Drawn by the engine before it had fallback fonts.
  const vips::VImage before = vips::VImage::new_from_file(TABULON_TEST_DATA_DIR "/latin_caption_poppins_58.png");
  GreyImage canvas(before.width(), before.height());
  Font::open(poppins(), 58).draw_multiline(canvas, 4, 4, "IMG_2041 holiday-photo (Kyoto).jpg\n2023:05:01 12:34:56", 12,
                                          0);
  std::size_t size = 0;
  const auto* expected = static_cast<const std::uint8_t*>(before.extract_band(0).write_to_memory(&size));
  ASSERT_EQ(size, canvas.pixels.size());
  EXPECT_TRUE(std::equal(canvas.pixels.begin(), canvas.pixels.end(), expected));
  g_free(const_cast<std::uint8_t*>(expected));
}

TEST(FontFallback, JapaneseInALatinFontIsDrawnWithTheBundledFont) {
  const Font caption = Font::open(poppins(), 40);
  const Font bundled = Font::open(mplus(), 40);
  const std::string japanese = "京都の夕焼け";
  const std::string name = japanese + " 2023.jpg";
  EXPECT_EQ(caption.missing_glyphs(name), 0);
  EXPECT_EQ(caption.missing_glyphs("2023.jpg"), 0);

  // The Japanese part is M PLUS on the caption font's baseline; the Latin part follows its advance.
  GreyImage mixed(800, 120);
  caption.draw(mixed, 0, 20, name, 0);
  GreyImage alone(800, 120);
  bundled.draw(alone, 0, 20 + caption.ascender() - bundled.ascender(), japanese, 0);
  const int latin_start = bundled.width(japanese);
  GreyImage mixed_japanese = mixed;
  for (int y = 0; y < mixed.height; ++y) std::fill_n(mixed_japanese.row(y) + latin_start, 800 - latin_start, 255);
  EXPECT_EQ(mixed_japanese.pixels, alone.pixels);
  EXPECT_GT(ink_box(columns_from(mixed, latin_start)).width(), 0);

  // Measuring agrees with drawing, so wrapping sees the same widths.
  EXPECT_EQ(caption.width(name), bundled.width(japanese) + caption.width(" 2023.jpg"));
  const TextBox measured = caption.measure(name);
  const TextBox ink = ink_box(mixed);
  EXPECT_GE(ink.left, measured.left);
  EXPECT_LE(ink.right, measured.right);
  EXPECT_NEAR(ink.top, 20 + measured.top, 1);
  EXPECT_NEAR(ink.bottom, 20 + measured.bottom, 1);
}

TEST(FontFallback, ScriptsOutsideBothShippedFontsComeFromInstalledFonts) {
  // Georgian is in neither shipped font; the test machine has DejaVu, which has it.
  const std::string georgian = "თბილისი";
  hb_blob_t* blob = hb_blob_create_from_file(mplus().c_str());
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* bundled = hb_font_create(face);
  hb_codepoint_t glyph = 0;
  ASSERT_FALSE(hb_font_get_nominal_glyph(bundled, 0x10D7, &glyph));  // the first letter above
  hb_font_destroy(bundled);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  const Font caption = Font::open(poppins(), 30);
  EXPECT_EQ(caption.missing_glyphs("trip " + georgian + " 京都.jpg"), 0);
  // The built-in font (page numbers, an unreadable caption font) falls back the same way.
  EXPECT_EQ(Font::builtin().missing_glyphs("京都 " + georgian), 0);
  // What no font has stays a box, and a private-use character is not searched for.
  EXPECT_EQ(caption.missing_glyphs("a\uE000b"), 1);
}

}  // namespace
}  // namespace tabulon
