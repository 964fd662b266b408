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

// Which of `weights` (OpenType weight classes) is nearest to `wanted`: on a tie the heavier one
// for a bold request (above 500), else the lighter, so a pair of faces never flips with the size.
// Requires a non-empty list.
std::size_t nearest_weight(const std::vector<int>& weights, int wanted);

// The face of the bundled fallback font (a collection may hold several weights) whose weight is
// nearest to `weight`; face 0 when its faces cannot be read.
FontFace bundled_fallback_face(int weight);

// An installed scalable font with a glyph for the character, as fontconfig ranks them, in the
// face of that family whose weight is nearest to `weight` (so a bold caption falls back to a bold
// face); none when no installed font has the character. Answers are remembered for the life of
// the process.
std::optional<FontFace> installed_font_for(char32_t character, int weight = 400);

}  // namespace tabulon
