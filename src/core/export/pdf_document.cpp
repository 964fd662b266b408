// PDF through cairo's PDF surface, streamed into an OutputFile.
#include "core/export/pdf_document.h"

#include "core/export/page_encoders.h"
#include "core/export/pdf_output_intent.h"
#include "core/strings/printable.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <mutex>

#include <cstdint>
#include <string>
#include <utility>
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
struct FontFaceRelease {
  void operator()(cairo_font_face_t* face) const noexcept { cairo_font_face_destroy(face); }
};
using FontFaceOwner = std::unique_ptr<cairo_font_face_t, FontFaceRelease>;

// One FreeType library for every PDF's faces, never closed: cairo may release a face after the
// document that made it is gone. Faces are opened one at a time.
std::mutex freetype_mutex;
FT_Library freetype() {
  static FT_Library library = [] {
    FT_Library made = nullptr;
    if (FT_Init_FreeType(&made) != 0) made = nullptr;
    return made;
  }();
  return library;
}

// A FreeType face over font data, released (with the data it reads) when cairo lets go of it.
struct OpenedFace {
  FT_Face face = nullptr;
  std::shared_ptr<const void> owner;
};
const cairo_user_data_key_t kOpenedFaceKey{};

FontFaceOwner open_cairo_face(const FaceData& data) {
  const std::lock_guard lock(freetype_mutex);
  FT_Library library = freetype();
  if (library == nullptr) throw ExportError("cannot start FreeType for the PDF's text");
  auto opened = std::make_unique<OpenedFace>();
  opened->owner = data.owner;
  if (FT_New_Memory_Face(library, data.bytes, static_cast<FT_Long>(data.size), data.index, &opened->face) != 0)
    throw ExportError("cannot read the font " + data.name + " for the PDF's text");
  FontFaceOwner face(cairo_ft_font_face_create_for_ft_face(opened->face, 0));
  const cairo_status_t status = cairo_font_face_set_user_data(face.get(), &kOpenedFaceKey, opened.get(), [](void* p) {
    auto* done = static_cast<OpenedFace*>(p);
    const std::lock_guard lock(freetype_mutex);
    FT_Done_Face(done->face);
    delete done;
  });
  if (status != CAIRO_STATUS_SUCCESS) {
    FT_Done_Face(opened->face);
    throw ExportError(std::string("cannot use a font for the PDF's text: ") + cairo_status_to_string(status));
  }
  static_cast<void>(opened.release());
  return face;
}

}  // namespace

struct PdfDocument::State {
  OutputFile* file = nullptr;
  std::string first_error;
  // Each face opened once per document, so cairo subsets it once.
  std::map<std::pair<const std::uint8_t*, int>, FontFaceOwner> faces;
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
    : MultiPageWriter("PDF file"), file_(std::move(file)), state_(std::make_unique<State>()), dpi_(dpi),
      jpeg_quality_(EXPORT_JPEG_QUALITY) {
  if (dpi_ <= 0) throw ExportError("resolution must be positive");
  state_->file = file_.get();
}

PdfDocument::~PdfDocument() = default;

void PdfDocument::start(int, int, int) {
  // Every page sets its own size; this one is replaced before anything is drawn.
  state_->surface.reset(cairo_pdf_surface_create_for_stream(&State::write, state_.get(), 595.0, 842.0));
  state_->check("cannot start PDF file");
  cairo_pdf_surface_set_metadata(state_->surface.get(), CAIRO_PDF_METADATA_CREATOR, "Tabulon");
  // A file name may hold control characters and bytes that are not UTF-8, which cairo refuses
  // (failing the whole document): escaped, as in captions.
  if (!title_.empty())
    cairo_pdf_surface_set_metadata(state_->surface.get(), CAIRO_PDF_METADATA_TITLE, printable(title_).c_str());
}

void PdfDocument::set_next_page_text(PageText text) { next_text_ = std::move(text); }

void PdfDocument::write_page(const RgbImage& page) {
  std::vector<std::uint8_t> jpeg = encode_jpeg(page, dpi_, jpeg_quality_);
  const PageText text = std::exchange(next_text_, {});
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
  if (!text.empty()) draw_text(surface, text, points_per_pixel);
  cairo_surface_show_page(surface);
  state_->check("cannot write PDF page");
}

void PdfDocument::draw_text(cairo_surface_t* surface, const PageText& text, double points_per_pixel) {
  const ContextOwner cr(cairo_create(surface));
  cairo_scale(cr.get(), points_per_pixel, points_per_pixel);
  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
  for (const TextRun& run : text) {
    if (run.glyphs.empty()) continue;
    auto& face = state_->faces[{run.face.bytes, run.face.index}];
    if (!face) face = open_cairo_face(run.face);
    cairo_set_font_face(cr.get(), face.get());
    cairo_set_font_size(cr.get(), run.pixel_size);
    cairo_set_source_rgb(cr.get(), run.colour[0] / 255.0, run.colour[1] / 255.0, run.colour[2] / 255.0);
    glyphs.clear();
    for (const TextRun::Glyph& glyph : run.glyphs) glyphs.push_back({glyph.id, glyph.x, glyph.y});
    // Clusters tie glyphs to their characters, in order: the bytes up to the next cluster.
    clusters.clear();
    for (std::size_t i = 0; i < run.glyphs.size() && !run.text.empty(); ++i) {
      if (i > 0 && run.glyphs[i].cluster == run.glyphs[i - 1].cluster) {
        ++clusters.back().num_glyphs;
        continue;
      }
      std::size_t next = i + 1;
      while (next < run.glyphs.size() && run.glyphs[next].cluster == run.glyphs[i].cluster) ++next;
      const unsigned end = next < run.glyphs.size() ? run.glyphs[next].cluster : static_cast<unsigned>(run.text.size());
      clusters.push_back({static_cast<int>(end - run.glyphs[i].cluster), 1});
    }
    if (!run.text.empty() && !run.glyphs.empty() && run.glyphs.front().cluster == 0)
      cairo_show_text_glyphs(cr.get(), run.text.data(), static_cast<int>(run.text.size()), glyphs.data(),
                             static_cast<int>(glyphs.size()), clusters.data(), static_cast<int>(clusters.size()),
                             static_cast<cairo_text_cluster_flags_t>(0));
    else
      cairo_show_glyphs(cr.get(), glyphs.data(), static_cast<int>(glyphs.size()));
  }
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
    throw ExportError(std::string("cannot draw a PDF page's text: ") + cairo_status_to_string(cairo_status(cr.get())));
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
