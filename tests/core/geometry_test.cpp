// Page geometry and caption wrapping: the worked A4 example, sizing passes and the wrapping rules.
#include "core/render/geometry.h"
#include "core/render/grid_generator.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tabulon {
namespace {

// The notional font of the wrapping examples: one unit per character (code point).
int one_unit_per_character(std::string_view text) {
  int count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

PageGeometry a4_six_by_four(int text_height, int lines, int* seen_first_pass = nullptr) {
  GridOptions options;  // A4 upright, 6 rows by 4 columns, margins 180
  return compute_page_geometry(options, text_height, [&](int first_pass) {
    if (seen_first_pass) *seen_first_pass = first_pass;
    return lines;
  });
}

TEST(PageGeometry, WorkedExampleWithTwoCaptionLines) {
  int first_pass = 0;
  const PageGeometry g = a4_six_by_four(27, 2, &first_pass);
  EXPECT_EQ(g.page_width, 2480);
  EXPECT_EQ(g.page_height, 3508);
  EXPECT_EQ(g.available_width, 2120);
  EXPECT_EQ(g.available_height, 3148);
  EXPECT_EQ(first_pass, 423);  // captions are wrapped to the first-pass cell
  EXPECT_EQ(g.img_cell_size, 428);
  EXPECT_EQ(g.cell_width, 428);
  EXPECT_EQ(g.meta_height, 78);
  EXPECT_EQ(g.cell_height, 506);
  EXPECT_EQ(g.horizontal_gap, 136);
  EXPECT_EQ(g.vertical_gap, 22);
  const std::vector<int> xs{180, 744, 1308, 1872};
  const std::vector<int> ys{180, 708, 1236, 1764, 2292, 2820};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(g.cell_x(c), xs[c]) << "column " << c;
  for (int r = 0; r < 6; ++r) EXPECT_EQ(g.cell_y(r), ys[r]) << "row " << r;
  EXPECT_EQ(g.cell_x(3) + g.cell_width, 2300);
  EXPECT_EQ(g.cell_y(5) + g.cell_height, 3326);
}

TEST(PageGeometry, WorkedExampleWithoutCaptionsAndWithThreeLines) {
  struct Case {
    int lines, cell, meta, cell_height, hgap, vgap;
  };
  for (const Case& c : {Case{0, 498, 9, 507, 42, 21}, Case{3, 400, 106, 506, 173, 22}}) {
    const PageGeometry g = a4_six_by_four(27, c.lines);
    EXPECT_EQ(g.img_cell_size, c.cell) << c.lines << " lines";
    EXPECT_EQ(g.meta_height, c.meta) << c.lines << " lines";
    EXPECT_EQ(g.cell_height, c.cell_height) << c.lines << " lines";
    EXPECT_EQ(g.horizontal_gap, c.hgap) << c.lines << " lines";
    EXPECT_EQ(g.vertical_gap, c.vgap) << c.lines << " lines";
  }
}

TEST(PageGeometry, AWholeCaptionBlockLeavesEveryRowItsLines) {
  // Three lines of 27: a block of 113. Scaled, it is 106; whole, the cell is what the row's height
  // leaves beside it ((3148 - 5 * 20) / 6 = 508, less 113). A block that fits scaled stays scaled.
  GridOptions options;
  const auto lines = [](int count) { return [count](int) { return count; }; };
  const PageGeometry whole = compute_page_geometry(options, 27, lines(3), CaptionBlock::whole);
  EXPECT_EQ(whole.meta_height, 113);
  EXPECT_EQ(whole.img_cell_size, 508 - 113);
  EXPECT_EQ(whole.cell_height, 508);
  EXPECT_GE(whole.vertical_gap, 20);
  const PageGeometry grown = compute_page_geometry(options, 27, lines(0), CaptionBlock::whole);
  EXPECT_EQ(grown.img_cell_size, a4_six_by_four(27, 0).img_cell_size);
  EXPECT_EQ(grown.meta_height, a4_six_by_four(27, 0).meta_height);
  // No room for a cell beside the block: the call fails as for any grid too small.
  EXPECT_THROW(compute_page_geometry(options, 27, lines(20), CaptionBlock::whole), std::runtime_error);
}

TEST(PageGeometry, FirstPassCellOfTheCatalogue) {
  struct Case {
    double w, h;
    int rows, columns, first_pass;
  };
  for (const Case& c : {Case{210, 297, 6, 4, 423}, Case{216, 279, 6, 4, 393}, Case{101.6, 152.4, 6, 4, 185},
                        Case{297, 210, 4, 6, 429}, Case{152.4, 101.6, 4, 6, 162}}) {
    GridOptions options;
    options.page.page_width_mm = c.w;
    options.page.page_height_mm = c.h;
    options.page.rows = c.rows;
    options.page.columns = c.columns;
    int seen = 0;
    // The text height must not matter to the first pass.
    compute_page_geometry(options, 500, [&](int first_pass) {
      seen = first_pass;
      return 4;
    });
    EXPECT_EQ(seen, c.first_pass) << c.w << "x" << c.h;
  }
}

TEST(PageGeometry, CaptionBlockTruncatesInDoublePrecision) {
  // Same cell in both passes: 1050 * (173 / 1050) lands just below 173.
  EXPECT_EQ(calculate_cell_size(1, 1, 1050, 5000, 20, 20, 173.0 / 1050), std::make_pair(1050, 172));
  EXPECT_EQ(calculate_cell_size(4, 6, 2120, 3148), std::make_pair(423, 84));
}

TEST(PageGeometry, SingleColumnAndRowHaveNoGaps) {
  GridOptions options;
  options.page.rows = 1;
  options.page.columns = 1;
  const PageGeometry g = compute_page_geometry(options, 20, [](int) { return 1; });
  EXPECT_EQ(g.horizontal_gap, 0);
  EXPECT_EQ(g.vertical_gap, 0);
}

TEST(PageGeometry, ImpossibleGridsFailTheCall) {
  GridOptions no_columns;
  no_columns.page.columns = 0;
  EXPECT_THROW(compute_page_geometry(no_columns, 20, [](int) { return 0; }), std::invalid_argument);
  GridOptions tiny;
  tiny.page.page_width_mm = 30;  // 354 px less 360 of margins
  EXPECT_THROW(compute_page_geometry(tiny, 20, [](int) { return 0; }), std::runtime_error);
}

struct WrapCase {
  std::string text;
  int width;
  std::string expected;
};

TEST(WrapTextToWidth, OneUnitPerCharacter) {
  const std::vector<WrapCase> cases{
      {"IMG_20230501_123456.jpg", 10, "IMG_\n20230501_\n123456.jpg"},
      {"holiday photo.jpg", 10, "holiday\nphoto.jpg"},
      {"a_verylongfilename.jpg", 10, "a_\nverylongfi\nlename.jpg"},
      {"my-trip - day 1.png", 10, "my-trip -\nday 1.png"},
      {"", 10, ""},
      {"abcdefghij", 10, "abcdefghij"},     // exactly W fits
      {"abcdefghij", 9, "abcdefghi\nj"},    // one more unit breaks
      {"abcde fghij", 10, "abcde\nfghij"},  // the space at the break is dropped from both lines
      {"ab  cd.jpg", 10, "ab  cd.jpg"},     // consecutive separators stay inside a line that fits
      {"abcdefghijklmnopqrstuvwxy", 10, "abcdefghij\nklmnopqrst\nuvwxy"},
      {"__", 1, "_\n_"},
      // Characters, not bytes: every line is valid UTF-8.
      {"日本語の写真ファイルです.jpg", 10, "日本語の写真ファイル\nです.jpg"},
  };
  for (const WrapCase& c : cases) {
    EXPECT_EQ(wrap_text_to_width(c.text, one_unit_per_character, c.width), c.expected) << c.text << " W=" << c.width;
  }
}

TEST(WrapTextToWidth, CharacterWiderThanTheLineStandsAlone) {
  // 'W' is 15 units wide, everything else 1; nothing is dropped.
  const TextWidth width = [](std::string_view text) {
    int total = 0;
    for (const char c : text) total += c == 'W' ? 15 : 1;
    return total;
  };
  EXPECT_EQ(wrap_text_to_width("aWb", width, 10), "a\nW\nb");
  EXPECT_EQ(wrap_text_to_width("xx_W", width, 10), "xx_\nW");
}

TEST(CaptionLines, LongestCaptionOverEveryPath) {
  const PathList paths{"/photos/a.jpg", "/photos/IMG_20230501_123456.jpg", "/photos/holiday photo.jpg"};
  EXPECT_EQ(max_caption_lines(paths, true, false, one_unit_per_character, 10), 3);
  EXPECT_EQ(max_caption_lines(paths, true, true, one_unit_per_character, 10), 4);
  EXPECT_EQ(max_caption_lines(paths, false, true, one_unit_per_character, 10), 1);
  EXPECT_EQ(max_caption_lines(paths, false, false, one_unit_per_character, 10), 0);
  EXPECT_EQ(max_caption_lines({}, true, true, one_unit_per_character, 10), 0);
  // Directory names never count; an empty file name is still one line.
  EXPECT_EQ(max_caption_lines({"/a_very_long_folder_name/x.jpg"}, true, false, one_unit_per_character, 10), 1);
  EXPECT_EQ(max_caption_lines({"/photos/"}, true, false, one_unit_per_character, 10), 1);
}

}  // namespace
}  // namespace tabulon
