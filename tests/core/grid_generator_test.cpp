// The grid page renderer: placement and fit modes, captions, page numbers, diagnostics, failures,
// the cell-size check of cached thumbnails, and parallel decoding matching a sequential run.
#include "core/render/grid_generator.h"

#include "core/app_paths.h"
#include "core/image_fixtures.h"
#include "core/image/decode_ahead.h"
#include "core/image/decode_budget.h"
#include "core/render/seconds_text.h"
#include "core/text/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <dirent.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace tabulon {
namespace {

using namespace fixtures;
using Colour = std::array<std::uint8_t, 3>;

constexpr Colour kWhite{255, 255, 255};

struct Result {
  std::vector<RgbImage> pages;
  std::vector<std::string> lines;
};

// Renders and returns the pages and the diagnostic lines, seconds replaced by "#".
Result render(const PathList& paths, LRUCache& cache, GridOptions options) {
  std::ostringstream log;
  options.log = &log;
  Result result;
  result.pages = generate_grid_image(paths, cache, options);
  static const std::regex seconds(R"( in [0-9.e+-]+s\.$)");
  std::istringstream lines(log.str());
  for (std::string line; std::getline(lines, line);)
    result.lines.push_back(std::regex_replace(line, seconds, " in #s."));
  return result;
}

Colour at(const RgbImage& page, int x, int y) {
  const std::uint8_t* p = page.row(y) + x * 3;
  return {p[0], p[1], p[2]};
}

// True when every pixel of the rectangle is white.
bool all_white(const RgbImage& page, int x, int y, int width, int height) {
  for (int row = y; row < y + height; ++row)
    for (int column = x; column < x + width; ++column)
      if (at(page, column, row) != kWhite) return false;
  return true;
}

int count_of(const RgbImage& page, int x, int y, int width, int height, const Colour& colour) {
  int count = 0;
  for (int row = y; row < y + height; ++row)
    for (int column = x; column < x + width; ++column) count += at(page, column, row) == colour;
  return count;
}

// One 428-pixel cell at (180, 180) on A4: the margins leave exactly 428 pixels across.
GridOptions single_428_cell() {
  GridOptions options;
  options.page.rows = 1;
  options.page.columns = 1;
  options.margin_right = 2480 - 180 - 428;
  options.include_filename = false;
  return options;
}

class GridGenerator : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = scratch(std::string(info->test_suite_name()) + "_" + info->name());
  }
  void TearDown() override { set_decode_thread_count(-1); }

  std::string file(const fs::path& name) const { return path_to_utf8(dir_ / name); }

  std::string write_png(const std::string& name, const RgbImage& image) {
    write_bytes(dir_ / name, png_bytes(image.pixels, image.width, image.height, 3));
    return file(name);
  }

  // Small distinct photos, each one flat colour.
  PathList photos(int count, const std::string& stem = "photo") {
    PathList paths;
    for (int i = 0; i < count; ++i) {
      const auto shade = static_cast<std::uint8_t>(20 + (i * 7) % 200);
      paths.push_back(write_png(stem + std::to_string(i) + ".png", make_rgb(60, 40, [shade](int, int) {
                                  return Colour{shade, 90, 160};
                                })));
    }
    return paths;
  }

  fs::path dir_;
};

// Four vertical stripes of 25 pixels: red, green, blue, yellow.
RgbImage striped_100_by_50() {
  return make_rgb(100, 50, [](int x, int) {
    static const Colour stripes[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    return stripes[x / 25];
  });
}

constexpr Colour kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0};

// Near enough to the colour for a bicubic-enlarged stripe.
bool close_to(const Colour& actual, const Colour& expected) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(actual[c] - expected[c]) > 8) return false;
  return true;
}

