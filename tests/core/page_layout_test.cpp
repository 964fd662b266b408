// Page layout beyond the preset grids: cell rectangles for paper × grid × margins × gutter × cell
// shape, crop points, header and footer text, frames and background, and the page setup's keys in
// project files.
// The image library's headers come before Qt's, whose keywords they would trip over.
#include "core/image_fixtures.h"

#include "core/batch/render_command.h"
#include "core/project/page_setup.h"
#include "core/project/project.h"
#include "core/project/project_file.h"
#include "core/render/geometry.h"
#include "core/render/grid_generator.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <sstream>

namespace tabulon {
namespace {

using namespace fixtures;
using Rgb = std::array<std::uint8_t, 3>;

// Pixel rectangles worked by hand from the page size, margins and gutter in pixels (5 mm is 59,
// 3 mm 35, 10/20/30/40 mm 118/236/354/472). Without captions the caption block is the 8-pixel
// space under the image; with two lines of 27 it is 8 + 2 × 27 + 8 + 8 = 78.
struct GeometryCase {
  const char* name;
  double width_mm, height_mm;
  int rows, columns;
  int top, right, bottom, left;  // margins
  std::optional<int> gutter;
  CellShape shape;
  int caption_lines;
  // Expected.
  int first_x, first_y, image_width, image_height, cell_height, last_x, last_y;
};

const GeometryCase kGeometry[] = {
    // A4 upright, 5 rows of 7: slots (2362 − 6 × 35) div 7 = 307 by (3390 − 4 × 35) div 5 = 650;
    // the grid is 2359 wide, so 1 pixel more on the left.
    {"a4_5x7_area", 210, 297, 5, 7, 59, 59, 59, 59, 35, CellShape::area, 0, 60, 59, 307, 642, 650, 2112, 2799},
    // A4 landscape 2×2 filling the page: slots 1677 by 1163.
    {"a4_landscape_2x2_area", 297, 210, 2, 2, 59, 59, 59, 59, 35, CellShape::area, 0, 59, 59, 1677, 1155, 1163, 1771,
     1257},
    {"a4_landscape_2x2_area_captions", 297, 210, 2, 2, 59, 59, 59, 59, 35, CellShape::area, 2, 59, 59, 1677, 1085,
     1163, 1771, 1257},
    // Letter 3×2 square cells with no gutter: slots 1095 by 978, a 970 square, the grid 1940
    // wide centred in 2191.
    {"letter_3x2_square_no_gutter", 216, 279, 3, 2, 180, 180, 180, 180, 0, CellShape::square, 0, 305, 180, 970, 970,
     978, 1275, 2136},
    // A4 3×3 with four margins and 5 mm (59) gutter, 3:2 cells: slots 551 by 972, the image 551
    // by 367, the grid 1243 tall centred in 3036.
    {"a4_3x3_four_margins_3_2", 210, 297, 3, 3, 118, 236, 354, 472, 59, CellShape::ratio_3_2, 0, 472, 1014, 551, 367,
     375, 1692, 1882},
    // No gutter set with a shaped cell: 20 pixels. 4R upright, one column of 2:3 cells in two rows:
    // slots 840 by (1440 − 20) div 2 = 710; 702 tall gives 468 wide.
    {"4r_2x1_2_3_default_gutter", 101.6, 152.4, 2, 1, 180, 180, 180, 180, std::nullopt, CellShape::ratio_2_3, 0, 366,
     180, 468, 702, 710, 366, 910},
};

class ShapedGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(ShapedGeometry, CellRectangles) {
  const GeometryCase& c = GetParam();
  GridOptions options;
  options.page = PageSpec{c.width_mm, c.height_mm, c.rows, c.columns, 300};
  options.margin_top = c.top;
  options.margin_right = c.right;
  options.margin_bottom = c.bottom;
  options.margin_left = c.left;
  options.look.gutter = c.gutter;
  options.look.cell_shape = c.shape;
  const PageGeometry g = compute_page_geometry(options, 27, [&](int) { return c.caption_lines; });
  EXPECT_EQ(g.cell_x(0), c.first_x);
  EXPECT_EQ(g.cell_y(0), c.first_y);
  EXPECT_EQ(g.img_cell_width, c.image_width);
  EXPECT_EQ(g.img_cell_height, c.image_height);
  EXPECT_EQ(g.cell_width, c.image_width);
  EXPECT_EQ(g.cell_height, c.cell_height);
  EXPECT_EQ(g.img_cell_size, std::max(c.image_width, c.image_height));
  EXPECT_EQ(g.cell_x(c.columns - 1), c.last_x);
  EXPECT_EQ(g.cell_y(c.rows - 1), c.last_y);
  // Every cell lies inside the margins.
  EXPECT_LE(g.cell_x(c.columns - 1) + g.cell_width, g.page_width - c.right);
  EXPECT_LE(g.cell_y(c.rows - 1) + g.cell_height, g.page_height - c.bottom);
}

INSTANTIATE_TEST_SUITE_P(PageLayout, ShapedGeometry, ::testing::ValuesIn(kGeometry),
                         [](const ::testing::TestParamInfo<GeometryCase>& info) { return info.param.name; });

TEST(PageLayout, ShapedGridThatDoesNotFitFailsTheCall) {
  GridOptions options;
  options.page = PageSpec{101.6, 152.4, 20, 20, 300};
  options.look.cell_shape = CellShape::area;
  options.look.gutter = 100;
  EXPECT_THROW(compute_page_geometry(options, 27, [](int) { return 0; }), std::runtime_error);
}

TEST(PageLayout, DefaultPageSetupGivesTodaysOptions) {
  Project project;
  const GridOptions plain = render_options(project);
  // Margins set to their default in millimetres are the same 180 pixels.
  project.page.margins = MarginsMm{};
  const GridOptions same = render_options(project);
  EXPECT_EQ(same.margin_top, 180);
  EXPECT_EQ(same.margin_left, 180);
  EXPECT_EQ(same.look, plain.look);
  EXPECT_EQ(plain.look, PageLook{});
}

TEST(PageLayout, ProjectSetupReachesTheRenderer) {
  Project project;
  project.image_paths = {"/a.jpg", "/b.jpg", "/c.jpg"};
  project.page.custom_paper = PaperSizeMm{100, 150};
  project.page.grid = GridLayout{1, 2};
  project.page.margins = MarginsMm{10, 20, 30, 40};
  project.page.gutter_mm = 3;
  project.page.cell_shape = CellShape::ratio_4_3;
  project.page.footer = "{page}/{pages}";
  project.page.frame_mm = 0.1;  // less than a pixel still draws one
  const GridOptions options = render_options(project);
  EXPECT_EQ(options.page, (PageSpec{100, 150, 1, 2, 300}));
  EXPECT_EQ(options.margin_top, 118);
  EXPECT_EQ(options.margin_right, 236);
  EXPECT_EQ(options.margin_bottom, 354);
  EXPECT_EQ(options.margin_left, 472);
  EXPECT_EQ(options.look.gutter, 35);
  EXPECT_EQ(options.look.page_total, 2);
  EXPECT_EQ(options.look.frame_width, 1);
  EXPECT_EQ(images_per_page(project), 2);
}

// The window previews every named paper at 300 dpi, and a custom page too large for that within
// an A4 page's pixels, as close to them as whole dpi allow, in the proportions of the page it
// stands for.
TEST(PageLayout, HugePagesArePreviewedWithinAnA4PagesPixels) {
  struct Case {
    std::optional<PaperSizeMm> custom;
    bool reduced;
  };
  const Case cases[] = {{std::nullopt, false},          {PaperSizeMm{216, 279}, false}, {PaperSizeMm{210, 297}, false},
                        {PaperSizeMm{297, 420}, true},  {PaperSizeMm{1200, 1200}, true}, {PaperSizeMm{50, 1200}, false},
                        {PaperSizeMm{1200, 300}, true}};
  for (const Case& c : cases) {
    Project project;
    project.page.custom_paper = c.custom;
    const GridOptions options = preview_render_options(project);
    const long long pixels = static_cast<long long>(mm_to_pixels(options.page.page_width_mm, options.page.dpi)) *
                             mm_to_pixels(options.page.page_height_mm, options.page.dpi);
    const std::string name = c.custom ? std::to_string(c.custom->width) + "x" + std::to_string(c.custom->height) : "A4";
    EXPECT_EQ(options.page.dpi, preview_dpi(project)) << name;
    if (!c.reduced) {
      EXPECT_EQ(options.page.dpi, 300) << name;
      EXPECT_EQ(options.margin_top, 180) << name;
      continue;
    }
    EXPECT_LT(options.page.dpi, 300) << name;
    EXPECT_LE(pixels, kMaxPreviewPagePixels) << name;
    EXPECT_GT(static_cast<long long>(mm_to_pixels(options.page.page_width_mm, options.page.dpi + 1)) *
                  mm_to_pixels(options.page.page_height_mm, options.page.dpi + 1),
              kMaxPreviewPagePixels)
        << name;
    // The default margins (pixels at 300 dpi) shrink with the page; millimetres are millimetres.
    EXPECT_EQ(options.margin_left, static_cast<int>(std::lround(180 * options.page.dpi / 300.0))) << name;
    project.page.margins = MarginsMm{10, 10, 10, 10};
    EXPECT_EQ(preview_render_options(project).margin_left, mm_to_pixels(10, options.page.dpi)) << name;
  }
}

TEST(PageLayout, CropOffsetAtItsExtremesAndCentre) {
  struct Case {
    double fraction;
    int free;
    int offset;
  } const cases[] = {
      {0, 428, 0},     {1, 428, 428},   {0.5, 428, 214}, {0.5, 429, 214},  // the centred fill's free div 2
      {0.25, 100, 25}, {-3, 100, 0},    {7, 100, 100},   {0.5, 0, 0},    {1, -5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(crop_offset(c.fraction, c.free), c.offset) << c.fraction << " " << c.free;
}

TEST(PageLayout, PageTextTokens) {
  struct Case {
    const char* text;
    const char* expanded;
  } const cases[] = {
      {"{page}", "3"},
      {"Page {page} of {pages}", "Page 3 of 12"},
      {"{project} {date}", "trip.tabulon 2026/12/17"},
      {"{page}{page}", "33"},
      {"{unknown} {page", "{unknown} {page"},
      {"{{page}}", "{3}"},
      {"", ""},
      // Escaped as captions are: a PDF's text cannot hold bytes that are not UTF-8.
      {"Trip\xff\x1b[31m {page}", "Trip\\xff\\x1b[31m 3"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(expand_page_text(c.text, 3, 12, "trip.tabulon", "2026/12/17"), c.expanded) << c.text;
}

// A 28 KB project whose footer is {project} 1.6 million times once took gigabytes for each page:
// a stored text past its bound is refused, and what a text expands to is cut.
TEST(PageLayout, PageTextsAreBounded) {
  std::string tokens;
  while (tokens.size() < MAX_PAGE_TEXT_BYTES) tokens += "{project}";
  const std::string name(200, 'n');
  const std::string expanded = expand_page_text(tokens, 1, 1, name, "");
  EXPECT_EQ(expanded.size(), MAX_EXPANDED_PAGE_TEXT_BYTES);
  EXPECT_EQ(expanded.substr(0, 400), name + name);
  // Cut between characters, never inside one.
  EXPECT_EQ(expand_page_text(std::string(MAX_EXPANDED_PAGE_TEXT_BYTES, '{') + "\u00e9", 1, 1, "", "").size(),
            MAX_EXPANDED_PAGE_TEXT_BYTES);
  EXPECT_EQ(expand_page_text(std::string(MAX_EXPANDED_PAGE_TEXT_BYTES - 1, 'x') + "\u00e9", 1, 1, "", "").size(),
            MAX_EXPANDED_PAGE_TEXT_BYTES - 1);

  SettingsRecord record = make_settings_record(Project{});
  record["page_header"] = std::string(MAX_PAGE_TEXT_BYTES, 'h');
  record["page_footer"] = tokens;
  const LoadedSettings loaded = read_settings_record(record);
  EXPECT_EQ(loaded.page.header, std::string(MAX_PAGE_TEXT_BYTES, 'h'));
  EXPECT_EQ(loaded.page.footer, "");
}

TEST(PageLayout, GridAndColourTexts) {
  EXPECT_EQ(parse_grid("5x7"), (GridLayout{5, 7}));
  EXPECT_EQ(parse_grid("20\u00d71"), (GridLayout{20, 1}));
  EXPECT_EQ(grid_text({10, 8}), "10\u00d78");
  for (const char* bad : {"0x3", "21x1", "5x", "x5", "5*7", "-1x4", "5x7x2"}) EXPECT_FALSE(parse_grid(bad)) << bad;
  EXPECT_EQ(parse_colour("#1a2B3c"), (Colour{0x1a, 0x2b, 0x3c}));
  EXPECT_EQ(colour_text({0x1a, 0x2b, 0x3c}), "#1a2b3c");
  for (const char* bad : {"#12345", "#12345g", "", "red"}) EXPECT_FALSE(parse_colour(bad)) << bad;
}

// ---- Drawing ------------------------------------------------------------------------------------

class PageLayoutRender : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = scratch(std::string(info->test_suite_name()) + "_" + info->name());
  }
  std::string write_png(const std::string& name, const RgbImage& image) {
    write_bytes(dir_ / name, png_bytes(image.pixels, image.width, image.height, 3));
    return path_to_utf8(dir_ / name);
  }
  std::vector<RgbImage> render(const PathList& paths, const GridOptions& options) {
    LRUCache cache;
    GridOptions quiet = options;
    std::ostringstream log;
    quiet.log = &log;
    return generate_grid_image(paths, cache, quiet);
  }
  fs::path dir_;
};

Rgb at(const RgbImage& page, int x, int y) {
  const std::uint8_t* p = page.row(y) + x * 3;
  return {p[0], p[1], p[2]};
}

bool close_to(const Rgb& actual, const Rgb& expected) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(actual[c] - expected[c]) > 8) return false;
  return true;
}

// One 428-pixel square cell at (180, 180) on A4, no captions.
GridOptions one_cell() {
  GridOptions options;
  options.page.rows = 1;
  options.page.columns = 1;
  options.margin_right = 2480 - 180 - 428;
  options.include_filename = false;
  options.include_datetime = false;
  return options;
}

TEST_F(PageLayoutRender, CropPointMovesTheFilledWindow) {
  // Four stripes of 25 pixels across a 100 × 50 photo: filled into a 428 cell it becomes 856 wide,
  // 428 pixels can be moved over.
  const std::string path = write_png("stripes.png", make_rgb(100, 50, [](int x, int) {
                                       static const Rgb stripes[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
                                       return stripes[x / 25];
                                     }));
  struct Case {
    CropPoint point;
    Rgb left, right;
  } const cases[] = {
      {{0, 0.5}, {255, 0, 0}, {0, 255, 0}},    // the start: red and green
      {{1, 0.5}, {0, 0, 255}, {255, 255, 0}},  // the end: blue and yellow
      {{0.5, 0}, {0, 255, 0}, {0, 0, 255}},    // the middle: green and blue
  };
  for (const Case& c : cases) {
    GridOptions options = one_cell();
    options.image_fit_mode = FitMode::fill_start;  // the point wins over the mode's own end
    options.look.crops.set(path, c.point);
    const RgbImage page = render({path}, options).front();
    EXPECT_TRUE(close_to(at(page, 180 + 20, 180 + 200), c.left)) << c.point.x;
    EXPECT_TRUE(close_to(at(page, 180 + 407, 180 + 200), c.right)) << c.point.x;
  }
  // The centre point draws exactly what the centred fill draws.
  GridOptions centred = one_cell();
  centred.image_fit_mode = FitMode::fill_center;
  GridOptions pointed = centred;
  pointed.look.crops.set(path, CropPoint{0.5, 0.5});
  EXPECT_EQ(render({path}, centred).front().pixels, render({path}, pointed).front().pixels);
}

TEST_F(PageLayoutRender, FitInAWideCellKeepsThePhotoInside) {
  // A tall photo in a 3:2 cell: its thumbnail fits the cell's long side but not its height, and is
  // brought down to the cell's height.
  const std::string path = write_png("tall.png", make_rgb(600, 1600, [](int, int) { return Rgb{0, 0, 200}; }));
  GridOptions options = one_cell();
  options.margin_right = 180;
  options.look.cell_shape = CellShape::ratio_3_2;
  options.look.gutter = 0;
  const RgbImage page = render({path}, options).front();
  // Slot 2120 × 3148; less the 8-pixel caption space the cell is 2120 × 1413, the cell with its
  // caption block (1421) centred down the content area: top at 180 + 863. The photo is 530 × 1413.
  const int top = 180 + 863;
  const int left = 180 + (2120 - 530) / 2;
  EXPECT_TRUE(close_to(at(page, left + 1, top + 1), {0, 0, 200}));
  EXPECT_TRUE(close_to(at(page, left + 528, top + 1411), {0, 0, 200}));
  EXPECT_EQ(at(page, left - 2, 1500), (Rgb{255, 255, 255}));
  EXPECT_EQ(at(page, left + 532, 1500), (Rgb{255, 255, 255}));
  EXPECT_EQ(at(page, left + 100, top + 1415), (Rgb{255, 255, 255}));
}

TEST_F(PageLayoutRender, BackgroundFrameAndTexts) {
  const std::string path = write_png("white.png", make_rgb(428, 428, [](int, int) { return Rgb{255, 255, 255}; }));
  GridOptions options = one_cell();
  options.look.background = Colour{10, 20, 30};
  options.look.frame_width = 4;
  options.look.frame_colour = Colour{200, 0, 0};
  options.look.header = "{project}";
  options.look.project_name = "trip";
  const RgbImage page = render({path}, options).front();
  EXPECT_EQ(at(page, 5, 5), (Rgb{10, 20, 30}));
  EXPECT_EQ(at(page, 2470, 3500), (Rgb{10, 20, 30}));
  // The near-white photo keeps its pixels and the frame stands just outside them.
  EXPECT_EQ(at(page, 180, 180), (Rgb{255, 255, 255}));
  EXPECT_EQ(at(page, 179, 300), (Rgb{200, 0, 0}));
  EXPECT_EQ(at(page, 176, 176), (Rgb{200, 0, 0}));
  EXPECT_EQ(at(page, 175, 300), (Rgb{10, 20, 30}));
  EXPECT_EQ(at(page, 180 + 428 + 3, 300), (Rgb{200, 0, 0}));
  // The header is drawn in the band above the margin, centred.
  int ink = 0;
  for (int y = 20; y < 80; ++y)
    for (int x = 1100; x < 1380; ++x) ink += at(page, x, y) != Rgb{10, 20, 30};
  EXPECT_GT(ink, 50);
}

TEST_F(PageLayoutRender, FooterNumbersEveryPageAgainstTheWholeCount) {
  const PathList paths = {write_png("a.png", make_rgb(8, 8, [](int, int) { return Rgb{0, 0, 0}; })),
                          write_png("b.png", make_rgb(8, 8, [](int, int) { return Rgb{0, 0, 0}; }))};
  GridOptions options = one_cell();
  options.include_page_number = false;
  options.look.footer = "{page}/{pages}";
  const std::vector<RgbImage> pages = render(paths, options);
  ASSERT_EQ(pages.size(), 2u);
  // Same text width, different digits: the two footers differ only in their ink.
  const auto footer_band = [](const RgbImage& page) {
    std::vector<std::uint8_t> band;
    for (int y = 3508 - 80; y < 3508; ++y) band.insert(band.end(), page.row(y), page.row(y) + page.stride());
    return band;
  };
  EXPECT_NE(footer_band(pages[0]), footer_band(pages[1]));
  EXPECT_NE(footer_band(pages[0]), std::vector<std::uint8_t>(80 * 2480 * 3, 255));
}

// ---- Project files ------------------------------------------------------------------------------

TEST(PageLayoutFile, DefaultSetupWritesNoNewKeys) {
  Project project;
  project.image_paths = {"/p/a.jpg"};
  const std::string plain = settings_to_json_text(make_settings_record(project));
  for (const char* key : {"page_size_mm", "page_margins_mm", "page_gutter_mm", "cell_shape", "page_header",
                          "page_footer", "page_background", "photo_frame", "crop_positions"})
    EXPECT_EQ(plain.find(key), std::string::npos) << key;
  // A crop point of a photo no longer listed is not written either.
  project.page.crops.set("/p/gone.jpg", CropPoint{0, 1});
  EXPECT_EQ(settings_to_json_text(make_settings_record(project)), plain);
}

TEST(PageLayoutFile, RoundTripOfEveryOption) {
  Project project;
  project.image_paths = {"/p/a.jpg", "/p/b.jpg"};
  project.paper = Paper::a4_landscape;
  project.layout = Layout::r4c6;
  project.page.grid = GridLayout{5, 7};
  project.page.custom_paper = PaperSizeMm{300.5, 400};
  project.page.margins = MarginsMm{5, 6, 7, 8};
  project.page.gutter_mm = 3;
  project.page.cell_shape = CellShape::area;
  project.page.header = "{project} \u65e5\u672c";
  project.page.footer = "{page}/{pages}";
  project.page.background = Colour{1, 2, 3};
  project.page.frame_mm = 0.3;
  project.page.frame_colour = Colour{250, 0, 5};
  project.page.crops.set("/p/b.jpg", CropPoint{0.25, 1});

  const SettingsRecord record = decode_project_file(encode_project_file(make_settings_record(project)));
  EXPECT_EQ(record["image_layout"], "5\u00d77");
  Project loaded;
  apply_loaded_settings(loaded, read_settings_record(record), [](const std::string& name) { return name; });
  EXPECT_EQ(loaded.page, project.page);
  EXPECT_EQ(loaded.paper, Paper::a4_landscape);
  EXPECT_EQ(loaded.image_paths, project.image_paths);
}

TEST(PageLayoutFile, OutOfRangeValuesAreBroughtIntoRangeAndWrongKindsIgnored) {
  SettingsRecord record = make_settings_record(Project{});
  record["image_paths"] = {"/p/a.jpg"};
  record["image_layout"] = "30\u00d72";  // no grid: the layout stays
  record["page_size_mm"] = {10, 1e300};
  record["page_margins_mm"] = -4;
  record["page_gutter_mm"] = "wide";
  record["cell_shape"] = "hexagon";
  record["page_background"] = "#zzzzzz";
  record["photo_frame_mm"] = 1e9;
  record["crop_positions"] = {{"/p/a.jpg", {-1, 2}}, {"/p/other.jpg", {0, 0}}};
  const LoadedSettings loaded = read_settings_record(record);
  EXPECT_FALSE(loaded.page.grid);
  EXPECT_EQ(loaded.page.custom_paper, (PaperSizeMm{MIN_PAPER_SIDE_MM, MAX_PAPER_SIDE_MM}));
  EXPECT_EQ(loaded.page.margins, (MarginsMm{0, 0, 0, 0}));
  EXPECT_FALSE(loaded.page.gutter_mm);
  EXPECT_EQ(loaded.page.cell_shape, CellShape::square);
  EXPECT_EQ(loaded.page.background, kWhite);
  EXPECT_EQ(loaded.page.frame_mm, MAX_FRAME_MM);
  ASSERT_EQ(loaded.page.crops.size(), 1u);
  EXPECT_EQ(*loaded.page.crops.find("/p/a.jpg"), (CropPoint{0, 1}));
}

TEST(PageLayoutFile, AStoredGridThatIsAPresetBecomesThePreset) {
  SettingsRecord record = make_settings_record(Project{});
  record["image_layout"] = "2x2";  // the letter x: not a stored layout text, but a grid
  Project loaded;
  apply_loaded_settings(loaded, read_settings_record(record), [](const std::string& name) { return name; });
  EXPECT_EQ(loaded.layout, Layout::r2c2);
  EXPECT_FALSE(loaded.page.grid);
}

// ---- Presets ------------------------------------------------------------------------------------

TEST(PageLayoutPresets, SavedSetupIsAppliedByNameFromTheCommandLine) {
  Project saved;
  saved.paper = Paper::a4_landscape;
  saved.layout = Layout::r4c6;
  saved.page.grid = GridLayout{5, 7};
  saved.page.gutter_mm = 3;
  saved.page.footer = "{page}";
  saved.page.crops.set("/p/a.jpg", CropPoint{0, 0});  // crop points are the project's, not the preset's
  save_page_preset("Contact sheet", saved);
  EXPECT_EQ(page_preset_names(), std::vector<std::string>{"Contact sheet"});

  const RenderRequest request = parse_render_arguments({"--preset", "Contact sheet", "--gutter", "1", "-o", "x.pdf", "p"});
  Project project;
  apply_page_preset_option(request.page_setup, project);
  apply_page_options(request.page_setup, project);
  EXPECT_EQ(project.paper, Paper::a4_landscape);
  EXPECT_EQ(project.page.grid, (GridLayout{5, 7}));
  EXPECT_EQ(project.page.gutter_mm, 1.0);  // the option given over the preset
  EXPECT_EQ(project.page.footer, "{page}");
  EXPECT_TRUE(project.page.crops.empty());

  const RenderRequest unknown = parse_render_arguments({"--preset", "Nothing", "-o", "x.pdf", "p"});
  EXPECT_THROW(apply_page_preset_option(unknown.page_setup, project), UsageError);
  EXPECT_TRUE(remove_page_preset("Contact sheet"));
  EXPECT_TRUE(page_preset_names().empty());
}

void store_presets_text(const std::string& text) {
  QSettings settings(QStringLiteral("Tabulon"), QStringLiteral("Tabulon"));
  settings.setValue(QStringLiteral("page_presets"), QString::fromStdString(text));
  settings.sync();
}

// Settings come from anywhere: a store nested a hundred thousand deep (which crashed every start
// as it was copied) or not JSON at all is ignored and said once; one of more presets than the
// bound keeps the first ones.
TEST(PageLayoutPresets, AHostileStoreIsIgnoredAndReportedOnce) {
  const std::string deep = "{\"deep\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
  for (const std::string& text : {deep, std::string("{\"a\": "), std::string("[1, 2]")}) {
    store_presets_text(text);
    EXPECT_TRUE(page_preset_names().empty());
    Project project;
    EXPECT_FALSE(apply_page_preset("deep", project));
    if (text == deep) {
      const auto problem = take_page_preset_problem();
      ASSERT_TRUE(problem);
      EXPECT_EQ(*problem, "the saved page setups cannot be read (JSON nesting is too deep); they are ignored");
    }
    EXPECT_FALSE(take_page_preset_problem()) << "reported once";
  }
  // A damaged store gives way to the next preset saved.
  EXPECT_TRUE(save_page_preset("Mended", Project{}));
  EXPECT_EQ(page_preset_names(), std::vector<std::string>{"Mended"});

  std::string many = "{";
  for (std::size_t i = 0; i <= MAX_PAGE_PRESETS; ++i)
    many += (i ? ", \"p" : "\"p") + std::to_string(i) + "\": {\"image_layout\": \"3x3\"}";
  store_presets_text(many + "}");
  const std::vector<std::string> names = page_preset_names();
  ASSERT_EQ(names.size(), MAX_PAGE_PRESETS);
  EXPECT_EQ(names.back(), "p" + std::to_string(MAX_PAGE_PRESETS - 1));
  EXPECT_FALSE(save_page_preset("one more", Project{}));
  EXPECT_TRUE(save_page_preset("p7", Project{}));  // replacing one is no new one
  EXPECT_EQ(page_preset_names().size(), MAX_PAGE_PRESETS);
  store_presets_text("{}");  // the full store is not left to the tests after this one
}

// A preset keeps the caption's look with the page's, so the command line draws what the window
// showed; one saved before it knew the caption leaves the caption alone.
TEST(PageLayoutPresets, TheCaptionsLookTravelsWithThePreset) {
  Project saved;
  saved.font_size = 40;
  saved.caption.colour = {0x1f, 0x4e, 0x79};
  saved.caption.align = CaptionAlign::left;
  saved.caption.place = CaptionPlace::above;
  saved.caption.text_template = "{stem}";  // what captions say is the project's, not the page's
  store_presets_text("{}");
  ASSERT_TRUE(save_page_preset("Look", saved));
  Project project;
  ASSERT_TRUE(apply_page_preset("Look", project));
  EXPECT_EQ(project.font_size, 40);
  EXPECT_EQ(project.caption.colour, saved.caption.colour);
  EXPECT_EQ(project.caption.align, CaptionAlign::left);
  EXPECT_EQ(project.caption.place, CaptionPlace::above);
  EXPECT_EQ(project.caption.text_template, "");

  Project mine;
  mine.font_size = 33;
  mine.caption.align = CaptionAlign::right;
  store_presets_text("{\"Old\": {\"image_layout\": \"5x7\"}}");
  const Project before = mine;
  ASSERT_TRUE(apply_page_preset("Old", mine));
  EXPECT_EQ(mine.font_size, before.font_size);
  EXPECT_EQ(mine.caption, before.caption);
  EXPECT_EQ(mine.page.grid, (GridLayout{5, 7}));

  // An unknown name lists the saved ones.
  const auto refusal = [&] {
    try {
      apply_page_preset_option(parse_render_arguments({"--preset", "Look", "-o", "x.pdf", "p"}).page_setup, mine);
    } catch (const UsageError& error) {
      return std::string(error.what());
    }
    return std::string("taken");
  };
  EXPECT_EQ(refusal(), "there is no page setup preset named 'Look'; the saved ones are 'Old'");
  store_presets_text("");
  EXPECT_EQ(refusal(), "there is no page setup preset named 'Look'; none are saved");
}

TEST(PageLayoutCommandLine, OptionsAndTheirRanges) {
  const RenderRequest request =
      parse_render_arguments({"--layout", "10x8", "--custom-size", "300x400", "--margins", "10,5,10,5", "--gutter", "3",
                              "--cell-shape", "3:2", "--header", "{project}", "--background", "#102030", "--frame",
                              "0.5", "--frame-colour", "grey", "-o", "x.pdf", "p"});
  const PageOptionsRequest& page = request.page_setup;
  EXPECT_EQ(page.grid, (GridLayout{10, 8}));
  EXPECT_EQ(page.custom_paper, (PaperSizeMm{300, 400}));
  EXPECT_EQ(page.margins, (MarginsMm{10, 5, 10, 5}));
  EXPECT_EQ(page.cell_shape, CellShape::ratio_3_2);
  EXPECT_EQ(page.background, (Colour{0x10, 0x20, 0x30}));
  EXPECT_EQ(page.frame_colour, (Colour{128, 128, 128}));
  const std::vector<std::vector<std::string>> bad = {
      {"--custom-size", "49x100"}, {"--custom-size", "100x1201"}, {"--custom-size", "100"},
      {"--margins", "1,2"},        {"--margins", "-1"},          {"--gutter", "wide"},
      {"--cell-shape", "round"},   {"--background", "#12"},      {"--frame", "11"},
      {"--preset", ""},           {"--header", std::string(MAX_PAGE_TEXT_BYTES + 1, 'h')},
      {"--footer", std::string(MAX_PAGE_TEXT_BYTES + 1, 'f')},
  };
  for (std::vector<std::string> arguments : bad) {
    arguments.insert(arguments.end(), {"-o", "x.pdf", "p"});
    EXPECT_THROW(parse_render_arguments(arguments), UsageError) << arguments[0] << " " << arguments[1];
  }
  // A project brings its own page setup.
  EXPECT_THROW(parse_render_arguments({"--gutter", "3", "-o", "x.pdf", "a.tabulon"}), UsageError);
}

}  // namespace
}  // namespace tabulon
