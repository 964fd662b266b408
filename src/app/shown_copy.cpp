#include "app/shown_copy.h"

#include "core/image/resample.h"

#include <QColor>

#include <algorithm>
#include <system_error>
#include <thread>

namespace tabulon {

void in_two_bands(int rows, int align, const std::function<void(int, int)>& work) {
  const int half = rows / 2 / align * align;
  if (half == 0) {
    work(0, rows);
    return;
  }
  std::thread lower;
  try {
    lower = std::thread([&work, half, rows] { work(half, rows); });
  } catch (const std::system_error&) {
    work(0, rows);
    return;
  }
  work(0, half);
  lower.join();
}

namespace {

// The columns [left, right) of the rows [first, end) of an RGB raster, written as 32-bit pixels
// into `bits`, `line` bytes a row.
void copy_area_as_rgb32(const RgbImage& image, int left, int right, int first, int end, uchar* bits, std::size_t line) {
  for (int y = first; y < end; ++y) {
    const std::uint8_t* in = image.row(y) + 3 * static_cast<std::size_t>(left);
    auto* out = reinterpret_cast<QRgb*>(bits + line * static_cast<std::size_t>(y));
    for (int x = left; x < right; ++x, in += 3) out[x] = qRgb(in[0], in[1], in[2]);
  }
}

}  // namespace

void copy_as_rgb32(const RgbImage& image, uchar* bits, std::size_t line) {
  constexpr std::size_t kTwoBandPixels = std::size_t{1} << 20;
  const auto copy_rows = [&](int first, int end) { copy_area_as_rgb32(image, 0, image.width, first, end, bits, line); };
  if (static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) < kTwoBandPixels) {
    copy_rows(0, image.height);
  } else {
    in_two_bands(image.height, 1, copy_rows);
  }
}

void ShownCopy::update(const RgbImage& page, const std::vector<PageArea>& changed) {
  if (!used()) return;
  if (small_.empty()) {
    if (page.empty()) return;
    small_ = RgbImage((page.width + factor_ - 1) / factor_, (page.height + factor_ - 1) / factor_);
    image_ = QImage(small_.width, small_.height, QImage::Format_RGB32);
    uchar* bits = image_.isNull() ? nullptr : image_.bits();
    const auto line = static_cast<std::size_t>(image_.bytesPerLine());
    in_two_bands(page.height, factor_, [&](int first, int end) {
      shrink_area_by_blocks(page, factor_, 0, first, page.width, end - first, small_);
      if (bits != nullptr)
        copy_area_as_rgb32(small_, 0, small_.width, first / factor_,
                           std::min(small_.height, (end + factor_ - 1) / factor_), bits, line);
    });
    return;
  }
  // Written where the GUI thread may still hold the last copy handed over: bits() gives this one
  // its own pixels first.
  uchar* bits = image_.isNull() ? nullptr : image_.bits();
  const auto line = static_cast<std::size_t>(image_.bytesPerLine());
  for (const PageArea& area : changed) {
    shrink_area_by_blocks(page, factor_, area.x, area.y, area.width, area.height, small_);
    if (bits == nullptr) continue;
    // The blocks the area touches, as shrink_area_by_blocks redid them.
    const auto start = [this](int at, int size) { return std::clamp(at, 0, size) / factor_; };
    const auto end = [this](int at, int size) { return (std::clamp(at, 0, size) + factor_ - 1) / factor_; };
    const int right = std::max(area.x, area.x + area.width);
    const int bottom = std::max(area.y, area.y + area.height);
    copy_area_as_rgb32(small_, start(area.x, page.width), std::min(small_.width, end(right, page.width)),
                       start(area.y, page.height), std::min(small_.height, end(bottom, page.height)), bits, line);
  }
}

}  // namespace tabulon
