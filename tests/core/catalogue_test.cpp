#include "core/constants.h"
#include "core/render/geometry.h"

#include <gtest/gtest.h>

#include <tuple>

namespace tabulon {
namespace {

struct PaperCase {
  const char* key;
  int width_px;
  int height_px;
  bool landscape;
};

class PaperSizeTest : public ::testing::TestWithParam<PaperCase> {};

TEST_P(PaperSizeTest, PixelSizeAt300DpiAndOrientation) {
  const PaperCase& c = GetParam();
  const auto it = PAPER_SIZES.find(c.key);
  ASSERT_NE(it, PAPER_SIZES.end()) << c.key;
  EXPECT_EQ(mm_to_pixels(it->second.width, 300), c.width_px);
  EXPECT_EQ(mm_to_pixels(it->second.height, 300), c.height_px);
  EXPECT_EQ(is_landscape_size(c.key), c.landscape);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, PaperSizeTest,
                         ::testing::Values(PaperCase{KEY_SIZE_A4, 2480, 3508, false},
                                           PaperCase{KEY_SIZE_LETTER, 2551, 3295, false},
                                           PaperCase{KEY_SIZE_4R, 1200, 1800, false},
                                           PaperCase{KEY_SIZE_5R, 1500, 2100, false},
                                           PaperCase{KEY_SIZE_A4_LANDSCAPE, 3508, 2480, true},
                                           PaperCase{KEY_SIZE_LETTER_LANDSCAPE, 3295, 2551, true},
                                           PaperCase{KEY_SIZE_4R_LANDSCAPE, 1800, 1200, true},
                                           PaperCase{KEY_SIZE_5R_LANDSCAPE, 2100, 1500, true}),
                         [](const ::testing::TestParamInfo<PaperCase>& info) { return "size" + std::to_string(info.index); });

TEST(MmToPixels, RoundsHalvesToEven) {
  // Each of these lands exactly on .5 in double precision: 0.5 -> 0, 2.5 -> 2, 7.5 -> 8.
  EXPECT_EQ(mm_to_pixels(12.7, 1), 0);
  EXPECT_EQ(mm_to_pixels(63.5, 1), 2);
  EXPECT_EQ(mm_to_pixels(63.5, 3), 8);
  EXPECT_EQ(mm_to_pixels(210), 2480);
}

TEST(Catalogue, KeysUseTheMultiplicationSign) {
  // "6x4" with the letter x is not a key: every lookup misses.
  EXPECT_EQ(IMAGE_LAYOUTS.count("6x4"), 0u);
  EXPECT_EQ(PAPER_SIZES.count("A4 (210x297 mm)"), 0u);
  EXPECT_FALSE(is_landscape_size("A4 Landscape (297x210 mm)"));
  EXPECT_EQ(std::string(KEY_LAYOUT_6x4), "6\u00d74");
  EXPECT_EQ(IMAGE_LAYOUTS.at("6\u00d74"), (GridLayout{6, 4}));
  EXPECT_EQ(IMAGE_LAYOUTS.at("4\u00d76"), (GridLayout{4, 6}));
}

TEST(Catalogue, OrderedListsAndOrientationTwins) {
  EXPECT_EQ(PAPER_SIZE_KEYS.size(), 8u);
  EXPECT_EQ(PAPER_SIZE_KEYS.front(), KEY_SIZE_A4);
  EXPECT_EQ(PAPER_SIZE_KEYS[2], KEY_SIZE_A4_LANDSCAPE);
  EXPECT_EQ(PORTRAIT_LAYOUTS, (std::vector<std::string>{"6\u00d74", "4\u00d73", "2\u00d72", "3\u00d73"}));
  EXPECT_EQ(LANDSCAPE_LAYOUTS, (std::vector<std::string>{"4\u00d76", "3\u00d74", "2\u00d72", "3\u00d73"}));
  EXPECT_EQ(IMAGE_FIT_MODES, (std::vector<std::string>{"Fit", "Fill (center)", "Fill (left/top)", "Fill (right/bottom)"}));
  EXPECT_EQ(EXPORT_FORMATS, (std::vector<std::string>{"JPG", "PNG", "PDF", "TIFF"}));
  // Every landscape size is its upright twin with the sides swapped.
  for (const auto& [upright, landscape] : {std::pair{KEY_SIZE_A4, KEY_SIZE_A4_LANDSCAPE},
                                           std::pair{KEY_SIZE_LETTER, KEY_SIZE_LETTER_LANDSCAPE},
                                           std::pair{KEY_SIZE_4R, KEY_SIZE_4R_LANDSCAPE},
                                           std::pair{KEY_SIZE_5R, KEY_SIZE_5R_LANDSCAPE}}) {
    EXPECT_EQ(PAPER_SIZES.at(upright).width, PAPER_SIZES.at(landscape).height);
    EXPECT_EQ(PAPER_SIZES.at(upright).height, PAPER_SIZES.at(landscape).width);
  }
}

}  // namespace
}  // namespace tabulon
