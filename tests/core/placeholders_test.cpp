/*
 * Runs fill_placeholders over a table of texts and values, checking that each {} takes the next
 * value from left to right.
 */
#include "core/strings/placeholders.h"

#include <gtest/gtest.h>

namespace tabulon {
namespace {

TEST(FillPlaceholders, FillsInOrderWithoutRescanningValues) {
  struct Case {
    const char* text;
    QStringList values;
    const char* expected;
  };
  // Surplus values are dropped, and only an adjacent pair of braces counts, so "{ } {" comes back
  // unchanged.
  const Case cases[] = {
      {"Exported {} JPG files to {}_N.jpg successfully!", {"3", "/tmp/p"}, "Exported 3 JPG files to /tmp/p_N.jpg successfully!"},
      {"Saved to {}.", {"/tmp/{}/a{}.tabulon"}, "Saved to /tmp/{}/a{}.tabulon."},  // a value holding "{}" stays whole
      {"{}{}", {"a", "b"}, "ab"},
      {"{} and {}", {"one"}, "one and {}"},  // more placeholders than values
      {"no placeholder", {"x"}, "no placeholder"},
      {"{ } {", {"x"}, "{ } {"},
      {"「{}」を保存しました", {"写真.tabulon"}, "「写真.tabulon」を保存しました"},
  };
  for (const Case& c : cases) {
    // The literals are decoded as UTF-8 because one case holds Japanese text.
    EXPECT_EQ(fill_placeholders(QString::fromUtf8(c.text), c.values), QString::fromUtf8(c.expected)) << c.text;
  }
}

}  // namespace
}  // namespace tabulon
