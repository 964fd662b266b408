// JPEG through libjpeg-turbo (whose JFIF header carries the density) and PNG through libpng.
// Driven directly because the pages must say 300 dpi in the JFIF header itself: libvips' jpegsave
// writes no JFIF segment at all once metadata is stripped.
// Both libraries report errors by long jump; nothing with a destructor lives across a setjmp.
// Pages are sRGB and say so: JPEG carries a compact sRGB profile, PNG the sRGB chunk.
#include "core/export/page_encoders.h"

#include "core/image/srgb_profile.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <jpeglib.h>
#include <png.h>

namespace tabulon {

namespace {

void check_page(const RgbImage& page) {
  if (page.empty() || page.pixels.size() != page.stride() * static_cast<std::size_t>(page.height))
    throw ExportError("page has no pixels");
}

struct JpegErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpeg_error_exit(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrorManager*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// Returns false with `message` filled when libjpeg failed.
bool compress_jpeg(const RgbImage& page, int dpi, int quality, const std::vector<std::uint8_t>& profile,
                   unsigned char** out, unsigned long* out_size, char* message) {
  jpeg_compress_struct info;
  JpegErrorManager errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = jpeg_error_exit;
  errors.message[0] = '\0';
  if (setjmp(errors.jump)) {
    std::snprintf(message, JMSG_LENGTH_MAX, "%s", errors.message);
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, out, out_size);
  info.image_width = static_cast<JDIMENSION>(page.width);
  info.image_height = static_cast<JDIMENSION>(page.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  info.write_JFIF_header = TRUE;
  info.density_unit = 1;  // dots per inch
  info.X_density = static_cast<UINT16>(dpi);
  info.Y_density = static_cast<UINT16>(dpi);
  jpeg_start_compress(&info, TRUE);
  if (!profile.empty()) jpeg_write_icc_profile(&info, profile.data(), static_cast<unsigned>(profile.size()));
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(page.row(static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

void png_write_to_file(png_structp png, png_bytep data, png_size_t length) {
  auto* file = static_cast<OutputFile*>(png_get_io_ptr(png));
  try {
    file->write(data, length);
    return;
  } catch (const std::exception& error) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = error.what();
  }
  // Jump only once the exception is finished with.
  png_error(png, "write failed");
}

void png_flush_nothing(png_structp) {}

void png_error_exit(png_structp png, png_const_charp message) {
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  if (text->empty()) *text = message;
  png_longjmp(png, 1);
}

void png_warning_ignored(png_structp, png_const_charp) {}

// Returns false when libpng failed; `message` says why.
bool compress_png(const RgbImage& page, int dpi, OutputFile& file, std::string& message) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, png_error_exit, png_warning_ignored);
  if (png == nullptr) {
    message = "cannot start the PNG encoder";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    if (message.empty()) message = "cannot start the PNG encoder";
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &file, png_write_to_file, png_flush_nothing);
  png_set_compression_level(png, 0);
  // Filters only help compression, and there is none.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(page.width), static_cast<png_uint_32>(page.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  const png_uint_32 density = pixels_per_metre(dpi);
  png_set_pHYs(png, info, density, density, PNG_RESOLUTION_METER);
  // sRGB with the gAMA and cHRM values it implies, for readers that know only those.
  png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_write_info(png, info);
  for (int y = 0; y < page.height; ++y) png_write_row(png, page.row(y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::uint32_t pixels_per_metre(int dpi) { return static_cast<std::uint32_t>(std::lround(dpi / 0.0254)); }

std::vector<std::uint8_t> encode_jpeg(const RgbImage& page, int dpi, int quality) {
  check_page(page);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  char message[JMSG_LENGTH_MAX] = {};
  const std::vector<std::uint8_t>& profile = srgb_icc_profile();
  const bool ok = compress_jpeg(page, dpi, quality, profile, &buffer, &size, message);
  std::vector<std::uint8_t> bytes;
  if (ok) bytes.assign(buffer, buffer + size);
  std::free(buffer);
  if (!ok) throw ExportError(std::string("JPEG encoder failed: ") + message);
  return bytes;
}

void write_jpeg(const RgbImage& page, int dpi, OutputFile& file) {
  const std::vector<std::uint8_t> bytes = encode_jpeg(page, dpi);
  file.write(bytes.data(), bytes.size());
}

void write_png(const RgbImage& page, int dpi, OutputFile& file) {
  check_page(page);
  std::string message;
  if (!compress_png(page, dpi, file, message)) throw ExportError("PNG encoder failed: " + message);
}

}  // namespace tabulon
