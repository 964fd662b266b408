// The feedback form's address: the base address with the program's version (and, when switched
// on, the operating system and locale) filled in as prefilled answers.
#pragma once

#include <string>
#include <string_view>

namespace tabulon {

// Query field identifiers and the values they carry. An empty identifier leaves its field out.
struct FeedbackFields {
  std::string app_version_entry;
  std::string app_version;
  std::string os_version_entry;
  std::string os_version;
  std::string locale_entry;
  std::string locale;
};

// Returns `base_url` (UTF-8) with its query decoded, completed and re-encoded in form encoding:
// a repeated name keeps its first position and its last value, blank values are kept, "usp" is
// added as "pp_url" only when absent, and each switched-on field is set in place or appended.
// Every part of the address other than the query is returned unchanged.
std::string build_feedback_url(std::string_view base_url, const FeedbackFields& fields);

// The program's own fields: the identifiers of constants.h with the version text, the operating
// system description and the default locale's code.
FeedbackFields default_feedback_fields();

// One line naming the operating system with its release and version.
std::string operating_system_description();

// The default locale as language_TERRITORY (for example "ja_JP"); empty when it is unknown.
std::string default_locale_code();

}  // namespace tabulon
