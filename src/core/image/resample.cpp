// Pixel operations on plain rasters: bicubic resizing, rotation, cropping and pasting.
#include "core/image/resample.h"

#include "core/angles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tabulon {

namespace {

constexpr int kWeightBits = 14;
constexpr std::int32_t kWeightOne = 1 << kWeightBits;

// The cubic convolution kernel with a = -0.5.
double cubic(double x) {
  constexpr double a = -0.5;
  x = std::fabs(x);
  if (x < 1) return ((a + 2) * x - (a + 3)) * x * x + 1;
  if (x < 2) return (((x - 5) * x + 8) * x - 4) * a;
  return 0;
}

// For each output position: the first source index, the number of taps and their fixed-point
// weights (summing to exactly kWeightOne).
struct Kernel {
  std::vector<int> start;
  std::vector<int> count;
  std::vector<int> offset;
  std::vector<std::int32_t> weights;
};

Kernel make_kernel(int in_size, int out_size) {
  Kernel kernel;
  const double scale = static_cast<double>(in_size) / out_size;
  const double filter_scale = std::max(1.0, scale);
  const double support = 2.0 * filter_scale;
  std::vector<double> raw;
  for (int i = 0; i < out_size; ++i) {
    const double centre = (i + 0.5) * scale;
    const int low = std::max(0, static_cast<int>(std::ceil(centre - support - 0.5)));
    const int high = std::min(in_size - 1, static_cast<int>(std::floor(centre + support - 0.5)));
    raw.clear();
    double sum = 0;
    for (int x = low; x <= high; ++x) {
      raw.push_back(cubic((x + 0.5 - centre) / filter_scale));
      sum += raw.back();
    }
    kernel.start.push_back(low);
    kernel.offset.push_back(static_cast<int>(kernel.weights.size()));
    if (raw.empty() || sum == 0) {
      // Cannot happen for sane sizes; fall back to the nearest pixel.
      kernel.start.back() = std::clamp(static_cast<int>(centre), 0, in_size - 1);
      kernel.count.push_back(1);
      kernel.weights.push_back(kWeightOne);
      continue;
    }
    std::int32_t total = 0;
    for (const double w : raw) {
      const auto fixed = static_cast<std::int32_t>(std::lround(w / sum * kWeightOne));
      kernel.weights.push_back(fixed);
      total += fixed;
    }
    // Rounding leftovers go to the heaviest tap, so flat areas stay exactly flat.
    std::size_t heaviest = static_cast<std::size_t>(kernel.offset.back());
    for (std::size_t k = heaviest; k < kernel.weights.size(); ++k)
      if (kernel.weights[k] > kernel.weights[heaviest]) heaviest = k;
    kernel.weights[heaviest] += kWeightOne - total;
    kernel.count.push_back(static_cast<int>(raw.size()));
  }
  return kernel;
}

std::uint8_t clamp_to_byte(std::int32_t accumulated) {
  const std::int32_t value = (accumulated + (kWeightOne >> 1)) >> kWeightBits;
  return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// One output row of the horizontal pass. The channel count is fixed at compile time so the taps
// of a pixel are summed for all its channels in one loop.
template <int Channels>
void resize_row_horizontally(const std::uint8_t* in_row, std::uint8_t* out_row, int out_width, const Kernel& kernel) {
  for (int x = 0; x < out_width; ++x) {
    const std::int32_t* weights = kernel.weights.data() + kernel.offset[x];
    const std::uint8_t* taps = in_row + static_cast<std::size_t>(kernel.start[x]) * Channels;
    std::int32_t sums[Channels] = {};
    const int count = kernel.count[x];
    for (int k = 0; k < count; ++k) {
      const std::int32_t weight = weights[k];
      for (int c = 0; c < Channels; ++c) sums[c] += weight * taps[k * Channels + c];
    }
    for (int c = 0; c < Channels; ++c) out_row[x * Channels + c] = clamp_to_byte(sums[c]);
  }
}

// The kernel with every output given the same number of taps, `taps`: zero weights pad the
// shorter ones, starts moved back where the padding would run past the row's end. Adding zeros
// changes no sum, so the pixels stay the same.
struct EvenKernel {
  int taps = 0;
  std::vector<int> start;
  std::vector<std::int32_t> weights;  // `taps` per output
};

std::optional<EvenKernel> even_kernel(const Kernel& kernel, int in_size, int max_taps) {
  int taps = 0;
  for (const int count : kernel.count) taps = std::max(taps, count);
  if (taps > max_taps || taps > in_size) return std::nullopt;
  EvenKernel even;
  even.taps = taps;
  even.start.resize(kernel.start.size());
  even.weights.assign(kernel.start.size() * static_cast<std::size_t>(taps), 0);
  for (std::size_t x = 0; x < kernel.start.size(); ++x) {
    const int start = std::min(kernel.start[x], in_size - taps);
    even.start[x] = start;
    for (int k = 0; k < kernel.count[x]; ++k)
      even.weights[x * static_cast<std::size_t>(taps) + static_cast<std::size_t>(kernel.start[x] - start + k)] =
          kernel.weights[static_cast<std::size_t>(kernel.offset[x] + k)];
  }
  return even;
}

template <int Channels, int Taps>
void resize_rows_horizontally(const std::uint8_t* source, int in_width, int height, std::uint8_t* result,
                              int out_width, const EvenKernel& kernel) {
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in_row = source + static_cast<std::size_t>(y) * in_width * Channels;
    std::uint8_t* __restrict out_row = result + static_cast<std::size_t>(y) * out_width * Channels;
    const std::int32_t* __restrict weights = kernel.weights.data();
    const int* __restrict starts = kernel.start.data();
    for (int x = 0; x < out_width; ++x, weights += Taps) {
      const std::uint8_t* taps = in_row + static_cast<std::size_t>(starts[x]) * Channels;
      std::int32_t sums[Channels] = {};
      for (int k = 0; k < Taps; ++k)
        for (int c = 0; c < Channels; ++c) sums[c] += weights[k] * taps[k * Channels + c];
      for (int c = 0; c < Channels; ++c) out_row[x * Channels + c] = clamp_to_byte(sums[c]);
    }
  }
}

template <int Channels>
bool resize_even(const std::uint8_t* source, int in_width, int height, std::uint8_t* result, int out_width,
                 const EvenKernel& kernel) {
  switch (kernel.taps) {
    case 1: resize_rows_horizontally<Channels, 1>(source, in_width, height, result, out_width, kernel); return true;
    case 2: resize_rows_horizontally<Channels, 2>(source, in_width, height, result, out_width, kernel); return true;
    case 3: resize_rows_horizontally<Channels, 3>(source, in_width, height, result, out_width, kernel); return true;
    case 4: resize_rows_horizontally<Channels, 4>(source, in_width, height, result, out_width, kernel); return true;
    case 5: resize_rows_horizontally<Channels, 5>(source, in_width, height, result, out_width, kernel); return true;
    case 6: resize_rows_horizontally<Channels, 6>(source, in_width, height, result, out_width, kernel); return true;
    case 7: resize_rows_horizontally<Channels, 7>(source, in_width, height, result, out_width, kernel); return true;
    case 8: resize_rows_horizontally<Channels, 8>(source, in_width, height, result, out_width, kernel); return true;
    default: return false;
  }
}

#if defined(__x86_64__)
// The horizontal pass of an RGB raster with SSSE3, the same integers summed, so the same pixels.
// Each output pixel sums its taps two at a time: a shuffle puts the pair's R, G and B side by side
// as 16-bit lanes, and one multiply-add weighs them (a scalar loop does three times the work on
// the interleaved bytes, and was most of a preview cell's resampling).
struct PairedKernel {
  int groups = 0;  // of four taps
  // Per output pixel and per pair of taps, 16-bit lanes [a b a b a b 0 0]: taps padded with
  // zero weights to `groups` fours.
  std::vector<std::int16_t> weights;
};

std::optional<PairedKernel> paired_kernel(const EvenKernel& even) {
  PairedKernel paired;
  paired.groups = (even.taps + 3) / 4;
  const std::size_t per_output = static_cast<std::size_t>(paired.groups) * 16;
  paired.weights.assign(even.start.size() * per_output, 0);
  for (std::size_t x = 0; x < even.start.size(); ++x)
    for (int k = 0; k < even.taps; ++k) {
      const std::int32_t weight = even.weights[x * static_cast<std::size_t>(even.taps) + static_cast<std::size_t>(k)];
      if (weight < INT16_MIN || weight > INT16_MAX) return std::nullopt;
      std::int16_t* lanes = paired.weights.data() + x * per_output + static_cast<std::size_t>(k / 2) * 8 + k % 2;
      lanes[0] = lanes[2] = lanes[4] = static_cast<std::int16_t>(weight);
    }
  return paired;
}

__attribute__((target("ssse3"))) void resize_rgb_rows_ssse3(const std::uint8_t* source, int in_width, int height,
                                                            std::uint8_t* result, int out_width, const EvenKernel& even,
                                                            const PairedKernel& paired) {
  const __m128i first_pair = _mm_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1);
  const __m128i second_pair = _mm_setr_epi8(6, -1, 9, -1, 7, -1, 10, -1, 8, -1, 11, -1, -1, -1, -1, -1);
  const __m128i half = _mm_set1_epi32(kWeightOne >> 1);
  const std::size_t row_bytes = static_cast<std::size_t>(in_width) * 3;
  const std::size_t per_output = static_cast<std::size_t>(paired.groups) * 16;
  // Each group of four taps is read as 16 bytes from its first: outputs whose last read would
  // run past the row are summed one tap at a time.
  const std::size_t reach = static_cast<std::size_t>(paired.groups - 1) * 12 + 16;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in_row = source + static_cast<std::size_t>(y) * row_bytes;
    std::uint8_t* out_row = result + static_cast<std::size_t>(y) * static_cast<std::size_t>(out_width) * 3;
    for (int x = 0; x < out_width; ++x) {
      const std::size_t first = static_cast<std::size_t>(even.start[static_cast<std::size_t>(x)]) * 3;
      if (first + reach > row_bytes) {
        const std::int32_t* weights = even.weights.data() + static_cast<std::size_t>(x) * even.taps;
        std::int32_t sums[3] = {};
        for (int k = 0; k < even.taps; ++k)
          for (int c = 0; c < 3; ++c) sums[c] += weights[k] * in_row[first + static_cast<std::size_t>(k) * 3 + c];
        for (int c = 0; c < 3; ++c) out_row[x * 3 + c] = clamp_to_byte(sums[c]);
        continue;
      }
      const std::int16_t* weights = paired.weights.data() + static_cast<std::size_t>(x) * per_output;
      __m128i sum = _mm_setzero_si128();
      for (int g = 0; g < paired.groups; ++g) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in_row + first + 12 * g));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 16 * g));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 16 * g + 8));
        sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_shuffle_epi8(pixels, first_pair), a));
        sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_shuffle_epi8(pixels, second_pair), b));
      }
      // clamp_to_byte on each lane: the packs saturate to 0..255 as the clamp does.
      sum = _mm_srai_epi32(_mm_add_epi32(sum, half), kWeightBits);
      const std::uint32_t rgb =
          static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(sum, sum), sum)));
      std::memcpy(out_row + static_cast<std::size_t>(x) * 3, &rgb, 3);
    }
  }
}
#endif

