// The copy of a preview page the size it is shown, and the loops that make pixmap pixels of pages.
#pragma once

#include "core/image/rgb_image.h"
#include "core/render/grid_generator.h"

#include <QImage>

#include <cstddef>
#include <functional>
#include <vector>

namespace tabulon {

// Runs work(first, end) over the rows [0, rows) in two bands, the lower on a thread of its own,
// each band a multiple of `align` rows but the last. For the page-sized loops run as a page is
// handed over: tens of milliseconds on one core, while the other has nothing to do. `work` must
// not throw.
void in_two_bands(int rows, int align, const std::function<void(int, int)>& work);

// An RGB raster written as 32-bit pixels (the layout a pixmap uses), `line` bytes a row. A page in
// two bands; a copy the size it is shown on one thread, for which starting a second costs about
// what it saves.
void copy_as_rgb32(const RgbImage& image, uchar* bits, std::size_t line);

// The page shrunk by whole blocks to about the size it is shown at `zoom` (never smaller), made on
// the runner: scaling the whole page on the GUI thread took tens of milliseconds from every change.
// While a page fills in, the copy is brought up to date only where cells were redrawn, in its
// pixmap layout too: shrinking or converting the whole page for each draft took the cores from the
// decodes the page waits for. The copy is kept twice, in turn: the one handed over last is still
// held by the GUI thread, and writing it would copy it whole (tens of milliseconds of a cold page,
// page faults included, beside its decodes). Not used when the page is shown at more than half its
// size.
class ShownCopy {
 public:
  explicit ShownCopy(double zoom) : factor_(zoom > 0 ? static_cast<int>(1.0 / zoom) : 1) {}

  bool used() const { return factor_ >= 2; }

  // Brings the copy up to date with `page`, where `changed` says it was redrawn (the whole page
  // the first time).
  void update(const RgbImage& page, const std::vector<PageArea>& changed);

  // Shares its pixels with the copy kept here: handing it over copies nothing.
  QImage image() const { return copies_[current_].image; }

 private:
  // small_ in the pixmap layout, and the blocks of small_ it does not show yet.
  struct Copy {
    QImage image;
    std::vector<PageArea> stale;
  };

  int factor_;
  RgbImage small_;
  Copy copies_[2];
  int current_ = 0;
};

}  // namespace tabulon
