// The preview's page: drafts first (EXIF previews, placeholders), then each cell sharp as its
// decode ends; one decode per photo serving every cell size after it; exports untouched by it.
#include "core/render/grid_generator.h"

#include "core/exif_preview_fixture.h"
#include "core/image/decode_ahead.h"
#include "core/image/image_loader.h"
#include "core/image/resample.h"
#include "core/image_fixtures.h"
#include "core/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

namespace tabulon {
namespace {

using namespace fixtures;
using Colour = std::array<std::uint8_t, 3>;

constexpr Colour kRed{220, 30, 30};
constexpr Colour kGreen{30, 200, 60};
constexpr Colour kBlue{30, 40, 220};
constexpr Colour kPlaceholder{236, 236, 236};
constexpr Colour kWhite{255, 255, 255};

Colour at(const RgbImage& page, int x, int y) {
  const std::uint8_t* p = page.row(y) + x * 3;
  return {p[0], p[1], p[2]};
}

bool near(const Colour& a, const Colour& b, int tolerance = 24) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > tolerance) return false;
  return true;
}

struct Sent {
  RgbImage page;
  int sharp = 0;
  int total = 0;
  bool done = false;
};

class PreviewPage : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    dir_ = scratch(name);
  }
  void TearDown() override { set_decode_thread_count(-1); }

  std::string write(const std::string& name, const Bytes& bytes) {
    write_bytes(dir_ / name, bytes);
    return path_to_utf8(dir_ / name);
  }
  std::string flat_jpeg(const std::string& name, Colour colour, int width, int height,
                        const std::optional<Bytes>& exif = {}) {
    return write(name, jpeg_bytes(make_rgb(width, height, [colour](int, int) { return colour; }), false, exif));
  }
  // A red photo whose EXIF block carries a blue preview, so a draft is told from the decode.
  std::string red_with_blue_preview(const std::string& name, int width, int height) {
    const Bytes preview = jpeg_bytes(make_rgb(160, 120, [](int, int) { return kBlue; }));
    return flat_jpeg(name, kRed, width, height, exif_block_with_preview("2024:06:10 09:30:00", preview));
  }

  std::vector<Sent> preview(const PathList& paths, LRUCache& cache, GridOptions options) {
    options.preview_sources = true;
    options.log = &log_;
    std::vector<Sent> sent;
    // Every call says what it redrew: the previous page with those areas copied over is this one.
    RgbImage mirror;
    generate_preview_page(
        paths, cache, options,
        [&](const RgbImage& page, const std::vector<PageArea>& changed, int sharp, int total, bool done) {
          if (sent.empty()) {
            EXPECT_EQ(changed, (std::vector<PageArea>{{0, 0, page.width, page.height}}));
            mirror = page;
          }
          for (const PageArea& area : changed)
            paste(mirror, crop(page, area.x, area.y, area.width, area.height), std::max(0, area.x),
                  std::max(0, area.y));
          EXPECT_EQ(mirror.pixels, page.pixels) << "call " << sent.size() << " redrew outside what it named";
          sent.push_back({page, sharp, total, done});
        });
    return sent;
  }

  // The colour at the centre of the i-th cell's image area.
  static Colour centre(const RgbImage& page, const PageGeometry& geometry, int i) {
    return at(page, geometry.cell_x(i % geometry.columns) + geometry.cell_width / 2,
              geometry.cell_y(i / geometry.columns) + geometry.img_cell_size / 2);
  }

  fs::path dir_;
  std::ostringstream log_;
};

GridOptions three_by_two() {
  GridOptions options;
  options.page.rows = 3;
  options.page.columns = 2;
  options.include_filename = false;
  return options;
}

