// Renderer benchmark: a cold page (empty cache), a warm page (every thumbnail cached, captions on),
// the djpeg decode floor of the same files on one core, and memory over repeated warm renders. A
// second cold page draws the same photos each carrying a wide-gamut profile, which the loader
// converts to sRGB: what colour management costs.
#include "bench_photos.h"
#include "core/app_paths.h"
#include "core/image_fixtures.h"
#include "core/render/grid_generator.h"
#include "core/image/image_library.h"
#include "core/image/image_loader.h"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <sys/resource.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace tabulon;

constexpr int kPhotoCount = 24;
constexpr int kPhotoWidth = 6000;
constexpr int kPhotoHeight = 4000;
constexpr int kMemoryRenders = 20;

fs::path photo_dir = "bench-photos";
PathList photos;
PathList tagged_photos;

// Mean wall-clock seconds per iteration of each measure, for the closing summary.
double floor_seconds = 0;
double cold_seconds = 0;
double tagged_cold_seconds = 0;
double warm_seconds = 0;
double rss_growth_mb = 0;
// Processor time (user + system, all threads or all child processes) per iteration: under load
// from other programs wall time shows the share of the machine a run got, this shows its cost.
double floor_cpu_seconds = 0;
double cold_cpu_seconds = 0;

double cpu_seconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void prepare_photos() {
  fs::create_directories(photo_dir);
  for (int i = 0; i < kPhotoCount; ++i) {
    const bool progressive = i % 2 == 1;
    const fs::path path = photo_dir / ((progressive ? "progressive_" : "baseline_") + std::to_string(i) + ".jpg");
    if (!fs::exists(path)) {
      std::cerr << "generating " << path.string() << "\n";
      fixtures::write_bytes(path, bench::photo_jpeg(i, progressive, kPhotoWidth, kPhotoHeight));
    }
    photos.push_back(fs::absolute(path).string());
  }
  // The same photos, each with an Adobe RGB-like profile in an APP2 segment after SOI.
  const cmsCIExyY white{0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 563.0 / 256);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  fixtures::Bytes icc(size);
  cmsSaveProfileToMem(profile, icc.data(), &size);
  cmsCloseProfile(profile);
  cmsFreeToneCurve(curve);
  fixtures::Bytes segment{0xFF, 0xE2, 0, 0, 'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
  segment.insert(segment.end(), icc.begin(), icc.end());
  segment[2] = static_cast<std::uint8_t>((segment.size() - 2) >> 8);
  segment[3] = static_cast<std::uint8_t>((segment.size() - 2) & 0xFF);
  for (const std::string& photo : photos) {
    const fs::path path = photo_dir / ("tagged_" + fs::path(photo).filename().string());
    if (!fs::exists(path)) {
      fixtures::Bytes jpeg = fixtures::read_bytes(photo);
      jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
      fixtures::write_bytes(path, jpeg);
    }
    tagged_photos.push_back(fs::absolute(path).string());
  }
}

GridOptions page_options() {
  static std::ostringstream discarded;
  GridOptions options;  // A4 upright, 6 x 4
  options.include_filename = true;
  options.include_datetime = true;
  options.include_page_number = true;
  options.log = &discarded;
  discarded.str({});
  return options;
}

std::vector<RgbImage> render(LRUCache& cache) { return generate_grid_image(photos, cache, page_options()); }

double resident_mb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// djpeg decoding every photo at the renderer's reduction, one after another.
void BM_DecodeFloor(benchmark::State& state) {
  const int cell = grid_page_geometry(photos, page_options()).img_cell_size;
  const int factor = jpeg_shrink_factor(kPhotoWidth, kPhotoHeight, cell);
  const double cpu_start = cpu_seconds(RUSAGE_CHILDREN);
  for (auto _ : state) {
    for (const std::string& path : photos) {
      const std::string command = "djpeg -scale 1/" + std::to_string(factor) + " '" + path + "' > /dev/null";
      if (std::system(command.c_str()) != 0) state.SkipWithError("djpeg failed");
    }
  }
  floor_cpu_seconds = (cpu_seconds(RUSAGE_CHILDREN) - cpu_start) / static_cast<double>(state.iterations());
  state.counters["reduction"] = factor;
}

void BM_ColdPage(benchmark::State& state) {
  const double cpu_start = cpu_seconds(RUSAGE_SELF);
  for (auto _ : state) {
    LRUCache cache;
    benchmark::DoNotOptimize(render(cache));
  }
  cold_cpu_seconds = (cpu_seconds(RUSAGE_SELF) - cpu_start) / static_cast<double>(state.iterations());
}

void BM_ColdPageTagged(benchmark::State& state) {
  for (auto _ : state) {
    LRUCache cache;
    benchmark::DoNotOptimize(generate_grid_image(tagged_photos, cache, page_options()));
  }
}

void BM_WarmPage(benchmark::State& state) {
  LRUCache cache;
  render(cache);
  for (auto _ : state) benchmark::DoNotOptimize(render(cache));
}

// The same warm page laid out as a contact sheet: 5 mm margins, a 3 mm gutter, cells following the
// page, a header and footer and a frame around each photo.
void BM_WarmPageLaidOut(benchmark::State& state) {
  GridOptions options = page_options();
  options.margin_top = options.margin_right = options.margin_bottom = options.margin_left = 59;
  options.look.gutter = 35;
  options.look.cell_shape = CellShape::area;
  options.look.header = "{project}";
  options.look.footer = "{page}/{pages}";
  options.look.project_name = "bench";
  options.look.frame_width = 4;
  LRUCache cache;
  generate_grid_image(photos, cache, options);
  for (auto _ : state) benchmark::DoNotOptimize(generate_grid_image(photos, cache, options));
}

void BM_WarmPageMemory(benchmark::State& state) {
  LRUCache cache;
  render(cache);
  for (auto _ : state) {
    render(cache);  // the first warm render settles the allocator
    const double before = resident_mb();
    for (int i = 1; i < kMemoryRenders; ++i) render(cache);
    rss_growth_mb = resident_mb() - before;
  }
  state.counters["rss_growth_MB"] = rss_growth_mb;
}

// Records each benchmark's mean real time per iteration for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
      const std::string name = run.benchmark_name();
      if (name.rfind("BM_DecodeFloor", 0) == 0) floor_seconds = seconds;
      if (name.rfind("BM_ColdPageTagged", 0) == 0) {
        tagged_cold_seconds = seconds;
      } else if (name.rfind("BM_ColdPage", 0) == 0) {
        cold_seconds = seconds;
      }
      if (name.rfind("BM_WarmPage/", 0) == 0 || name == "BM_WarmPage") warm_seconds = seconds;
    }
  }
};

}  // namespace

