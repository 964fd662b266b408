/*
 * Checks the tables of paper sizes, layouts, fit modes and export formats against values written
 * out here. Entries are found through their stored text, which leads to an id, and term() leads
 * from the id to sizes, grid and orientation. The parameterised cases carry sizes on to pixels
 * through mm_to_pixels, so a changed size or a changed rounding rule both show up there. The
 * remaining tests pin the spelling, uniqueness and order of the texts, and how sizes and layouts
 * pair up when the paper turns. The tests share no state and can run in any order.
 */
#include "core/catalogue.h"
#include "core/constants.h"
#include "core/render/geometry.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace tabulon {
namespace {

// One expected result: the stored text used for the lookup, then the page in pixels at 300 dpi
// with its width first, so a landscape case has the larger number first.
struct PaperCase {
  const char* key;
  int width_px;
  int height_px;
  bool landscape;
};

class PaperSizeTest : public ::testing::TestWithParam<PaperCase> {};

TEST_P(PaperSizeTest, PixelSizeAt300DpiAndOrientation) {
  const PaperCase& c = GetParam();
  const std::optional<Paper> paper = paper_from_stored(c.key);
  // Stops the case here when the text is unknown, because the lines below dereference the
  // optional.
  ASSERT_TRUE(paper) << c.key;
  // Millimetres become pixels as mm × dpi / 25.4. For A4, 210 × 300 / 25.4 is 2480.3, giving 2480,
  // and 297 gives 3507.9, rounded to 3508.
  EXPECT_EQ(mm_to_pixels(term(*paper).size.width, 300), c.width_px);
  EXPECT_EQ(mm_to_pixels(term(*paper).size.height, 300), c.height_px);
  EXPECT_EQ(term(*paper).landscape, c.landscape);
}

// Letter expects 2551 pixels across and Legal 2550: the first follows from a width of about 216
// mm, the second from exactly 8.5 inches. The cases are named by index because GoogleTest allows
// only letters, digits and underscores in a name, and the keys hold spaces, brackets and ×.
INSTANTIATE_TEST_SUITE_P(Catalogue, PaperSizeTest,
                         ::testing::Values(PaperCase{KEY_SIZE_A4, 2480, 3508, false},
                                           PaperCase{KEY_SIZE_LETTER, 2551, 3295, false},
                                           PaperCase{KEY_SIZE_4R, 1200, 1800, false},
                                           PaperCase{KEY_SIZE_5R, 1500, 2100, false},
                                           PaperCase{KEY_SIZE_A4_LANDSCAPE, 3508, 2480, true},
                                           PaperCase{KEY_SIZE_LETTER_LANDSCAPE, 3295, 2551, true},
                                           PaperCase{KEY_SIZE_4R_LANDSCAPE, 1800, 1200, true},
                                           PaperCase{KEY_SIZE_5R_LANDSCAPE, 2100, 1500, true},
                                           PaperCase{"A3 (297×420 mm)", 3508, 4961, false},
                                           PaperCase{"A5 Landscape (210×148 mm)", 2480, 1748, true},
                                           PaperCase{"B5 JIS (182×257 mm)", 2150, 3035, false},
                                           PaperCase{"Legal (8.5×14 in)", 2550, 4200, false},
                                           PaperCase{"Tabloid Landscape (17×11 in)", 5100, 3300, true},
                                           PaperCase{"8×10 in", 2400, 3000, false}),
                         [](const ::testing::TestParamInfo<PaperCase>& info) { return "size" + std::to_string(info.index); });

TEST(MmToPixels, RoundsHalvesToEven) {
  // Each of these lands exactly on .5 in double precision: 0.5 -> 0, 2.5 -> 2, 7.5 -> 8.
  EXPECT_EQ(mm_to_pixels(12.7, 1), 0);
  // 63.5 / 25.4 is 2.5, which rounding halves upwards would turn into 3.
  EXPECT_EQ(mm_to_pixels(63.5, 1), 2);
  EXPECT_EQ(mm_to_pixels(63.5, 3), 8);
  // With no dpi given the result equals the A4 width above, so the default has to act as 300 dpi.
  EXPECT_EQ(mm_to_pixels(210), 2480);
}

TEST(Catalogue, StoredTextsUseTheMultiplicationSign) {
  // "6x4" with the letter x is no stored text: every lookup misses.
  EXPECT_FALSE(layout_from_stored("6x4"));
  EXPECT_FALSE(paper_from_stored("A4 (210x297 mm)"));
  // The constant's name has a plain x, but its text holds U+00D7. The escape spells that character
  // out, so it can't be mistaken for the letter.
  EXPECT_EQ(std::string(KEY_LAYOUT_6x4), "6\u00d74");
  EXPECT_EQ(term(*layout_from_stored("6\u00d74")).grid, (GridLayout{6, 4}));
  EXPECT_EQ(term(*layout_from_stored("4\u00d76")).grid, (GridLayout{4, 6}));
}

// Every id of every vocabulary round-trips through its stored text, and no two share a text or
// a command-line name.
template <class Terms, class FromStored>
void expect_unique_round_trip(Terms terms, FromStored from_stored) {
  // Both sets are new for each call, so texts and command-line names must be unique within one
  // vocabulary, not across them. One word may also serve as a stored text and as a command-line
  // name.
  std::set<std::string> stored;
  std::set<std::string> cli;
  for (const auto& entry : terms) {
    EXPECT_EQ(from_stored(entry.stored), entry.id) << entry.stored;
    // insert() reports false in second when the value is already there, which is how a duplicate
    // fails.
    EXPECT_TRUE(stored.insert(entry.stored).second) << entry.stored;
    EXPECT_TRUE(cli.insert(entry.cli).second) << entry.cli;
  }
}

TEST(Catalogue, EveryTermRoundTripsThroughItsStoredText) {
  expect_unique_round_trip(paper_terms(), paper_from_stored);
  expect_unique_round_trip(layout_terms(), layout_from_stored);
  expect_unique_round_trip(fit_terms(), fit_from_stored);
  expect_unique_round_trip(export_terms(), export_from_stored);
}

// Keeps the table's own order, so the comparisons below check order as well as spelling.
template <class Terms>
std::vector<std::string> stored_texts(Terms terms) {
  std::vector<std::string> texts;
  for (const auto& entry : terms) texts.push_back(entry.stored);
  return texts;
}

std::vector<std::string> layout_texts(bool landscape) {
  std::vector<std::string> texts;
  for (const Layout layout : layouts_for(landscape)) texts.push_back(term(layout).stored);
  return texts;
}

TEST(Catalogue, OrderedListsAndOrientationTwins) {
  const std::vector<std::string> papers = stored_texts(paper_terms());
  // Today's eight first, in their order; the larger choice after them.
  ASSERT_EQ(papers.size(), 20u);
  // Spot checks at the first, third and eighth places. A new size inserted among the first eight
  // would shift these.
  EXPECT_EQ(papers.front(), KEY_SIZE_A4);
  EXPECT_EQ(papers[2], KEY_SIZE_A4_LANDSCAPE);
  EXPECT_EQ(papers[7], KEY_SIZE_5R_LANDSCAPE);
  // The upright and landscape lists match place by place: 6×4 faces 4×6, 4×3 faces 3×4, and the
  // square grids stand in both.
  EXPECT_EQ(layout_texts(false), (std::vector<std::string>{"6\u00d74", "4\u00d73", "2\u00d72", "3\u00d73"}));
  EXPECT_EQ(layout_texts(true), (std::vector<std::string>{"4\u00d76", "3\u00d74", "2\u00d72", "3\u00d73"}));
  EXPECT_EQ(stored_texts(fit_terms()),
            (std::vector<std::string>{"Fit", "Fill (center)", "Fill (left/top)", "Fill (right/bottom)"}));
  EXPECT_EQ(stored_texts(export_terms()), (std::vector<std::string>{"JPG", "PNG", "PDF", "TIFF"}));
  // Every landscape size is its upright twin with the sides swapped.
  for (const auto& [upright, landscape] : {std::pair{Paper::a4, Paper::a4_landscape},
                                           std::pair{Paper::letter, Paper::letter_landscape},
                                           std::pair{Paper::r4, Paper::r4_landscape},
                                           std::pair{Paper::r5, Paper::r5_landscape},
                                           std::pair{Paper::a3, Paper::a3_landscape},
                                           std::pair{Paper::a5, Paper::a5_landscape},
                                           std::pair{Paper::b5, Paper::b5_landscape},
                                           std::pair{Paper::legal, Paper::legal_landscape},
                                           std::pair{Paper::tabloid, Paper::tabloid_landscape},
                                           std::pair{Paper::in8x10, Paper::in8x10_landscape}}) {
    EXPECT_FALSE(term(upright).landscape);
    EXPECT_TRUE(term(landscape).landscape);
    // Exact equality, so both twins must hold the same numbers; sizes that merely round to the
    // same pixels are not enough.
    EXPECT_EQ(term(upright).size.width, term(landscape).size.height);
    EXPECT_EQ(term(upright).size.height, term(landscape).size.width);
  }
  // A layout turns with the paper; the square grids stay.
  EXPECT_EQ(layout_for_orientation(Layout::r6c4, true), Layout::r4c6);
  EXPECT_EQ(layout_for_orientation(Layout::r4c3, true), Layout::r3c4);
  EXPECT_EQ(layout_for_orientation(Layout::r4c6, false), Layout::r6c4);
  EXPECT_EQ(layout_for_orientation(Layout::r3c4, false), Layout::r4c3);
  EXPECT_EQ(layout_for_orientation(Layout::r3c3, true), Layout::r3c3);
  EXPECT_EQ(layout_for_orientation(Layout::r2c2, false), Layout::r2c2);
  // Stepping on from the last mode wraps round to the first.
  EXPECT_EQ(next_fit_mode(FitMode::fill_end), FitMode::fit);
  EXPECT_EQ(next_fit_mode(FitMode::fit), FitMode::fill_center);
}

}  // namespace
}  // namespace tabulon
