// The program's caption fonts: the map the font dialog offers and the font a new project starts with.
#pragma once

#include "core/fonts/font_discovery.h"

#include <string>

namespace tabulon {

// The two shipped fonts first, then the system's fonts; a system font of the same name takes the
// shipped font's place, others are appended. The window and tabulon-render both start from it.
FontMap build_font_map();

// The caption font before the user picks one: the map's "Poppins-Regular", else its first font,
// else empty.
std::string default_caption_font(const FontMap& font_map);

}  // namespace tabulon
