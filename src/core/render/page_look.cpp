// Page text tokens and crop offsets.
#include "core/render/page_look.h"

#include "core/strings/printable.h"
#include "core/strings/utf8.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace tabulon {

// Expands the tokens of a header or footer line, and turns a crop fraction into a whole offset.
// Matching looks only at the input text, so a project name that contains "{page}" is inserted as
// it is. Both functions bound their results whatever they are given.
std::string expand_page_text(std::string_view text, int page, int pages, std::string_view project,
                             std::string_view date) {
  const std::string page_text = std::to_string(page);
  const std::string pages_text = std::to_string(pages);
  const std::array<std::pair<std::string_view, std::string_view>, 4> tokens = {{
      {"{page}", page_text},
      {"{pages}", pages_text},
      {"{project}", project},
      {"{date}", date},
  }};
  std::string out;
  out.reserve(text.size());
  // One value may carry the output past the limit before the loop stops; utf8_prefix below trims
  // the excess.
  for (std::size_t pos = 0; pos < text.size() && out.size() <= MAX_EXPANDED_PAGE_TEXT_BYTES;) {
    bool replaced = false;
    if (text[pos] == '{') {
      for (const auto& [token, value] : tokens) {
        // The closing brace is part of each token, so "{page}" cannot match the start of
        // "{pages}".
        if (text.substr(pos, token.size()) == token) {
          out += value;
          pos += token.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[pos++];
  }
  // Escaping may lengthen the text fourfold: cut before and after.
  const std::string escaped = printable(utf8_prefix(out, MAX_EXPANDED_PAGE_TEXT_BYTES));
  return std::string(utf8_prefix(escaped, MAX_EXPANDED_PAGE_TEXT_BYTES));
}

int crop_offset(double fraction, int free) {
  if (free <= 0) return 0;
  // NaN would pass through std::clamp, and converting it to int is undefined.
  if (!std::isfinite(fraction)) fraction = 0.5;
  const double clamped = std::clamp(fraction, 0.0, 1.0);
  return std::clamp(static_cast<int>(std::floor(clamped * free)), 0, free);
}

}  // namespace tabulon
