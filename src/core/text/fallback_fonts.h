// Where characters missing from the caption font are found: the bundled M PLUS, then fontconfig.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tabulon {

// One face of a font file; collections (.ttc) hold several.
struct FontFace {
  std::string path;
  int index = 0;
};

// The bytes of a font file, read once and shared by every font that has it open while any does.
// Throws FontError when the file cannot be read.
std::shared_ptr<const std::vector<std::uint8_t>> shared_font_file(const std::string& path);

// The font shipped with the program whose glyphs cover Japanese, used first for what the caption
// font lacks.
std::string bundled_fallback_font_path();

// An installed scalable font with a glyph for the character, as fontconfig ranks them; none when
// no installed font has one. Answers are remembered for the life of the process.
std::optional<FontFace> installed_font_for(char32_t character);

}  // namespace tabulon