// A cold page goes out at once with the EXIF preview drawn and a placeholder where there is none,
// and ends sharp; with decode threads and without.
TEST_P(PreviewPage, DraftsFirstThenSharp) {
  set_decode_thread_count(GetParam());
  const PathList paths{red_with_blue_preview("with_preview.jpg", 1200, 900), flat_jpeg("plain.jpg", kGreen, 1200, 900)};
  LRUCache cache;
  const GridOptions options = three_by_two();
  const std::vector<Sent> sent = preview(paths, cache, options);
  const PageGeometry geometry = grid_page_geometry(paths, options);

  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent.front().sharp, 0);
  EXPECT_EQ(sent.front().total, 2);
  EXPECT_FALSE(sent.front().done);
  EXPECT_TRUE(near(centre(sent.front().page, geometry, 0), kBlue));
  EXPECT_EQ(centre(sent.front().page, geometry, 1), kPlaceholder);
  for (std::size_t i = 1; i < sent.size(); ++i) EXPECT_GE(sent[i].sharp, sent[i - 1].sharp);

  const Sent& last = sent.back();
  EXPECT_TRUE(last.done);
  EXPECT_EQ(last.sharp, 2);
  EXPECT_TRUE(near(centre(last.page, geometry, 0), kRed));
  EXPECT_TRUE(near(centre(last.page, geometry, 1), kGreen));

  // Now cached: the page goes out once, sharp.
  const std::vector<Sent> again = preview(paths, cache, options);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_TRUE(again.front().done);
  EXPECT_EQ(again.front().sharp, 2);
  EXPECT_EQ(again.front().page.pixels, last.page.pixels);
}

// A sharpened cell keeps the caption it was drafted with only while the photo's own facts say the
// same; a draft reads the capture time and the camera from the photo's header as its decode does.
// Either way the page ends as a page drawn at once from the cache.
TEST_P(PreviewPage, SharpCellsKeepTheirCaptionOnlyWhenItIsTheSame) {
  set_decode_thread_count(GetParam());
  for (const char* text_template : {"{taken}", "{taken}\n{camera}"}) {
    SCOPED_TRACE(text_template);
    const PathList paths{red_with_blue_preview("with_preview.jpg", 1200, 900),
                         flat_jpeg("with_camera.jpg", kGreen, 1200, 900, exif_block("2024:06:11 10:00:00"))};
    LRUCache cache;
    GridOptions options = three_by_two();
    options.caption.text_template = text_template;
    const std::vector<Sent> sent = preview(paths, cache, options);
    ASSERT_GE(sent.size(), 2u);
    ASSERT_TRUE(sent.back().done);
    const std::vector<Sent> again = preview(paths, cache, options);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again.front().page.pixels, sent.back().page.pixels);
  }
}