TEST_F(GridGenerator, FitModesPlaceA100By50ImageInA428Cell) {
  const std::string path = write_png("stripes.png", striped_100_by_50());
  struct Case {
    FitMode global_mode;
    std::optional<FitMode> override_mode;
    Colour left, right;  // colours at cell x 50 and 378, half-way down
  };
  const std::vector<Case> cases{
      {FitMode::fill_center, std::nullopt, kGreen, kBlue},
      {FitMode::fill_start, std::nullopt, kRed, kGreen},
      {FitMode::fill_end, std::nullopt, kBlue, kYellow},
      {FitMode::fit, FitMode::fill_end, kBlue, kYellow},
      {FitMode::fill_end, FitMode::fill_end, kBlue, kYellow},
      {FitMode::fill_end, FitMode::fill_start, kRed, kGreen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(term(c.global_mode).stored) + " / " +
                 (c.override_mode ? term(*c.override_mode).stored : "-"));
    LRUCache cache;
    GridOptions options = single_428_cell();
    options.image_fit_mode = c.global_mode;
    FitOverrideMap overrides;
    if (c.override_mode) overrides.set(path, *c.override_mode);
    options.image_fit_overrides = overrides;
    const RgbImage page = render({path}, cache, options).pages.at(0);
    EXPECT_TRUE(close_to(at(page, 180 + 50, 180 + 214), c.left));
    EXPECT_TRUE(close_to(at(page, 180 + 378, 180 + 214), c.right));
    // Filled: the whole cell is covered, and nothing outside it.
    EXPECT_EQ(count_of(page, 180, 180, 428, 428, kWhite), 0);
    EXPECT_TRUE(all_white(page, 180, 608, 428, 20));
    EXPECT_TRUE(all_white(page, 608, 180, 20, 428));
  }

  // Fit keeps the image at its own size, centred: offsets 164 and 189 inside the cell.
  for (const auto& [global, override_mode] : {std::pair<FitMode, std::optional<FitMode>>{FitMode::fit, std::nullopt},
                                              {FitMode::fill_center, FitMode::fit}}) {
    LRUCache cache;
    GridOptions options = single_428_cell();
    options.image_fit_mode = global;
    FitOverrideMap overrides;
    if (override_mode) overrides.set(path, *override_mode);
    options.image_fit_overrides = overrides;
    const RgbImage page = render({path}, cache, options).pages.at(0);
    EXPECT_EQ(at(page, 180 + 164, 180 + 189), kRed);
    EXPECT_EQ(at(page, 180 + 263, 180 + 238), kYellow);
    EXPECT_EQ(count_of(page, 180, 180, 428, 428, kWhite), 428 * 428 - 100 * 50);
  }
}

TEST_F(GridGenerator, QuarterTurnsOfALargeJpeg) {
  // Dark left half, light right half: turning clockwise brings the left side to the top.
  write_bytes(dir_ / "big.jpg", two_tone_jpeg_bytes(6000, 4000, 3000, 30, 220));
  const std::string path = file("big.jpg");

  struct Case {
    int degrees;
    bool dark_on_top;
  };
  for (const Case& c : {Case{90, true}, Case{270, false}, Case{-90, false}, Case{450, true}}) {
    SCOPED_TRACE(c.degrees);
    LRUCache cache;
    RotationMap rotations;
    rotations.set(path, c.degrees);
    GridOptions options = single_428_cell();
    options.image_rotations = rotations;
    const RgbImage page = render({path}, cache, options).pages.at(0);
    ASSERT_TRUE(cache.contains(path));
    EXPECT_EQ(cache.get(path).thumbnail.width, 428);
    EXPECT_EQ(cache.get(path).thumbnail.height, 285);
    // Placed as 285 x 428, 71 pixels from the cell's left edge, flush with its top.
    EXPECT_TRUE(all_white(page, 180, 180, 71, 428));
    EXPECT_TRUE(all_white(page, 180 + 71 + 285, 180, 428 - 71 - 285, 428));
    EXPECT_EQ(count_of(page, 180 + 71, 180, 285, 428, kWhite), 0);
    const int top = at(page, 180 + 71 + 142, 180 + 20)[0];
    const int bottom = at(page, 180 + 71 + 142, 180 + 408)[0];
    EXPECT_EQ(top < bottom, c.dark_on_top);
  }
}

