// Where the program's data files live, and the small lookups built on it.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tabulon {

struct ApplicationLocation {
  std::filesystem::path dir;  // holds resources/, translations/ and, when packaged, plugins/
  bool packaged = false;
};

// An installed program lives at <prefix>/bin and keeps its data in <prefix>/share/tabulon; a
// development build keeps resources/ (a link to the source tree) beside the executable.
// Anything else is treated as a development run from the executable's folder.
ApplicationLocation locate_application_dir(const std::filesystem::path& executable_dir);

// The folder of the running executable (from /proc/self/exe, else from argv[0]).
std::filesystem::path executable_dir(const char* argv0);

// The process-wide application directory; set once at start-up (tests set their own).
void set_application_location(const ApplicationLocation& location);
const ApplicationLocation& application_location();

// <application dir>/resources/<parts...>; does not check that the file exists.
std::string _resource_path(std::initializer_list<std::string_view> parts);
std::string load_font_path(std::string_view font_file_name);
std::string load_icon_path(std::string_view icon_file_name);
// <application dir>/translations/<file name>
std::string translation_path(std::string_view file_name);
// <application dir>/plugins: the Qt plug-in folder of a packaged program.
std::string qt_plugin_path();

}  // namespace tabulon
