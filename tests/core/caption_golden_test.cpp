// Pages with the captions of a project that keeps the caption defaults, pinned to the pixels they
// have always had: names on one and two lines, Japanese and mixed names, dates and "N/A".
#include "core/render/grid_generator.h"

#include "core/image_fixtures.h"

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

TEST(CaptionGolden, DefaultCaptionsKeepTheirPixels) {
  const fs::path dir = scratch("CaptionGolden");
  const RgbImage image = make_rgb(120, 90, [](int x, int y) {
    return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x * 2), 100, static_cast<std::uint8_t>(y * 2)};
  });
  const std::vector<std::pair<std::string, std::optional<std::string>>> photos = {
      {"IMG_0001.jpg", std::string("2015:04:29 14:33:31")},
      {"holiday photo at the beach.jpg", std::nullopt},
      {"IMG_20230501_123456_with_a_rather_long_description.jpg", std::string("2023:05:01 12:34:56")},
      {"\u65c5\u884c\u306e\u5199\u771f.jpg", std::string("2020:01:02 03:04:05")},
      {"Caf\u00e9 \u6771\u4eac-trip_2.jpg", std::string("")},
  };
  PathList paths;
  for (const auto& [name, date] : photos) {
    const fs::path path = dir / path_from_utf8(name);
    write_bytes(path, date ? jpeg_bytes(image, false, exif_block(*date)) : jpeg_bytes(image));
    paths.push_back(path_to_utf8(path));
  }
  std::ostringstream log;
  // The long name takes three lines in the 6x4 cells: only there is the limit on a name's lines
  // lifted, as it used to be; where every name fits in two lines the default limit changes nothing.
  for (const auto& [paper, name_lines, expected] : std::vector<std::tuple<PageSpec, int, std::uint64_t>>{
           {PageSpec{210, 297, 6, 4, 300}, 0, 2909048676879372445ull},
           {PageSpec{101.6, 152.4, 6, 4, 300}, 0, 6257622677768006767ull},
           {PageSpec{297, 210, 3, 4, 300}, 0, 17468413876048983125ull},
           {PageSpec{297, 210, 3, 4, 300}, DEFAULT_NAME_LINE_LIMIT, 17468413876048983125ull},
       }) {
    GridOptions options;
    options.caption.name_line_limit = name_lines;
    options.page = paper;
    options.include_filename = true;
    options.include_datetime = true;
    options.include_page_number = true;
    options.font_size = 26;
    options.log = &log;
    LRUCache cache;
    const std::vector<RgbImage> pages = generate_grid_image(paths, cache, options);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(fnv1a(pages[0].pixels), expected)
        << paper.rows << "x" << paper.columns << " on " << paper.page_width_mm << " mm, name lines " << name_lines;
  }
}

}  // namespace
}  // namespace tabulon
