// Font files grouped into families and styles, and fallback faces matched to the caption's weight.
#include "core/fonts/font_families.h"
#include "core/app_paths.h"
#include "core/constants.h"
#include "core/text/fallback_fonts.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace tabulon {
namespace {

namespace fs = std::filesystem;

// "family/style@path" per style, families in order, for comparing whole results at once.
std::vector<std::string> flatten(const std::vector<FontFamily>& families) {
  std::vector<std::string> out;
  for (const FontFamily& family : families)
    for (const FontStyle& style : family.styles) out.push_back(family.name + "/" + style.name + "@" + style.path);
  return out;
}

TEST(FontFamilies, GroupsSortsAndMergesDuplicates) {
  const std::vector<FontFileInfo> files = {
      {"/s/Zed-Bold.ttf", "Zed", "Bold", 700, false},
      {"/s/arial.ttf", "Arial", "Regular", 400, false},
      {"/s/Zed-Regular.ttf", "Zed", "Regular", 400, false},
      {"/s/Zed-Italic.ttf", "Zed", "Italic", 400, true},
      {"/s/Zed-Thin.ttf", "Zed", "Thin", 100, false},
      {"/u/Zed-Regular.ttf", "Zed", "Regular", 400, false},  // a second copy: the first stays
      {"/s/arial.ttf", "Arial", "Regular", 400, false},      // the same file under a second name
      {"/s/alpha.ttf", "alpha", "Regular", 400, false},      // case ignored, then code point
      {"/s/Beta.otf", "Beta", "Regular", 400, false},
      {"/s/Nameless.ttf", "", "", 400, false},  // no names: the file's own
  };
  EXPECT_EQ(flatten(group_font_families(files)),
            (std::vector<std::string>{"alpha/Regular@/s/alpha.ttf", "Arial/Regular@/s/arial.ttf",
                                      "Beta/Regular@/s/Beta.otf", "Nameless/Nameless@/s/Nameless.ttf",
                                      "Zed/Thin@/s/Zed-Thin.ttf", "Zed/Regular@/s/Zed-Regular.ttf",
                                      "Zed/Bold@/s/Zed-Bold.ttf", "Zed/Italic@/s/Zed-Italic.ttf"}));
  EXPECT_TRUE(group_font_families({}).empty());
}

TEST(FontFamilies, FindsTheStyleOfAPath) {
  const auto families = group_font_families({{"/a/B.ttf", "B", "Bold", 700, false}, {"/a/A.ttf", "A", "Regular", 400, false},
                                             {"/a/B-R.ttf", "B", "Regular", 400, false}});
  EXPECT_EQ(find_font_style(families, "/a/B.ttf"), std::make_pair(1, 1));
  EXPECT_EQ(find_font_style(families, "/a/A.ttf"), std::make_pair(0, 0));
  EXPECT_EQ(find_font_style(families, "/elsewhere.ttf"), std::make_pair(-1, -1));
}

// Real fonts give their own names and weights; what is not a readable font keeps its map name,
// and a FIFO named like a font is never opened (it would block).
TEST(FontFamilies, DescribesFilesFromTheirOwnNames) {
  const fs::path dir = fs::temp_directory_path() / "tabulon_font_families_test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "Broken.ttf") << "not really a font";
  const fs::path fifo = dir / "Pipe.ttf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  FontMap map;
  map.set("MPLUSRounded1c-Medium", load_font_path(APP_FONT_FILENAME));
  map.set("Poppins-Regular", load_font_path(DEFAULT_CAPTION_FONT_FILENAME));
  map.set("Broken", (dir / "Broken.ttf").string());
  map.set("Pipe", fifo.string());
  map.set("Missing", (dir / "Missing.ttf").string());
  map.set("Again", load_font_path(DEFAULT_CAPTION_FONT_FILENAME));
  const std::vector<FontFileInfo> files = describe_font_files(map);
  ASSERT_EQ(files.size(), 5u);
  EXPECT_EQ(files[0].family, "Rounded Mplus 1c");
  EXPECT_EQ(files[0].style, "Medium");
  EXPECT_EQ(files[0].weight, 500);
  EXPECT_EQ(files[1].family, "Poppins");
  EXPECT_EQ(files[1].style, "Regular");
  EXPECT_EQ(files[1].weight, 400);
  for (std::size_t i = 2; i < 5; ++i) {
    EXPECT_EQ(files[i].style, "Regular");
    EXPECT_EQ(files[i].weight, 400);
  }
  EXPECT_EQ(files[2].family, "Broken");
  EXPECT_EQ(files[3].family, "Pipe");
  EXPECT_EQ(files[4].family, "Missing");
  fs::remove_all(dir);
}

TEST(FallbackWeight, NearestWeightWithTies) {
  struct Case {
    std::vector<int> weights;
    int wanted;
    std::size_t chosen;
  } cases[] = {
      {{500}, 100, 0},                 // one face: always it
      {{400, 700}, 400, 0},            // exact
      {{400, 700}, 700, 1},
      {{100, 400, 700, 900}, 600, 2},  // nearer heavier
      {{100, 400, 700, 900}, 300, 1},  // nearer lighter
      {{300, 500}, 400, 0},            // tie for a regular request: the lighter
      {{500, 700}, 600, 1},            // tie for a bold request: the heavier
      {{700, 400}, 400, 1},            // order of the list does not matter
      {{900, 100, 500}, 450, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(nearest_weight(c.weights, c.wanted), c.chosen) << c.wanted;
}

// The bundled fallback has one face, whatever weight is asked for.
TEST(FallbackWeight, BundledFontOffersItsOnlyFace) {
  for (int weight : {100, 400, 500, 900}) {
    const FontFace face = bundled_fallback_face(weight);
    EXPECT_EQ(face.path, bundled_fallback_font_path());
    EXPECT_EQ(face.index, 0);
  }
}

// Georgian is in neither shipped font; DejaVu Sans has it in several weights, so a bold caption
// falls back to the bold face and a regular one to the book face.
TEST(FallbackWeight, InstalledFallbackFollowsTheCaptionWeight) {
  const fs::path dejavu = "/usr/share/fonts/truetype/dejavu";
  if (!fs::exists(dejavu / "DejaVuSans.ttf") || !fs::exists(dejavu / "DejaVuSans-Bold.ttf"))
    GTEST_SKIP() << "needs DejaVu Sans in two weights";
  const auto regular = installed_font_for(0x10D7, 400);
  const auto bold = installed_font_for(0x10D7, 700);
  ASSERT_TRUE(regular && bold);
  EXPECT_EQ(fs::path(regular->path).filename(), "DejaVuSans.ttf");
  EXPECT_EQ(fs::path(bold->path).filename(), "DejaVuSans-Bold.ttf");
  EXPECT_EQ(installed_font_for(0x10D7, 800)->path, bold->path);
  EXPECT_EQ(installed_font_for(0x10D7, 500)->path, regular->path);
}

}  // namespace
}  // namespace tabulon
