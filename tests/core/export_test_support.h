// Helpers for the export tests: a private folder, files as bytes, and other programs as readers.
#pragma once

#include "core/export/output_file.h"
#include "core/image/rgb_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace tabulon {

// The test seam of OutputFile: a disk that fills up after so many bytes.
struct OutputFileTestAccess {
  static void fail_after_bytes(OutputFile& file, std::uint64_t bytes) { file.byte_limit_ = bytes; }
};

}  // namespace tabulon

namespace tabulon::testing {

namespace fs = std::filesystem;

// A fresh folder under the test's temporary folder, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::random_device seed;
    path_ = fs::temp_directory_path() / ("tabulon-test-" + std::to_string(seed()) + std::to_string(seed()));
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  // Names of everything in the folder, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> result;
    for (const auto& entry : fs::directory_iterator(path_)) result.push_back(entry.path().filename().string());
    std::sort(result.begin(), result.end());
    return result;
  }

 private:
  fs::path path_;
};

inline std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_text(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

struct CommandResult {
  int status = -1;
  std::string output;  // standard output and standard error together
};

inline std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline CommandResult run_command(const std::string& command) {
  CommandResult result;
  std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// A page with a distinct colour per page number, so order and identity survive a round trip.
inline RgbImage solid_page(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  RgbImage page(width, height);
  for (std::size_t i = 0; i < page.pixels.size(); i += 3) {
    page.pixels[i] = r;
    page.pixels[i + 1] = g;
    page.pixels[i + 2] = b;
  }
  return page;
}

// A page with detail in every channel, for checks that compare pixels exactly.
inline RgbImage patterned_page(int width, int height, int seed = 0) {
  RgbImage page(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = page.row(y) + 3 * x;
      p[0] = static_cast<std::uint8_t>(x * 7 + seed);
      p[1] = static_cast<std::uint8_t>(y * 5 + seed * 3);
      p[2] = static_cast<std::uint8_t>((x ^ y) + seed * 11);
    }
  return page;
}

// A page that no encoder can shrink much, for filling a disk.
inline RgbImage noise_page(int width, int height) {
  RgbImage page(width, height);
  std::mt19937 random(7);
  for (std::uint8_t& value : page.pixels) value = static_cast<std::uint8_t>(random());
  return page;
}

}  // namespace tabulon::testing
