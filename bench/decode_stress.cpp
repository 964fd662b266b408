// Many small decodes on many threads at once, the way a long render decodes, to shake out faults
// that need thousands of concurrent decodes to show (run it under helgrind or ThreadSanitizer
// too). Prints the decodes done, wall and processor time.
// Usage: decode_stress [--threads N] [--decodes N] [--novector]
//   --novector turns libvips' run-time compiled (liborc) code paths off, to compare their cost
//   with the plain C paths.
#include "bench_photos.h"
#include "core/image/image_library.h"
#include "core/image/image_loader.h"

#include <vips/vector.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  int threads = 8;
  int decodes = 4000;
  bool vector = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) threads = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--decodes") == 0 && i + 1 < argc) decodes = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--novector") == 0) vector = false;
    else {
      std::fprintf(stderr, "usage: decode_stress [--threads N] [--decodes N] [--novector]\n");
      return 2;
    }
  }
  tabulon::init_image_library();
  if (!vector) vips_vector_set_enabled(FALSE);

  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("decode_stress_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::vector<std::string> paths;
  for (int i = 0; i < 6; ++i) {
    paths.push_back((folder / ("p" + std::to_string(i) + ".jpg")).string());
    tabulon::fixtures::write_bytes(paths.back(), tabulon::bench::photo_jpeg(i, i % 2 == 1, 640 + 64 * i, 480));
  }

  std::atomic<int> next{0};
  std::atomic<int> failed{0};
  const auto wall_start = std::chrono::steady_clock::now();
  const std::clock_t cpu_start = std::clock();
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (int i = next++; i < decodes; i = next++) {
        // A different cell each time, so each decode builds reductions of its own.
        const int cell = 37 + (i * 7919) % 200;
        try {
          tabulon::load_thumbnail(paths[static_cast<std::size_t>(i) % paths.size()], cell);
        } catch (const std::exception&) {
          ++failed;
        }
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
  const double cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
  std::printf("%d decodes on %d threads (vector %s): %d failed, wall %.2f s, processor %.2f s\n", decodes, threads,
              vector ? "on" : "off", failed.load(), wall, cpu);
  fs::remove_all(folder);
  return failed == 0 ? 0 : 1;
}