TEST_F(GridGenerator, OddAnglesTurnAboutTheCentreOnALargerCanvas) {
  const std::string path = write_png("square.png", make_rgb(100, 100, [](int, int) { return Colour{0, 0, 0}; }));
  LRUCache cache;
  RotationMap rotations;
  rotations.set(path, 45);
  GridOptions options = single_428_cell();
  options.image_rotations = rotations;
  const RgbImage page = render({path}, cache, options).pages.at(0);
  // A diamond about 142 pixels across, centred in the cell: the centre is ink, the corners white.
  EXPECT_EQ(at(page, 180 + 214, 180 + 214), (Colour{0, 0, 0}));
  EXPECT_EQ(at(page, 180 + 214, 180 + 214 - 65)[0], 0);
  EXPECT_EQ(at(page, 180 + 214 - 65, 180 + 214 - 65), kWhite);
}

TEST_F(GridGenerator, PagesProgressLinesAndPageTotal) {
  const PathList paths = photos(25);
  LRUCache cache;
  GridOptions options;
  options.include_page_number = true;
  std::ostringstream log;
  options.log = &log;
  std::vector<int> indices;
  std::vector<RgbImage> pages;
  generate_grid_pages(paths, cache, options, [&](RgbImage&& page, int index) {
    indices.push_back(index);
    pages.push_back(std::move(page));
  });
  EXPECT_EQ(indices, (std::vector<int>{0, 1}));
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1].width, 2480);
  EXPECT_EQ(pages[1].height, 3508);

  const std::string text = log.str();
  EXPECT_NE(text.find("Read image 24/24 page 1/2 in "), std::string::npos);
  EXPECT_NE(text.find("Read image 1/1 page 2/2 in "), std::string::npos);
  EXPECT_EQ(text.find("Read image 2/1"), std::string::npos);
  EXPECT_EQ(text.rfind("Loaded images in "), text.find("Loaded images in "));
  EXPECT_NE(text.find("Loaded images in "), std::string::npos);

  // The second page holds one image, in its top-left cell; the rest of the grid is white.
  EXPECT_FALSE(all_white(pages[1], 180, 180, 500, 500));
  EXPECT_TRUE(all_white(pages[1], 700, 150, 1600, 3000));
  EXPECT_TRUE(all_white(pages[1], 150, 800, 400, 2500));
}

TEST_F(GridGenerator, MaxNumPagesStopsButKeepsThePageTotal) {
  PathList paths;
  const PathList originals = photos(4);
  for (int i = 0; i < 100; ++i) {
    const fs::path copy = dir_ / ("copy" + std::to_string(i) + ".png");
    fs::copy_file(fs::path(originals[i % 4]), copy);
    paths.push_back(path_to_utf8(copy));
  }
  LRUCache cache;
  GridOptions options;
  options.max_num_pages = 1;
  const Result result = render(paths, cache, options);
  EXPECT_EQ(result.pages.size(), 1u);
  ASSERT_EQ(result.lines.size(), 25u);
  for (int i = 0; i < 24; ++i) {
    EXPECT_EQ(result.lines[i], "Read image " + std::to_string(i + 1) + "/24 page 1/5 in #s.");
  }
  EXPECT_EQ(result.lines.back(), "Loaded images in #s.");
  // Only the images of the page made were decoded.
  EXPECT_EQ(cache.size(), 24u);
}

TEST_F(GridGenerator, NoPathsGiveNoPagesButTheClosingLine) {
  LRUCache cache;
  const Result result = render({}, cache, GridOptions{});
  EXPECT_TRUE(result.pages.empty());
  EXPECT_EQ(result.lines, (std::vector<std::string>{"Loaded images in #s."}));
}

