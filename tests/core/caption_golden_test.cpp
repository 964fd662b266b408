// Pages with the captions of a project that keeps the caption defaults, pinned to their pixels:
// names on one and two lines, Japanese and mixed names, dates and "N/A". Captions of two lines keep
// the pixels they have always had; captions of three lines are sized so that their last line is
// whole.
#include "core/render/grid_generator.h"

#include "core/app_paths.h"
#include "core/constants.h"
#include "core/image_fixtures.h"
#include "core/text/font.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tabulon {
namespace {

using namespace fixtures;

std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t hash = 1469598103934665603ull;
  for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
  return hash;
}

using Photos = std::vector<std::pair<std::string, std::optional<std::string>>>;

PathList write_photos(const std::string& folder, const Photos& photos) {
  const fs::path dir = scratch(folder);
  const RgbImage image = make_rgb(120, 90, [](int x, int y) {
    return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x * 2), 100, static_cast<std::uint8_t>(y * 2)};
  });
  PathList paths;
  for (const auto& [name, date] : photos) {
    const fs::path path = dir / path_from_utf8(name);
    write_bytes(path, date ? jpeg_bytes(image, false, exif_block(*date)) : jpeg_bytes(image));
    paths.push_back(path_to_utf8(path));
  }
  return paths;
}

GridOptions default_captions(const PageSpec& paper, int name_lines, bool dates, std::ostringstream& log) {
  GridOptions options;
  options.caption.name_line_limit = name_lines;
  options.page = paper;
  options.include_filename = true;
  options.include_datetime = dates;
  options.include_page_number = true;
  options.font_size = 26;
  options.log = &log;
  return options;
}

const Photos kMixedNames = {
    {"IMG_0001.jpg", std::string("2015:04:29 14:33:31")},
    {"holiday photo at the beach.jpg", std::nullopt},
    {"IMG_20230501_123456_with_a_rather_long_description.jpg", std::string("2023:05:01 12:34:56")},
    {"\u65c5\u884c\u306e\u5199\u771f.jpg", std::string("2020:01:02 03:04:05")},
    {"Caf\u00e9 \u6771\u4eac-trip_2.jpg", std::string("")},
};

TEST(CaptionGolden, TwoLineCaptionsKeepTheirPixels) {
  std::ostringstream log;
  // Every name on one line under it, then its date: two lines.
  const PathList short_names = write_photos("CaptionGoldenShort", {
                                                                      {"IMG_0001.jpg", std::string("2015:04:29 14:33:31")},
                                                                      {"beach.jpg", std::nullopt},
                                                                      {"\u65c5\u884c.jpg", std::string("2020:01:02 03:04:05")},
                                                                      {"Caf\u00e9 trip_2.jpg", std::string("")},
                                                                  });
  // Names wrapped in two lines, and no dates: two lines.
  const PathList long_names = write_photos("CaptionGoldenLong", kMixedNames);
  for (const auto& [what, paths, paper, dates, expected] :
       std::vector<std::tuple<const char*, PathList, PageSpec, bool, std::uint64_t>>{
           {"A4 6x4, names and dates", short_names, PageSpec{210, 297, 6, 4, 300}, true, 8890217650598828365ull},
           {"Letter 6x4, names and dates", short_names, PageSpec{215.9, 279.4, 6, 4, 300}, true, 964788448456814947ull},
           {"A4 landscape 3x4, names and dates", short_names, PageSpec{297, 210, 3, 4, 300}, true,
            3761775915568777379ull},
           {"A4 6x4, long names only", long_names, PageSpec{210, 297, 6, 4, 300}, false, 14751726041677136879ull},
       }) {
    LRUCache cache;
    const std::vector<RgbImage> pages =
        generate_grid_image(paths, cache, default_captions(paper, DEFAULT_NAME_LINE_LIMIT, dates, log));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(grid_page_geometry(paths, default_captions(paper, DEFAULT_NAME_LINE_LIMIT, dates, log)).max_lines, 2)
        << what;
    EXPECT_EQ(fnv1a(pages[0].pixels), expected) << what;
  }
}

TEST(CaptionGolden, ThreeLineCaptionsKeepTheirPixels) {
  const PathList paths = write_photos("CaptionGolden", kMixedNames);
  std::ostringstream log;
  // The long name takes three lines in the 6x4 cells: only there is the limit on a name's lines
  // lifted, as it used to be; where every name fits in two lines the default limit changes nothing.
  for (const auto& [paper, name_lines, expected] : std::vector<std::tuple<PageSpec, int, std::uint64_t>>{
           {PageSpec{210, 297, 6, 4, 300}, 0, 18138572640679150339ull},
           {PageSpec{101.6, 152.4, 6, 4, 300}, 0, 6257622677768006767ull},
           {PageSpec{297, 210, 3, 4, 300}, 0, 652159472412100545ull},
           {PageSpec{297, 210, 3, 4, 300}, DEFAULT_NAME_LINE_LIMIT, 652159472412100545ull},
       }) {
    LRUCache cache;
    const std::vector<RgbImage> pages = generate_grid_image(paths, cache, default_captions(paper, name_lines, true, log));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(fnv1a(pages[0].pixels), expected)
        << paper.rows << "x" << paper.columns << " on " << paper.page_width_mm << " mm, name lines " << name_lines;
  }
}

