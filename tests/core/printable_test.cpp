// Control characters in text bound for a terminal or a log.
#include "core/strings/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace tabulon {
namespace {

TEST(Printable, EscapesControlsAndStrayBytesAndKeepsEveryScript) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain/path name.jpg", "plain/path name.jpg"},
      {"a\\b", "a\\b"},  // backslashes are printable text
      {"写真 фото صورة 😀.jpg", "写真 фото صورة 😀.jpg"},
      {"evil\nFAKE: injected line", "evil\\nFAKE: injected line"},
      {"title\x1b]0;owned\x07", "title\\x1b]0;owned\\x07"},
      {"tab\tcr\rdel\x7f", "tab\\tcr\\rdel\\x7f"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"c1 \xc2\x9b" "31m", "c1 \\u009b31m"},  // CSI as a C1 character
      {"stray \x9b and \xff", "stray \\x9b and \\xff"},
      {"cut \xe5\x86", "cut \\xe5\\x86"},  // a sequence cut short
      {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(printable(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tabulon
