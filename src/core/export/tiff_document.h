// A multi-page TIFF written page by page: one directory per page, Deflate, resolution in inches.
#pragma once

#include "core/export/output_file.h"
#include "core/image/rgb_image.h"

#include <memory>
#include <string>

namespace tabulon {

class TiffDocument {
 public:
  // Starts the file. `big_tiff` lifts the classic format's 4 GiB limit for very long exports.
  TiffDocument(std::unique_ptr<OutputFile> file, int dpi, bool big_tiff = false);
  ~TiffDocument();  // an unfinished document leaves nothing behind
  TiffDocument(const TiffDocument&) = delete;
  TiffDocument& operator=(const TiffDocument&) = delete;

  // Appends the page as the next directory. Throws ExportError.
  void add_page(const RgbImage& page);
  // Completes the file and puts it at its target. Throws ExportError.
  void finish();

  int page_count() const { return pages_; }

  struct State;  // the libtiff handle and the messages it reported

 private:
  std::unique_ptr<OutputFile> file_;
  std::unique_ptr<State> state_;
  int dpi_;
  int pages_ = 0;
};

// Whether an export of this many pages of this size needs BigTIFF: the pages, stored as they
// are, would not fit in the 4 GiB that classic TIFF offsets can reach.
bool needs_big_tiff(int page_width, int page_height, int page_count);

}  // namespace tabulon
