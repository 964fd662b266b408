// Eighth-size drafts of JPEGs without an EXIF preview: a progressive file drafted from its first
// scan alone, and no draft where it would cost what the photo's own decode costs; a progressive
// decode that drafts itself on the way and gives the pixels the usual decode gives.
#include "core/image/jpeg_draft.h"

#include "core/image/decode_budget.h"
#include "core/image/image_loader.h"
#include "core/image_fixtures.h"
#include "core/paths.h"

#include <gtest/gtest.h>

namespace tabulon {
namespace {

using namespace fixtures;

constexpr std::array<std::uint8_t, 3> kTeal{20, 160, 150};

Bytes teal_jpeg(int width, int height, bool progressive) {
  return jpeg_bytes(make_rgb(width, height, [](int, int) { return kTeal; }), progressive);
}

// The file cut where its second scan begins: all a first-scan draft may read.
Bytes first_scan_only(const Bytes& jpeg) {
  int scans = 0;
  for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA && ++scans == 2) return Bytes(jpeg.begin(), jpeg.begin() + i);
  ADD_FAILURE() << "fewer than two scans";
  return jpeg;
}

void expect_teal(const RgbImage& image) {
  ASSERT_FALSE(image.empty());
  const std::uint8_t* p = image.row(image.height / 2) + (image.width / 2) * 3;
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], kTeal[c], 12) << "channel " << c;
}

TEST(JpegDraft, EighthSizeFromWhatItNeeds) {
  const fs::path dir = scratch("JpegDraft_EighthSize");
  struct Case {
    const char* name;
    Bytes bytes;
    int source_side;
    bool progressive;
  };
  const Bytes progressive = teal_jpeg(1603, 1200, true);
  const Case cases[] = {
      {"baseline.jpg", teal_jpeg(1603, 1200, false), 0, false},
      // A baseline photo whose preview decode is 1/2: the draft is worth having.
      {"baseline_large_cell.jpg", teal_jpeg(1603, 1200, false), 900, false},
      {"progressive.jpg", progressive, 0, true},
      // Nothing past the first scan is there: a draft that read further would fail or be grey.
      {"first_scan.jpg", first_scan_only(progressive), 0, true},
      // Progressive files are drafted whatever their decode: the full decode reads every scan.
      {"progressive_small_cell.jpg", progressive, 150, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(dir / c.name, c.bytes);
    const std::optional<JpegDraft> draft = load_jpeg_draft(path_to_utf8(dir / c.name), c.source_side);
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->progressive, c.progressive);
    EXPECT_EQ(draft->full_width, 1603);
    EXPECT_EQ(draft->full_height, 1200);
    EXPECT_EQ(draft->image.width, 201);
    EXPECT_EQ(draft->image.height, 150);
    expect_teal(draft->image);
  }
}

