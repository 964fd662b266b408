// Decoding JPEG and PNG files with libvips into cell-sized RGB thumbnails.
#include "core/image/image_loader.h"

#include "core/image/exif.h"

#include <libexif/exif-loader.h>
#include <vips/vips8>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace tabulon {

namespace {

enum class Format { jpeg, png };

// Above this many pixels a file is refused: decoding it would freeze the program for minutes,
// and no camera makes such photos.
constexpr double kMaxPixels = 300e6;
// An eXIf chunk is a few kilobytes; anything huge is not worth reading.
constexpr std::uint32_t kMaxExifChunk = 16u << 20;

constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File open_file(const std::string& path) {
  std::error_code status_error;
  const std::filesystem::path file_path(std::u8string(path.begin(), path.end()));
  if (std::filesystem::is_directory(file_path, status_error)) throw ImageLoadError("is a directory");
#ifdef _WIN32
  File file(_wfopen(file_path.c_str(), L"rb"));
#else
  File file(std::fopen(path.c_str(), "rb"));
#endif
  if (!file) throw ImageLoadError(std::generic_category().message(errno));
  return file;
}

Format sniff_format(std::FILE* file) {
  std::array<std::uint8_t, 8> head{};
  const std::size_t got = std::fread(head.data(), 1, head.size(), file);
  if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return Format::jpeg;
  if (got == head.size() && head == kPngSignature) return Format::png;
  if (got == 0) throw ImageLoadError("the file is empty");
  throw ImageLoadError("not a JPEG or PNG image");
}

std::uint32_t read_be32(const std::uint8_t* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
         std::uint32_t{bytes[3]};
}

// libvips hands over an eXIf chunk only when it comes before the image data, so the chunks are
// walked here. The file position is just past the signature.
std::optional<std::vector<std::uint8_t>> read_png_exif_chunk(std::FILE* file) {
  std::array<std::uint8_t, 8> header{};
  while (std::fread(header.data(), 1, header.size(), file) == header.size()) {
    const std::uint32_t length = read_be32(header.data());
    if (length > 0x7FFFFFFFu) return std::nullopt;
    const std::string_view type(reinterpret_cast<const char*>(header.data() + 4), 4);
    if (type == "IEND") return std::nullopt;
    if (type == "eXIf" && length <= kMaxExifChunk) {
      std::vector<std::uint8_t> data(length);
      if (std::fread(data.data(), 1, length, file) != length) return std::nullopt;
      return data;
    }
    if (std::fseek(file, static_cast<long>(length) + 4, SEEK_CUR) != 0) return std::nullopt;
  }
  return std::nullopt;
}

std::string one_line(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text.empty() ? std::string("cannot decode the image") : text;
}

vips::VOption* sequential() { return vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL); }

void check_dimensions(int width, int height) {
  if (width <= 0 || height <= 0) throw ImageLoadError("the image has no pixels");
  if (static_cast<double>(width) * height > kMaxPixels)
    throw ImageLoadError("the image is too large (" + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels)");
}

// 8-bit RGB: alpha dropped as it is (no blending), grey, 16-bit and CMYK converted.
vips::VImage to_rgb(vips::VImage image) {
  if (image.has_alpha()) image = image.extract_band(0, vips::VImage::option()->set("n", image.bands() - 1));
  if (image.interpretation() != VIPS_INTERPRETATION_sRGB || image.bands() != 3 || image.format() != VIPS_FORMAT_UCHAR) {
    image = image.colourspace(VIPS_INTERPRETATION_sRGB);
  }
  if (image.bands() != 3) throw ImageLoadError("unsupported colour layout");
  if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
  return image;
}

// Bicubic down to exactly target_width x target_height, after a box pre-shrink by a whole factor
// that still leaves at least twice the target for the cubic step.
vips::VImage reduce_to(vips::VImage image, int target_width, int target_height) {
  const double ratio =
      std::min(static_cast<double>(image.width()) / target_width, static_cast<double>(image.height()) / target_height);
  const int box = std::max(1, static_cast<int>(std::floor(ratio / 2)));
  if (box > 1) image = image.shrink(box, box);
  const double hshrink = static_cast<double>(image.width()) / target_width;
  const double vshrink = static_cast<double>(image.height()) / target_height;
  return image.reduce(hshrink, vshrink, vips::VImage::option()->set("kernel", VIPS_KERNEL_CUBIC));
}