// The outputs [first, first + size) of a kernel, their source rows or columns counted from `origin`.
Kernel kernel_slice(const Kernel& kernel, int first, int size, int origin) {
  Kernel slice;
  for (int i = first; i < first + size; ++i) {
    slice.start.push_back(kernel.start[static_cast<std::size_t>(i)] - origin);
    slice.count.push_back(kernel.count[static_cast<std::size_t>(i)]);
    slice.offset.push_back(static_cast<int>(slice.weights.size()));
    const auto taps = kernel.weights.begin() + kernel.offset[static_cast<std::size_t>(i)];
    slice.weights.insert(slice.weights.end(), taps, taps + kernel.count[static_cast<std::size_t>(i)]);
  }
  return slice;
}

// Each of `height` rows of `in_width` pixels resampled to kernel.start.size() pixels.
__attribute__((target_clones("avx2", "default"))) std::vector<std::uint8_t> resize_horizontally(
    const std::uint8_t* source, int in_width, int height, int channels, const Kernel& kernel) {
  const int out_width = static_cast<int>(kernel.start.size());
  std::vector<std::uint8_t> result(static_cast<std::size_t>(out_width) * height * channels);
  // Enlarging takes four taps, reducing by up to two eight: those run with the tap count fixed.
  if (const std::optional<EvenKernel> even = even_kernel(kernel, in_width, 8)) {
#if defined(__x86_64__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (channels == 3 && ssse3)
      if (const std::optional<PairedKernel> paired = paired_kernel(*even)) {
        resize_rgb_rows_ssse3(source, in_width, height, result.data(), out_width, *even, *paired);
        return result;
      }
#endif
    const bool done = channels == 3 ? resize_even<3>(source, in_width, height, result.data(), out_width, *even)
                                    : resize_even<1>(source, in_width, height, result.data(), out_width, *even);
    if (done) return result;
  }
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in_row = source + static_cast<std::size_t>(y) * in_width * channels;
    std::uint8_t* out_row = result.data() + static_cast<std::size_t>(y) * out_width * channels;
    if (channels == 3)
      resize_row_horizontally<3>(in_row, out_row, out_width, kernel);
    else
      resize_row_horizontally<1>(in_row, out_row, out_width, kernel);
  }
  return result;
}

