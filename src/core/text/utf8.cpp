// UTF-8 character splitting and repair.
#include "core/text/utf8.h"

namespace tabulon {

namespace {

// Decodes UTF-8 strictly, one sequence at a time: utf8_char_length judges the sequence at a
// position, and both the splitter and the Latin-1 repair step through a text by the lengths it
// returns.
bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

// `pos` must lie inside the text. The result is at least 1, so the loops below always advance.
std::size_t utf8_char_length(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t length = 1;
  char32_t minimum = 0;
  char32_t value = 0;
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    // The smallest value that needs this length: C0 AF decodes to 0x2F, which is below 0x80 and so
    // is rejected as overlong.
    minimum = 0x80;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    minimum = 0x800;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    minimum = 0x10000;
    value = lead & 0x07;
  } else {
    return 1;
  }
  if (pos + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    if (!is_continuation(byte)) return 1;
    value = (value << 6) | (byte & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 1;
  return length;
}

std::vector<std::string_view> utf8_characters(std::string_view text) {
  std::vector<std::string_view> characters;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = utf8_char_length(text, pos);
    characters.push_back(text.substr(pos, length));
    pos += length;
  }
  return characters;
}

std::string utf8_or_latin1(std::string_view bytes) {
  bool valid = true;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t length = utf8_char_length(bytes, pos);
    // A byte of 0x80 or more with length 1 can only be an invalid sequence, as valid ones there
    // are longer.
    if (length == 1 && static_cast<unsigned char>(bytes[pos]) >= 0x80) {
      valid = false;
      break;
    }
    pos += length;
  }
  if (valid) return std::string(bytes);
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text.push_back(c);
    } else {
      // Latin-1 bytes equal their code points, so two bytes suffice: 0xE9 becomes C3 A9.
      text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return text;
}

}  // namespace tabulon
