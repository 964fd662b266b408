// Small UTF-8 helpers: splitting a text into characters and repairing invalid byte sequences.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tabulon {

// Byte length of the UTF-8 sequence that starts at text[pos]; an invalid or truncated sequence
// counts as one byte, so every byte belongs to exactly one character.
std::size_t utf8_char_length(std::string_view text, std::size_t pos);

// The text cut into characters (code points; invalid bytes stand alone).
std::vector<std::string_view> utf8_characters(std::string_view text);

// The text unchanged when it is valid UTF-8, else its bytes read as Latin-1.
std::string utf8_or_latin1(std::string_view bytes);

}  // namespace tabulon
