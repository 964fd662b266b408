// Running tabulon-render as scripts run it: in a folder of its own, with no display of any
// kind, standard output and error kept apart.
#pragma once

#include "core/export_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tabulon::testing {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// `environment` is put before the program ("NAME=value ..."). A run that hangs is killed after
// `timeout_seconds`, so it fails its test instead of stopping the suite.
inline Outcome run_render(const TempFolder& folder, const std::vector<std::string>& arguments,
                          const std::string& environment = "", int timeout_seconds = 300) {
  std::string command = "cd " + shell_quote(folder.path().string()) + " && timeout -s KILL " +
                        std::to_string(timeout_seconds) + " env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                        environment + " " + shell_quote(TABULON_RENDER_EXE);
  for (const std::string& argument : arguments) command += " " + shell_quote(argument);
  const std::string out = folder.file(".stdout"), err = folder.file(".stderr");
  const int status = std::system((command + " >" + shell_quote(out) + " 2>" + shell_quote(err)).c_str());
  Outcome run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const auto out_bytes = read_bytes(out), err_bytes = read_bytes(err);
  run.out.assign(out_bytes.begin(), out_bytes.end());
  run.err.assign(err_bytes.begin(), err_bytes.end());
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return run;
}

}  // namespace tabulon::testing
