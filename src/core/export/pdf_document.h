// A multi-page PDF written page by page with cairo: each page measures exactly its pixel size at
// the given resolution (2480 x 3508 px at 300 dpi -> 595.2 x 841.92 pt) and embeds the page as
// one JPEG image. cairo writes the images when the document finishes, so each page is held as
// its JPEG bytes (about a twentieth of its pixels) until then.
#pragma once

#include "core/export/output_file.h"
#include "core/image/rgb_image.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tabulon {

class PdfDocument {
 public:
  explicit PdfDocument(std::unique_ptr<OutputFile> file, int dpi);
  ~PdfDocument();  // an unfinished document leaves nothing behind
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  // Appends the page after the pages already added. Throws ExportError.
  void add_page(const RgbImage& page);
  // The same, with the page already encoded by encode_jpeg at this document's resolution.
  void add_jpeg_page(int width, int height, std::vector<std::uint8_t> jpeg);
  // Completes the file and puts it at its target. Throws ExportError.
  void finish();

  int page_count() const { return pages_; }

  struct State;  // the cairo surface and the first write failure

 private:
  std::unique_ptr<OutputFile> file_;
  std::unique_ptr<State> state_;
  int dpi_;
  int pages_ = 0;
};

}  // namespace tabulon
