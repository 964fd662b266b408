// Multi-page TIFF through libtiff, written through an OutputFile so it appears only when complete.
#include "core/export/tiff_document.h"

#include "core/image/srgb_profile.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tabulon {

namespace {

// Strips of this many rows compress well and keep the scratch copy small.
constexpr int ROWS_PER_STRIP = 32;
// With the horizontal predictor, level 1 makes an A4 page of photos about 8 % larger than level 6
// in half the time.
constexpr int DEFLATE_LEVEL = 1;

// TIFFClose may still write pending data, so the State and its file must be alive when this runs.
struct TiffClose {
  void operator()(TIFF* tiff) const noexcept { TIFFClose(tiff); }
};
// The options are needed only while opening; libtiff keeps the handlers it was given after they
// are freed.
struct OpenOptionsFree {
  void operator()(TIFFOpenOptions* options) const noexcept { TIFFOpenOptionsFree(options); }
};

}  // namespace

// Carries libtiff's callbacks and the first thing that went wrong. Its address is handed to
// libtiff both as the I/O handle and as the handlers' user data, so it must not move while `tiff`
// is open; TiffDocument therefore holds it by pointer. A callback only records an error, and
// TiffDocument's methods turn it into an ExportError once libtiff has returned.
struct TiffDocument::State {
  OutputFile* file = nullptr;
  std::string first_error;
  // Last, so it is closed first: closing an unfinished file still writes through `write`.
  std::unique_ptr<TIFF, TiffClose> tiff;

  static int on_error(TIFF*, void* user_data, const char* module, const char* format, va_list args) {
    auto* state = static_cast<State*>(user_data);
    // The first message is kept because later ones are often just consequences of it. Text beyond
    // 511 characters is cut off.
    if (state->first_error.empty()) {
      char text[512];
      std::vsnprintf(text, sizeof text, format, args);
      state->first_error = std::string(module ? module : "libtiff") + ": " + text;
    }
    return 1;  // handled: nothing is printed
  }
  static int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

  // The I/O procedures report failure by their results; no exception crosses libtiff.
  static tmsize_t read(thandle_t handle, void* data, tmsize_t size) {
    auto* state = static_cast<State*>(handle);
    try {
      return static_cast<tmsize_t>(state->file->read(data, static_cast<std::size_t>(size)));
    } catch (const std::exception& error) {
      state->note(error.what());
      return -1;
    }
  }
  static tmsize_t write(thandle_t handle, void* data, tmsize_t size) {
    auto* state = static_cast<State*>(handle);
    try {
      state->file->write(data, static_cast<std::size_t>(size));
      return size;
    } catch (const std::exception& error) {
      state->note(error.what());
      return -1;
    }
  }
  // `offset` is unsigned, so a negative move arrives wrapped around, and the addition wraps it
  // back: 8 bytes before the end of a 1000-byte file gives 992. SEEK_SET leaves the base at 0.
  static toff_t seek(thandle_t handle, toff_t offset, int whence) {
    auto* state = static_cast<State*>(handle);
    try {
      std::uint64_t base = 0;
      if (whence == SEEK_CUR) base = state->file->tell();
      if (whence == SEEK_END) base = state->file->size();
      state->file->seek(base + offset);
      return base + offset;
    } catch (const std::exception& error) {
      state->note(error.what());
      return static_cast<toff_t>(-1);
    }
  }
  static int close(thandle_t) { return 0; }  // the OutputFile closes on commit
  // There is no failure value to return here, so 0 is given and the noted error makes complete()
  // refuse the file.
  static toff_t size(thandle_t handle) {
    auto* state = static_cast<State*>(handle);
    try {
      return state->file->size();
    } catch (const std::exception& error) {
      state->note(error.what());
      return 0;
    }
  }
  // Returning 0 says that the file cannot be memory-mapped, so libtiff uses `read` instead, and
  // `unmap` has nothing to undo.
  static int map(thandle_t, void**, toff_t*) { return 0; }
  static void unmap(thandle_t, void*, toff_t) {}

  void note(const std::string& text) {
    if (first_error.empty()) first_error = text;
  }
  // Appends the recorded cause, if there is one, to the step that failed.
  [[noreturn]] void fail(const std::string& what) const {
    throw ExportError(what + (first_error.empty() ? std::string() : ": " + first_error));
  }
};

TiffDocument::TiffDocument(std::unique_ptr<OutputFile> file, int dpi, bool big_tiff)
    : MultiPageWriter("TIFF file"),
      file_(std::move(file)),
      state_(std::make_unique<State>()),
      dpi_(dpi),
      big_tiff_(big_tiff) {
  // Set before start(), because opening a TIFF for writing already calls the I/O procedures.
  state_->file = file_.get();
}

