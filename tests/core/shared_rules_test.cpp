// The small rules many places share: UTF-8 decoding, ASCII case, path names, angles and paging.
#include "core/angles.h"
#include "core/batch/render_command.h"
#include "core/paths.h"
#include "core/project/project_file.h"
#include "core/render/geometry.h"
#include "core/strings/ascii.h"
#include "core/strings/utf8.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace tabulon;

// Captions are wrapped character by character, so a broken sequence must give single bytes that
// stand alone rather than swallow the characters after it; the project codec rejects the same
// sequences outright.
TEST(Utf8, InvalidSequencesAreSingleBytesAndInvalidText) {
  struct Case {
    std::string text;
    std::vector<std::string> characters;
    bool valid;
  };
  const Case cases[] = {
      {"a\xC3\xA9z", {"a", "\xC3\xA9", "z"}, true},
      {"\xF0\x9F\x98\x80!", {"\xF0\x9F\x98\x80", "!"}, true},
      {"\xE2\x82z", {"\xE2", "\x82", "z"}, false},        // cut short before an ASCII letter
      {"\xC0\x80", {"\xC0", "\x80"}, false},              // overlong NUL
      {"\xE0\x80\xAF", {"\xE0", "\x80", "\xAF"}, false},  // overlong slash
      {"\xED\xA0\x80", {"\xED", "\xA0", "\x80"}, false},  // surrogate
      {"\xF4\x90\x80\x80", {"\xF4", "\x90", "\x80", "\x80"}, false},
      {"\xC3", {"\xC3"}, false},
  };
  for (const auto& [text, expected, valid] : cases) {
    std::vector<std::string> got;
    for (std::string_view character : utf8_characters(text)) got.emplace_back(character);
    EXPECT_EQ(got, expected) << text;
    EXPECT_EQ(is_valid_utf8(text), valid) << text;
  }
  const Utf8Char euro = decode_utf8_char("\xE2\x82\xAC", 0);
  EXPECT_TRUE(euro.valid);
  EXPECT_EQ(euro.code, U'\u20AC');
  EXPECT_EQ(euro.length, 3u);
}

// Only A-Z fold: bytes of UTF-8 characters are never changed, whatever the locale.
TEST(AsciiCase, LowersOnlyAsciiLetters) {
  EXPECT_EQ(ascii_lower("\xC3\x89T\xC3\x89.JPG"), "\xC3\x89t\xC3\x89.jpg");
  const std::tuple<std::string, std::string, bool> cases[] = {
      {"Photo.TTF", ".ttf", true}, {"photo.ttf", ".ttf", true},  {".Ttf", ".ttf", true},
      {"ttf", ".ttf", false},      {"photo.tff", ".ttf", false}, {"", ".ttf", false},
  };
  for (const auto& [text, suffix, expected] : cases)
    EXPECT_EQ(ends_with_ignoring_ascii_case(text, suffix), expected) << text;
}

// One file-name rule serves the captions, the sort, the saved font name and the output check: a
// path ending in a separator has no file name, so a saved font path like that is left out.
TEST(PathNames, FileNameIsAfterTheLastSeparator) {
  const std::pair<std::string, std::string> cases[] = {
      {"/photos/trip/a.jpg", "a.jpg"}, {"a.jpg", "a.jpg"}, {"/photos/", ""}, {"", ""}, {"/", ""}, {"out/..", ".."},
  };
  for (const auto& [path, name] : cases) {
    EXPECT_EQ(file_name_of(path), name) << path;
    EXPECT_EQ(file_name_offset(path), path.size() - name.size()) << path;
  }
}

// Saving adds the extension unless the name has it in any case, and a bare ".tabulon" counts as
// having it; the renderer, though, takes a bare ".tabulon" for a photo's name.
TEST(PathNames, ProjectExtensionInAnyCase) {
  const std::tuple<std::string, bool, bool> cases[] = {
      // path, has the extension, is a project for the renderer
      {"/w/trip.TABULON", true, true},    {".tabulon", true, false}, {"/w/.tabulon", true, true},
      {"trip.tabulon.jpg", false, false}, {"tabulon", false, false},
  };
  for (const auto& [path, has_extension, is_project] : cases) {
    EXPECT_EQ(has_project_extension(path), has_extension) << path;
    EXPECT_EQ(is_project_path(path), is_project) << path;
    EXPECT_EQ(with_project_extension(path), has_extension ? path : path + ".tabulon") << path;
  }
}

TEST(Angles, ReduceIntoOneTurn) {
  const std::pair<long long, int> cases[] = {
      {0, 0}, {90, 90}, {360, 0}, {450, 90}, {-90, 270}, {-450, 270}, {720, 0}, {INT_MIN, 232}, {LLONG_MIN, 352},
  };
  for (const auto& [degrees, reduced] : cases) EXPECT_EQ(normalized_degrees(degrees), reduced) << degrees;
}

TEST(Paging, PageCountRoundsUpAndNeedsCells) {
  const std::tuple<std::size_t, int, int> cases[] = {
      {0, 24, 0}, {24, 24, 1}, {25, 24, 2}, {27, 9, 3}, {5, 0, 0}, {5, -4, 0},
  };
  for (const auto& [images, per_page, pages] : cases) EXPECT_EQ(page_count(images, per_page), pages) << images;
}
