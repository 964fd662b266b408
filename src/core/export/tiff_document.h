// A multi-page TIFF written page by page: one directory per page, Deflate, resolution in inches.
#pragma once

#include "core/export/multi_page_writer.h"
#include "core/export/output_file.h"

#include <memory>

namespace tabulon {

class TiffDocument final : public MultiPageWriter {
 public:
  // `big_tiff` asks for BigTIFF whatever the pages; begin also chooses it when the expected pages
  // would pass the classic format's 4 GiB limit.
  TiffDocument(std::unique_ptr<OutputFile> file, int dpi, bool big_tiff = false);
  ~TiffDocument() override;  // an uncommitted document leaves nothing behind

  struct State;  // the libtiff handle and the messages it reported

 private:
  void start(int first_page_width, int first_page_height, int expected_pages) override;
  void write_page(const RgbImage& page) override;
  void complete() override;
  void discard() noexcept override;

  std::unique_ptr<OutputFile> file_;
  std::unique_ptr<State> state_;  // released before file_: closing the handle writes into it
  int dpi_;
  bool big_tiff_;
};

// Whether an export of this many pages of this size needs BigTIFF: the pages, stored as they
// are, would not fit in the 4 GiB that classic TIFF offsets can reach.
bool needs_big_tiff(int page_width, int page_height, int page_count);

}  // namespace tabulon
