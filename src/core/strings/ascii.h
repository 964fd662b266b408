// ASCII case rules for names the program compares itself: extensions and option words. They
// ignore the locale, so bytes of UTF-8 characters are never touched.
#pragma once

#include <string>
#include <string_view>

namespace tabulon {

// The text with A-Z lower-cased and every other byte as it was.
std::string ascii_lower(std::string_view text);

// Whether `text` ends with the lower-case ASCII `suffix`, letters of `text` compared without
// regard to case. Only ASCII letters fold onto ASCII letters, so this is exact for UTF-8 texts.
bool ends_with_ignoring_ascii_case(std::string_view text, std::string_view suffix);

}  // namespace tabulon
