// System font discovery: the platform's font folders walked top-down for TrueType and OpenType files.
#include "core/fonts/font_discovery.h"

#include "core/paths.h"
#include "core/strings/ascii.h"

#include <QDir>
#include <QtGlobal>

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace tabulon {

namespace {

bool has_font_extension(const std::string& name) {
  return ends_with_ignoring_ascii_case(name, ".ttf") || ends_with_ignoring_ascii_case(name, ".otf");
}

// Adds the fonts of one folder to `fonts`, then recurses. A folder that cannot be opened adds
// nothing, and the caller carries on with its next one.
void walk(const fs::path& folder, FontMap& fonts) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  // Sub-folders wait here until the folder's own files are in the map: the first file of a name
  // wins, so a font higher up beats its namesake deeper down.
  std::vector<fs::path> subfolders;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const fs::directory_entry& entry = *it;
    // Kept apart from `ec`, so that an entry whose type cannot be read is judged by its name
    // instead of ending the listing.
    std::error_code type_ec;
    if (entry.is_directory(type_ec)) {
      // A link could lead back to a parent folder and make the recursion endless.
      if (!entry.is_symlink(type_ec)) subfolders.push_back(entry.path());
      continue;
    }
    const std::string name = path_to_utf8(entry.path().filename());
    if (!has_font_extension(name)) continue;
    // A name that is all dots before the extension (".ttf") has no extension to strip.
    const std::string display_name = split_extension(name).stem;
    if (!fonts.contains(display_name)) fonts.set(display_name, path_to_utf8(folder / entry.path().filename()));
  }
  for (const fs::path& sub : subfolders) walk(sub, fonts);
}

}  // namespace

std::vector<fs::path> system_font_folders() {
  const fs::path home = path_from_utf8(QDir::homePath().toStdString());
#if defined(Q_OS_WIN)
  const char* windir = std::getenv("WINDIR");
  return {fs::path(windir ? windir : "C:\\Windows") / "Fonts"};
#elif defined(Q_OS_MACOS)
  return {"/System/Library/Fonts", "/Library/Fonts", home / "Library" / "Fonts"};
#else
  return {"/usr/share/fonts", "/usr/local/share/fonts", home / ".fonts", home / ".local" / "share" / "fonts"};
#endif
}

FontMap find_fonts_in(const std::vector<fs::path>& folders) {
  FontMap fonts;
  for (const fs::path& folder : folders) {
    std::error_code ec;
    // This test follows links, so a folder of the list may itself be one, unlike those met inside
    // walk.
    if (!fs::is_directory(folder, ec)) continue;
    walk(folder, fonts);
  }
  return fonts;
}

FontMap get_system_fonts() { return find_fonts_in(system_font_folders()); }

}  // namespace tabulon