// One output row of the vertical pass from `Taps` source rows. With the tap count known at
// compile time the sum stays in a register and the loop over the row is vectorised; the sums are
// the same integers in the same order as the generic loop's, so the pixels are too.
template <int Taps>
void resize_row_vertically(const std::uint8_t* const* rows, const std::int32_t* weights, std::size_t length,
                           std::uint8_t* __restrict out_row) {
  // Copied out, so that stores to the row (bytes, which may alias anything) do not reload them.
  const std::uint8_t* in[Taps];
  std::int32_t weight[Taps];
  for (int k = 0; k < Taps; ++k) {
    in[k] = rows[k];
    weight[k] = weights[k];
  }
  for (std::size_t i = 0; i < length; ++i) {
    std::int32_t sum = 0;
    for (int k = 0; k < Taps; ++k) sum += weight[k] * in[k][i];
    out_row[i] = clamp_to_byte(sum);
  }
}

// Rows of `width` pixels resampled to kernel.start.size() rows.
__attribute__((target_clones("avx2", "default"))) std::vector<std::uint8_t> resize_vertically(
    const std::uint8_t* source, int width, int channels, const Kernel& kernel) {
  const int out_height = static_cast<int>(kernel.start.size());
  const std::size_t row_size = static_cast<std::size_t>(width) * channels;
  std::vector<std::uint8_t> result(row_size * out_height);
  std::vector<std::int32_t> sums(row_size);
  std::vector<const std::uint8_t*> rows;
  for (int y = 0; y < out_height; ++y) {
    const int count = kernel.count[y];
    const std::int32_t* weights = kernel.weights.data() + kernel.offset[y];
    rows.resize(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) rows[static_cast<std::size_t>(k)] = source + static_cast<std::size_t>(kernel.start[y] + k) * row_size;
    std::uint8_t* out_row = result.data() + static_cast<std::size_t>(y) * row_size;
    switch (count) {
      // Enlarging takes four taps; reducing by up to two, four to eight.
      case 1: resize_row_vertically<1>(rows.data(), weights, row_size, out_row); continue;
      case 2: resize_row_vertically<2>(rows.data(), weights, row_size, out_row); continue;
      case 3: resize_row_vertically<3>(rows.data(), weights, row_size, out_row); continue;
      case 4: resize_row_vertically<4>(rows.data(), weights, row_size, out_row); continue;
      case 5: resize_row_vertically<5>(rows.data(), weights, row_size, out_row); continue;
      case 6: resize_row_vertically<6>(rows.data(), weights, row_size, out_row); continue;
      case 7: resize_row_vertically<7>(rows.data(), weights, row_size, out_row); continue;
      case 8: resize_row_vertically<8>(rows.data(), weights, row_size, out_row); continue;
      default: break;
    }
    std::fill(sums.begin(), sums.end(), 0);
    for (int k = 0; k < count; ++k) {
      const std::int32_t weight = weights[k];
      const std::uint8_t* in_row = rows[static_cast<std::size_t>(k)];
      for (std::size_t i = 0; i < row_size; ++i) sums[i] += weight * in_row[i];
    }
    for (std::size_t i = 0; i < row_size; ++i) out_row[i] = clamp_to_byte(sums[i]);
  }
  return result;
}