// A photo without an EXIF preview whose decode is slow (progressive, or a size its preview decode
// cannot cut by eight) shows an eighth-size draft of its own before it is sharp; a baseline photo
// whose decode is an eighth anyway goes from placeholder to sharp.
TEST_P(PreviewPage, PlaceholdersGetQuickDraftsBeforeSharp) {
  set_decode_thread_count(GetParam());
  // Blue left, red right: a draft of the right photo, not a flat stand-in.
  const auto halves = [](int width, int height, bool progressive) {
    return jpeg_bytes(make_rgb(width, height, [width](int x, int) { return x < width / 2 ? kBlue : kRed; }), progressive);
  };
  struct Case {
    const char* name;
    Bytes bytes;
    int rows;  // 3 x 2 cells want more than an eighth of these photos, 10 x 8 less
    bool drafted;
  };
  const Case cases[] = {
      {"baseline.jpg", halves(1600, 1200, false), 3, true},
      {"progressive.jpg", halves(1600, 1200, true), 3, true},
      {"progressive_small_cells.jpg", halves(4000, 3000, true), 10, true},
      {"baseline_small_cells.jpg", halves(4000, 3000, false), 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PathList paths{write(c.name, c.bytes)};
    LRUCache cache;
    GridOptions options = three_by_two();
    if (c.rows == 10) options.page.columns = 8;
    options.page.rows = c.rows;
    const PageGeometry geometry = grid_page_geometry(paths, options);
    if (!c.drafted) {
      ASSERT_GE(4000 / 8, preview_source_side(geometry.img_cell_size));
    }
    const std::vector<Sent> sent = preview(paths, cache, options);
    const int y = geometry.cell_y(0) + geometry.img_cell_size / 2;
    const auto left = [&](const Sent& s) { return at(s.page, geometry.cell_x(0) + geometry.cell_width / 2 - geometry.img_cell_size / 4, y); };
    const auto right = [&](const Sent& s) { return at(s.page, geometry.cell_x(0) + geometry.cell_width / 2 + geometry.img_cell_size / 4, y); };

    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(centre(sent.front().page, geometry, 0), kPlaceholder);
    const Sent& last = sent.back();
    ASSERT_TRUE(last.done);
    EXPECT_EQ(last.sharp, 1);
    EXPECT_TRUE(near(left(last), kBlue));
    EXPECT_TRUE(near(right(last), kRed));
    if (c.drafted) {
      ASSERT_EQ(sent.size(), 3u);
      EXPECT_EQ(sent[1].sharp, 0);
      EXPECT_FALSE(sent[1].done);
      EXPECT_TRUE(near(left(sent[1]), kBlue, 40));
      EXPECT_TRUE(near(right(sent[1]), kRed, 40));
      // A draft is never kept as the photo: the sharp page is the one a cold decode draws.
      LRUCache fresh;
      EXPECT_EQ(last.page.pixels, preview(paths, fresh, options).back().page.pixels);
    } else {
      EXPECT_EQ(sent.size(), 2u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, PreviewPage, ::testing::Values(0, 2));

// Slow decodes start first, but a second only once the other threads have had about a slow
// decode's worth of the rest (two at once would take turns for memory, a core waiting).
TEST(DecodeOrder, SlowFirstSpacedByWhatTheOtherThreadsDoMeanwhile) {
  const PathList paths{"a", "b", "slow1", "c", "d", "e", "f", "slow2", "g", "slow3"};
  const auto slow = [](const std::string& path) { return path.rfind("slow", 0) == 0; };
  struct Case {
    int threads;
    PathList order;
  };
  const Case cases[] = {
      {2, {"slow1", "a", "b", "c", "d", "slow2", "e", "f", "g", "slow3"}},
      {3, {"slow1", "a", "b", "c", "d", "e", "f", "g", "slow2", "slow3"}},
      {1, {"slow1", "slow2", "slow3", "a", "b", "c", "d", "e", "f", "g"}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_order(paths, slow, c.threads), c.order) << c.threads << " threads";
  EXPECT_EQ(decode_order(
                paths, [](const std::string&) { return false; }, 2),
            paths);
}

class PreviewSources : public PreviewPage {};

// Once decoded, other cell sizes are resampled from the kept decode: with the files gone, caption,
// paper, fit and rotation changes still draw every photo.
TEST_F(PreviewSources, CellChangesResampleWithoutDecoding) {
  // Stripes, where a rough resample shows: the page finally shown must not keep any of it.
  const std::string stripes = write(
      "c.jpg", jpeg_bytes(make_rgb(2400, 1600, [](int x, int y) { return (x / 3 + y / 5) % 2 ? kBlue : kWhite; })));
  const PathList paths{flat_jpeg("a.jpg", kRed, 4000, 3000), flat_jpeg("b.jpg", kGreen, 3000, 4000), stripes};
  LRUCache cache;
  GridOptions options = three_by_two();
  options.include_datetime = true;
  ASSERT_TRUE(preview(paths, cache, options).back().done);
  for (const std::string& path : paths) fs::remove(fs::u8path(path));

  struct Change {
    const char* what;
    std::function<void(GridOptions&)> apply;
  };
  const std::vector<Change> changes{
      {"captions off (cells grow)", [](GridOptions& o) { o.include_datetime = false; }},
      {"letter paper", [](GridOptions& o) { o.page.page_width_mm = 215.9, o.page.page_height_mm = 279.4; }},
      {"more cells", [](GridOptions& o) { o.page.rows = 4, o.page.columns = 3; }},
      {"fill", [](GridOptions& o) { o.image_fit_mode = FitMode::fill_center; }},
      {"rotation", [&paths](GridOptions& o) { o.image_rotations.set(paths[0], 90); }},
  };
  for (const Change& change : changes) {
    GridOptions changed = options;
    change.apply(changed);
    log_.str("");
    const std::vector<Sent> sent = preview(paths, cache, changed);
    const PageGeometry geometry = grid_page_geometry(paths, changed);
    // A new cell size is drawn from a rough resample at once, then from the proper one; a
    // rotation alone reuses the thumbnails as they are.
    const bool resized = std::string(change.what) != "rotation";
    ASSERT_EQ(sent.size(), resized ? 2u : 1u) << change.what;
    for (const Sent& each : sent) {
      EXPECT_EQ(each.sharp, 3) << change.what;
      EXPECT_TRUE(near(centre(each.page, geometry, 0), kRed)) << change.what;
      EXPECT_TRUE(near(centre(each.page, geometry, 1), kGreen)) << change.what;
    }
    EXPECT_FALSE(sent.front().done && resized) << change.what;
    EXPECT_TRUE(sent.back().done) << change.what;
    EXPECT_EQ(log_.str().find("Error"), std::string::npos) << change.what << ": " << log_.str();
    // What stays in the cache is the proper resample, never the rough one.
    for (const std::string& path : paths) {
      const CacheEntry* entry = cache.peek(path);
      ASSERT_NE(entry, nullptr);
      EXPECT_FALSE(entry->draft) << change.what;
      ASSERT_TRUE(entry->source);
      const auto [width, height] = thumbnail_size(entry->full_width, entry->full_height, geometry.img_cell_size);
      EXPECT_EQ(entry->thumbnail.pixels, resize_bicubic(*entry->source, width, height).pixels) << change.what;
    }
    // Drawn again from the thumbnails it left, the page is the same: every rough cell was redrawn.
    const std::vector<Sent> again = preview(paths, cache, changed);
    ASSERT_EQ(again.size(), 1u) << change.what;
    EXPECT_EQ(again.front().page.pixels, sent.back().page.pixels) << change.what;
    if (resized) {
      EXPECT_NE(sent.front().page.pixels, sent.back().page.pixels) << change.what;
    }
  }
}

// The prefetch readies the listed photos in order as far as the cache holds them, and never drops
// one it kept (the page on show comes first) to make room for a later one; the photos it finds
// served by a source are resampled to the new cell, not decoded.
TEST_F(PreviewSources, PrefetchKeepsWhatComesFirstWithinTheCache) {
  PathList paths;
  for (int i = 0; i < 8; ++i) paths.push_back(flat_jpeg("p" + std::to_string(i) + ".jpg", kGreen, 1200, 900));
  GridOptions options = three_by_two();
  options.preview_sources = true;
  options.log = &log_;
  LRUCache sizing;
  prefetch_thumbnails(PathList(paths.begin(), paths.begin() + 1), sizing, options);
  ASSERT_EQ(sizing.size(), 1u);
  // Room for three entries and a half.
  LRUCache cache(LRUCache::kUnbounded, LRUCache::weight(*sizing.peek(paths[0])) * 7 / 2);

  const PathList shown(paths.begin(), paths.begin() + 2);
  preview(shown, cache, options);
  ASSERT_TRUE(cache.contains(paths[0]) && cache.contains(paths[1]));
  prefetch_thumbnails(paths, cache, options);
  EXPECT_TRUE(cache.contains(paths[0]));
  EXPECT_TRUE(cache.contains(paths[1]));
  EXPECT_TRUE(cache.contains(paths[2]));
  EXPECT_EQ(cache.size(), 3u);

  // Turning the captions on shrinks the cells: the sources serve, so nothing is read from disk.
  for (const std::string& path : paths) fs::remove(fs::u8path(path));
  GridOptions captioned = options;
  captioned.include_filename = true;
  prefetch_thumbnails(paths, cache, captioned);
  const int cell = grid_page_geometry(paths, captioned).img_cell_size;
  for (int i = 0; i < 3; ++i) {
    const CacheEntry* entry = cache.peek(paths[static_cast<std::size_t>(i)]);
    ASSERT_NE(entry, nullptr) << i;
    EXPECT_EQ(entry->cell_size, cell) << i;
    EXPECT_FALSE(entry->draft) << i;
  }
}

// An export after the preview decodes at its own reduction: its pages equal those of a fresh cache.
TEST_F(PreviewSources, ExportsIgnoreThePreviewsThumbnails) {
  const PathList paths{red_with_blue_preview("a.jpg", 4000, 3000), flat_jpeg("b.jpg", kGreen, 3000, 4000),
                       flat_jpeg("c.jpg", kBlue, 900, 700)};
  GridOptions options = three_by_two();
  options.include_filename = true;
  options.log = &log_;
  LRUCache used;
  preview(paths, used, options);
  LRUCache fresh;
  const std::vector<RgbImage> after_preview = generate_grid_image(paths, used, options);
  const std::vector<RgbImage> alone = generate_grid_image(paths, fresh, options);
  ASSERT_EQ(after_preview.size(), 1u);
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(after_preview.front().pixels, alone.front().pixels);
}

// The preview lays its captions out side by side, each thread with a font of its own: they are
// the export's captions pixel for pixel (names in two scripts, one long enough to wrap, dates and
// none), on the first draw and on a warm one.
TEST_F(PreviewSources, CaptionsLaidOutSideBySideAreTheExports) {
  const Bytes dated = exif_block("2024:06:10 09:30:00");
  const PathList paths{
      flat_jpeg("夏の海.jpg", kRed, 800, 600, dated), flat_jpeg("b.jpg", kGreen, 600, 800),
      flat_jpeg("a_rather_long_file_name_that_has_to_wrap_under_its_photo.jpg", kBlue, 700, 700, dated),
      flat_jpeg("d.jpg", kRed, 500, 400), flat_jpeg("e.jpg", kGreen, 500, 400, dated)};
  GridOptions options = three_by_two();
  options.include_filename = true;
  options.include_datetime = true;
  LRUCache cache;
  const std::vector<Sent> cold = preview(paths, cache, options);
  const std::vector<Sent> warm = preview(paths, cache, options);
  ASSERT_EQ(warm.size(), 1u);
  LRUCache fresh;
  const RgbImage exported = generate_grid_image(paths, fresh, options).at(0);
  const PageGeometry geometry = grid_page_geometry(paths, options);
  ASSERT_EQ(exported.width, warm.front().page.width);
  for (const RgbImage* page : {&cold.back().page, &warm.front().page}) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
      // The caption block under the photo's cell.
      const int x = geometry.cell_x(static_cast<int>(i) % geometry.columns);
      const int y = geometry.cell_y(static_cast<int>(i) / geometry.columns) + geometry.img_cell_height;
      EXPECT_EQ(crop(*page, x, y, geometry.cell_width, geometry.meta_height).pixels,
                crop(exported, x, y, geometry.cell_width, geometry.meta_height).pixels)
          << paths[i];
    }
  }
}

// A placeholder stands exactly where its photo will be, in its photo's shape: upright, turned and
// cut to fill its cell alike.
TEST_F(PreviewSources, PlaceholdersTakeTheirPhotosPlace) {
  const PathList paths{flat_jpeg("portrait.jpg", kGreen, 300, 500), flat_jpeg("turned.jpg", kGreen, 300, 500),
                       flat_jpeg("filled.jpg", kGreen, 300, 500)};
  GridOptions options = three_by_two();
  options.image_rotations.set(paths[1], 90);
  options.image_fit_overrides.set(paths[2], FitMode::fill_center);
  const std::vector<Sent> sent = preview(paths, *std::make_unique<LRUCache>(), options);
  ASSERT_GE(sent.size(), 2u);
  const PageGeometry geometry = grid_page_geometry(paths, options);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(paths[static_cast<std::size_t>(i)]);
    const int x = geometry.cell_x(i % geometry.columns);
    const int y = geometry.cell_y(i / geometry.columns);
    int grey = 0;
    for (int row = y; row < y + geometry.img_cell_height; row += 2)
      for (int column = x; column < x + geometry.cell_width; column += 2) {
        const bool placeholder = at(sent.front().page, column, row) == kPlaceholder;
        grey += placeholder ? 1 : 0;
        ASSERT_EQ(placeholder, near(at(sent.back().page, column, row), kGreen)) << column << "," << row;
      }
    EXPECT_GT(grey, 100);
  }
}

// A photo that fails its decode leaves its cell (and caption) white, not its draft, and says why.
TEST_F(PreviewSources, AFailedDecodeClearsItsDraft) {
  Bytes cut = jpeg_bytes(make_rgb(1200, 900, [](int x, int y) { return Colour{std::uint8_t(x), std::uint8_t(y), 90}; }));
  cut.resize(cut.size() / 3);
  const PathList paths{flat_jpeg("good.jpg", kGreen, 1200, 900), write("cut.jpg", cut)};
  GridOptions options = three_by_two();
  options.include_filename = true;
  const std::vector<Sent> sent = preview(paths, *std::make_unique<LRUCache>(), options);
  const PageGeometry geometry = grid_page_geometry(paths, options);
  EXPECT_EQ(centre(sent.front().page, geometry, 1), kPlaceholder);
  const Sent& last = sent.back();
  EXPECT_TRUE(last.done);
  EXPECT_EQ(last.sharp, 1);
  const int x = geometry.cell_x(1);
  const int y = geometry.cell_y(0);
  for (int row = y; row < y + geometry.img_cell_size + geometry.vspace + geometry.meta_height; row += 3)
    for (int column = x; column < x + geometry.cell_width; column += 3)
      ASSERT_EQ(at(last.page, column, row), kWhite) << column << "," << row;
  EXPECT_NE(log_.str().find("Error processing " + paths[1]), std::string::npos) << log_.str();
}

// The preview's progress lines have the export's form, with the call's page total.
TEST_F(PreviewSources, ProgressLinesHaveTheExportsForm) {
  PathList paths;
  for (int i = 0; i < 8; ++i) paths.push_back(flat_jpeg("photo" + std::to_string(i) + ".jpg", kGreen, 600, 400));
  GridOptions options = three_by_two();
  LRUCache cache;
  // Decoded, then drawn from the cache: one line for every photo placed, either way.
  for (const char* call : {"cold", "cached"}) {
    SCOPED_TRACE(call);
    log_.str({});
    preview(paths, cache, options);
    static const std::regex line(R"(Read image ([0-9]+)/6 page 1/2 in [0-9.e+-]+s\.)");
    std::istringstream lines(log_.str());
    std::set<std::string> images;
    for (std::string text; std::getline(lines, text);) {
      if (text.rfind("Read image ", 0) != 0) continue;
      std::smatch match;
      EXPECT_TRUE(std::regex_match(text, match, line)) << text;
      images.insert(match.str(1));
    }
    EXPECT_EQ(images, (std::set<std::string>{"1", "2", "3", "4", "5", "6"}));
  }

}

// The EXIF preview reads in a moment with the photo's own size; a photo without one still gives
// its size for a placeholder of its shape.
TEST_F(PreviewSources, ExifDraftsGiveThePhotosShape) {
  const std::optional<ExifDraft> with = load_exif_draft(red_with_blue_preview("a.jpg", 1200, 900));
  ASSERT_TRUE(with);
  EXPECT_EQ(with->image.width, 160);
  EXPECT_EQ(with->full_width, 1200);
  EXPECT_EQ(with->full_height, 900);
  EXPECT_EQ(with->timestamp, "2024:06:10 09:30:00");
  const std::optional<ExifDraft> without = load_exif_draft(flat_jpeg("b.jpg", kGreen, 300, 500));
  ASSERT_TRUE(without);
  EXPECT_TRUE(without->image.empty());
  EXPECT_EQ(without->full_height, 500);
  EXPECT_FALSE(load_exif_draft(write("not_an_image.jpg", Bytes{'h', 'i'})));
}

}  // namespace
}  // namespace tabulon