// The rows, from `top` down to the page's foot, in which the cell's columns hold ink, as runs of
// (first row, rows): one run per caption line.
std::vector<std::pair<int, int>> ink_runs(const RgbImage& page, int left, int right, int top, int bottom) {
  std::vector<std::pair<int, int>> runs;
  for (int y = top; y < bottom; ++y) {
    bool ink = false;
    for (int x = left; x < right && !ink; ++x) ink = page.pixels[(static_cast<std::size_t>(y) * page.width + x) * 3] < 160;
    if (!ink) continue;
    if (!runs.empty() && runs.back().first + runs.back().second == y)
      ++runs.back().second;
    else
      runs.emplace_back(y, 1);
  }
  return runs;
}

TEST(CaptionGolden, TheLastOfThreeLinesIsWhole) {
  // Captions of a name in two lines, then "N/A": the capital letters of the last line stand whole,
  // as tall as they are drawn alone. The name wraps in the first-pass cell the captions are counted
  // in, or, at a size whose captions make the final cell narrower, only in the final cell.
  std::ostringstream log;
  int late_wraps = 0;
  for (const PageSpec& paper : {PageSpec{210, 297, 6, 4, 300}, PageSpec{297, 210, 3, 4, 300}}) {
    for (const int size : {26, 40}) {
      const Font font = Font::open(load_font_path(DEFAULT_CAPTION_FONT_FILENAME), size);
      const Font doubled = Font::open(load_font_path(DEFAULT_CAPTION_FONT_FILENAME), 2 * size);
      const int capitals = font.measure("N/A").height();
      GridOptions one_line_options = default_captions(paper, DEFAULT_NAME_LINE_LIMIT, true, log);
      one_line_options.font_size = size;
      const PageGeometry one_line =
          grid_page_geometry(write_photos("CaptionGoldenOneLine", {{"beach.jpg", std::nullopt}}), one_line_options);
      std::vector<std::string> names = {"IMG_2023_0412_holiday_beach_final_v2.jpg"};
      for (std::string stem = "beach photo "; stem.size() < 200; stem += 'i') {
        const std::string name = stem + ".jpg";
        if (font.width(name) <= one_line.first_pass_cell && doubled.width(name) > 2 * one_line.cell_width) {
          names.push_back(name);
          ++late_wraps;
          break;
        }
      }
      for (const std::string& name : names) {
        const PathList paths = write_photos("CaptionGoldenWhole", {{name, std::nullopt}});
        for (const bool above : {false, true}) {
          const std::string what = name + (above ? " above, " : " below, ") + std::to_string(size) + " px, " +
                                   std::to_string(paper.page_width_mm) + " mm";
          GridOptions options = one_line_options;
          if (above) options.caption.place = CaptionPlace::above;
          const PageGeometry geometry = grid_page_geometry(paths, options);
          EXPECT_EQ(geometry.max_lines, 3) << what;
          LRUCache cache;
          const std::vector<RgbImage> pages = generate_grid_image(paths, cache, options);
          ASSERT_EQ(pages.size(), 1u);
          // The ink is pasted vspace below where the block starts and is at most the block tall.
          const int caption_top = above ? geometry.cell_y(0) : geometry.cell_y(0) + geometry.img_cell_height;
          const int caption_bottom = caption_top + geometry.vspace + geometry.meta_height;
          const auto runs = ink_runs(pages[0], geometry.cell_x(0), geometry.cell_x(0) + geometry.cell_width,
                                     caption_top, caption_bottom);
          // Three lines, and more runs where an underscore stands clear below its line.
          ASSERT_GE(runs.size(), 3u) << what;
          EXPECT_GE(runs.back().second, capitals - 1) << what;
        }
      }
    }
  }
  EXPECT_GT(late_wraps, 0);
}

TEST(CaptionGolden, TheLastLineOfATemplateIsWhole) {
  // Four lines in large type: a name in two lines, the date, the number. Sized by line height
  // and scaled down with the cell, the block would still lose the number.
  const PathList paths = write_photos("CaptionGoldenTemplate", {{"IMG_0001.jpg", std::nullopt},
                                                                {"holiday photo at the beach with friends.jpg", std::nullopt}});
  const Font font = Font::open(load_font_path(DEFAULT_CAPTION_FONT_FILENAME), 40);
  std::ostringstream log;
  GridOptions options = default_captions(PageSpec{210, 297, 6, 4, 300}, DEFAULT_NAME_LINE_LIMIT, true, log);
  options.font_size = 40;
  options.caption.text_template = "{name}\n{taken|N/A}\n#{index}";
  const PageGeometry geometry = grid_page_geometry(paths, options);
  EXPECT_EQ(geometry.max_lines, 4);
  LRUCache cache;
  const std::vector<RgbImage> pages = generate_grid_image(paths, cache, options);
  ASSERT_EQ(pages.size(), 1u);
  const int caption_top = geometry.cell_y(0) + geometry.img_cell_height;
  const auto runs = ink_runs(pages[0], geometry.cell_x(1), geometry.cell_x(1) + geometry.cell_width, caption_top,
                             caption_top + geometry.vspace + geometry.meta_height);
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_GE(runs.back().second, font.measure("#2").height() - 1);
}

}  // namespace
}  // namespace tabulon