std::vector<std::uint8_t> resize_pixels(const std::vector<std::uint8_t>& pixels, int in_width, int in_height,
                                        int channels, int out_width, int out_height) {
  if (in_width <= 0 || in_height <= 0)
    return std::vector<std::uint8_t>(static_cast<std::size_t>(out_width) * out_height * channels, 255);
  std::vector<std::uint8_t> current;
  const std::uint8_t* source = pixels.data();
  int width = in_width;
  if (out_width != in_width) {
    current = resize_horizontally(source, in_width, in_height, channels, make_kernel(in_width, out_width));
    source = current.data();
    width = out_width;
  }
  if (out_height != in_height) return resize_vertically(source, width, channels, make_kernel(in_height, out_height));
  if (source == pixels.data()) return pixels;
  return current;
}

template <typename Image>
Image resize_image(const Image& image, int width, int height, int channels) {
  Image result;
  result.width = std::max(1, width);
  result.height = std::max(1, height);
  result.pixels = resize_pixels(image.pixels, image.width, image.height, channels, result.width, result.height);
  return result;
}

template <typename Image>
Image crop_image(const Image& image, int x, int y, int width, int height, int channels) {
  const int left = std::clamp(x, 0, image.width);
  const int top = std::clamp(y, 0, image.height);
  const int right = std::clamp(x + std::max(0, width), 0, image.width);
  const int bottom = std::clamp(y + std::max(0, height), 0, image.height);
  Image result(right - left, bottom - top);
  for (int row = top; row < bottom; ++row) {
    std::memcpy(result.row(row - top), image.row(row) + static_cast<std::size_t>(left) * channels,
                static_cast<std::size_t>(right - left) * channels);
  }
  return result;
}

}  // namespace

