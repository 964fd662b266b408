// Path rules shared by the window, the renderer and the codec: the file name part of a path,
// the project file extension, and paths to and from the UTF-8 text every path is kept as.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tabulon {

// Where the last component of `path` starts: just past its last directory separator ('/', and
// '\\' too on Windows), or 0 when it has none.
std::size_t file_name_offset(std::string_view path);

// The part of a path after its last directory separator; "" for a path that ends with one.
std::string file_name_of(std::string_view path);

struct StemAndExtension {
  std::string stem;
  std::string extension;  // from the last dot on, or empty
};

// The extension is the last path component from its last dot on. Dots at the very start of the
// component do not count, so ".jpg" and "..jpg" have no extension. stem + extension == path.
StemAndExtension split_extension(std::string_view path);

// Whether the path ends with ".tabulon" in any letter case (".tabulon" alone included).
bool has_project_extension(std::string_view path);

// The folder a file at `path` is in: its parent, or "." for a bare name.
std::filesystem::path folder_of(const std::filesystem::path& path);

// The UTF-8 text of a path, and the path a UTF-8 text names, whatever the system's own
// narrow encoding is.
std::string path_to_utf8(const std::filesystem::path& path);
std::filesystem::path path_from_utf8(std::string_view text);

}  // namespace tabulon
