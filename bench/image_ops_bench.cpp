// Benchmarks of the image list rules on large selections: adding thousands of photos (merge and
// natural order) and re-sorting them by file name.
#include "core/project/image_ops.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

}  // namespace

BENCHMARK_MAIN();