RgbImage resize_bicubic(const RgbImage& image, int width, int height) {
  return resize_image(image, width, height, 3);
}

GreyImage resize_bicubic(const GreyImage& image, int width, int height) {
  return resize_image(image, width, height, 1);
}

RgbImage resize_bicubic_window(const RgbImage& image, int width, int height, int x, int y, int window_width,
                               int window_height) {
  width = std::max(1, width);
  height = std::max(1, height);
  const int left = std::clamp(x, 0, width);
  const int top = std::clamp(y, 0, height);
  const int right = std::clamp(x + std::max(0, window_width), left, width);
  const int bottom = std::clamp(y + std::max(0, window_height), top, height);
  RgbImage result(right - left, bottom - top);
  if (result.empty() || image.empty()) return result;
  // The source rows the window's rows are made from.
  std::optional<Kernel> rows;
  int first_row = top;
  int end_row = bottom;
  if (height != image.height) {
    rows = kernel_slice(make_kernel(image.height, height), top, bottom - top, 0);
    first_row = *std::min_element(rows->start.begin(), rows->start.end());
    end_row = 0;
    for (std::size_t i = 0; i < rows->start.size(); ++i) end_row = std::max(end_row, rows->start[i] + rows->count[i]);
    for (int& start : rows->start) start -= first_row;
  }
  // Those rows cut to the window's columns, resampled across where the width changes.
  const std::uint8_t* band = image.row(first_row);
  std::vector<std::uint8_t> across;
  if (width != image.width) {
    across = resize_horizontally(band, image.width, end_row - first_row, 3,
                                 kernel_slice(make_kernel(image.width, width), left, right - left, 0));
  } else {
    across.resize(static_cast<std::size_t>(right - left) * 3 * static_cast<std::size_t>(end_row - first_row));
    for (int row = first_row; row < end_row; ++row)
      std::memcpy(across.data() + static_cast<std::size_t>(row - first_row) * (right - left) * 3,
                  image.row(row) + static_cast<std::size_t>(left) * 3, static_cast<std::size_t>(right - left) * 3);
  }
  result.pixels = rows ? resize_vertically(across.data(), right - left, 3, *rows) : std::move(across);
  return result;
}

