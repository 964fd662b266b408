/*
 * Shrinks a page by whole blocks and keeps the result as 32-bit images ready to show. The first
 * update converts the whole page in two bands; later ones redo only the blocks under the changed
 * areas. Two images take turns, each with a list of the areas it has yet to catch up on, so one
 * can be written while the other is still held elsewhere.
 */
#include "app/shown_copy.h"

#include "core/image/resample.h"

#include <QColor>

#include <algorithm>
#include <system_error>
#include <thread>

namespace tabulon {

void in_two_bands(int rows, int align, const std::function<void(int, int)>& work) {
  // The split is rounded down to a multiple of align: 10 rows with align 4 give bands of 4 and 6
  // rows. With 7 rows it comes to 0, and all the work is done here.
  const int half = rows / 2 / align * align;
  if (half == 0) {
    work(0, rows);
    return;
  }
  std::thread lower;
  try {
    lower = std::thread([&work, half, rows] { work(half, rows); });
  } catch (const std::system_error&) {
    // When no thread can be started, the whole range is done on this one.
    work(0, rows);
    return;
  }
  work(0, half);
  // The lower band uses `work` by reference, so it has to end before this returns.
  lower.join();
}

namespace {

// The columns [left, right) of the rows [first, end) of an RGB raster, written as 32-bit pixels
// into `bits`, `line` bytes a row.
void copy_area_as_rgb32(const RgbImage& image, int left, int right, int first, int end, uchar* bits, std::size_t line) {
  for (int y = first; y < end; ++y) {
    const std::uint8_t* in = image.row(y) + 3 * static_cast<std::size_t>(left);
    // `bits` is the start of the whole image, not of the area: y and x are positions in the full
    // raster.
    auto* out = reinterpret_cast<QRgb*>(bits + line * static_cast<std::size_t>(y));
    for (int x = left; x < right; ++x, in += 3) out[x] = qRgb(in[0], in[1], in[2]);
  }
}

}  // namespace

void copy_as_rgb32(const RgbImage& image, uchar* bits, std::size_t line) {
  // 1,048,576 pixels: 1000 by 1000 stays on one thread, 1200 by 1000 is split.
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
    // Rounded up, so a partial block at the edge gets a pixel too: 1001 columns at factor 4 give
    // 251.
    small_ = RgbImage((page.width + factor_ - 1) / factor_, (page.height + factor_ - 1) / factor_);
    QImage& image = copies_[current_].image;
    image = QImage(small_.width, small_.height, QImage::Format_RGB32);
    // bits() may detach the image, so it is called once here, before both bands write through the
    // pointer.
    uchar* bits = image.isNull() ? nullptr : image.bits();
    const auto line = static_cast<std::size_t>(image.bytesPerLine());
    // Aligned to the factor, so no block is split between the bands and each writes its own rows
    // of small_.
    in_two_bands(page.height, factor_, [&](int first, int end) {
      shrink_area_by_blocks(page, factor_, 0, first, page.width, end - first, small_);
      if (bits != nullptr)
        copy_area_as_rgb32(small_, 0, small_.width, first / factor_,
                           std::min(small_.height, (end + factor_ - 1) / factor_), bits, line);
    });
    copies_[1 - current_].stale = {{0, 0, small_.width, small_.height}};
    return;
  }
  for (const PageArea& area : changed) {
    shrink_area_by_blocks(page, factor_, area.x, area.y, area.width, area.height, small_);
    // The blocks the area touches, as shrink_area_by_blocks redid them.
    const auto start = [this](int at, int size) { return std::clamp(at, 0, size) / factor_; };
    // The start rounds down and the end up: at factor 4, an area from column 5 to 11 covers blocks
    // 1 and 2.
    const auto end = [this](int at, int size) { return (std::clamp(at, 0, size) + factor_ - 1) / factor_; };
    const int left = start(area.x, page.width);
    const int top = start(area.y, page.height);
    const int right = std::min(small_.width, end(std::max(area.x, area.x + area.width), page.width));
    const int bottom = std::min(small_.height, end(std::max(area.y, area.y + area.height), page.height));
    if (left >= right || top >= bottom) continue;
    // Both copies note the area, though only one is written below; the other catches up on its
    // turn.
    for (Copy& copy : copies_) {
      // A copy left alone for many hand-overs is made again whole, once.
      constexpr std::size_t kMostAreas = 64;
      if (copy.stale.size() >= kMostAreas) {
        copy.stale = {{0, 0, small_.width, small_.height}};
      } else {
        copy.stale.push_back({left, top, right - left, bottom - top});
      }
    }
  }
  // The copy the GUI thread no longer holds, if either; bits() copies one still held.
  const auto free = [](const Copy& copy) { return copy.image.isNull() || copy.image.isDetached(); };
  if (!free(copies_[current_]) && free(copies_[1 - current_])) current_ = 1 - current_;
  Copy& copy = copies_[current_];
  // The second copy is made when first needed. Its stale list has covered the whole of small_
  // since the first update, so every pixel gets written.
  if (copy.image.isNull()) copy.image = QImage(small_.width, small_.height, QImage::Format_RGB32);
  uchar* bits = copy.image.isNull() ? nullptr : copy.image.bits();
  const auto line = static_cast<std::size_t>(copy.image.bytesPerLine());
  if (bits != nullptr)
    for (const PageArea& area : copy.stale)
      copy_area_as_rgb32(small_, area.x, area.x + area.width, area.y, area.y + area.height, bits, line);
  copy.stale.clear();
}

}  // namespace tabulon
