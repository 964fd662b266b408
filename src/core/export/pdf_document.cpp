// PDF through cairo's PDF surface, streamed into an OutputFile.
#include "core/export/pdf_document.h"

#include "core/export/page_encoders.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <string>

namespace tabulon {

struct PdfDocument::State {
  cairo_surface_t* surface = nullptr;
  OutputFile* file = nullptr;
  std::string first_error;

  static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length) {
    auto* state = static_cast<State*>(closure);
    try {
      state->file->write(data, length);
      return CAIRO_STATUS_SUCCESS;
    } catch (const std::exception& error) {
      if (state->first_error.empty()) state->first_error = error.what();
      return CAIRO_STATUS_WRITE_ERROR;
    }
  }

  void check(const char* what) const {
    const cairo_status_t status = cairo_surface_status(surface);
    if (status == CAIRO_STATUS_SUCCESS && first_error.empty()) return;
    throw ExportError(std::string(what) + ": " +
                      (first_error.empty() ? cairo_status_to_string(status) : first_error.c_str()));
  }
};

PdfDocument::PdfDocument(std::unique_ptr<OutputFile> file, int dpi)
    : file_(std::move(file)), state_(std::make_unique<State>()), dpi_(dpi) {
  if (dpi_ <= 0) throw ExportError("resolution must be positive");
  state_->file = file_.get();
  // Every page sets its own size; this one is replaced before anything is drawn.
  state_->surface = cairo_pdf_surface_create_for_stream(&State::write, state_.get(), 595.0, 842.0);
  state_->check("cannot start PDF file");
  cairo_pdf_surface_set_metadata(state_->surface, CAIRO_PDF_METADATA_CREATOR, "Tabulon");
}

PdfDocument::~PdfDocument() {
  if (state_->surface != nullptr) cairo_surface_destroy(state_->surface);
}

void PdfDocument::add_page(const RgbImage& page) { add_jpeg_page(page.width, page.height, encode_jpeg(page, dpi_)); }

void PdfDocument::add_jpeg_page(int width, int height, std::vector<std::uint8_t> jpeg) {
  if (state_->surface == nullptr) throw ExportError("PDF file already finished");
  if (width <= 0 || height <= 0) throw ExportError("page has no pixels");
  const double points_per_pixel = 72.0 / dpi_;
  cairo_pdf_surface_set_size(state_->surface, width * points_per_pixel, height * points_per_pixel);

  // cairo embeds the JPEG bytes as they are and draws an image across its surface's extent. A
  // page-sized surface would cost a page of (never used) pixels, which cairo copies when the
  // surface is released while the document still refers to it; a one-pixel surface scaled to the
  // page places the same image on the same rectangle.
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  auto* bytes = new std::vector<std::uint8_t>(std::move(jpeg));
  const cairo_status_t attached = cairo_surface_set_mime_data(
      image, CAIRO_MIME_TYPE_JPEG, bytes->data(), bytes->size(),
      [](void* data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, bytes);
  if (attached != CAIRO_STATUS_SUCCESS) {
    delete bytes;
    cairo_surface_destroy(image);
    throw ExportError(std::string("cannot attach PDF page: ") + cairo_status_to_string(attached));
  }
  cairo_t* cr = cairo_create(state_->surface);
  cairo_scale(cr, width * points_per_pixel, height * points_per_pixel);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(image);
  cairo_surface_show_page(state_->surface);
  state_->check("cannot write PDF page");
  ++pages_;
}

void PdfDocument::finish() {
  if (state_->surface == nullptr) throw ExportError("PDF file already finished");
  if (pages_ == 0) throw ExportError("a PDF file needs at least one page");
  cairo_surface_finish(state_->surface);
  state_->check("cannot complete PDF file");
  cairo_surface_destroy(state_->surface);
  state_->surface = nullptr;
  file_->commit();
}

}  // namespace tabulon
