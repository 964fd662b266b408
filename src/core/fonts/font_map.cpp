/*
 * Builds the caption font map in two passes, the shipped fonts and then the discovered ones, and
 * picks the starting font from it by a key that both functions must spell alike.
 */
#include "core/fonts/font_map.h"

#include "core/app_paths.h"
#include "core/constants.h"

namespace tabulon {

FontMap build_font_map() {
  FontMap font_map;
  font_map.set("MPLUSRounded1c-Medium", load_font_path(APP_FONT_FILENAME));
  font_map.set("Poppins-Regular", load_font_path(DEFAULT_CAPTION_FONT_FILENAME));
  for (const auto& [name, path] : get_system_fonts()) font_map.set(name, path);
  return font_map;
}

std::string default_caption_font(const FontMap& font_map) {
  const std::string* poppins = font_map.find("Poppins-Regular");
  if (poppins != nullptr && !poppins->empty()) return *poppins;
  return font_map.empty() ? std::string() : font_map.begin()->second;
}

}  // namespace tabulon