BENCHMARK(BM_DecodeFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ColdPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ColdPageTagged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WarmPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_WarmPageLaidOut)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_WarmPageMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--photos=", 0) == 0) {
      photo_dir = arg.substr(9);
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  set_application_location({TABULON_BENCH_APP_DIR, false});
  init_image_library();
  prepare_photos();

  benchmark::Initialize(&count, args.data());
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nSummary (%d photos of %d x %d, half progressive, %u cores)\n", kPhotoCount, kPhotoWidth, kPhotoHeight,
              std::thread::hardware_concurrency());
  if (floor_seconds > 0 && cold_seconds > 0) {
    std::printf("  decode floor (djpeg, one core): %8.0f ms\n", floor_seconds * 1000);
    std::printf("  cold page:                      %8.0f ms = %.2f x floor (target <= 0.75)\n", cold_seconds * 1000,
                cold_seconds / floor_seconds);
    std::printf("  processor time: djpeg %.1f s, cold page %.1f s (all threads), ratio %.2f\n", floor_cpu_seconds,
                cold_cpu_seconds, cold_cpu_seconds / floor_cpu_seconds);
  }
  if (cold_seconds > 0 && tagged_cold_seconds > 0)
    std::printf("  cold page, every photo tagged:  %8.0f ms = %+.1f %% against untagged (target <= +15 %%)\n",
                tagged_cold_seconds * 1000, (tagged_cold_seconds / cold_seconds - 1) * 100);
  if (warm_seconds > 0)
    std::printf("  warm page:                      %8.1f ms (target <= 100)\n", warm_seconds * 1000);
  std::printf("  resident memory growth over %d warm renders: %.1f MB (target: none)\n", kMemoryRenders, rss_growth_mb);
  return 0;
}
