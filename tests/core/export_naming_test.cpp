// The extension rule and numbered file names of an export.
#include "core/export/export_naming.h"

#include <gtest/gtest.h>

namespace tabulon {
namespace {

// Pins down how export paths and format keys behave as plain text, without creating any file. A
// table of ExtensionCase rows feeds one parameterised test, where each row gives a typed path, a
// format and the path to be written. The remaining tests cover the steps around that rule:
// splitting a path into stem and extension, putting a page number between the two, and turning
// keys into formats and back.
struct ExtensionCase {
  const char* chosen;
  ExportFormat format;
  const char* written;
};

class ExtensionRuleTest : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(ExtensionRuleTest, ForcesTheFormatsExtension) {
  const ExtensionCase& c = GetParam();
  // The typed path is streamed into the message because the generated test names carry only the
  // row's index.
  EXPECT_EQ(with_export_extension(c.chosen, c.format), c.written) << c.chosen;
}

// A differing extension is replaced, not added to, even when it is a synonym: prints.jpeg becomes
// prints.jpg. The extension need not be a known one, as a.b.c turns into a.b.pdf, and a bare
// trailing dot counts as one to replace.
INSTANTIATE_TEST_SUITE_P(Export, ExtensionRuleTest,
                         ::testing::Values(ExtensionCase{"/out/prints", ExportFormat::Jpg, "/out/prints.jpg"},
                                           ExtensionCase{"/out/prints.jpg", ExportFormat::Jpg, "/out/prints.jpg"},
                                           // A match apart from letter case stays as typed.
                                           ExtensionCase{"/out/prints.JPG", ExportFormat::Jpg, "/out/prints.JPG"},
                                           ExtensionCase{"/out/prints.Tiff", ExportFormat::Tiff, "/out/prints.Tiff"},
                                           ExtensionCase{"/out/prints.jpeg", ExportFormat::Jpg, "/out/prints.jpg"},
                                           ExtensionCase{"/out/prints.tif", ExportFormat::Tiff, "/out/prints.tiff"},
                                           ExtensionCase{"/out/prints.png", ExportFormat::Pdf, "/out/prints.pdf"},
                                           // Only the last dot of the last component counts.
                                           ExtensionCase{"/out/trip.2024/prints", ExportFormat::Png,
                                                         "/out/trip.2024/prints.png"},
                                           ExtensionCase{"/out/a.b.c", ExportFormat::Pdf, "/out/a.b.pdf"},
                                           // Leading dots do not start an extension.
                                           ExtensionCase{"/out/.jpg", ExportFormat::Jpg, "/out/.jpg.jpg"},
                                           ExtensionCase{"/out/..jpg", ExportFormat::Jpg, "/out/..jpg.jpg"},
                                           ExtensionCase{"/out/.hidden.pdf", ExportFormat::Pdf, "/out/.hidden.pdf"},
                                           ExtensionCase{"/out/prints.", ExportFormat::Png, "/out/prints.png"},
                                           ExtensionCase{"prints", ExportFormat::Tiff, "prints.tiff"},
                                           ExtensionCase{"/out/Café ×2.PDF", ExportFormat::Pdf, "/out/Café ×2.PDF"}));

TEST(ExportNaming, NumberedPagesKeepTheExtensionAsTyped) {
  EXPECT_EQ(numbered_page_path("/out/prints.jpg", 1), "/out/prints_1.jpg");
  EXPECT_EQ(numbered_page_path("/out/prints.JPG", 12), "/out/prints_12.JPG");
  // Only the last extension moves behind the number, so the first ".jpg" stays in the stem.
  EXPECT_EQ(numbered_page_path("/out/.jpg.jpg", 2), "/out/.jpg_2.jpg");
  EXPECT_EQ(numbered_page_path("/out/v1.2/prints.png", 3), "/out/v1.2/prints_3.png");
}

TEST(ExportNaming, SplitKeepsEveryCharacter) {
  // Joining the two parts must give back the input exactly, also for an empty path, a lone slash
  // and names made only of dots.
  for (const char* path : {"/a/b.c/d", "/a/.d", "x.y.z", "/", "", "/a/b..", "..", "/a/..b.c"}) {
    const StemAndExtension parts = split_extension(path);
    EXPECT_EQ(parts.stem + parts.extension, path);
  }
  // The last dot alone is the extension here, which leaves "/a/b." as the stem.
  EXPECT_EQ(split_extension("/a/b..").extension, ".");
  EXPECT_EQ(split_extension("/a/..b.c").extension, ".c");
}

TEST(ExportNaming, KeysAndFormats) {
  // Each key goes to a format and back; the assertion stops before an empty optional would be
  // dereferenced.
  for (const char* key : {"JPG", "PNG", "PDF", "TIFF"}) {
    const auto format = export_format_from_key(key);
    ASSERT_TRUE(format.has_value()) << key;
    EXPECT_STREQ(export_format_key(*format), key);
  }
  // Keys match by exact case, so the lower-case form is refused like an unknown one.
  EXPECT_FALSE(export_format_from_key("jpg").has_value());
  EXPECT_FALSE(export_format_from_key("GIF").has_value());
  EXPECT_TRUE(writes_one_file_per_page(ExportFormat::Jpg));
  EXPECT_TRUE(writes_one_file_per_page(ExportFormat::Png));
  EXPECT_FALSE(writes_one_file_per_page(ExportFormat::Pdf));
  EXPECT_FALSE(writes_one_file_per_page(ExportFormat::Tiff));
}

}  // namespace
}  // namespace tabulon