RgbImage resize_nearest(const RgbImage& image, int width, int height) {
  RgbImage result(std::max(1, width), std::max(1, height));
  if (image.empty()) return result;  // white, as the bicubic gives
  // The source pixel under the centre of each output pixel, in whole numbers.
  const auto under = [](int i, int in, int out) {
    return static_cast<int>((2 * static_cast<std::int64_t>(i) + 1) * in / (2 * static_cast<std::int64_t>(out)));
  };
  std::vector<std::size_t> column(static_cast<std::size_t>(result.width));
  for (int x = 0; x < result.width; ++x)
    column[static_cast<std::size_t>(x)] = static_cast<std::size_t>(under(x, image.width, result.width)) * 3;
  for (int y = 0; y < result.height; ++y) {
    const std::uint8_t* in = image.row(under(y, image.height, result.height));
    std::uint8_t* out = result.row(y);
    for (const std::size_t offset : column) {
      out[0] = in[offset];
      out[1] = in[offset + 1];
      out[2] = in[offset + 2];
      out += 3;
    }
  }
  return result;
}

RgbImage rotate_clockwise(const RgbImage& image, int degrees) {
  const int turn = normalized_degrees(degrees);
  const int w = image.width;
  const int h = image.height;
  if (turn == 0) return image;
  if (turn == 90 || turn == 270) {
    RgbImage result(h, w);
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* in = image.row(y);
      for (int x = 0; x < w; ++x) {
        // 90: (x, y) -> (h - 1 - y, x); 270: (x, y) -> (y, w - 1 - x).
        std::uint8_t* out = turn == 90 ? result.row(x) + static_cast<std::size_t>(h - 1 - y) * 3
                                       : result.row(w - 1 - x) + static_cast<std::size_t>(y) * 3;
        std::memcpy(out, in + static_cast<std::size_t>(x) * 3, 3);
      }
    }
    return result;
  }
  if (turn == 180) {
    RgbImage result(w, h);
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* in = image.row(y);
      std::uint8_t* out = result.row(h - 1 - y);
      for (int x = 0; x < w; ++x) std::memcpy(out + static_cast<std::size_t>(w - 1 - x) * 3, in + x * 3, 3);
    }
    return result;
  }

  const double radians = turn * M_PI / 180.0;
  const double cos_a = std::cos(radians);
  const double sin_a = std::sin(radians);
  // A hair of tolerance keeps exact sizes from growing by a pixel through rounding noise.
  const auto extent = [](double size) { return std::max(1, static_cast<int>(std::ceil(size - 1e-6))); };
  const int out_w = extent(w * std::fabs(cos_a) + h * std::fabs(sin_a));
  const int out_h = extent(w * std::fabs(sin_a) + h * std::fabs(cos_a));
  RgbImage result(out_w, out_h);
  const double in_cx = w / 2.0;
  const double in_cy = h / 2.0;
  const double out_cx = out_w / 2.0;
  const double out_cy = out_h / 2.0;
  const auto sample = [&](int x, int y, int c) -> double {
    if (x < 0 || y < 0 || x >= w || y >= h) return 255.0;
    return image.row(y)[x * 3 + c];
  };
  for (int oy = 0; oy < out_h; ++oy) {
    std::uint8_t* out = result.row(oy);
    for (int ox = 0; ox < out_w; ++ox) {
      // Clockwise on screen (y down) is the matrix [cos -sin; sin cos]; sample through its inverse.
      const double dx = ox + 0.5 - out_cx;
      const double dy = oy + 0.5 - out_cy;
      const double sx = dx * cos_a + dy * sin_a + in_cx - 0.5;
      const double sy = -dx * sin_a + dy * cos_a + in_cy - 0.5;
      if (sx <= -1 || sy <= -1 || sx >= w || sy >= h) continue;
      const int x0 = static_cast<int>(std::floor(sx));
      const int y0 = static_cast<int>(std::floor(sy));
      const double fx = sx - x0;
      const double fy = sy - y0;
      for (int c = 0; c < 3; ++c) {
        const double top = sample(x0, y0, c) * (1 - fx) + sample(x0 + 1, y0, c) * fx;
        const double bottom = sample(x0, y0 + 1, c) * (1 - fx) + sample(x0 + 1, y0 + 1, c) * fx;
        out[ox * 3 + c] = static_cast<std::uint8_t>(std::lround(top * (1 - fy) + bottom * fy));
      }
    }
  }
  return result;
}