TEST(JpegDraft, NoneWhereItGainsNothingOrCannotBeRead) {
  const fs::path dir = scratch("JpegDraft_None");
  const Bytes baseline = teal_jpeg(1603, 1200, false);
  struct Case {
    const char* name;
    Bytes bytes;
    int source_side;
  };
  const Case cases[] = {
      // Its preview decode is an eighth already.
      {"baseline_small_cell.jpg", baseline, 150},
      {"not_a_jpeg.png", png_bytes(std::vector<std::uint8_t>(16 * 16 * 3, 90), 16, 16, 3), 0},
      {"header_only.jpg", Bytes(baseline.begin(), baseline.begin() + 20), 0},
      {"empty.jpg", Bytes{}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(dir / c.name, c.bytes);
    EXPECT_FALSE(load_jpeg_draft(path_to_utf8(dir / c.name), c.source_side));
  }
  EXPECT_FALSE(load_jpeg_draft(path_to_utf8(dir / "missing.jpg")));
  EXPECT_FALSE(load_jpeg_draft(path_to_utf8(dir)));
}

// The progressive photos of a page decode with a draft of their first scan handed out on the way.
// The photo that comes out is the one the usual decode gives, in every colour layout: RGB, grey,
// and RGB with a colour profile to apply.
TEST(JpegDraft, ProgressiveDecodeDraftsItselfAndGivesTheUsualPixels) {
  const fs::path dir = scratch("JpegDraft_ProgressiveDecode");
  // Dark to light across, the middle channel the other way.
  const RgbImage ramp = make_rgb(1603, 1200, [](int x, int) {
    const auto level = static_cast<std::uint8_t>(x * 255 / 1602);
    return std::array<std::uint8_t, 3>{level, static_cast<std::uint8_t>(255 - level), level};
  });
  const vips::VImage rgb = to_vips(ramp.pixels, ramp.width, ramp.height, 3);
  const vips::VImage grey = rgb[0].copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W));
  const auto save = [](vips::VImage image, bool progressive, bool keep_profile) {
    return blob_bytes(image.jpegsave_buffer(
        vips::VImage::option()->set("Q", 90)->set("interlace", progressive)->set("strip", !keep_profile)));
  };
  vips::VImage tagged = rgb.copy();
  VipsBlob* p3 = nullptr;
  ASSERT_EQ(vips_profile_load("p3", &p3, nullptr), 0);
  const Bytes profile = blob_bytes(p3);
  vips_image_set_blob_copy(tagged.get_image(), VIPS_META_ICC_NAME, profile.data(), profile.size());
  struct Case {
    const char* name;
    Bytes bytes;
    int source_side;  // 1603 x 1200 decodes at 1/8 for 150, 1/2 for 700, whole for 1600
    bool drafted;
  };
  const Case cases[] = {
      {"rgb_eighth.jpg", save(rgb, true, false), 150, true}, {"rgb_half.jpg", save(rgb, true, false), 700, true},
      {"rgb_whole.jpg", save(rgb, true, false), 1600, true}, {"grey.jpg", save(grey, true, false), 150, true},
      {"p3.jpg", save(tagged, true, true), 150, true},       {"baseline.jpg", save(rgb, false, false), 150, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = path_to_utf8(dir / c.name);
    write_bytes(dir / c.name, c.bytes);
    std::vector<JpegDraft> drafts;
    const LoadedImage drafting =
        load_preview_source(path, c.source_side, {}, [&](JpegDraft&& draft) { drafts.push_back(std::move(draft)); });
    const LoadedImage usual = load_preview_source(path, c.source_side);
    EXPECT_EQ(drafting.thumbnail.width, usual.thumbnail.width);
    EXPECT_EQ(drafting.thumbnail.height, usual.thumbnail.height);
    EXPECT_TRUE(drafting.thumbnail.pixels == usual.thumbnail.pixels);
    EXPECT_EQ(drafting.colour_note, usual.colour_note);
    EXPECT_EQ(drafting.full_width, 1603);
    ASSERT_EQ(drafts.size(), c.drafted ? 1u : 0u);
    if (!c.drafted) continue;
    const JpegDraft& draft = drafts.front();
    EXPECT_TRUE(draft.progressive);
    EXPECT_EQ(draft.full_width, 1603);
    EXPECT_EQ(draft.full_height, 1200);
    // At the decode's own scale, and already the photo: dark to light across.
    EXPECT_NEAR(draft.image.width, usual.thumbnail.width, 1);
    const std::uint8_t* row = draft.image.row(draft.image.height / 2);
    EXPECT_LT(row[3 * 2], 60);
    EXPECT_GT(row[3 * (draft.image.width - 3)], 195);
  }
}

// Anything but a whole progressive file gives no pixels, so the usual decode reports it; a stop
// is a stop.
TEST(JpegDraft, ProgressiveDecodeLeavesTheRestToTheUsualDecode) {
  const fs::path dir = scratch("JpegDraft_ProgressiveDecodeRest");
  const Bytes progressive = teal_jpeg(1603, 1200, true);
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"baseline.jpg", teal_jpeg(1603, 1200, false)},
      {"first_scan_only.jpg", first_scan_only(progressive)},
      {"cut.jpg",
       Bytes(progressive.begin(), progressive.begin() + static_cast<std::ptrdiff_t>(progressive.size() / 2))},
      {"empty.jpg", Bytes{}},
  };
  const auto ignore = [](JpegDraft&&) {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(dir / c.name, c.bytes);
    EXPECT_FALSE(decode_progressive_jpeg(path_to_utf8(dir / c.name), 8, ignore));
  }
  EXPECT_FALSE(decode_progressive_jpeg(path_to_utf8(dir / "missing.jpg"), 8, ignore));
  write_bytes(dir / "whole.jpg", progressive);
  const std::string whole = path_to_utf8(dir / "whole.jpg");
  EXPECT_FALSE(decode_progressive_jpeg(whole, 3, ignore));
  const std::optional<ProgressivePixels> pixels = decode_progressive_jpeg(whole, 8, ignore);
  ASSERT_TRUE(pixels);
  EXPECT_EQ(pixels->width, 200);  // as libvips gives it: rounded down
  EXPECT_EQ(pixels->bands, 3);
  // Stopped once its draft is out: nothing more is decoded.
  bool drafted = false;
  EXPECT_THROW(decode_progressive_jpeg(
                   whole, 8, [&](JpegDraft&&) { drafted = true; }, [&] { return drafted; }),
               DecodeStopped);
  EXPECT_TRUE(drafted);
  // A cut file's own error, as the usual decode gives it, though its first scan was drafted.
  const std::string cut = path_to_utf8(dir / "cut.jpg");
  std::string usual_error;
  std::string drafting_error;
  try {
    load_preview_source(cut, 150);
  } catch (const ImageLoadError& error) {
    usual_error = error.what();
  }
  try {
    load_preview_source(cut, 150, {}, ignore);
  } catch (const ImageLoadError& error) {
    drafting_error = error.what();
  }
  EXPECT_FALSE(usual_error.empty());
  EXPECT_EQ(drafting_error, usual_error);
}

}  // namespace
}  // namespace tabulon