TEST_F(GridGenerator, PageNumbersInGreyAtTheBottomLeft) {
  const PathList paths = photos(25);
  LRUCache cache;
  GridOptions options;
  options.include_page_number = true;
  options.start_page_number = 3;
  const Result result = render(paths, cache, options);
  ASSERT_EQ(result.pages.size(), 2u);
  const Font font = Font::open(load_font_path(DEFAULT_CAPTION_FONT_FILENAME), 20);
  for (int k = 0; k < 2; ++k) {
    const std::string number = std::to_string(3 + k);
    RgbImage expected(2480, 3508);
    font.draw(expected, 20, 3508 - font.measure(number).height() - 20, number, {128, 128, 128});
    const RgbImage& page = result.pages[k];
    for (int y = 3508 - 170; y < 3508; ++y)
      for (int x = 0; x < 170; ++x) ASSERT_EQ(at(page, x, y), at(expected, x, y)) << "page " << number;
    EXPECT_GT(count_of(page, 0, 3508 - 170, 170, 170, {128, 128, 128}), 10);
  }
}

TEST_F(GridGenerator, CaptionSitsEightPixelsUnderTheCellAndShowsTheTimestamp) {
  // The same file name in three folders: no EXIF, EXIF saying "N/A", and a real date.
  const RgbImage image = make_rgb(300, 300, [](int, int) { return Colour{40, 120, 40}; });
  for (const char* folder : {"none", "literal", "dated"}) fs::create_directories(dir_ / folder);
  write_bytes(dir_ / "none" / "photo.jpg", jpeg_bytes(image));
  write_bytes(dir_ / "literal" / "photo.jpg", jpeg_bytes(image, false, exif_block(std::string("N/A"))));
  write_bytes(dir_ / "dated" / "photo.jpg", jpeg_bytes(image, false, exif_block(std::string("2023:05:01 12:34:56"))));

  GridOptions options = single_428_cell();
  options.image_fit_mode = FitMode::fill_center;
  options.include_filename = true;
  options.include_datetime = true;
  std::vector<RgbImage> pages;
  for (const char* folder : {"none", "literal", "dated"}) {
    LRUCache cache;
    pages.push_back(render({file(fs::path(folder) / "photo.jpg")}, cache, options).pages.at(0));
  }
  const RgbImage& page = pages[0];
  // The image fills rows 180..607; the caption's ink starts 8 rows lower, centred in the cell.
  EXPECT_TRUE(all_white(page, 180, 608, 428, 8));
  EXPECT_FALSE(all_white(page, 180, 616, 428, 1));
  int left = 2480, right = 0;
  for (int y = 616; y < 700; ++y)
    for (int x = 0; x < 2480; ++x)
      if (at(page, x, y) != kWhite) left = std::min(left, x), right = std::max(right, x + 1);
  EXPECT_NEAR((left + right) / 2.0, 180 + 214, 1.0);
  EXPECT_GT(left, 180);
  EXPECT_LT(right, 608);

  const auto caption_rows = [](const RgbImage& p) {
    return std::vector<std::uint8_t>(p.pixels.begin() + 600 * p.stride(), p.pixels.begin() + 800 * p.stride());
  };
  EXPECT_EQ(caption_rows(pages[0]), caption_rows(pages[1]));  // no timestamp reads "N/A"
  EXPECT_NE(caption_rows(pages[0]), caption_rows(pages[2]));
}

TEST_F(GridGenerator, MissingFileLeavesAWhiteCellAndTheRestIsDrawn) {
  PathList paths = photos(3);
  paths[1] = file("gone.jpg");
  LRUCache cache;
  GridOptions options;
  options.include_datetime = true;
  options.include_page_number = true;
  const Result result = render(paths, cache, options);
  ASSERT_EQ(result.pages.size(), 1u);
  EXPECT_EQ(result.lines, (std::vector<std::string>{"Read image 1/3 page 1/1 in #s.",
                                                    "Error processing " + paths[1] + ": No such file or directory",
                                                    "Read image 3/3 page 1/1 in #s.", "Loaded images in #s."}));
  const RgbImage& page = result.pages[0];
  // With short captions the columns start near 180, 744 and 1308: look at generous bands.
  EXPECT_FALSE(all_white(page, 180, 180, 400, 500));
  EXPECT_TRUE(all_white(page, 650, 150, 600, 700));
  EXPECT_FALSE(all_white(page, 1300, 180, 400, 500));
  EXPECT_GT(count_of(page, 0, 3508 - 170, 170, 170, {128, 128, 128}), 0);
  EXPECT_FALSE(cache.contains(paths[1]));
}

