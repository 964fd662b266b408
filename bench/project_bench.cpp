// Benchmarks of the project file codec and of system font discovery: a project of thousands of
// images, a hostile record with half a million keys, and font folders with thousands of files.
#include "core/fonts/font_discovery.h"
#include "core/project/project_file.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace tabulon;
namespace fs = std::filesystem;

SettingsRecord project_of(int images) {
  Project settings;
  for (int i = 0; i < images; ++i) {
    const std::string path = "/home/someone/Pictures/2024/Trip to the coast/IMG_" + std::to_string(100000 + i) + ".jpg";
    settings.image_paths.push_back(path);
    if (i % 3 == 0) settings.image_rotations.set(path, 90);
    if (i % 5 == 0) settings.image_fit_overrides.set(path, FitMode::fill_center);
  }
  settings.font_path = "Poppins-Regular.ttf";
  return make_settings_record(settings);
}

void BM_EncodeProject(benchmark::State& state) {
  const SettingsRecord record = project_of(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(encode_project_file(record));
}
BENCHMARK(BM_EncodeProject)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_LoadProject(benchmark::State& state) {
  const std::string bytes = encode_project_file(project_of(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    SettingsRecord record = decode_project_file(bytes);
    sanitize_settings_record(record, [](const std::string&) { return true; });
    benchmark::DoNotOptimize(read_settings_record(record));
  }
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_LoadProject)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

// A rotation object with 500 000 keys against as many image paths: the lookups must stay hashed.
void BM_LoadHostileManyKeys(benchmark::State& state) {
  std::string text = "{\"image_paths\": [";
  for (int i = 0; i < 500000; ++i) text += (i ? ", \"/p" : "\"/p") + std::to_string(i) + "\"";
  text += "], \"image_rotations\": {";
  for (int i = 0; i < 500000; ++i) text += (i ? ", \"/p" : "\"/p") + std::to_string(i) + "\": 90";
  text += "}}";
  const std::string bytes = zlib_compress(text);
  for (auto _ : state) {
    SettingsRecord record = decode_project_file(bytes);
    sanitize_settings_record(record, [](const std::string&) { return true; });
    benchmark::DoNotOptimize(read_settings_record(record));
  }
  state.counters["json_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_LoadHostileManyKeys)->Unit(benchmark::kMillisecond)->Iterations(3);

// Font folders holding `range(0)` files in folders of 100, a third of them fonts.
void BM_FontDiscovery(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / "tabulon-font-bench";
  fs::remove_all(root);
  const int files = static_cast<int>(state.range(0));
  for (int i = 0; i < files; ++i) {
    const fs::path folder = root / ("family" + std::to_string(i / 100)) / (i % 2 ? "otf" : "ttf");
    fs::create_directories(folder);
    const char* ext = i % 3 == 0 ? ".ttf" : (i % 3 == 1 ? ".OTF" : ".afm");
    std::ofstream(folder / ("Font" + std::to_string(i) + ext));
  }
  for (auto _ : state) benchmark::DoNotOptimize(find_fonts_in({root}));
  fs::remove_all(root);
}
BENCHMARK(BM_FontDiscovery)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
