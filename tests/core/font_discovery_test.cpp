// System font discovery over small folder trees made for each test.
#include "core/fonts/font_discovery.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tabulon {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder tree of its own and deletes it afterwards.
class FontDiscoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("fonts-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A tree left by a run that ended before TearDown would add its files to the results. Removing
    // a path that does not exist is no error.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Makes the parent folders as needed and returns the full path. The content is plain text, so a
  // file that is found was accepted without being readable as a font.
  fs::path touch(const fs::path& relative) {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "not really a font";
    return path;
  }

  fs::path root_;
};

// The name shown is the file name without its extension; dots alone before it are no name, so
// such a file keeps its whole name.
TEST_F(FontDiscoveryTest, DisplayNamesDropTheExtensionUnlessOnlyDotsPrecedeIt) {
  for (const char* name : {".ttf", "..otf", "x..ttf", "a.b.OTF"}) touch(fs::path("dots") / name);
  const FontMap fonts = find_fonts_in({root_ / "dots"});
  std::vector<std::string> names;
  for (const auto& [name, path] : fonts) names.push_back(name);
  // Directory listings come in no fixed order, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"..otf", ".ttf", "a.b", "x."}));
}

TEST_F(FontDiscoveryTest, FontFilesByExtensionWithTheirCase) {
  touch("one/Sample.TTF");
  touch("one/Other.otf");
  touch("one/Upper.OTF");
  touch("one/a.b.ttf");
  // Only the last extension counts, which rules out f.ttf.bak, and a bare "ttf" has none.
  for (const char* not_font : {"c.ttc", "d.woff", "e.fon", "f.ttf.bak", "ttf", "g.txt"})
    touch(fs::path("one") / not_font);
  // A folder is no font even with the right extension; the count of four below would show it.
  fs::create_directories(root_ / "one" / "folder.ttf");

  const FontMap fonts = find_fonts_in({root_ / "one"});
  EXPECT_EQ(fonts.size(), 4u);
  // Stops the test here on null, because the next line dereferences the result.
  ASSERT_NE(fonts.find("Sample"), nullptr);
  EXPECT_EQ(*fonts.find("Sample"), (root_ / "one" / "Sample.TTF").string());
  EXPECT_NE(fonts.find("Other"), nullptr);
  EXPECT_NE(fonts.find("Upper"), nullptr);
  EXPECT_NE(fonts.find("a.b"), nullptr);
}

TEST_F(FontDiscoveryTest, FilesOfAFolderComeBeforeItsSubFolders) {
  // Whatever order the listing gives, the file beside the sub-folder is examined first.
  touch("top/aaa/Deep.ttf");
  touch("top/aaa/Shared.ttf");
  touch("top/Shared.otf");
  touch("top/zzz/Shared.ttf");
  const FontMap fonts = find_fonts_in({root_ / "top"});
  ASSERT_NE(fonts.find("Shared"), nullptr);
  EXPECT_EQ(*fonts.find("Shared"), (root_ / "top" / "Shared.otf").string());
  // The map keeps the order of discovery: sorted by name, Deep would come first.
  EXPECT_EQ(fonts.begin()->first, "Shared");
  EXPECT_NE(fonts.find("Deep"), nullptr);
}

TEST_F(FontDiscoveryTest, EarlierFolderWinsAndBadFoldersAreSkipped) {
  touch("system/Same.ttf");
  touch("user/Same.ttf");
  touch("user/Own.ttf");
  const fs::path plain_file = touch("plain.ttf");
  // The missing folder and the plain file add nothing and do not end the search. plain.ttf is not
  // taken as a font itself, since the list is meant to hold folders.
  const FontMap fonts = find_fonts_in({root_ / "missing", plain_file, root_ / "system", root_ / "user"});
  ASSERT_EQ(fonts.size(), 2u);
  EXPECT_EQ(*fonts.find("Same"), (root_ / "system" / "Same.ttf").string());
  EXPECT_EQ(fonts.begin()->first, "Same");
}

// Linked.ttf can be reached from the walked folder only through links, and the linked file appears
// under the link's name, not its target's. Finding "Linked" would therefore mean the folder link
// was entered.
TEST_F(FontDiscoveryTest, LinksToFoldersAreNotFollowed) {
  touch("elsewhere/Linked.ttf");
  touch("walked/Real.ttf");
  fs::create_directory_symlink(root_ / "elsewhere", root_ / "walked" / "link");
  fs::create_symlink(root_ / "elsewhere" / "Linked.ttf", root_ / "walked" / "FileLink.ttf");
  const FontMap fonts = find_fonts_in({root_ / "walked"});
  EXPECT_EQ(fonts.find("Linked"), nullptr);
  EXPECT_NE(fonts.find("FileLink"), nullptr);  // a link to a file is a file
  EXPECT_NE(fonts.find("Real"), nullptr);
}

TEST(FontFolders, SystemFoldersThenTheUsersOwn) {
  const fs::path home = QDir::homePath().toStdString();
  // The order decides which file wins, as find_fonts_in keeps the first of a name: a system font
  // hides a same-named one under the home folder.
  EXPECT_EQ(system_font_folders(), (std::vector<fs::path>{"/usr/share/fonts", "/usr/local/share/fonts", home / ".fonts",
                                                          home / ".local" / "share" / "fonts"}));
}

}  // namespace
}  // namespace tabulon