namespace {

// The blocks [first_x, end_x) x [first_y, end_y) of shrink_by_blocks(image, factor) written into
// `result`, with column sums of type Sum, which must hold `factor` rows of 255.
template <typename Sum>
void shrink_blocks_summing(const RgbImage& image, int factor, int first_x, int first_y, int end_x, int end_y,
                           RgbImage& result) {
  // A band of rows is first summed byte by byte down its columns (a loop the compiler turns into
  // vector adds), then each block's columns across: the area is read once, in order.
  const std::size_t first_byte = 3 * static_cast<std::size_t>(first_x) * static_cast<std::size_t>(factor);
  const std::size_t end_byte =
      std::min(image.stride(), 3 * static_cast<std::size_t>(end_x) * static_cast<std::size_t>(factor));
  if (first_byte >= end_byte) return;
  std::vector<Sum> columns(end_byte - first_byte);
  // Rounded averages by a multiply and shift: a division per byte took a fifth of the time. For a
  // sum under 256 x count, (s * ceil(2^48 / count)) >> 48 is s / count exactly while count is
  // under 2^20 (blocks up to 1024 across); larger blocks divide.
  constexpr std::uint64_t kExactBelow = std::uint64_t{1} << 20;
  const auto reciprocal = [](std::uint64_t count) { return ((std::uint64_t{1} << 48) + count - 1) / count; };
  const auto average = [](std::uint64_t total, std::uint64_t count, std::uint64_t inverse) {
    const std::uint64_t rounded = total + count / 2;
    return static_cast<std::uint8_t>(count < kExactBelow ? (rounded * inverse) >> 48 : rounded / count);
  };
  for (int y = first_y; y < end_y; ++y) {
    std::fill(columns.begin(), columns.end(), Sum{0});
    const int rows = std::min(factor, image.height - y * factor);
    for (int r = 0; r < rows; ++r) {
      const std::uint8_t* in = image.row(y * factor + r) + first_byte;
      Sum* sum = columns.data();
      for (std::size_t i = 0; i < columns.size(); ++i) sum[i] = static_cast<Sum>(sum[i] + in[i]);
    }
    const auto full_count = static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(factor);
    const std::uint64_t full_inverse = reciprocal(full_count);
    std::uint8_t* out = result.row(y) + 3 * static_cast<std::size_t>(first_x);
    const Sum* sum = columns.data();
    for (int x = first_x; x < end_x; ++x) {
      const int across = std::min(factor, image.width - x * factor);
      std::uint32_t red = 0, green = 0, blue = 0;
      for (int c = 0; c < across; ++c, sum += 3) {
        red += sum[0];
        green += sum[1];
        blue += sum[2];
      }
      const std::uint64_t count = across == factor ? full_count : static_cast<std::uint64_t>(rows) * across;
      const std::uint64_t inverse = across == factor ? full_inverse : reciprocal(count);
      *out++ = average(red, count, inverse);
      *out++ = average(green, count, inverse);
      *out++ = average(blue, count, inverse);
    }
  }
}

void shrink_blocks(const RgbImage& image, int factor, int first_x, int first_y, int end_x, int end_y,
                   RgbImage& result) {
  // 16-bit sums (twice the lanes of a vector add) hold up to 257 rows of 255.
  if (factor <= 257)
    shrink_blocks_summing<std::uint16_t>(image, factor, first_x, first_y, end_x, end_y, result);
  else
    shrink_blocks_summing<std::uint32_t>(image, factor, first_x, first_y, end_x, end_y, result);
}

}  // namespace