// A photo renamed or deleted after it was cached is not drawn from the cache: its cell is white,
// its failure said, and the caller hears which photo it was. A photo put back is drawn again.
TEST_F(GridGenerator, APhotoGoneSinceItWasCachedIsNotDrawnFromTheCache) {
  const PathList paths = photos(3);
  LRUCache cache;
  GridOptions options;
  ASSERT_EQ(render(paths, cache, options).lines.size(), 4u);
  ASSERT_TRUE(cache.contains(paths[1]));

  for (const char* how : {"renamed", "deleted"}) {
    SCOPED_TRACE(how);
    const fs::path moved = dir_ / "moved.png";
    if (std::string(how) == "renamed") {
      fs::rename(paths[1], moved);
    } else {
      fs::copy_file(paths[1], moved);
      fs::remove(paths[1]);
    }
    std::vector<std::string> unplaced;
    GridOptions traced = options;
    traced.on_unplaced = [&](const std::string& path) { unplaced.push_back(path); };
    std::ostringstream log;
    traced.log = &log;
    std::vector<RgbImage> pages;
    const int placed = generate_grid_pages(paths, cache, traced, [&](RgbImage&& page, int) { pages.push_back(std::move(page)); });
    EXPECT_EQ(placed, 2);
    EXPECT_EQ(unplaced, PathList{paths[1]});
    EXPECT_NE(log.str().find("Error processing " + paths[1] + ": No such file or directory"), std::string::npos)
        << log.str();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(all_white(pages[0], 650, 150, 600, 700));
    EXPECT_FALSE(all_white(pages[0], 180, 180, 400, 500));

    fs::rename(moved, paths[1]);
    const Result back = render(paths, cache, options);
    EXPECT_FALSE(all_white(back.pages.at(0), 650, 150, 600, 700));
  }
}

TEST_F(GridGenerator, UnopenableCaptionFontDropsOnlyTheCaptions) {
  const PathList paths = photos(2);
  LRUCache cache;
  GridOptions options = single_428_cell();
  options.page.columns = 2;
  options.margin_right = 180;
  options.include_filename = true;
  options.include_page_number = true;
  options.font_path = file("no-such-font.ttf");
  const Result result = render(paths, cache, options);
  ASSERT_EQ(result.lines.size(), 5u);
  EXPECT_EQ(result.lines[0], "Read image 1/2 page 1/1 in #s.");
  EXPECT_EQ(result.lines[1].rfind("Error processing " + paths[0] + ": ", 0), 0u) << result.lines[1];
  EXPECT_EQ(result.lines[2], "Read image 2/2 page 1/1 in #s.");
  EXPECT_EQ(result.lines[3].rfind("Error processing " + paths[1] + ": ", 0), 0u) << result.lines[3];
  EXPECT_NE(result.lines[1].find("no-such-font.ttf"), std::string::npos);

  const RgbImage& page = result.pages.at(0);
  // Images present, nothing under them, the number drawn in the built-in font.
  EXPECT_FALSE(all_white(page, 180, 180, 1000, 1000));
  EXPECT_GT(count_of(page, 0, 3508 - 170, 170, 170, {128, 128, 128}), 0);
  int first_ink_row = -1;
  for (int y = 180; y < 3300 && first_ink_row < 0; ++y)
    if (!all_white(page, 180, y, 2120, 1)) first_ink_row = y;
  int last_ink_row = -1;
  for (int y = 3300; y >= 180 && last_ink_row < 0; --y)
    if (!all_white(page, 180, y, 2120, 1)) last_ink_row = y;
  EXPECT_LT(last_ink_row - first_ink_row, 1100);  // just the photos, no caption band below them
}

