// Benchmarks of the image list rules on large selections: adding thousands of photos (reading
// their headers, merge and natural order) and re-sorting them by file name; and the page's
// geometry, which counts every photo's caption lines.
#include "bench_photos.h"
#include "core/image/image_library.h"
#include "core/project/image_ops.h"
#include "core/render/geometry.h"
#include "core/render/grid_generator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>

namespace {

using namespace tabulon;

PathList shuffled_paths(int count) {
  PathList paths;
  for (int i = 0; i < count; ++i)
    paths.push_back("/home/someone/Pictures/2024/Trip " + std::to_string(i % 7) + "/IMG_" + std::to_string(i) + ".jpg");
  std::shuffle(paths.begin(), paths.end(), std::mt19937(42));
  return paths;
}

void BM_AddImagesInNaturalOrder(benchmark::State& state) {
  const PathList chosen = shuffled_paths(static_cast<int>(state.range(0)));
  const PathList present(chosen.begin(), chosen.begin() + static_cast<std::ptrdiff_t>(chosen.size() / 2));
  for (auto _ : state) benchmark::DoNotOptimize(merge_image_paths(present, chosen, false));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AddImagesInNaturalOrder)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SortByFilename(benchmark::State& state) {
  const PathList start = shuffled_paths(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    PathList paths = start;
    sort_paths_by_filename(paths, true);
    benchmark::DoNotOptimize(paths);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortByFilename)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Photos as a camera writes them (an EXIF block with a capture time and a 160-pixel preview right
// after SOI), 20 distinct ones linked under `count` names in a folder of the benchmark's own.
PathList linked_photos(int count) {
  namespace fs = std::filesystem;
  static const fs::path dir = fs::temp_directory_path() / ("tabulon-image-ops-bench-" + std::to_string(::getpid()));
  static bool made = false;
  if (!made) {
    init_image_library();
    fs::remove_all(dir);
    fs::create_directories(dir / "distinct");
    for (int i = 0; i < 20; ++i)
      fixtures::write_bytes(dir / "distinct" / (std::to_string(i) + ".jpg"),
                            bench::photo_jpeg(i, false, 600, 400, 3.0, i % 3 == 0));
    std::atexit([] { fs::remove_all(dir); });
    made = true;
  }
  const fs::path links = dir / ("links_" + std::to_string(count));
  PathList paths;
  fs::create_directories(links);
  for (int i = 0; i < count; ++i) {
    const fs::path link = links / ("img_" + std::to_string(i) + ".jpg");
    if (!fs::exists(link)) fs::create_hard_link(dir / "distinct" / (std::to_string(i % 20) + ".jpg"), link);
    paths.push_back(link.string());
  }
  return paths;
}

// What adding photos reads of each before the list changes: its EXIF orientation.
void BM_ReadOrientationsOfAddedPhotos(benchmark::State& state) {
  const PathList paths = linked_photos(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    RotationMap rotations;
    rotate_added_photos_upright(rotations, paths);
    benchmark::DoNotOptimize(rotations);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadOrientationsOfAddedPhotos)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// The geometry of a page of the default captions over 2,000 photos: range(0) 0 for phone names on
// one line (two-line captions), 1 for names wrapped in two (three-line captions, as many lines as
// they can take), 2 for names on one line in large type (the final cell is narrower than the one
// the lines were counted in, so they are counted again at its width); range(1) 1 for a fresh
// project each time (every name measured), 0 for the same one (what a later render asks).
void BM_PageGeometry(benchmark::State& state) {
  init_image_library();
  const bool wrapped = state.range(0) == 1;
  const bool fresh = state.range(1) == 1;
  GridOptions options;
  options.include_filename = true;
  options.include_datetime = true;
  if (state.range(0) == 2) options.font_size = 40;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    PathList paths;
    const std::string folder = "/home/someone/Pictures/" + std::to_string(fresh ? round++ : 0) + "/";
    for (int i = 0; i < 2000; ++i)
      paths.push_back(folder + (wrapped ? "IMG_2023_0412_holiday_beach_final_v" : "PXL_20230412_") +
                      std::to_string(100000 + i) + ".jpg");
    state.ResumeTiming();
    benchmark::DoNotOptimize(grid_page_geometry(paths, options));
  }
}
BENCHMARK(BM_PageGeometry)->ArgsProduct({{0, 1, 2}, {1, 0}})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