RgbImage copy_out(const vips::VImage& image) {
  std::size_t size = 0;
  void* memory = image.write_to_memory(&size);
  std::unique_ptr<void, decltype(&g_free)> owned(memory, &g_free);
  RgbImage copy(image.width(), image.height());
  if (size != copy.pixels.size()) throw ImageLoadError("unexpected pixel layout after decoding");
  std::memcpy(copy.pixels.data(), memory, size);
  return copy;
}

}  // namespace

std::pair<int, int> thumbnail_size(int width, int height, int cell_size) {
  if (width <= cell_size && height <= cell_size) return {width, height};
  if (width == height) return {cell_size, cell_size};
  const auto scaled = [cell_size](int side, int longer) {
    return std::max(1, static_cast<int>(std::nearbyint(static_cast<double>(side) * cell_size / longer)));
  };
  if (width > height) return {cell_size, scaled(height, width)};
  return {scaled(width, height), cell_size};
}

int jpeg_shrink_factor(int width, int height, int cell_size) {
  for (const int factor : {8, 4, 2}) {
    // libjpeg rounds scaled sizes up.
    const int scaled_width = (width + factor - 1) / factor;
    const int scaled_height = (height + factor - 1) / factor;
    if (scaled_width >= cell_size && scaled_height >= cell_size) return factor;
  }
  return 1;
}

namespace {

// The Exif APP1 segment of a JPEG stream, found by libexif's own segment walk.
std::optional<std::vector<std::uint8_t>> read_jpeg_exif_segment(std::FILE* file) {
  std::unique_ptr<ExifLoader, decltype(&exif_loader_unref)> loader(exif_loader_new(), &exif_loader_unref);
  if (!loader || std::fseek(file, 0, SEEK_SET) != 0) return std::nullopt;
  std::array<unsigned char, 4096> chunk{};
  for (;;) {
    const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
    if (got == 0 || !exif_loader_write(loader.get(), chunk.data(), static_cast<unsigned>(got))) break;
  }
  const unsigned char* data = nullptr;
  unsigned size = 0;
  exif_loader_get_buf(loader.get(), &data, &size);
  if (!data || size == 0) return std::nullopt;
  return std::vector<std::uint8_t>(data, data + size);
}

}  // namespace

PhotoExif read_photo_exif(const std::string& path) {
  File file = open_file(path);
  const Format format = sniff_format(file.get());
  const std::optional<std::vector<std::uint8_t>> block =
      format == Format::png ? read_png_exif_chunk(file.get()) : read_jpeg_exif_segment(file.get());
  if (!block) return {};
  const ExifTags tags(block->data(), block->size());
  return {tags.text(kExifDateTimeOriginal), exif_orientation(tags)};
}

LoadedImage load_thumbnail(const std::string& path, int cell_size) {
  if (cell_size < 1) throw ImageLoadError("the image cell is empty");
  LoadedImage result;
  Format format;
  std::optional<std::vector<std::uint8_t>> png_exif;
  {
    File file = open_file(path);
    format = sniff_format(file.get());
    if (format == Format::png) png_exif = read_png_exif_chunk(file.get());
  }
  // libvips collects errors in one process-wide buffer; what earlier failures left there is not
  // this file's error.
  vips_error_clear();
  try {
    vips::VImage image;
    if (format == Format::jpeg) {
      vips::VImage header = vips::VImage::jpegload_source(vips::VSource::new_from_file(path.c_str()), sequential());
      check_dimensions(header.width(), header.height());
      if (header.get_typeof("exif-data") != 0) {
        std::size_t length = 0;
        const void* exif = header.get_blob("exif-data", &length);
        result.timestamp = exif_date_time_original(static_cast<const std::uint8_t*>(exif), length);
      }
      const int shrink = jpeg_shrink_factor(header.width(), header.height(), cell_size);
      image = shrink == 1 ? header
                          : vips::VImage::jpegload_source(vips::VSource::new_from_file(path.c_str()),
                                                          sequential()->set("shrink", shrink));
    } else {
      image = vips::VImage::pngload_source(vips::VSource::new_from_file(path.c_str()), sequential());
      check_dimensions(image.width(), image.height());
      if (png_exif) result.timestamp = exif_date_time_original(png_exif->data(), png_exif->size());
    }
    image = to_rgb(image);
    const auto [width, height] = thumbnail_size(image.width(), image.height(), cell_size);
    if (width != image.width() || height != image.height()) image = reduce_to(image, width, height);
    result.thumbnail = copy_out(image);
  } catch (const vips::VError& error) {
    std::string message = one_line(error.what());
    vips_error_clear();
    throw ImageLoadError(message);
  }
  return result;
}

}  // namespace tabulon
