// Fallback font lookup: shared font file bytes, the bundled font's path and fontconfig queries.
#include "core/text/fallback_fonts.h"

#include "core/app_paths.h"
#include "core/constants.h"
#include "core/safe_open.h"
#include "core/text/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cstdlib>
#include <map>
#include <mutex>

namespace tabulon {

namespace {

// Only a regular file of a bounded size: a FIFO or device named like a font would block or never end.
std::vector<std::uint8_t> read_font_file(const std::string& path) {
  try {
    const std::string bytes = read_regular_file(path, Font::kMaxFileBytes);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  } catch (const OpenError& error) {
    throw FontError("cannot open font file " + path + ": " + error.what());
  }
}

struct Candidate {
  FontFace face;
  std::string family;
  int weight = 400;  // OpenType weight class
  int width = FC_WIDTH_NORMAL;
};

// The best-ranked installed font that really has the character (fontconfig's ranking also lists
// fonts without it, after those with it); then, among the faces of that family and slant that
// have it, the one nearest in weight. Asking fontconfig for the weight alone is not enough: its
// ranking puts the family's default face ahead of a nearer weight of the same family. A condensed
// face shares its family name with the normal one, so the width must match too.
std::optional<FontFace> ask_fontconfig(char32_t character, int weight) {
  if (!FcInit()) return std::nullopt;
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* wanted = FcCharSetCreate();
  FcCharSetAddChar(wanted, character);
  FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult status = FcResultMatch;
  FcFontSet* ranked = FcFontSort(nullptr, pattern, FcFalse, nullptr, &status);
  std::vector<Candidate> candidates;
  for (int i = 0; ranked && i < ranked->nfont; ++i) {
    FcPattern* candidate = ranked->fonts[i];
    FcCharSet* charset = nullptr;
    FcBool scalable = FcFalse;
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    int index = 0;
    int slant = FC_SLANT_ROMAN;
    int fc_weight = FC_WEIGHT_REGULAR;
    if (FcPatternGetCharSet(candidate, FC_CHARSET, 0, &charset) != FcResultMatch ||
        !FcCharSetHasChar(charset, character))
      continue;
    if (FcPatternGetBool(candidate, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable) continue;
    if (FcPatternGetString(candidate, FC_FILE, 0, &file) != FcResultMatch) continue;
    FcPatternGetInteger(candidate, FC_INDEX, 0, &index);
    FcPatternGetInteger(candidate, FC_SLANT, 0, &slant);
    // Captions are upright: an italic face is only a stand-in when nothing else has the character.
    if (slant != FC_SLANT_ROMAN && !candidates.empty()) continue;
    FcPatternGetInteger(candidate, FC_WEIGHT, 0, &fc_weight);
    if (FcPatternGetString(candidate, FC_FAMILY, 0, &family) != FcResultMatch) family = nullptr;
    Candidate found{FontFace{reinterpret_cast<const char*>(file), index},
                    family ? reinterpret_cast<const char*>(family) : std::string(), FcWeightToOpenType(fc_weight)};
    FcPatternGetInteger(candidate, FC_WIDTH, 0, &found.width);
    if (!candidates.empty() && (found.family != candidates.front().family || found.width != candidates.front().width))
      continue;
    candidates.push_back(std::move(found));
  }
  std::optional<FontFace> found;
  if (!candidates.empty()) {
    std::vector<int> weights;
    for (const Candidate& candidate : candidates) weights.push_back(candidate.weight);
    found = candidates[nearest_weight(weights, weight)].face;
  }
  if (ranked) FcFontSetDestroy(ranked);
  FcCharSetDestroy(wanted);
  FcPatternDestroy(pattern);
  return found;
}

}  // namespace

std::shared_ptr<const std::vector<std::uint8_t>> shared_font_file(const std::string& path) {
  static std::mutex mutex;
  static std::map<std::string, std::weak_ptr<const std::vector<std::uint8_t>>> open_files;
  std::lock_guard lock(mutex);
  if (auto held = open_files[path].lock()) return held;
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(read_font_file(path));
  open_files[path] = bytes;
  return bytes;
}

std::string bundled_fallback_font_path() { return load_font_path(APP_FONT_FILENAME); }

std::size_t nearest_weight(const std::vector<int>& weights, int wanted) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < weights.size(); ++i) {
    const int distance = std::abs(weights[i] - wanted);
    const int best_distance = std::abs(weights[best] - wanted);
    const bool tie_goes_here = wanted > 500 ? weights[i] > weights[best] : weights[i] < weights[best];
    if (distance < best_distance || (distance == best_distance && tie_goes_here)) best = i;
  }
  return best;
}

FontFace bundled_fallback_face(int weight) {
  static std::mutex mutex;
  static std::optional<std::vector<int>> face_weights;  // the bundled file's faces, read once
  const std::string path = bundled_fallback_font_path();
  std::lock_guard lock(mutex);
  if (!face_weights) {
    face_weights.emplace();
    try {
      const auto bytes = shared_font_file(path);
      FT_Library library = nullptr;
      if (FT_Init_FreeType(&library) == 0) {
        long count = 1;
        for (long index = 0; index < count; ++index) {
          FT_Face face = nullptr;
          if (FT_New_Memory_Face(library, bytes->data(), static_cast<FT_Long>(bytes->size()), index, &face) != 0) break;
          count = face->num_faces;
          const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
          face_weights->push_back(os2 != nullptr && os2->version != 0xFFFF ? os2->usWeightClass : 400);
          FT_Done_Face(face);
        }
        FT_Done_FreeType(library);
      }
    } catch (const FontError&) {
      // Unreadable: face 0 is asked for, and opening it reports nothing worse than today.
    }
  }
  if (face_weights->empty()) return FontFace{path, 0};
  return FontFace{path, static_cast<int>(nearest_weight(*face_weights, weight))};
}

std::optional<FontFace> installed_font_for(char32_t character, int weight) {
  static std::mutex mutex;
  static std::map<std::pair<char32_t, int>, std::optional<FontFace>> answers;
  std::lock_guard lock(mutex);
  const auto key = std::make_pair(character, weight);
  auto known = answers.find(key);
  if (known == answers.end()) known = answers.emplace(key, ask_fontconfig(character, weight)).first;
  return known->second;
}

}  // namespace tabulon
