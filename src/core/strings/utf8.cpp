// Strict UTF-8 decoding.
#include "core/strings/utf8.h"

namespace tabulon {

// Decodes UTF-8 strictly and builds validation, cutting and splitting on that one decoder. Each
// walk advances by the returned length, which is 1 even for an invalid byte, so the loops end on
// malformed input too. The prefix and the pieces are views into the caller's bytes, which must
// outlive them. Clusters come from the same walk, with a character either opening a new piece or
// lengthening the last one.
Utf8Char decode_utf8_char(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  char32_t code = 0;
  char32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    return {};  // a continuation byte, or a lead that only starts overlong or too large forms
  }
  // A sequence cut off by the end of the text counts as invalid, so its lead stands alone.
  if (text.size() - pos < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) return {};
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    code = (code << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return {code, length, true};
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char character = decode_utf8_char(text, pos);
    if (!character.valid) return false;
    pos += character.length;
  }
  return true;
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t length = decode_utf8_char(text, end).length;
    // With a limit of 2, "a" followed by a two-byte character stops here at 1 + 2 = 3 and returns
    // just "a".
    if (end + length > max_bytes) break;
    end += length;
  }
  return text.substr(0, end);
}

std::vector<std::string_view> utf8_characters(std::string_view text) {
  std::vector<std::string_view> characters;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = decode_utf8_char(text, pos).length;
    characters.push_back(text.substr(pos, length));
    pos += length;
  }
  return characters;
}

namespace {

// Characters drawn onto the one before them rather than beside it.
bool extends_cluster(char32_t code) {
  // U+0E32 and U+0E33 are left out of the Thai range, so neither attaches to the character before
  // it by this test.
  return (code >= 0x0300 && code <= 0x036F) || (code >= 0x0483 && code <= 0x0489) ||
         (code >= 0x0591 && code <= 0x05BD) || (code >= 0x0610 && code <= 0x061A) ||
         (code >= 0x064B && code <= 0x065F) || (code >= 0x0E31 && code <= 0x0E3A && code != 0x0E32 && code != 0x0E33) ||
         (code >= 0x0E47 && code <= 0x0E4E) || (code >= 0x1AB0 && code <= 0x1AFF) ||
         (code >= 0x1DC0 && code <= 0x1DFF) || code == 0x200C || code == 0x200D || (code >= 0x20D0 && code <= 0x20FF) ||
         (code >= 0x3099 && code <= 0x309A) || (code >= 0xFE00 && code <= 0xFE0F) ||
         (code >= 0xFE20 && code <= 0xFE2F) || (code >= 0x1F3FB && code <= 0x1F3FF) ||
         (code >= 0xE0020 && code <= 0xE007F) || (code >= 0xE0100 && code <= 0xE01EF);
}

}  // namespace

std::vector<std::string_view> utf8_clusters(std::string_view text) {
  std::vector<std::string_view> clusters;
  bool joined = false;  // the previous character was a zero-width joiner: the next one belongs to it
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char character = decode_utf8_char(text, pos);
    // A mark at the start of the text has nothing to attach to and opens its own cluster. The last
    // condition does the same for a mark after an invalid byte, which has to stay alone.
    const bool extends = character.valid && !clusters.empty() && (joined || extends_cluster(character.code)) &&
                         decode_utf8_char(clusters.back(), 0).valid;
    if (extends) {
      // Clusters lie end to end in the text, so lengthening the last view takes in exactly the
      // current character without copying.
      clusters.back() = std::string_view(clusters.back().data(), clusters.back().size() + character.length);
    } else {
      clusters.push_back(text.substr(pos, character.length));
    }
    // U+1F469, U+200D, U+1F4BB become one cluster of 4 + 3 + 4 = 11 bytes: the joiner extends the
    // first character, and this flag pulls in the third.
    joined = character.valid && character.code == 0x200D;
    pos += character.length;
  }
  return clusters;
}

}  // namespace tabulon
