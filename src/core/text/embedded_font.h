// The built-in caption font, compiled into the program so that it needs no file on disk.
#pragma once

#include <cstddef>

namespace tabulon {

extern const unsigned char kEmbeddedFontData[];
extern const std::size_t kEmbeddedFontSize;

}  // namespace tabulon
