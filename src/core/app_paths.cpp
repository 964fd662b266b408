/*
 * Finds the folder holding the program's data and builds UTF-8 paths into it. The location is kept
 * in one process-wide object that the path functions read on each call, so it must be set before
 * they are used. They only join names; whether the file exists shows when it is opened.
 */
#include "core/app_paths.h"

#include "core/paths.h"

#include "tabulon/build_config.h"

#include <system_error>

namespace fs = std::filesystem;

namespace tabulon {

namespace {

ApplicationLocation& location_storage() {
  static ApplicationLocation location;
  return location;
}

// With the error code, a path that cannot be examined counts as no directory instead of throwing.
bool is_dir(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

}  // namespace

ApplicationLocation locate_application_dir(const fs::path& exe_dir) {
  if (is_dir(exe_dir / "resources")) {
    return {exe_dir, false};
  }
  const fs::path installed = (exe_dir / ".." / INSTALLED_DATA_SUBDIR).lexically_normal();
  if (is_dir(installed / "resources")) {
    return {installed, true};
  }
  return {exe_dir, false};
}

fs::path executable_dir(const char* argv0) {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty()) {
    // Without the /proc link, argv[0] is resolved against the current directory, so a bare program
    // name gives the current directory, wherever the program really lies.
    self = fs::absolute(argv0 ? fs::path(argv0) : fs::path(), ec);
  }
  return self.parent_path();
}

void set_application_location(const ApplicationLocation& location) { location_storage() = location; }

const ApplicationLocation& application_location() { return location_storage(); }

std::string _resource_path(std::initializer_list<std::string_view> parts) {
  fs::path path = application_location().dir / "resources";
  for (std::string_view part : parts) {
    path /= path_from_utf8(part);
  }
  return path_to_utf8(path);
}

std::string load_font_path(std::string_view font_file_name) { return _resource_path({"fonts", font_file_name}); }

std::string load_icon_path(std::string_view icon_file_name) { return _resource_path({"icons", icon_file_name}); }

std::string translation_path(std::string_view file_name) {
  return path_to_utf8(application_location().dir / "translations" / path_from_utf8(file_name));
}

std::string qt_plugin_path() { return path_to_utf8(application_location().dir / "plugins"); }

}  // namespace tabulon
