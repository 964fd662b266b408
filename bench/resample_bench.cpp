// The renderer's own resampling against libvips on the shapes a page needs: a thumbnail scaled to
// cover its cell (the fill modes), a caption drawn at twice its size and halved, and a quarter
// turn. Both sides include getting the pixels into and out of libvips, since the renderer works on
// plain rasters. Besides the timings it prints how far libvips' result is from ours (largest and
// mean difference per sample), which is what "equal quality" is judged by.
//
//   resample_bench [--benchmark_filter=...]
#include "core/image/image_library.h"
#include "core/image/resample.h"

#include <benchmark/benchmark.h>
#include <vips/vips8>

#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

using namespace tabulon;
using vips::VImage;

// Smooth gradients with some grain, so resampling has real detail to keep.
template <typename Image>
Image photo_like(int width, int height, int channels) {
  Image image(width, height);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> grain(-12, 12);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = image.row(y);
    for (int x = 0; x < width * channels; ++x) {
      const int base = (x * 255 / (width * channels) + y * 255 / height) / 2;
      row[x] = static_cast<std::uint8_t>(std::clamp(base + grain(random), 0, 255));
    }
  }
  return image;
}

// Black strokes on white, as a caption canvas holds.
GreyImage caption_like(int width, int height) {
  GreyImage image(width, height);
  std::fill(image.pixels.begin(), image.pixels.end(), 255);
  for (int y = height / 4; y < 3 * height / 4; ++y)
    for (int x = 0; x < width; ++x)
      if ((x / 3) % 4 == 0 || (y % 17) < 2) image.row(y)[x] = 0;
  return image;
}

template <typename Image>
VImage to_vips(const Image& image, int channels) {
  return VImage::new_from_memory(const_cast<std::uint8_t*>(image.pixels.data()), image.pixels.size(), image.width,
                                 image.height, channels, VIPS_FORMAT_UCHAR);
}

template <typename Image>
Image from_vips(const VImage& result) {
  Image image(result.width(), result.height());
  std::size_t size = 0;
  void* memory = result.write_to_memory(&size);
  std::memcpy(image.pixels.data(), memory, std::min(size, image.pixels.size()));
  g_free(memory);
  return image;
}

// libvips' cubic kernel is the same Catmull-Rom (a = -0.5) the renderer uses.
template <typename Image>
Image vips_resize(const Image& image, int channels, int width, int height) {
  const double h = static_cast<double>(width) / image.width;
  const double v = static_cast<double>(height) / image.height;
  return from_vips<Image>(
      to_vips(image, channels).resize(h, VImage::option()->set("vscale", v)->set("kernel", VIPS_KERNEL_CUBIC)));
}

RgbImage vips_rot90(const RgbImage& image) { return from_vips<RgbImage>(to_vips(image, 3).rot(VIPS_ANGLE_D90)); }

struct Shape {
  const char* what;
  int in_width, in_height, out_width, out_height;
};

// A4 at 300 dpi: 6×4 cells are about 560 px, 2×2 about 1100 px. Last, a preview's decoded photo
// (an eighth of 6000 x 4000) brought to a 6×4 cell, once per photo shown.
constexpr Shape kFill[] = {{"fill 6x4 cell", 560, 373, 841, 560},
                           {"fill 2x2 cell", 1100, 733, 1651, 1100},
                           {"source to 6x4 cell", 750, 500, 427, 285}};
constexpr Shape kCaption[] = {{"caption 6x4", 720, 120, 360, 60}, {"caption 2x2", 1400, 130, 700, 65}};
constexpr Shape kTurn[] = {{"quarter turn 6x4", 560, 373, 373, 560}, {"quarter turn 2x2", 1100, 733, 733, 1100}};

void BM_FillOurs(benchmark::State& state) {
  const Shape& s = kFill[state.range(0)];
  const RgbImage image = photo_like<RgbImage>(s.in_width, s.in_height, 3);
  for (auto _ : state) benchmark::DoNotOptimize(resize_bicubic(image, s.out_width, s.out_height));
  state.SetLabel(s.what);
}
void BM_FillVips(benchmark::State& state) {
  const Shape& s = kFill[state.range(0)];
  const RgbImage image = photo_like<RgbImage>(s.in_width, s.in_height, 3);
  for (auto _ : state) benchmark::DoNotOptimize(vips_resize(image, 3, s.out_width, s.out_height));
  state.SetLabel(s.what);
}
void BM_CaptionOurs(benchmark::State& state) {
  const Shape& s = kCaption[state.range(0)];
  const GreyImage image = caption_like(s.in_width, s.in_height);
  for (auto _ : state) benchmark::DoNotOptimize(resize_bicubic(image, s.out_width, s.out_height));
  state.SetLabel(s.what);
}
void BM_CaptionVips(benchmark::State& state) {
  const Shape& s = kCaption[state.range(0)];
  const GreyImage image = caption_like(s.in_width, s.in_height);
  for (auto _ : state) benchmark::DoNotOptimize(vips_resize(image, 1, s.out_width, s.out_height));
  state.SetLabel(s.what);
}
void BM_TurnOurs(benchmark::State& state) {
  const Shape& s = kTurn[state.range(0)];
  const RgbImage image = photo_like<RgbImage>(s.in_width, s.in_height, 3);
  for (auto _ : state) benchmark::DoNotOptimize(rotate_clockwise(image, 90));
  state.SetLabel(s.what);
}
void BM_TurnVips(benchmark::State& state) {
  const Shape& s = kTurn[state.range(0)];
  const RgbImage image = photo_like<RgbImage>(s.in_width, s.in_height, 3);
  for (auto _ : state) benchmark::DoNotOptimize(vips_rot90(image));
  state.SetLabel(s.what);
}
BENCHMARK(BM_FillOurs)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillVips)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptionOurs)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptionVips)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurnOurs)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurnVips)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

template <typename Image>
void print_difference(const char* what, const Image& ours, const Image& theirs) {
  if (ours.width != theirs.width || ours.height != theirs.height) {
    std::printf("  %-18s sizes differ: %dx%d against %dx%d\n", what, ours.width, ours.height, theirs.width,
                theirs.height);
    return;
  }
  int largest = 0;
  double total = 0;
  for (std::size_t i = 0; i < ours.pixels.size(); ++i) {
    const int difference = std::abs(ours.pixels[i] - theirs.pixels[i]);
    largest = std::max(largest, difference);
    total += difference;
  }
  std::printf("  %-18s largest %3d, mean %.3f\n", what, largest, total / static_cast<double>(ours.pixels.size()));
}

}  // namespace

int main(int argc, char** argv) {
  init_image_library();
  std::printf("libvips against ours, difference per sample (0-255):\n");
  for (const Shape& s : kFill) {
    const RgbImage image = photo_like<RgbImage>(s.in_width, s.in_height, 3);
    print_difference(s.what, resize_bicubic(image, s.out_width, s.out_height),
                     vips_resize(image, 3, s.out_width, s.out_height));
  }
  for (const Shape& s : kCaption) {
    const GreyImage image = caption_like(s.in_width, s.in_height);
    print_difference(s.what, resize_bicubic(image, s.out_width, s.out_height),
                     vips_resize(image, 1, s.out_width, s.out_height));
  }
  for (const Shape& s : kTurn) {
    const RgbImage image = photo_like<RgbImage>(s.in_width, s.in_height, 3);
    print_difference(s.what, rotate_clockwise(image, 90), vips_rot90(image));
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
