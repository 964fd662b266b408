// The page's own texts: with margins set the page number stands inside the bottom margin and never
// nearer the paper's edge than printers print; a footer that numbers the pages takes its place;
// {project} is the project's name as people call it.
// The image library's headers come before Qt's, whose keywords they would trip over.
#include "core/image_fixtures.h"

#include "core/project/page_setup.h"
#include "core/project/project.h"
#include "core/render/geometry.h"
#include "core/render/grid_generator.h"
#include "core/render/lru_cache.h"

#include <gtest/gtest.h>

namespace tabulon {
namespace {

using namespace fixtures;
using Rgb = std::array<std::uint8_t, 3>;

// The extent of the ink in a rectangle of the page.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool empty() const { return right < 0; }
};

Box ink_in(const RgbImage& page, int left, int top, int right, int bottom) {
  Box box;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const std::uint8_t* p = page.row(y) + 3 * x;
      if (p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
      box.left = std::min(box.left, x), box.right = std::max(box.right, x + 1);
      box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y + 1);
    }
  return box;
}

class PageNumber : public ::testing::Test {
 protected:
  // A small photo in the middle of an A4 page: the margins hold nothing but the page's texts.
  GridOptions options(double margin_mm) const {
    Project project;
    project.page.margins = MarginsMm{margin_mm, margin_mm, margin_mm, margin_mm};
    GridOptions options;
    options.page.rows = 1;
    options.page.columns = 1;
    apply_page_setup(project, options);
    options.include_filename = false;
    options.include_page_number = true;
    options.log = nullptr;
    return options;
  }

  RgbImage render(const GridOptions& options) const {
    LRUCache cache;
    return generate_grid_image({photo_}, cache, options).at(0);
  }

  std::string photo_ = [] {
    const fs::path dir = scratch("page_number");
    const fs::path path = dir / "grey.png";
    write_bytes(path, png_bytes(std::vector<std::uint8_t>(8 * 8 * 3, 128), 8, 8, 3));
    return path.string();
  }();
};

TEST_F(PageNumber, StandsInsideTheBottomMarginAtLeastFiveMillimetresFromTheEdge) {
  const int least = mm_to_pixels(5);
  for (const double margin : {3.0, 5.0, 20.0, 40.0}) {
    const GridOptions o = options(margin);
    const PageGeometry g = grid_page_geometry({photo_}, o);
    const RgbImage page = render(o);
    const int margin_pixels = mm_to_pixels(margin);
    // Below the grid, left of the page's middle.
    const Box number = ink_in(page, 0, g.cell_y(0) + g.cell_height, page.width / 2, page.height);
    ASSERT_FALSE(number.empty()) << margin;
    EXPECT_LE(number.bottom, page.height - least) << margin;
    EXPECT_GE(number.left, least) << margin;
    // Where the margin has room for it, within it.
    if (margin_pixels >= 2 * least) EXPECT_GE(number.top, page.height - margin_pixels) << margin;
  }
}

TEST_F(PageNumber, AFooterThatNumbersThePagesTakesItsPlace) {
  GridOptions o = options(20);
  o.look.footer = "Page {page} of {pages}";
  const RgbImage page = render(o);
  const int margin = mm_to_pixels(20);
  // The footer, centred: the only ink in the bottom margin.
  const Box footer = ink_in(page, 0, page.height - margin, page.width, page.height);
  ASSERT_FALSE(footer.empty());
  EXPECT_GT(footer.left, page.width / 3);
  EXPECT_GE(footer.top, page.height - margin);
  EXPECT_LE(footer.bottom, page.height - mm_to_pixels(5));
  // A footer without the number leaves the number where it stands.
  o.look.footer = "{project}";
  o.look.project_name = "Trip";
  EXPECT_FALSE(ink_in(render(o), 0, page.height - margin, page.width / 3, page.height).empty());
}

TEST(PageTexts, TheProjectIsNamedWithoutItsExtension) {
  Project project;
  project.page.header = "{project}";
  for (const auto& [file, name] : std::vector<std::pair<std::string, std::string>>{{"Kyoto 2015.tabulon", "Kyoto 2015"},
                                                                                   {"TRIP.TABULON", "TRIP"},
                                                                                   {"notes.txt", "notes.txt"},
                                                                                   {".tabulon", ".tabulon"},
                                                                                   {"", ""}}) {
    set_page_project_name(file);
    GridOptions options;
    apply_page_setup(project, options);
    EXPECT_EQ(options.look.project_name, name) << file;
    EXPECT_FALSE(options.look.margins_set);
  }
  set_page_project_name("");
}

}  // namespace
}  // namespace tabulon
