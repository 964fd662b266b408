// Grouping font files into families and styles; names, weights and slants read with FreeType.
#include "core/fonts/font_families.h"

#include "core/paths.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <tuple>

namespace tabulon {

namespace {

// Only A to Z change. The bytes of multi-byte UTF-8 characters lie outside that range, so accented
// letters stay as they are and the locale plays no part.
std::string fold_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// "Arial" and "ARIAL" fold to the same text; the raw comparison then puts "ARIAL" first.
bool family_before(const FontFamily& a, const FontFamily& b) {
  const std::string fa = fold_ascii(a.name), fb = fold_ascii(b.name);
  return fa != fb ? fa < fb : a.name < b.name;
}

// false sorts before true, so an upright of weight 700 still comes before an italic of 400.
bool style_before(const FontStyle& a, const FontStyle& b) {
  return std::tie(a.italic, a.weight, a.name) < std::tie(b.italic, b.weight, b.name);
}

std::string file_stem(const std::string& path) { return path_to_utf8(path_from_utf8(path).stem()); }

// Reads only the face's header tables; glyphs are not touched.
bool read_face_names(FT_Library library, const std::string& path, FontFileInfo& info) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path_from_utf8(path), ec)) return false;
  FT_Face face = nullptr;
  if (FT_New_Face(library, path.c_str(), 0, &face) != 0) return false;
  // A bitmap-only or nameless face counts as unreadable, and `info` is then left untouched.
  const bool usable = FT_IS_SCALABLE(face) && face->family_name != nullptr;
  if (usable) {
    // The strings belong to the face, so they are copied before FT_Done_Face releases it.
    info.family = face->family_name;
    info.style = face->style_name ? face->style_name : "";
    info.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType marks a missing OS/2 table with version 0xFFFF. In that case, or with a weight
    // class outside 1 to 1000, the bold flag chooses between 700 and 400.
    if (os2 != nullptr && os2->version != 0xFFFF && os2->usWeightClass >= 1 && os2->usWeightClass <= 1000)
      info.weight = os2->usWeightClass;
    else
      info.weight = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 700 : 400;
  }
  FT_Done_Face(face);
  return usable;
}

}  // namespace

std::vector<FontFamily> group_font_families(const std::vector<FontFileInfo>& files) {
  std::vector<FontFamily> families;
  std::map<std::string, std::size_t> family_at;
  std::set<std::pair<std::string, std::string>> seen_styles;
  std::set<std::string> seen_paths;
  for (const FontFileInfo& file : files) {
    if (!seen_paths.insert(file.path).second) continue;
    const std::string family = file.family.empty() ? file_stem(file.path) : file.family;
    const std::string style = file.style.empty() ? file_stem(file.path) : file.style;
    if (!seen_styles.emplace(family, style).second) continue;
    // families.size() is the index a new family is about to get; for a known one emplace keeps the
    // stored index. Indices survive the growth of the vector, where pointers to its elements would
    // not.
    auto [at, added] = family_at.emplace(family, families.size());
    if (added) families.push_back(FontFamily{family, {}});
    families[at->second].styles.push_back(FontStyle{style, file.path, file.weight, file.italic});
  }
  // Sorting comes last because it moves the families and makes the indices in family_at stale.
  for (FontFamily& family : families) std::stable_sort(family.styles.begin(), family.styles.end(), style_before);
  std::stable_sort(families.begin(), families.end(), family_before);
  return families;
}

std::vector<FontFileInfo> describe_font_files(const FontMap& font_map) {
  std::vector<FontFileInfo> files;
  std::set<std::string> seen;
  FT_Library library = nullptr;
  // If FreeType does not start, the files are still listed, under their map names.
  const bool have_freetype = FT_Init_FreeType(&library) == 0;
  for (const auto& [name, path] : font_map) {
    if (!seen.insert(path).second) continue;
    FontFileInfo info{path, name, "Regular", 400, false};
    if (have_freetype && !read_face_names(library, path, info)) info = FontFileInfo{path, name, "Regular", 400, false};
    files.push_back(std::move(info));
  }
  if (have_freetype) FT_Done_FreeType(library);
  return files;
}

// The indices hold only for this very list; grouping again may move them.
std::pair<int, int> find_font_style(const std::vector<FontFamily>& families, const std::string& path) {
  for (std::size_t f = 0; f < families.size(); ++f)
    for (std::size_t s = 0; s < families[f].styles.size(); ++s)
      if (families[f].styles[s].path == path) return {static_cast<int>(f), static_cast<int>(s)};
  return {-1, -1};
}

}  // namespace tabulon