// Defined here because deleting the State needs its full definition.
TiffDocument::~TiffDocument() = default;

void TiffDocument::start(int first_page_width, int first_page_height, int expected_pages) {
  // An unknown page count (0) is taken as one page, so only `big_tiff_` or a huge first page then
  // selects BigTIFF. The choice is final: the header is written on opening, and classic TIFF
  // offsets have 32 bits.
  const bool big = big_tiff_ || needs_big_tiff(first_page_width, first_page_height, std::max(expected_pages, 1));
  // Handlers set through options belong to this one file, leaving libtiff's global handlers alone.
  const std::unique_ptr<TIFFOpenOptions, OpenOptionsFree> options(TIFFOpenOptionsAlloc());
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &State::on_error, state_.get());
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &State::on_warning, state_.get());
  // The name serves libtiff's messages only; all bytes go through the callbacks.
  state_->tiff.reset(TIFFClientOpenExt(file_->target().c_str(), big ? "w8" : "w", state_.get(), &State::read,
                                       &State::write, &State::seek, &State::close, &State::size, &State::map,
                                       &State::unmap, options.get()));
  if (!state_->tiff) state_->fail("cannot start TIFF file " + file_->target());
}

void TiffDocument::write_page(const RgbImage& page) {
  TIFF* tiff = state_->tiff.get();
  const int rows_per_strip = std::min(ROWS_PER_STRIP, page.height);
  // The chain stops at the first field refused. Compression must come before ZIPQUALITY and
  // PREDICTOR, which libtiff knows only once the Deflate codec is chosen.
  const bool fields_set =
      TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE) &&
      TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(page.width)) &&
      TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(page.height)) &&
      TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3) && TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) &&
      TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
      TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
      TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
      TIFFSetField(tiff, TIFFTAG_ZIPQUALITY, DEFLATE_LEVEL) &&
      TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
      TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(rows_per_strip)) &&
      TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<double>(dpi_)) &&
      TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<double>(dpi_)) &&
      TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) && TIFFSetField(tiff, TIFFTAG_SOFTWARE, "Tabulon") &&
      // Pages are sRGB, and say so.
      TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(srgb_icc_profile().size()),
                   srgb_icc_profile().data());
  if (!fields_set) state_->fail("cannot describe TIFF page");

  // libtiff may change the buffer it is given (the predictor), so it gets a copy of each strip.
  std::vector<std::uint8_t> strip(page.stride() * static_cast<std::size_t>(rows_per_strip));
  tstrip_t index = 0;
  // A page of 3508 rows takes 110 strips: 109 of 32 rows and a last one of 20, for which only the
  // filled part of the buffer is passed on.
  for (int y = 0; y < page.height; y += rows_per_strip, ++index) {
    const int rows = std::min(rows_per_strip, page.height - y);
    const std::size_t bytes = page.stride() * static_cast<std::size_t>(rows);
    std::memcpy(strip.data(), page.row(y), bytes);
    if (TIFFWriteEncodedStrip(tiff, index, strip.data(), static_cast<tmsize_t>(bytes)) < 0)
      state_->fail("cannot write TIFF page");
  }
  // Ends this page and starts an empty directory, which is why each page sets all its fields
  // again.
  if (!TIFFWriteDirectory(tiff)) state_->fail("cannot write TIFF page");
}

void TiffDocument::complete() {
  // TIFFClose returns nothing, so an error while closing shows only in `first_error`. That is why
  // the check follows the reset, and the commit comes after both.
  const bool flushed = TIFFFlush(state_->tiff.get()) != 0;
  state_->tiff.reset();
  if (!flushed || !state_->first_error.empty()) state_->fail("cannot complete TIFF file");
  file_->commit();
}

void TiffDocument::discard() noexcept {
  // Closing may still write through the State, so the file pointer is cleared and the file
  // released only afterwards.
  state_->tiff.reset();
  state_->file = nullptr;
  file_.reset();
}

bool needs_big_tiff(int page_width, int page_height, int page_count) {
  // Starting with 3.0 makes the whole product a double, which cannot overflow as int would. An A4
  // page at 300 dpi (2480 x 3508) is 26,099,520 bytes, so 156 pages stay below the limit of about
  // 4.08 billion and 157 need BigTIFF.
  const double raw_bytes = 3.0 * page_width * page_height * page_count;
  // Headroom for directories, and for Deflate growing incompressible data slightly.
  return raw_bytes > 0.95 * 4294967296.0;
}

}  // namespace tabulon
