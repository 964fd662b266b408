// Eighth-size drafts of JPEGs without an EXIF preview: a progressive file drafted from its first
// scan alone, and no draft where it would cost what the photo's own decode costs.
#include "core/image/jpeg_draft.h"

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

}  // namespace
}  // namespace tabulon