TEST_F(GridGenerator, ThumbnailMadeForAnotherCellIsLoadedAgain) {
  const std::string path = write_png("wide.png", make_rgb(900, 600, [](int, int) { return Colour{0, 0, 0}; }));
  LRUCache cache;
  cache.put("other", CacheEntry{RgbImage(4, 4), std::nullopt, 428});
  cache.put(path, CacheEntry{RgbImage(900, 600, 0), std::nullopt, 1000});
  const RgbImage page = render({path}, cache, single_428_cell()).pages.at(0);
  const CacheEntry* entry = cache.peek(path);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->cell_size, 428);
  EXPECT_EQ(entry->thumbnail.width, 428);
  EXPECT_EQ(entry->thumbnail.height, 285);
  EXPECT_TRUE(all_white(page, 608, 150, 400, 600));  // nothing spills past the cell
  EXPECT_TRUE(all_white(page, 150, 150, 30, 600));
  // Reloading is a store: the path is now the most recently used.
  EXPECT_EQ(cache.begin()->first, "other");
}

TEST_F(GridGenerator, ParallelDecodingMatchesASequentialRun) {
  PathList paths;
  for (int i = 0; i < 34; ++i) {
    const std::string name = "p" + std::to_string(i);
    const RgbImage image = make_rgb(300 + 37 * i, 200 + 23 * (i % 5), [i](int x, int y) {
      return Colour{static_cast<std::uint8_t>(x * 3 + i), static_cast<std::uint8_t>(y * 5),
                    static_cast<std::uint8_t>(i * 9)};
    });
    if (i % 3 == 0) {
      write_bytes(dir_ / (name + ".jpg"),
                  jpeg_bytes(image, i % 2 == 0, exif_block("2020:01:0" + std::to_string(i % 9) + " 00:00:00")));
      paths.push_back(file(name + ".jpg"));
    } else {
      paths.push_back(write_png(name + ".png", image));
    }
  }
  write_bytes(dir_ / "broken.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0});
  paths[5] = file("broken.jpg");
  paths[29] = file("missing.png");
  paths[31] = paths[2];  // the same image twice

  RotationMap rotations;
  rotations.set(paths[1], 90);
  rotations.set(paths[26], 180);
  FitOverrideMap overrides;
  overrides.set(paths[3], FitMode::fill_center);
  GridOptions options;
  options.include_datetime = true;
  options.include_page_number = true;
  options.image_rotations = rotations;
  options.image_fit_overrides = overrides;

  // One line per entry, in the cache's order, with a digest of the thumbnail's pixels.
  const auto entries = [](const LRUCache& cache) {
    std::vector<std::string> out;
    for (const auto& [path, entry] : cache) {
      std::size_t digest = std::hash<std::string_view>{}(std::string_view(
          reinterpret_cast<const char*>(entry.thumbnail.pixels.data()), entry.thumbnail.pixels.size()));
      out.push_back(fs::path(path).filename().string() + " " + std::to_string(entry.thumbnail.width) + "x" +
                    std::to_string(entry.thumbnail.height) + " cell " + std::to_string(entry.cell_size) + " " +
                    entry.timestamp.value_or("-") + " " + std::to_string(digest));
    }
    return out;
  };

  // From an empty cache, from a partly filled one, and with a cache small enough to evict mid-call.
  LRUCache warm;
  set_decode_thread_count(0);
  render(PathList(paths.begin() + 10, paths.begin() + 20), warm, options);
  for (const LRUCache& start : {LRUCache(), warm, LRUCache(8)}) {
    LRUCache sequential_cache = start;
    set_decode_thread_count(0);
    const Result sequential = render(paths, sequential_cache, options);
    LRUCache parallel_cache = start;
    set_decode_thread_count(3);
    const Result parallel = render(paths, parallel_cache, options);

    EXPECT_EQ(parallel.lines, sequential.lines);
    ASSERT_EQ(parallel.pages.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) EXPECT_TRUE(parallel.pages[k].pixels == sequential.pages[k].pixels) << k;
    EXPECT_EQ(entries(parallel_cache), entries(sequential_cache));
  }
}

// Raises the flag when the first diagnostic line is written, that is right after the first image.
class RaiseOnFirstLine : public std::stringbuf {
 public:
  explicit RaiseOnFirstLine(std::atomic<bool>& flag) : flag_(flag) {}

 protected:
  int sync() override {
    flag_ = true;
    return std::stringbuf::sync();
  }

 private:
  std::atomic<bool>& flag_;
};

TEST_F(GridGenerator, ACancelStopsBeforeTheNextImageAndHandsOverNoPage) {
  const PathList paths = photos(6);
  for (const int threads : {0, 3}) {
    set_decode_thread_count(threads);
    std::atomic<bool> cancel{false};
    RaiseOnFirstLine buffer(cancel);
    std::ostream log(&buffer);
    GridOptions options;
    options.log = &log;
    options.cancel = &cancel;
    LRUCache cache;
    int pages = 0;
    EXPECT_THROW(generate_grid_pages(paths, cache, options, [&](RgbImage&&, int) { ++pages; }), RenderCancelled);
    EXPECT_EQ(pages, 0);
    const std::string lines = buffer.str();
    EXPECT_EQ(lines.rfind("Read image 1/6 page 1/1 in ", 0), 0u) << threads;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
  }
}

TEST(FormatSeconds, ShortestRoundTripPlainFromATenThousandth) {
  struct Case {
    double seconds;
    const char* text;
  };
  for (const Case& c : {Case{5.1e-05, "5.1e-05"}, Case{9.99e-05, "9.99e-05"}, Case{0.0001, "0.0001"},
                        Case{0.123456789, "0.123456789"}, Case{1.5, "1.5"}, Case{2.0, "2.0"}, Case{0.0, "0.0"},
                        Case{12.000001, "12.000001"}, Case{0.1 + 0.2, "0.30000000000000004"}}) {
    EXPECT_EQ(format_seconds(c.seconds), c.text);
  }
}

TEST_F(GridGenerator, ACancelAfterAPageKeepsThatPageAndDrawsNoMore) {
  const PathList paths = photos(30);
  std::atomic<bool> stop{false};
  LRUCache cache;
  GridOptions options;
  std::ostringstream log;
  options.log = &log;
  options.cancel = &stop;
  int delivered = 0;
  EXPECT_THROW(generate_grid_pages(paths, cache, options,
                                   [&](RgbImage&&, int) {
                                     ++delivered;
                                     stop = true;
                                   }),
               RenderCancelled);
  EXPECT_EQ(delivered, 1);
  EXPECT_EQ(log.str().find("page 2/2"), std::string::npos);
  EXPECT_EQ(log.str().find("Loaded images"), std::string::npos);
}

// Counts the times a file is opened, as the kernel sees them.
class OpenCounter {
 public:
  explicit OpenCounter(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, path.c_str(), IN_OPEN);
  }
  ~OpenCounter() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  // Opens since the last call.
  int take() {
    int count = 0;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got <= 0) return count;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        count += (event->mask & IN_OPEN) != 0;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  int fd_;
};

