// Strict UTF-8: decoding one character, validating a text, and splitting a text into characters.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace tabulon {

// One character read from a UTF-8 text. An invalid or truncated sequence (overlong forms,
// surrogates and values past U+10FFFF included) is one byte long and not `valid`, so every byte
// belongs to exactly one character.
struct Utf8Char {
  char32_t code = 0;
  std::size_t length = 1;
  bool valid = false;
};

// The character that starts at text[pos]; pos must be inside the text.
Utf8Char decode_utf8_char(std::string_view text, std::size_t pos);

// Whether every character of the text is valid.
bool is_valid_utf8(std::string_view text);

// The longest start of the text of at most `max_bytes` bytes that cuts no character in two.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// The text cut into characters (code points; invalid bytes stand alone).
std::vector<std::string_view> utf8_characters(std::string_view text);

// The text cut into the units a reader sees as one character: a character with the combining
// marks, variation selectors and joined characters that follow it. Invalid bytes stand alone.
std::vector<std::string_view> utf8_clusters(std::string_view text);

}  // namespace tabulon
