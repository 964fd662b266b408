// The font map seen as people know fonts: families, each with its styles (Regular, Bold, ...).
#pragma once

#include "core/fonts/font_discovery.h"

#include <string>
#include <vector>

namespace tabulon {

// What a font file says about itself, or what stands in for it when it cannot be read.
struct FontFileInfo {
  std::string path;
  std::string family;
  std::string style;
  int weight = 400;  // OpenType weight class, 1 to 1000
  bool italic = false;
};

struct FontStyle {
  std::string name;
  std::string path;
  int weight = 400;
  bool italic = false;
};

struct FontFamily {
  std::string name;
  std::vector<FontStyle> styles;
};

// Families sorted by name ignoring ASCII case (then by code point, so the order is total), each
// with its styles upright before italic, lighter before heavier, then by name. A family or style
// without a name takes the file's name. The first file of a family and style wins (a later copy,
// or a second name for the same file, is dropped), so the list never offers two identical entries.
std::vector<FontFamily> group_font_families(const std::vector<FontFileInfo>& files);

// The family and style names, weight and slant of each file of the map, in map order, each file
// once. A file that is not a regular file or not a readable font keeps its map name as family
// and "Regular" as style, so it can still be chosen (and refused when used, as before).
std::vector<FontFileInfo> describe_font_files(const FontMap& font_map);

// Where `path` sits in `families`, or {-1, -1}.
std::pair<int, int> find_font_style(const std::vector<FontFamily>& families, const std::string& path);

}  // namespace tabulon