RgbImage shrink_by_blocks(const RgbImage& image, int factor) {
  if (factor < 2 || image.empty()) return image;
  RgbImage result((image.width + factor - 1) / factor, (image.height + factor - 1) / factor);
  shrink_blocks(image, factor, 0, 0, result.width, result.height, result);
  return result;
}

void shrink_area_by_blocks(const RgbImage& image, int factor, int x, int y, int width, int height, RgbImage& shrunk) {
  if (factor < 2 || image.empty() || shrunk.width != (image.width + factor - 1) / factor ||
      shrunk.height != (image.height + factor - 1) / factor)
    throw std::invalid_argument("shrink_area_by_blocks: not the image's shrunk copy");
  const int left = std::clamp(x, 0, image.width);
  const int top = std::clamp(y, 0, image.height);
  const int right = std::clamp(x + std::max(0, width), left, image.width);
  const int bottom = std::clamp(y + std::max(0, height), top, image.height);
  if (left == right || top == bottom) return;
  shrink_blocks(image, factor, left / factor, top / factor, (right + factor - 1) / factor,
                (bottom + factor - 1) / factor, shrunk);
}

RgbImage crop(const RgbImage& image, int x, int y, int width, int height) {
  return crop_image(image, x, y, width, height, 3);
}

GreyImage crop(const GreyImage& image, int x, int y, int width, int height) {
  return crop_image(image, x, y, width, height, 1);
}

namespace {

// Where a source of this size placed at (x, y) lands inside the target.
struct Overlap {
  int left, top, right, bottom;
};

Overlap overlap(int target_width, int target_height, int width, int height, int x, int y) {
  return {std::max(0, x), std::max(0, y), std::min(target_width, x + width), std::min(target_height, y + height)};
}

}  // namespace

void paste(RgbImage& target, const RgbImage& source, int x, int y) {
  const auto [left, top, right, bottom] = overlap(target.width, target.height, source.width, source.height, x, y);
  if (left >= right || top >= bottom) return;
  for (int row = top; row < bottom; ++row) {
    std::memcpy(target.row(row) + static_cast<std::size_t>(left) * 3,
                source.row(row - y) + static_cast<std::size_t>(left - x) * 3,
                static_cast<std::size_t>(right - left) * 3);
  }
}

void paste(RgbImage& target, const GreyImage& source, int x, int y) {
  const auto [left, top, right, bottom] = overlap(target.width, target.height, source.width, source.height, x, y);
  if (left >= right || top >= bottom) return;
  for (int row = top; row < bottom; ++row) {
    const std::uint8_t* in = source.row(row - y) + (left - x);
    std::uint8_t* out = target.row(row) + static_cast<std::size_t>(left) * 3;
    for (int i = 0; i < right - left; ++i) out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = in[i];
  }
}

}  // namespace tabulon
