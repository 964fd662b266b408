// ASCII case rules.
#include "core/strings/ascii.h"

namespace tabulon {

namespace {

// Both functions fold through lower_char, which changes only A to Z and leaves bytes from 0x80 up
// alone.
char lower_char(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = lower_char(c);
  return lower;
}

bool ends_with_ignoring_ascii_case(std::string_view text, std::string_view suffix) {
  // Keeps the subtraction below from wrapping around.
  if (text.size() < suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  // Only the text's side is folded, so a capital in the suffix never matches.
  for (std::size_t i = 0; i < suffix.size(); ++i)
    if (lower_char(tail[i]) != suffix[i]) return false;
  return true;
}

}  // namespace tabulon