// A photo a decode thread could not decode is reported with that first attempt's error and is
// not decoded a second time: a hostile file costs its time once.
TEST_F(GridGenerator, APhotoThatFailsOnADecodeThreadIsNotDecodedAgain) {
  PathList paths = photos(4);
  Bytes cut = two_tone_jpeg_bytes(300, 200, 150, 40, 220);
  cut.resize(cut.size() / 2);
  write_bytes(dir_ / "cut.jpg", cut);
  const std::string broken = file("cut.jpg");
  paths.insert(paths.begin() + 2, broken);
  OpenCounter opens(broken);
  ASSERT_TRUE(opens.ok());
  std::string alone_error;
  try {
    load_thumbnail(broken, 300);
  } catch (const ImageLoadError& error) {
    alone_error = error.what();
  }
  ASSERT_FALSE(alone_error.empty());
  const int opens_of_one_load = opens.take();
  ASSERT_GT(opens_of_one_load, 0);

  set_decode_thread_count(3);
  GridOptions options;
  options.page.rows = 2;
  options.page.columns = 3;
  LRUCache cache;
  const Result result = render(paths, cache, options);
  EXPECT_EQ(opens.take(), opens_of_one_load);
  EXPECT_NE(std::find(result.lines.begin(), result.lines.end(), "Error processing " + broken + ": " + alone_error),
            result.lines.end());
}

