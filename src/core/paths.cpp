// Path rules shared by the window, the renderer and the codec.
#include "core/paths.h"

#include "core/constants.h"
#include "core/strings/ascii.h"

namespace tabulon {

std::size_t file_name_offset(std::string_view path) {
#ifdef _WIN32
  const std::size_t separator = path.find_last_of("/\\");
#else
  const std::size_t separator = path.rfind('/');
#endif
  // A path that ends with a separator yields its own length, which substr accepts, so file_name_of
  // then returns "".
  return separator == std::string_view::npos ? 0 : separator + 1;
}

std::string file_name_of(std::string_view path) { return std::string(path.substr(file_name_offset(path))); }

StemAndExtension split_extension(std::string_view path) {
  const std::size_t component = file_name_offset(path);
  const std::size_t dot = path.rfind('.');
  // A dot before the last component belongs to a folder: "a.b/c" has its dot at 1 and its
  // component at 4, so it has no extension.
  if (dot == std::string_view::npos || dot < component) return {std::string(path), {}};
  // Only a dot with something other than dots before it in the component starts an extension.
  const std::string_view before = path.substr(component, dot - component);
  if (before.find_first_not_of('.') == std::string_view::npos) return {std::string(path), {}};
  return {std::string(path.substr(0, dot)), std::string(path.substr(dot))};
}

bool has_project_extension(std::string_view path) { return ends_with_ignoring_ascii_case(path, PROJECT_EXT); }

std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

std::string path_to_utf8(const std::filesystem::path& path) {
  // u8string gives UTF-8 as char8_t; the bytes are copied unchanged into a plain string.
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path path_from_utf8(std::string_view text) {
  // Building from char8_t text makes the library read it as UTF-8; plain char text would be read
  // in the system's narrow encoding.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace tabulon
