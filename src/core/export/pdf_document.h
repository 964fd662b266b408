// A multi-page PDF written page by page with cairo: each page measures exactly its pixel size at
// the given resolution (2480 x 3508 px at 300 dpi -> 595.2 x 841.92 pt) and embeds the page as
// one JPEG image. cairo writes the images when the document finishes, so each page is held as
// its JPEG bytes (about a twentieth of its pixels) until then.
#pragma once

#include "core/export/multi_page_writer.h"
#include "core/export/output_file.h"
#include "core/render/page_text.h"

#include <memory>
#include <string>

struct _cairo_surface;  // cairo_surface_t

namespace tabulon {

class PdfDocument final : public MultiPageWriter {
 public:
  // Throws ExportError for a resolution that is not positive.
  PdfDocument(std::unique_ptr<OutputFile> file, int dpi);
  ~PdfDocument() override;  // an uncommitted document leaves nothing behind

  // Text drawn as text over the next page's picture: glyphs of the caption fonts, subset and
  // embedded by cairo, with their characters, so they can be searched and copied.
  void set_next_page_text(PageText text);
  // The JPEG quality of the page pictures (default: that of exported JPG pages).
  void set_jpeg_quality(int quality) { jpeg_quality_ = quality; }
  // The document's Title; empty leaves it unset. Before the first page.
  void set_title(std::string title) { title_ = std::move(title); }

  struct State;  // the cairo surface and the first write failure

 private:
  void start(int first_page_width, int first_page_height, int expected_pages) override;
  void write_page(const RgbImage& page) override;
  void complete() override;
  void discard() noexcept override;
  void draw_text(::_cairo_surface* surface, const PageText& text, double points_per_pixel);

  std::unique_ptr<OutputFile> file_;
  std::unique_ptr<State> state_;  // released before file_: the surface writes into it until it goes
  int dpi_;
  int jpeg_quality_;
  std::string title_;
  PageText next_text_;
};

}  // namespace tabulon