// Records the threads of the process each time a diagnostic line is written.
class ThreadRecorder : public std::stringbuf {
 public:
  std::set<std::string> seen;

 protected:
  int sync() override {
    if (DIR* tasks = opendir("/proc/self/task")) {
      while (const dirent* entry = readdir(tasks))
        if (entry->d_name[0] != '.') seen.insert(entry->d_name);
      closedir(tasks);
    }
    return std::stringbuf::sync();
  }
};

// The decode threads are started once and kept: renders and prefetches one after the other
// decode on the same threads rather than starting threads of their own.
TEST_F(GridGenerator, RendersReuseTheDecodeThreads) {
  const PathList paths = photos(12);
  set_decode_thread_count(3);
  ThreadRecorder recorder;
  std::ostream log(&recorder);
  GridOptions options;
  options.page.rows = 2;
  options.page.columns = 2;
  options.log = &log;
  LRUCache first;
  generate_grid_image(paths, first, options);
  const std::set<std::string> after_first = recorder.seen;
  for (int i = 0; i < 3; ++i) {
    LRUCache cache;
    prefetch_thumbnails(PathList(paths.begin(), paths.begin() + 6), cache, options);
    generate_grid_image(paths, cache, options);
  }
  EXPECT_EQ(recorder.seen, after_first);
}

// A stopped prefetch lets go of a decode under way: a progressive JPEG is read whole before its
// first rows can be stopped, and the next page must not wait for that. The decode ends on its own
// without reading the stop flag of the job that has gone.
TEST_F(GridGenerator, AStoppedPrefetchLetsGoOfADecodeUnderWay) {
  const fs::path big = dir_ / "progressive.jpg";
  write_bytes(big, two_tone_jpeg_bytes(9000, 6000, 4500, 40, 210, true));
  const std::string path = path_to_utf8(big);
  set_decode_thread_count(1);
  auto cancel = std::make_unique<std::atomic<bool>>(false);
  LRUCache prefetched;
  std::thread prefetch([&] {
    GridOptions options;
    options.cancel = cancel.get();
    options.preview_sources = true;
    prefetch_thumbnails({path}, prefetched, options);
  });
  // Its memory share is taken just before the pixels are read; a moment later the decode is inside
  // the whole-file read (half a second here), past where it can stop.
  for (int i = 0; i < 20000 && decode_memory_in_use() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GT(decode_memory_in_use(), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  *cancel = true;
  prefetch.join();
  EXPECT_GT(decode_memory_in_use(), 0u) << "the decode was waited for";
  EXPECT_EQ(prefetched.size(), 0u);
  cancel.reset();
  finish_stopped_decodes();
  EXPECT_EQ(decode_memory_in_use(), 0u);

  // The pool is free again for the next render.
  LRUCache cache;
  GridOptions options;
  options.page.rows = 1;
  options.page.columns = 1;
  EXPECT_EQ(generate_grid_image({path}, cache, options).size(), 1u);
}

}  // namespace
}  // namespace tabulon
