// Fallback font lookup: shared font file bytes, the bundled font's path and fontconfig queries.
#include "core/text/fallback_fonts.h"

#include "core/app_paths.h"
#include "core/constants.h"
#include "core/safe_open.h"
#include "core/text/font.h"

#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <unordered_map>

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

// The best-ranked installed font that really has the character (fontconfig's ranking also lists
// fonts without it, after those with it).
std::optional<FontFace> ask_fontconfig(char32_t character) {
  if (!FcInit()) return std::nullopt;
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* wanted = FcCharSetCreate();
  FcCharSetAddChar(wanted, character);
  FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult status = FcResultMatch;
  FcFontSet* ranked = FcFontSort(nullptr, pattern, FcFalse, nullptr, &status);
  std::optional<FontFace> found;
  for (int i = 0; ranked && i < ranked->nfont && !found; ++i) {
    FcPattern* candidate = ranked->fonts[i];
    FcCharSet* charset = nullptr;
    FcBool scalable = FcFalse;
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetCharSet(candidate, FC_CHARSET, 0, &charset) != FcResultMatch ||
        !FcCharSetHasChar(charset, character))
      continue;
    if (FcPatternGetBool(candidate, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable) continue;
    if (FcPatternGetString(candidate, FC_FILE, 0, &file) != FcResultMatch) continue;
    FcPatternGetInteger(candidate, FC_INDEX, 0, &index);
    found = FontFace{reinterpret_cast<const char*>(file), index};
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

std::optional<FontFace> installed_font_for(char32_t character) {
  static std::mutex mutex;
  static std::unordered_map<char32_t, std::optional<FontFace>> answers;
  std::lock_guard lock(mutex);
  auto known = answers.find(character);
  if (known == answers.end()) known = answers.emplace(character, ask_fontconfig(character)).first;
  return known->second;
}

}  // namespace tabulon
