/*
 * Checks build_feedback_url, which merges form fields into the query of a base address, and the
 * helpers that supply those fields. A table of addresses runs through one parameterized test with
 * the version field alone switched on; plain tests then vary the fields. Whole addresses are
 * compared, so order, escaping and the added usp are checked together. The locale test changes
 * Qt's process-wide default and puts it back before it ends.
 */
#include "core/web/feedback_url.h"

#include "core/constants.h"
#include "tabulon/build_config.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <string>

namespace tabulon {
namespace {

struct FeedbackCase {
  // Becomes the suffix of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  const char* base;
  const char* expected;
};

// The program's own field set: only the version field is switched on.
FeedbackFields version_only() {
  FeedbackFields fields;
  fields.app_version_entry = "entry.499809254";
  fields.app_version = "1.1.0";
  return fields;
}

class FeedbackUrlTest : public ::testing::TestWithParam<FeedbackCase> {};

TEST_P(FeedbackUrlTest, BuildsTheAddress) {
  const FeedbackCase& c = GetParam();
  EXPECT_EQ(build_feedback_url(c.base, version_only()), c.expected) << c.base;
}

// Names already in the query keep their place and new ones go to the end, usp before the version.
// For a=1&b=2&a=3 the second a overwrites the first where it stands, giving a=3&b=2, and then both
// additions follow. An existing usp keeps its value, while an existing version entry gets the new
// one.
INSTANTIATE_TEST_SUITE_P(
    FeedbackUrl, FeedbackUrlTest,
    ::testing::Values(
        FeedbackCase{"no_query", "https://forms.example.com/d/e/abc/viewform",
                     "https://forms.example.com/d/e/abc/viewform?usp=pp_url&entry.499809254=1.1.0"},
        FeedbackCase{"existing_usp_kept", "https://f.example/form?usp=sf_link",
                     "https://f.example/form?usp=sf_link&entry.499809254=1.1.0"},
        FeedbackCase{"version_field_keeps_its_position", "https://f.example/form?entry.499809254=0.9&a=1",
                     "https://f.example/form?entry.499809254=1.1.0&a=1&usp=pp_url"},
        FeedbackCase{"blank_values_kept_empty_pieces_dropped", "https://f.example/form?a=&&b&c=3&",
                     "https://f.example/form?a=&b=&c=3&usp=pp_url&entry.499809254=1.1.0"},
        FeedbackCase{"repeated_name_first_position_last_value", "https://f.example/form?a=1&b=2&a=3",
                     "https://f.example/form?a=3&b=2&usp=pp_url&entry.499809254=1.1.0"},
        FeedbackCase{"value_split_at_first_equals", "https://f.example/form?q=a=b",
                     "https://f.example/form?q=a%3Db&usp=pp_url&entry.499809254=1.1.0"},
        FeedbackCase{"fragment_and_path_parameters_unchanged", "https://f.example/form;v=2?x=1#sec?not=query",
                     "https://f.example/form;v=2?x=1&usp=pp_url&entry.499809254=1.1.0#sec?not=query"},
        FeedbackCase{"plus_and_escapes_decode_then_reencode", "https://f.example/form?msg=hello+world%21%7e",
                     "https://f.example/form?msg=hello+world%21~&usp=pp_url&entry.499809254=1.1.0"},
        // Escaped and raw non-ASCII both come out as upper-case escapes of their UTF-8 bytes.
        FeedbackCase{"non_ascii", "https://f.example/form?name=%e5%86%99%E7%9C%9F&place=Café",
                     "https://f.example/form?name=%E5%86%99%E7%9C%9F&place=Caf%C3%A9&usp=pp_url&entry.499809254=1.1.0"},
        // Escapes that are not UTF-8 become U+FFFD; a "%" without two hex digits is a literal.
        FeedbackCase{"bad_escapes", "https://f.example/form?a=%FF&b=100%&c=%zz",
                     "https://f.example/form?a=%EF%BF%BD&b=100%25&c=%25zz&usp=pp_url&entry.499809254=1.1.0"}),
    [](const ::testing::TestParamInfo<FeedbackCase>& info) { return std::string(info.param.name); });

TEST(FeedbackUrl, OptionalFieldsAreAddedOnlyWithIdentifiers) {
  FeedbackFields fields = version_only();
  fields.os_version = "Debian GNU/Linux 12";
  fields.locale = "ja_JP";
  // Both extra fields have values but empty identifiers, so neither reaches the address.
  EXPECT_EQ(build_feedback_url("https://f.example/form", fields),
            "https://f.example/form?usp=pp_url&entry.499809254=1.1.0");

  fields.os_version_entry = "entry.1";
  fields.locale_entry = "entry.2";
  // entry.2 is already in the base, so xx is replaced in place, while entry.1 is new and goes
  // last.
  EXPECT_EQ(build_feedback_url("https://f.example/form?entry.2=xx", fields),
            "https://f.example/form?entry.2=ja_JP&usp=pp_url&entry.499809254=1.1.0&entry.1=Debian+GNU%2FLinux+12");

  // With every identifier empty only "usp" is added.
  EXPECT_EQ(build_feedback_url("https://f.example/form?x=1", FeedbackFields{}),
            "https://f.example/form?x=1&usp=pp_url");
}

TEST(FeedbackUrl, ProgramFieldsCarryTheVersion) {
  const FeedbackFields fields = default_feedback_fields();
  EXPECT_EQ(fields.app_version_entry, FEEDBACK_ENTRY_APP_VERSION);
  EXPECT_EQ(fields.app_version, std::string(TABULON_VERSION));
  // Unlike the line above, this literal does not follow TABULON_VERSION, so raising the version
  // means editing it too.
  EXPECT_EQ(fields.app_version, "1.1.0");
}

TEST(FeedbackUrl, LocaleCodeJoinsLanguageAndTerritoryOrIsEmpty) {
  // A default-constructed QLocale takes the current default, so this must come before the first
  // setDefault.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
  EXPECT_EQ(default_locale_code(), "ja_JP");
  QLocale::setDefault(QLocale::c());
  EXPECT_EQ(default_locale_code(), "");
  // EXPECT failures do not end the test, so this line is still reached; an ASSERT above it could
  // leave the changed locale to later tests.
  QLocale::setDefault(saved);
  EXPECT_FALSE(operating_system_description().empty());
}

}  // namespace
}  // namespace tabulon
