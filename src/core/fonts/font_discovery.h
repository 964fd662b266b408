// Finding the TrueType and OpenType files installed on the system, without opening any of them.
#pragma once

#include "core/ordered_map.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tabulon {

using FontMap = OrderedMap<std::string, std::string>;  // display name -> font file path

// The folders searched on this platform, in order: the system's, then the user's.
std::vector<std::filesystem::path> system_font_folders();

// Walks the folders top-down (a folder's files before its sub-folders, listing order, links to
// folders not followed, unreadable folders skipped). A file whose lower-cased name ends in .ttf
// or .otf is a font named by its file name without the extension; the first file of a name wins.
FontMap find_fonts_in(const std::vector<std::filesystem::path>& folders);

FontMap get_system_fonts();

}  // namespace tabulon
