// PDF through cairo's PDF surface, streamed into an OutputFile.
#include "core/export/pdf_document.h"

#include "core/export/page_encoders.h"
#include "core/export/pdf_output_intent.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tabulon {

namespace {

struct SurfaceRelease {
  void operator()(cairo_surface_t* surface) const noexcept { cairo_surface_destroy(surface); }
};
struct ContextRelease {
  void operator()(cairo_t* context) const noexcept { cairo_destroy(context); }
};
using SurfaceOwner = std::unique_ptr<cairo_surface_t, SurfaceRelease>;
using ContextOwner = std::unique_ptr<cairo_t, ContextRelease>;

}  // namespace

struct PdfDocument::State {
  OutputFile* file = nullptr;
  std::string first_error;
  // Last, so it is released first: releasing an unfinished surface still writes through `write`.
  SurfaceOwner surface;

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
    const cairo_status_t status = cairo_surface_status(surface.get());
    if (status == CAIRO_STATUS_SUCCESS && first_error.empty()) return;
    throw ExportError(std::string(what) + ": " +
                      (first_error.empty() ? cairo_status_to_string(status) : first_error.c_str()));
  }
};

PdfDocument::PdfDocument(std::unique_ptr<OutputFile> file, int dpi)
    : MultiPageWriter("PDF file"), file_(std::move(file)), state_(std::make_unique<State>()), dpi_(dpi) {
  if (dpi_ <= 0) throw ExportError("resolution must be positive");
  state_->file = file_.get();
}

PdfDocument::~PdfDocument() = default;

void PdfDocument::start(int, int, int) {
  // Every page sets its own size; this one is replaced before anything is drawn.
  state_->surface.reset(cairo_pdf_surface_create_for_stream(&State::write, state_.get(), 595.0, 842.0));
  state_->check("cannot start PDF file");
  cairo_pdf_surface_set_metadata(state_->surface.get(), CAIRO_PDF_METADATA_CREATOR, "Tabulon");
}

void PdfDocument::write_page(const RgbImage& page) {
  std::vector<std::uint8_t> jpeg = encode_jpeg(page, dpi_);
  cairo_surface_t* surface = state_->surface.get();
  const double points_per_pixel = 72.0 / dpi_;
  const double width = page.width * points_per_pixel;
  const double height = page.height * points_per_pixel;
  cairo_pdf_surface_set_size(surface, width, height);

  // cairo embeds the JPEG bytes as they are and draws an image across its surface's extent. A
  // page-sized surface would cost a page of (never used) pixels, which cairo copies when the
  // surface is released while the document still refers to it; a one-pixel surface scaled to the
  // page places the same image on the same rectangle.
  {
    const SurfaceOwner image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1));
    auto bytes = std::make_unique<std::vector<std::uint8_t>>(std::move(jpeg));
    const cairo_status_t attached = cairo_surface_set_mime_data(
        image.get(), CAIRO_MIME_TYPE_JPEG, bytes->data(), bytes->size(),
        [](void* data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, bytes.get());
    if (attached != CAIRO_STATUS_SUCCESS)
      throw ExportError(std::string("cannot attach PDF page: ") + cairo_status_to_string(attached));
    static_cast<void>(bytes.release());  // the surface frees them now
    const ContextOwner cr(cairo_create(surface));
    cairo_scale(cr.get(), width, height);
    cairo_set_source_surface(cr.get(), image.get(), 0, 0);
    cairo_paint(cr.get());
  }  // the context goes before the image, and both before the page is shown
  cairo_surface_show_page(surface);
  state_->check("cannot write PDF page");
}

void PdfDocument::complete() {
  cairo_surface_finish(state_->surface.get());
  state_->check("cannot complete PDF file");
  state_->surface.reset();
  // Pages are sRGB. Should cairo ever end its files another way, they stay valid, only unmarked.
  append_srgb_output_intent(*file_);
  file_->commit();
}

void PdfDocument::discard() noexcept {
  state_->surface.reset();
  state_->file = nullptr;
  file_.reset();
}

}  // namespace tabulon
