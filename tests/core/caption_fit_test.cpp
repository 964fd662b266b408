// Every caption line fits its cell: detail lines wrap at their separators within the lines the cell
// has room for and are cut at the end past them, each line stands aligned in its cell on its own,
// a caption follows its photo in a tall cell, cameras are named as people name them, tokens that
// name nothing are told apart, and a flood of combining marks costs no more than its length.
// The image library's headers come before Qt's, whose keywords they would trip over.
#include "core/image_fixtures.h"

#include "core/app_paths.h"
#include "core/batch/render_command.h"
#include "core/caption/caption_template.h"
#include "core/image/exif.h"
#include "core/image/image_loader.h"
#include "core/render/grid_generator.h"
#include "core/render/lru_cache.h"
#include "core/strings/utf8.h"
#include "core/text/font.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tabulon {
namespace {

using namespace fixtures;

// Ten units a character: lines of at most max_width / 10 characters.
int notional_width(std::string_view text) { return 10 * static_cast<int>(utf8_clusters(text).size()); }

TEST(CaptionFit, DetailLinesWrapAtTheirSeparatorsAndAreCutPastTheirLines) {
  struct Case {
    const char* text;
    int max_width;
    int max_lines;
    const char* expected;
  };
  const Case cases[] = {
      // Fits: as it is, spaces and all.
      {"Olympus E-M1 \u00b7 8 s", 200, 1, "Olympus E-M1 \u00b7 8 s"},
      // One line: cut at its end, the separator before the cut dropped.
      {"Olympus E-M1 \u00b7 8 s \u00b7 f/5.6 \u00b7 ISO 200", 160, 1, "Olympus E-M1\u2026"},
      {"Olympus E-M1 \u00b7 8 s \u00b7 f/5.6 \u00b7 ISO 200", 200, 1, "Olympus E-M1 \u00b7 8 s\u2026"},
      // Room for more lines: broken at the separators, which do not start or end a line.
      {"Olympus E-M1 \u00b7 8 s \u00b7 f/5.6 \u00b7 ISO 200", 200, 3, "Olympus E-M1 \u00b7 8 s\nf/5.6 \u00b7 ISO 200"},
      {"Olympus E-M1 \u00b7 8 s \u00b7 f/5.6 \u00b7 ISO 200", 100, 3, "Olympus\nE-M1 \u00b7 8 s\nf/5.6 \u00b7 I\u2026"},
      // A word wider than the line is broken between characters, and cut on the last line.
      {"XF18-55mmF2.8-4RLMOIS", 100, 2, "XF18-55mmF\n2.8-4RLMO\u2026"},
      {"XF18-55mmF2.8-4RLMOIS", 100, 3, "XF18-55mmF\n2.8-4RLMOI\nS"},
      // Not even a character and the ellipsis fit: the ellipsis alone.
      {"Kyoto", 10, 1, "\u2026"},
      // No line budget is one line.
      {"2015:04:29 14:33:31", 100, 0, "2015:04:2\u2026"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fit_caption_line(c.text, notional_width, c.max_width, c.max_lines), c.expected)
        << c.text << " in " << c.max_width << " x " << c.max_lines;
}

TEST(CaptionFit, DetailLinesTakeOnlyTheLinesTheCaptionLeavesOver) {
  CaptionSetup setup;
  setup.text_template = "{stem}\n{camera} \u00b7 {exposure} \u00b7 {aperture} \u00b7 ISO {iso}\n{lens}";
  CaptionFacts facts;
  facts.path = "/photos/P1230001.jpg";
  facts.details = {"Olympus E-M1", "M.12-40mm F2.8 PRO", "8 s", "f/5.6", "200", {}};
  struct Case {
    int budget;
    const char* expected;
  };
  const Case cases[] = {
      // Each line once: the details cut, the lens line as it is.
      {3, "P1230001\nOlympus E-M1 \u00b7 8 s\u2026\nM.12-40mm F2.8 PRO"},
      {0, "P1230001\nOlympus E-M1 \u00b7 8 s\u2026\nM.12-40mm F2.8 PRO"},
      // One line to spare: the first detail line that needs it takes it.
      {4, "P1230001\nOlympus E-M1 \u00b7 8 s\nf/5.6 \u00b7 ISO 200\nM.12-40mm F2.8 PRO"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(caption_text(setup, true, true, facts, notional_width, 200, c.budget), c.expected) << c.budget;
  // A lens line too long on its own takes the spare line when the details fit.
  setup.text_template = "{stem}\n{exposure} \u00b7 {aperture}\n{lens}";
  facts.details.lens = "M.Zuiko Digital ED 12-40mm F2.8 PRO";
  EXPECT_EQ(caption_text(setup, true, true, facts, notional_width, 200, 4),
            "P1230001\n8 s \u00b7 f/5.6\nM.Zuiko Digital ED\n12-40mm F2.8 PRO");
}

TEST(CaptionFit, CamerasAreNamedAsPeopleNameThem) {
  using Text = std::optional<std::string>;
  const std::vector<std::tuple<Text, Text, Text>> cases = {
      {"OLYMPUS IMAGING CORP.", "E-M1", "Olympus E-M1"},
      {"Canon", "Canon EOS R5", "Canon EOS R5"},
      {"NIKON CORPORATION", "NIKON Z 6", "Nikon Z 6"},
      {"NIKON CORPORATION", "NIKON D750", "Nikon D750"},
      {"SONY", "ILCE-7M3", "Sony ILCE-7M3"},
      {"FUJIFILM", "X-T4", "Fujifilm X-T4"},
      {"Apple", "iPhone 12 Pro", "Apple iPhone 12 Pro"},
      // A make not in the table stays as written, and is still said once.
      {"Tabulon Optical Works", "Tabulon TX-1", "Tabulon Optical Works TX-1"},
      {"Tabulon", std::nullopt, "Tabulon"},
      {"OLYMPUS IMAGING CORP.", std::nullopt, "Olympus"},
      {std::nullopt, "E-M1", "E-M1"},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& [make, model, expected] : cases)
    EXPECT_EQ(camera_name(make, model), expected) << make.value_or("-") << " + " << model.value_or("-");
}

TEST(CaptionFit, TokensThatNameNothingAreFoundAndPrintNothing) {
  const std::vector<UnknownToken> unknown = unknown_caption_tokens("{stem}\n{camara} \u00b7 {iso|?}{{x}} {Lens:%Y|-}");
  ASSERT_EQ(unknown.size(), 2u);
  EXPECT_EQ(unknown[0].name, "camara");
  EXPECT_EQ(unknown[0].offset, 7u);
  EXPECT_EQ(unknown[0].length, 8u);
  EXPECT_EQ(unknown[1].name, "Lens");
  // Braces around what reads as no token are text, in the template and on the page.
  EXPECT_TRUE(unknown_caption_tokens("{2015 trip} {} {{camara}} {a b}").empty());
  CaptionFacts facts;
  facts.path = "/p/IMG_1.jpg";
  EXPECT_EQ(expand_caption_line("{stem} {camara}", facts, ""), "IMG_1");
  EXPECT_EQ(expand_caption_line("{camara|no camera}", facts, ""), "no camera");
  EXPECT_EQ(expand_caption_line("{camara}", facts, ""), std::nullopt);
  EXPECT_EQ(expand_caption_line("{2015 trip}", facts, ""), "{2015 trip}");
}

TEST(CaptionFit, TheCommandLineRefusesATokenThatNamesNothing) {
  try {
    parse_render_arguments({"--caption", "{stem}\\n{camara} \u00b7 ISO {iso}", "-o", "x.png", "photos"});
    ADD_FAILURE() << "accepted";
  } catch (const UsageError& error) {
    EXPECT_EQ(std::string(error.what()),
              "unknown caption token '{camara}': use {name}, {stem}, {folder}, {index}, {taken}, {camera}, {lens}, "
              "{exposure}, {aperture}, {iso} or {focal}");
  }
  EXPECT_NO_THROW(parse_render_arguments({"--caption", "{{camara}} {2015 trip} {taken:%Y|-}", "-o", "x.png", "p"}));
}

TEST(CaptionFit, CombiningMarksStayOnTheirLetterAndCostNoMoreThanTheirLength) {
  // "e" with an acute accent, as two characters (measured as two here): never parted.
  const std::string accented = "Cafe\u0301_Cafe\u0301_Cafe\u0301";
  const TextWidth by_characters = [](std::string_view text) {
    return 10 * static_cast<int>(utf8_characters(text).size());
  };
  for (const int max_width : {30, 40, 50}) {
    const std::string wrapped = wrap_text_to_width(accented, by_characters, max_width);
    EXPECT_EQ(wrapped.find("\n\u0301"), std::string::npos) << wrapped;
  }
  EXPECT_EQ(utf8_clusters("a\u0301\u0302b\u200d\U0001F600c\xff\u0301").size(), 5u);

  // A lens tag of one letter under thousands of marks, on a line that names the file: the text
  // measured grows with the tag, not with its square.
  for (const int marks : {4000, 16000}) {
    std::string flood = "a";
    for (int i = 0; i < marks; ++i) flood += "\u0301";
    CaptionSetup setup;
    setup.text_template = "{name} {lens}";
    CaptionFacts facts;
    facts.path = "/p/IMG_0001.jpg";
    facts.details.lens = flood;
    std::size_t measured = 0;
    const TextWidth counting = [&](std::string_view text) {
      measured += text.size();
      return notional_width(text);
    };
    const std::string caption = caption_text(setup, true, false, facts, counting, 100, 2);
    EXPECT_TRUE(is_valid_utf8(caption));
    EXPECT_EQ(caption.rfind("IMG_", 0), 0u) << caption;
    EXPECT_LT(measured, 20000u) << marks;
  }
  // Any tag: a caption line keeps at most 512 characters.
  CaptionFacts facts;
  facts.path = "/p/IMG_0001.jpg";
  facts.details.lens = std::string(70000, 'x');
  EXPECT_EQ(utf8_clusters(*expand_caption_line("{lens}", facts, "")).size(), 512u);
}

// ---- On the page --------------------------------------------------------------------------------

using Rgb = std::array<std::uint8_t, 3>;

std::string olympus_photo(const fs::path& dir, const std::string& name, int width = 300, int height = 200,
                          const std::string& lens = "OLYMPUS M.12-40mm F2.8") {
  const fs::path path = dir / name;
  write_bytes(path, jpeg_bytes(make_rgb(width, height,
                                        [](int, int) {
                                          return Rgb{0, 120, 200};
                                        }),
                               false, olympus_exif_block(lens)));
  return path.string();
}

std::vector<RgbImage> render(const PathList& paths, const GridOptions& options) {
  LRUCache cache;
  return generate_grid_image(paths, cache, options);
}

bool ink(const RgbImage& page, int x, int y) {
  const std::uint8_t* p = page.row(y) + 3 * x;
  return p[0] != 255 || p[1] != 255 || p[2] != 255;
}

// One caption line's ink as it stands on the page.
struct LineInk {
  int top, bottom, left, right;
};

// The bands of ink rows in [top, bottom) over the columns [from, to), each with its ink's extent.
std::vector<LineInk> ink_lines(const RgbImage& page, int top, int bottom, int from, int to) {
  std::vector<LineInk> lines;
  bool open = false;
  for (int y = top; y < bottom; ++y) {
    int left = to, right = from;
    for (int x = from; x < to; ++x)
      if (ink(page, x, y)) left = std::min(left, x), right = std::max(right, x + 1);
    if (right <= left) {
      open = false;
      continue;
    }
    if (!open) lines.push_back({y, y, left, right});
    open = true;
    LineInk& line = lines.back();
    line.bottom = y + 1, line.left = std::min(line.left, left), line.right = std::max(line.right, right);
  }
  return lines;
}

TEST(CaptionFit, EveryLineFitsItsCellAndStandsAlignedOnItsOwn) {
  const fs::path dir = scratch("caption_fit_table");
  const std::string long_lens = "OLYMPUS M.Zuiko Digital ED 12-40mm F2.8 PRO with its hood and a filter or two";
  const PathList photos = {olympus_photo(dir, "P1230001.jpg", 300, 200, long_lens)};
  const std::string doubled_font = load_font_path(DEFAULT_CAPTION_FONT_FILENAME);
  const char* const templates[] = {
      "",  // the default caption
      "{stem}\n{taken:%Y-%m-%d}\n{camera} \u00b7 {exposure} \u00b7 {aperture} \u00b7 ISO {iso}",
      "{name} {lens}",
      "{lens}\n{taken}",
  };
  struct Grid {
    const char* name;
    int rows, columns;
    bool area;
  };
  const Grid grids[] = {{"7x5 area", 7, 5, true}, {"20x20", 20, 20, false}, {"1x1", 1, 1, false}};
  for (const Grid& grid : grids) {
    GridOptions options;
    options.page.rows = grid.rows;
    options.page.columns = grid.columns;
    options.include_datetime = true;
    options.image_fit_mode = FitMode::fill_center;  // the photo fills its cell; the caption is below it
    options.log = nullptr;
    // Three lines of the usual size would leave 20 x 20 cells no photo.
    if (grid.rows == 20) options.font_size = 12;
    if (grid.area) {
      options.look.cell_shape = CellShape::area;
      options.look.gutter = mm_to_pixels(3);
      options.margin_top = options.margin_right = options.margin_bottom = options.margin_left = mm_to_pixels(5);
      options.look.margins_set = true;
    }
    // One row of cells says all a page would.
    const PathList paths(static_cast<std::size_t>(grid.columns), photos.front());
    for (const char* text_template : templates) {
      // The default caption keeps the pixels it always had, its date cut in cells too narrow for it.
      if (*text_template == '\0' && grid.rows == 20) continue;
      for (const CaptionAlign align : {CaptionAlign::left, CaptionAlign::center, CaptionAlign::right}) {
        options.caption.text_template = text_template;
        options.caption.align = align;
        const std::string label =
            std::string(grid.name) + " / " + text_template + " / " + std::to_string(static_cast<int>(align));
        const PageGeometry g = grid_page_geometry(paths, options);
        const RgbImage page = render(paths, options).at(0);
        const int top = g.cell_y(0) + g.img_cell_height;
        const int bottom = g.cell_y(0) + g.cell_height;
        int lines_seen = 0;
        for (int column = 0; column < grid.columns; ++column) {
          const int left = g.cell_x(column);
          const int right = left + g.cell_width;
          // Half the gap either side belongs to this cell's search, the page's edge at the ends.
          const int from = column == 0 ? 0 : left - g.horizontal_gap / 2;
          const int to = column == grid.columns - 1 ? page.width : right + (g.horizontal_gap + 1) / 2;
          for (const LineInk& line : ink_lines(page, top, bottom, from, to)) {
            ++lines_seen;
            EXPECT_GE(line.left, left) << label << ", cell " << column;
            EXPECT_LE(line.right, right) << label << ", cell " << column;
            if (align == CaptionAlign::left) EXPECT_LE(line.left - left, 2) << label;
            if (align == CaptionAlign::right) EXPECT_LE(right - line.right, 2) << label;
            if (align == CaptionAlign::center)
              EXPECT_NEAR((line.left + line.right) / 2.0, (left + right) / 2.0, 2.0)
                  << label << ", line at " << line.top;
          }
        }
        EXPECT_GT(lines_seen, 0) << label;
        // No line of the text is wider than the canvas it is drawn on (twice the cell).
        const Font doubled = Font::open(doubled_font, 2 * options.font_size);
        CaptionFacts facts{
            photos.front(), 1, "2023:05:01 21:14:09", {"Olympus E-M1", long_lens, "8 s", "f/5.6", "200", std::nullopt}};
        const std::string caption = caption_text(
            options.caption, true, true, facts, [&](std::string_view line) { return doubled.width(line); },
            2 * g.cell_width, g.max_lines);
        std::istringstream in(caption);
        for (std::string line; std::getline(in, line);)
          EXPECT_LE(doubled.width(line), 2 * g.cell_width) << label << ": " << line;
      }
    }
  }
}

TEST(CaptionFit, TheOlympusPhotoReadsAsPeopleNameIt) {
  const fs::path dir = scratch("caption_fit_olympus");
  const std::string photo = olympus_photo(dir, "P1230001.jpg");
  LRUCache cache;
  GridOptions options;
  options.log = nullptr;
  options.caption.text_template = "{camera} \u00b7 {exposure} \u00b7 {aperture} \u00b7 ISO {iso}";
  (void)generate_grid_image({photo}, cache, options);
  EXPECT_EQ(cache.get(photo).details.camera, "Olympus E-M1");
  CaptionFacts facts{photo, 1, cache.get(photo).timestamp, cache.get(photo).details};
  EXPECT_EQ(expand_caption_line(options.caption.text_template, facts, ""),
            "Olympus E-M1 \u00b7 8 s \u00b7 f/5.6 \u00b7 ISO 200");
}

TEST(CaptionFit, InATallCellTheCaptionStandsUnderThePhoto) {
  const fs::path dir = scratch("caption_fit_tall");
  // Landscape photos in the tall cells of three columns of two rows on Letter.
  const std::string photo = olympus_photo(dir, "P1230001.jpg", 600, 400);
  for (const CaptionPlace place : {CaptionPlace::below, CaptionPlace::above}) {
    GridOptions options;
    options.page.page_width_mm = 215.9;
    options.page.page_height_mm = 279.4;
    options.page.rows = 2;
    options.page.columns = 3;
    options.look.cell_shape = CellShape::area;
    options.caption.place = place;
    options.log = nullptr;
    const PageGeometry g = grid_page_geometry({photo}, options);
    ASSERT_GT(g.img_cell_height, g.img_cell_width + 200);
    const RgbImage page = render({photo}, options).at(0);
    // The photo's rows, down the middle of the cell.
    const int middle = g.cell_x(0) + g.cell_width / 2;
    int photo_top = -1, photo_bottom = -1;
    for (int y = g.cell_y(0); y < g.cell_y(0) + g.cell_height; ++y) {
      const std::uint8_t* p = page.row(y) + 3 * middle;
      if (p[2] > 150 && p[0] < 60) {
        if (photo_top < 0) photo_top = y;
        photo_bottom = y + 1;
      }
    }
    ASSERT_GT(photo_top, 0);
    // The caption's ink, away from the photo.
    const auto caption_lines = [&](int from, int to) {
      return ink_lines(page, from, to, g.cell_x(0), g.cell_x(0) + g.cell_width);
    };
    if (place == CaptionPlace::below) {
      const std::vector<LineInk> lines = caption_lines(photo_bottom, g.cell_y(0) + g.cell_height);
      ASSERT_FALSE(lines.empty());
      EXPECT_LE(lines.front().top - photo_bottom, 2 * g.vspace + 4);
    } else {
      const std::vector<LineInk> lines = caption_lines(g.cell_y(0), photo_top);
      ASSERT_FALSE(lines.empty());
      EXPECT_LE(photo_top - lines.back().bottom, 2 * g.vspace + 4);
    }
  }
}

}  // namespace
}  // namespace tabulon
