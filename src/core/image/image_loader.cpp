// Decoding JPEG, PNG, HEIF and WebP files with libvips into cell-sized RGB thumbnails.
#include "core/image/image_loader.h"

#include "core/image/colour_management.h"
#include "core/image/container_layout.h"
#include "core/image/container_metadata.h"
#include "core/image/decode_budget.h"
#include "core/image/decode_messages.h"
#include "core/image/exif.h"
#include "core/safe_open.h"

#include <libexif/exif-loader.h>
#include <vips/vips8>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

namespace tabulon {

namespace {

enum class Format { jpeg, png, heif, webp };

// Above this many pixels a file is refused: decoding it would freeze the program for minutes,
// and no camera makes such photos.
constexpr double kMaxPixels = 300e6;
// An eXIf chunk is a few kilobytes; anything huge is not worth reading.
constexpr std::uint32_t kMaxExifChunk = 16u << 20;

constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

FileDescriptor open_regular_image(const std::string& path) {
  try {
    return open_regular_file(path);
  } catch (const OpenError& error) {
    throw ImageLoadError(error.what());
  }
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File open_file(const std::string& path) {
  FileDescriptor descriptor = open_regular_image(path);
#ifdef _WIN32
  File file(_fdopen(descriptor.get(), "rb"));
#else
  File file(fdopen(descriptor.get(), "rb"));
#endif
  if (!file) throw ImageLoadError(std::generic_category().message(errno));
  descriptor.release();
  return file;
}

// libvips is given the opened file, never the path: a path it opened itself could be a FIFO by
// then. It takes its own copy of the descriptor.
vips::VSource source_of(const std::string& path) {
  const FileDescriptor descriptor = open_regular_image(path);
  return vips::VSource::new_from_descriptor(descriptor.get());
}

// Brands of the HEIF family (still images and sequences, HEVC or other codecs) in an ftyp box.
bool is_heif_brand(std::string_view brand) {
  for (const std::string_view known : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"})
    if (brand == known) return true;
  return false;
}

Format sniff_format(std::FILE* file) {
  std::array<std::uint8_t, 12> head{};
  const std::size_t got = std::fread(head.data(), 1, head.size(), file);
  const auto text = [&head](std::size_t at) { return std::string_view(reinterpret_cast<const char*>(&head[at]), 4); };
  if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return Format::jpeg;
  if (got >= kPngSignature.size() && std::equal(kPngSignature.begin(), kPngSignature.end(), head.begin()))
    return Format::png;
  if (got == head.size() && text(0) == "RIFF" && text(8) == "WEBP") return Format::webp;
  if (got == head.size() && text(4) == "ftyp" && is_heif_brand(text(8))) return Format::heif;
  if (got == 0) throw ImageLoadError("the file is empty");
  throw ImageLoadError("not a JPEG, PNG, HEIF or WebP image");
}

std::uint32_t read_be32(const std::uint8_t* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
         std::uint32_t{bytes[3]};
}

// libvips hands over an eXIf chunk only when it comes before the image data, so the chunks are
// walked here.
std::optional<std::vector<std::uint8_t>> read_png_exif_chunk(std::FILE* file) {
  if (std::fseek(file, static_cast<long>(kPngSignature.size()), SEEK_SET) != 0) return std::nullopt;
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

// Read top to bottom once, and any damage (a decode error, data cut short) is an error rather
// than grey or black pixels.
vips::VOption* load_options() {
  return vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_ERROR);
}

int int_field(const vips::VImage& image, const char* name, int otherwise) {
  return image.get_typeof(name) != 0 ? image.get_int(name) : otherwise;
}

std::string string_field(const vips::VImage& image, const char* name) {
  return image.get_typeof(name) != 0 ? std::string(image.get_string(name)) : std::string();
}

std::size_t bytes_per_sample(const vips::VImage& image) {
  return static_cast<std::size_t>(vips_format_sizeof(image.format()));
}

// What a decode of `header` costs beyond its rows in flight, at shrink-on-load `shrink`.
// Progressive JPEGs keep every DCT coefficient of the whole image (2 bytes a sample, chroma
// counted at its own resolution); interlaced PNGs are read whole; HEIF decodes whole frames
// into colour planes and then RGB; WebP decodes the scaled frame at once from the file held in
// memory. Everything else streams a few rows at a time.
// What the container says the decoder will really make, where the header libvips reports can
// understate it.
struct RealLayout {
  std::optional<HeifLayout> heif;
  std::optional<WebpLayout> webp;
};

std::size_t decode_memory(Format format, const vips::VImage& header, int shrink, std::uintmax_t file_size,
                          const RealLayout& real) {
  const std::size_t width = static_cast<std::size_t>(header.width());
  const std::size_t height = static_cast<std::size_t>(header.height());
  const std::size_t bands = static_cast<std::size_t>(header.bands());
  const std::size_t sample = bytes_per_sample(header);
  const std::size_t decoded_width = (width + shrink - 1) / shrink;
  const std::size_t decoded_height = (height + shrink - 1) / shrink;
  // Row buffers and caches of the reduction, and the thumbnail itself.
  std::size_t bytes = (std::size_t{4} << 20) + decoded_width * 4 * bands * sample * 128;
  switch (format) {
    case Format::jpeg:
      if (int_field(header, "interlaced", 0) != 0 || int_field(header, "jpeg-multiscan", 0) != 0) {
        const std::string subsampling = string_field(header, "jpeg-chroma-subsample");
        double planes = static_cast<double>(bands);
        if (bands == 3 && subsampling == "4:2:0") planes = 1.5;
        if (bands == 3 && subsampling == "4:2:2") planes = 2.0;
        const double padded = ((width + 15) / 16 * 16.0) * ((height + 15) / 16 * 16.0);
        bytes += static_cast<std::size_t>(padded * planes * 2);
      }
      break;
    case Format::png:
      if (int_field(header, "interlaced", 0) != 0) bytes += width * height * bands * sample;
      break;
    case Format::heif:
      if (real.heif && real.heif->decoded_width > 0 && real.heif->decoded_height > 0) {
        // The HEVC decoder's own frame, libheif's colour planes of the whole picture (every tile
        // of a grid, and the alpha plane), and the interleaved RGB(A) libvips reads: about three
        // samples a pixel for each, two bytes a sample past 8 bits. Measured: six 12-bit RGBA
        // files of 4800 x 3600 peaked at 318 MB each over the process's own.
        const double pixels = static_cast<double>(real.heif->decoded_width) * static_cast<double>(real.heif->decoded_height);
        const double depth = real.heif->bit_depth > 8 ? 2 : 1;
        const double channels = real.heif->alpha ? 4 : 3;
        bytes += static_cast<std::size_t>(std::min(pixels * depth * (channels + 6), 1e15));
      } else {
        bytes += width * height * sample * (bands + 3);
      }
      break;
    case Format::webp:
      if (real.webp && real.webp->animated) {
        // An animation is composed on a canvas of its full size whatever the scale: the canvas,
        // the frame being drawn and the file.
        bytes += static_cast<std::size_t>(real.webp->canvas_width) * static_cast<std::size_t>(real.webp->canvas_height) * 4 * 2;
      } else {
        bytes += decoded_width * decoded_height * 4;
      }
      bytes += static_cast<std::size_t>(file_size);
      break;
  }
  return bytes;
}

void check_dimensions(int width, int height) {
  if (width <= 0 || height <= 0) throw ImageLoadError("the image has no pixels");
  if (static_cast<double>(width) * height > kMaxPixels)
    throw ImageLoadError("the image is too large (" + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels)");
}

bool is_progressive(const vips::VImage& header) {
  return header.get_typeof("jpeg-multiscan") != 0 && header.get_int("jpeg-multiscan") != 0;
}

// An image over pixels decoded outside libvips, with the colour profile the file's header carries.
vips::VImage image_over(const ProgressivePixels& decoded, const vips::VImage& header) {
  vips::VImage image =
      vips::VImage::new_from_memory(const_cast<std::uint8_t*>(decoded.pixels.data()), decoded.pixels.size(),
                                    decoded.width, decoded.height, decoded.bands, VIPS_FORMAT_UCHAR);
  if (header.get_typeof(VIPS_META_ICC_NAME) != 0) {
    std::size_t size = 0;
    const void* profile = header.get_blob(VIPS_META_ICC_NAME, &size);
    vips_image_set_blob_copy(image.get_image(), VIPS_META_ICC_NAME, profile, size);
  }
  return image;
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
// libvips compiles some operations (the vertical reduction among them) to machine code with
// liborc, and liborc hands out and frees its code memory without holding its own lock through
// the change: two decodes building or releasing such an operation at once corrupt its chunk list
// and crash the program hours into a long render. Building the reduction and releasing a decode's
// pipeline happen under this lock; decoding and reducing the pixels do not. (Turning the vector
// code off instead would change every page by a few levels.)
std::mutex& machine_code_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Drops the pipeline behind `image` under the lock, however the decode ends.
class ReleaseUnderCodeLock {
 public:
  explicit ReleaseUnderCodeLock(vips::VImage& image) : image_(image) {}
  ~ReleaseUnderCodeLock() {
    const std::lock_guard lock(machine_code_mutex());
    image_ = vips::VImage();
  }
  ReleaseUnderCodeLock(const ReleaseUnderCodeLock&) = delete;
  ReleaseUnderCodeLock& operator=(const ReleaseUnderCodeLock&) = delete;

 private:
  vips::VImage& image_;
};

vips::VImage reduce_to(vips::VImage image, int target_width, int target_height) {
  const double ratio =
      std::min(static_cast<double>(image.width()) / target_width, static_cast<double>(image.height()) / target_height);
  const int box = std::max(1, static_cast<int>(std::floor(ratio / 2)));
  if (box > 1) image = image.shrink(box, box);
  const double hshrink = static_cast<double>(image.width()) / target_width;
  const double vshrink = static_cast<double>(image.height()) / target_height;
  const std::lock_guard lock(machine_code_mutex());
  return image.reduce(hshrink, vshrink, vips::VImage::option()->set("kernel", VIPS_KERNEL_CUBIC));
}

// Computed strip by strip on this thread rather than on libvips' worker threads, so that what the
// decoder logs is caught as this image's (see DecodeMessages); decodes run in parallel already,
// one image per thread.
// The decode runs strip by strip as the strips are asked for; between strips a decode no longer
// wanted (the page changed, the job was cancelled) gives up with DecodeStopped, so whoever waits
// for the decoding threads waits for one strip, not a whole photo.
RgbImage copy_out(const vips::VImage& image, const std::function<bool()>& stopped = {}) {
  if (image.bands() != 3 || image.format() != VIPS_FORMAT_UCHAR) throw ImageLoadError("unexpected pixel layout after decoding");
  RgbImage copy(image.width(), image.height());
  std::unique_ptr<VipsRegion, decltype(&g_object_unref)> region(vips_region_new(image.get_image()), &g_object_unref);
  if (!region) throw vips::VError();
  constexpr int kStrip = 64;
  const std::size_t row_bytes = static_cast<std::size_t>(image.width()) * 3;
  for (int top = 0; top < image.height(); top += kStrip) {
    if (stopped && stopped()) throw DecodeStopped();
    VipsRect rect{0, top, image.width(), std::min(kStrip, image.height() - top)};
    if (vips_region_prepare(region.get(), &rect) != 0) throw vips::VError();
    for (int y = rect.top; y < rect.top + rect.height; ++y)
      std::memcpy(copy.row(y), VIPS_REGION_ADDR(region.get(), 0, y), row_bytes);
  }
  return copy;
}

// libvips collects errors in one buffer for the whole process, so whose words it holds is kept
// track of here. It is emptied only when no other load could be writing to it (at the start of a
// load that runs alone, and by each failure once it has read its text), and a failure's text is
// certain when no other load failed while this one ran.
class ErrorBufferTurn {
 public:
  ErrorBufferTurn() {
    std::lock_guard lock(mutex());
    if (state().running == 0) vips_error_clear();
    ++state().running;
    failures_at_start_ = state().failures;
  }
  ~ErrorBufferTurn() {
    std::lock_guard lock(mutex());
    --state().running;
  }
  ErrorBufferTurn(const ErrorBufferTurn&) = delete;
  ErrorBufferTurn& operator=(const ErrorBufferTurn&) = delete;

  // Called once the failure's text has been copied out of the buffer; says whether it is
  // this load's alone.
  bool failed() {
    std::lock_guard lock(mutex());
    const bool alone = state().failures == failures_at_start_;
    ++state().failures;
    vips_error_clear();
    return alone;
  }

 private:
  struct State {
    int running = 0;
    std::uint64_t failures = 0;
  };
  static std::mutex& mutex() {
    static std::mutex instance;
    return instance;
  }
  static State& state() {
    static State instance;
    return instance;
  }
  std::uint64_t failures_at_start_ = 0;
};

// The decoder's complaint in one line. libvips' file source reports every failed seek on a line
// of its own before the decoder says what is wrong; those lines are noise. Of what is left, a
// HEIF failure keeps libheif's last message, the one that names the fault.
std::string decoder_error(const std::string& text, Format format) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    if (line.empty() || line.find("bad seek to") != std::string::npos) continue;
    lines.push_back(line);
  }
  if (lines.empty()) return one_line(text);
  if (format == Format::heif) return lines.back();
  std::string joined;
  for (const std::string& line : lines) joined += (joined.empty() ? "" : " ") + line;
  return joined;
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

// What the container says besides the pixels: the EXIF block, found the same way for the capture
// time of sorting and of captions, and HEIF's colour description.
struct ContainerInfo {
  std::optional<std::vector<std::uint8_t>> exif;
  std::optional<ColourDescription> nclx;
  bool declares_profile = false;  // only looked for where the decoder may drop a damaged one
};

// libheif reads a colour profile a byte at a time, and through libvips each byte is a system
// call: a profile of megabytes would hold the photo for seconds at every reading of its header.
// Real profiles are a few kilobytes, the largest printer profiles a megabyte or two.
constexpr std::uint64_t kMaxHeifColourBox = std::uint64_t{4} << 20;

void check_heif_colour_box(std::FILE* file) {
  if (heif_largest_colour_box(file) > kMaxHeifColourBox) throw ImageLoadError("the colour profile is too large");
}

ContainerInfo read_container_info(std::FILE* file, Format format) {
  if (format == Format::heif) check_heif_colour_box(file);
  switch (format) {
    case Format::jpeg:
      return {read_jpeg_exif_segment(file), std::nullopt, false};
    case Format::png: {
      const bool declares_profile = png_declares_profile(file);
      return {read_png_exif_chunk(file), std::nullopt, declares_profile};
    }
    case Format::webp:
      return {read_webp_exif_chunk(file), std::nullopt, false};
    case Format::heif: {
      HeifMetadata metadata = read_heif_metadata(file);
      return {std::move(metadata.exif), metadata.nclx, false};
    }
  }
  return {};
}

}  // namespace

namespace {

#ifndef _WIN32
// A JPEG's capture time and orientation, its EXIF block read with plain reads on its descriptor;
// no value when the file is not a JPEG. Adding thousands of photos reads every one's header on a
// few threads at once, and a stdio stream takes a lock of the whole process to be opened and
// closed: the threads queued on it.
std::optional<PhotoExif> read_jpeg_photo_exif(const FileDescriptor& descriptor) {
  std::array<unsigned char, 16384> chunk{};
  const auto read_chunk = [&]() -> std::size_t {
    for (;;) {
      const ssize_t got = ::read(descriptor.get(), chunk.data(), chunk.size());
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) return 0;  // as a stream's read error: nothing more is read
    }
  };
  std::size_t got = read_chunk();
  if (got < 3 || chunk[0] != 0xFF || chunk[1] != 0xD8 || chunk[2] != 0xFF) return std::nullopt;
  std::unique_ptr<ExifLoader, decltype(&exif_loader_unref)> loader(exif_loader_new(), &exif_loader_unref);
  if (!loader) return PhotoExif{};
  while (got != 0 && exif_loader_write(loader.get(), chunk.data(), static_cast<unsigned>(got))) got = read_chunk();
  const unsigned char* data = nullptr;
  unsigned size = 0;
  exif_loader_get_buf(loader.get(), &data, &size);
  if (!data || size == 0) return PhotoExif{};
  const ExifTags tags(data, size);
  return PhotoExif{tags.text(kExifDateTimeOriginal), exif_orientation(tags)};
}
#endif

}  // namespace

PhotoExif read_photo_exif(const std::string& path) {
#ifndef _WIN32
  if (std::optional<PhotoExif> jpeg = read_jpeg_photo_exif(open_regular_image(path))) return std::move(*jpeg);
#endif
  File file = open_file(path);
  const Format format = sniff_format(file.get());
  const std::optional<std::vector<std::uint8_t>> block = read_container_info(file.get(), format).exif;
  if (!block) return {};
  const ExifTags tags(block->data(), block->size());
  if (format == Format::heif) return {tags.text(kExifDateTimeOriginal), std::nullopt};
  return {tags.text(kExifDateTimeOriginal), exif_orientation(tags)};
}

namespace {

// The JPEG shrink-on-load factor whose result's longer side stays at least `side`.
int jpeg_source_shrink(int width, int height, int side) {
  const int longer = std::max(width, height);
  for (const int factor : {8, 4, 2})
    if ((longer + factor - 1) / factor >= side) return factor;
  return 1;
}

// `source_side` 0: a thumbnail for a cell of cell_size, as exports make it; otherwise a preview
// source (see load_preview_source).
LoadedImage load_image(const std::string& path, int cell_size, int source_side, const std::function<bool()>& stopped,
                       const std::function<void(JpegDraft&&)>& first_scan = {});

}  // namespace

LoadedImage load_thumbnail(const std::string& path, int cell_size, const std::function<bool()>& stopped) {
  return load_image(path, cell_size, 0, stopped);
}

LoadedImage load_preview_source(const std::string& path, int source_side, const std::function<bool()>& stopped,
                                const std::function<void(JpegDraft&&)>& first_scan) {
  if (source_side < 1) throw ImageLoadError("the image cell is empty");
  return load_image(path, 2 * source_side, source_side, stopped, first_scan);
}

namespace {

LoadedImage load_image(const std::string& path, int cell_size, int source_side, const std::function<bool()>& stopped,
                       const std::function<void(JpegDraft&&)>& first_scan) {
  if (cell_size < 1) throw ImageLoadError("the image cell is empty");
  LoadedImage result;
  Format format;
  ContainerInfo container;
  std::uintmax_t file_size = 0;
  RealLayout real;
  {
    File file = open_file(path);
    format = sniff_format(file.get());
    container = read_container_info(file.get(), format);
    if (format == Format::heif) real.heif = read_heif_layout(file.get());
    if (format == Format::webp) real.webp = read_webp_layout(file.get());
    if (std::fseek(file.get(), 0, SEEK_END) == 0) file_size = static_cast<std::uintmax_t>(std::max(0L, std::ftell(file.get())));
  }
  // Refused before the decoder sees it: a file whose coded picture is not the one it declares
  // would be admitted for the small one and then decode the large one.
  if (real.heif) {
    if (real.heif->mismatch) throw ImageLoadError("the file does not hold the image it declares: " + *real.heif->mismatch);
    check_dimensions(static_cast<int>(std::min<long long>(real.heif->decoded_width, 1 << 30)),
                     static_cast<int>(std::min<long long>(real.heif->decoded_height, 1 << 30)));
  }
  if (real.webp && real.webp->animated) check_dimensions(real.webp->canvas_width, real.webp->canvas_height);
  ErrorBufferTurn error_buffer;
  DecodeMessages messages;
  try {
    std::optional<DecodeMemory> memory;  // outlives every image below, so it covers their release
    const auto source = [&path] { return source_of(path); };
    const auto load = [&](vips::VOption* options) {
      switch (format) {
        case Format::jpeg:
          return vips::VImage::jpegload_source(source(), options);
        case Format::png:
          return vips::VImage::pngload_source(source(), options);
        case Format::heif:
          return vips::VImage::heifload_source(source(), options);
        case Format::webp:
          return vips::VImage::webpload_source(source(), options);
      }
      throw ImageLoadError("unknown image format");
    };
    // The header alone: dimensions, EXIF, and what the decode will cost.
    const vips::VImage header = load(load_options());
    check_dimensions(header.width(), header.height());
    if (container.exif) {
      const ExifTags tags(container.exif->data(), container.exif->size());
      result.timestamp = tags.text(kExifDateTimeOriginal);
      result.details = photo_details(tags);
    }
    result.full_width = header.width();
    result.full_height = header.height();
    int shrink = 1;
    std::optional<ProgressivePixels> progressive;  // what `image` may be made over: declared first, gone last
    vips::VImage image = header;
    const ReleaseUnderCodeLock release(image);
    if (format == Format::jpeg) {
      shrink = source_side > 0 ? jpeg_source_shrink(header.width(), header.height(), source_side)
                               : jpeg_shrink_factor(header.width(), header.height(), cell_size);
      if (shrink != 1) image = load(load_options()->set("shrink", shrink));
    } else if (format == Format::webp) {
      // libwebp scales while decoding, by any factor.
      shrink = source_side > 0 ? std::max(1, std::max(header.width(), header.height()) / source_side)
                               : std::max(1, std::min(header.width(), header.height()) / cell_size);
      if (shrink != 1) image = load(load_options()->set("scale", 1.0 / shrink));
    }
    memory.emplace(decode_memory(format, header, shrink, file_size, real), stopped);
    if (first_scan && format == Format::jpeg && is_progressive(header)) {
      progressive = decode_progressive_jpeg(path, shrink, first_scan, stopped);
      if (progressive) image = image_over(*progressive, header);
    }
    image = convert_to_srgb(image, container.nclx, container.declares_profile, result.colour_note);
    image = to_rgb(image);
    const auto [width, height] = thumbnail_size(image.width(), image.height(), cell_size);
    if (width != image.width() || height != image.height()) image = reduce_to(image, width, height);
    result.thumbnail = copy_out(image, stopped);
  } catch (const vips::VError& error) {
    const bool certain = error_buffer.failed();
    throw ImageLoadError(messages.explain(decoder_error(error.what(), format)), certain);
  }
  // Decoders report some damage only as a warning, once the images above are gone.
  if (const std::optional<std::string> damage = messages.damage()) throw ImageLoadError(*damage);
  return result;
}

}  // namespace

namespace {

// The photo's header through its format's loader: size and properties, no pixels decoded.
vips::VImage header_of(const std::string& path, Format format) {
  switch (format) {
    case Format::jpeg:
      return vips::VImage::jpegload_source(source_of(path), load_options());
    case Format::png:
      return vips::VImage::pngload_source(source_of(path), load_options());
    case Format::heif:
      return vips::VImage::heifload_source(source_of(path), load_options());
    case Format::webp:
      return vips::VImage::webpload_source(source_of(path), load_options());
  }
  throw ImageLoadError("unknown image format");
}

}  // namespace

std::optional<ExifDraft> load_exif_draft(const std::string& path) {
  try {
    ExifDraft draft;
    std::optional<std::vector<std::uint8_t>> block;
    Format format;
    {
      File file = open_file(path);
      format = sniff_format(file.get());
      block = read_container_info(file.get(), format).exif;
    }
    std::unique_ptr<ExifData, decltype(&exif_data_unref)> data(nullptr, &exif_data_unref);
    if (block) {
      // Read as a decode reads them, so a caption drawn from a stored preview says what it would
      // say from the photo.
      const ExifTags tags(block->data(), block->size());
      draft.timestamp = tags.text(kExifDateTimeOriginal);
      draft.details = photo_details(tags);
      // libexif reads a block only behind its "Exif\0\0" header, which PNG and WebP leave out.
      static constexpr std::array<std::uint8_t, 6> kExifHeader{'E', 'x', 'i', 'f', 0, 0};
      if (block->size() < kExifHeader.size() || !std::equal(kExifHeader.begin(), kExifHeader.end(), block->begin()))
        block->insert(block->begin(), kExifHeader.begin(), kExifHeader.end());
      data.reset(exif_data_new_from_data(block->data(), static_cast<unsigned>(block->size())));
    }
    ErrorBufferTurn error_buffer;
    try {
      const vips::VImage header = header_of(path, format);
      check_dimensions(header.width(), header.height());
      draft.full_width = header.width();
      draft.full_height = header.height();
      draft.progressive = format == Format::jpeg && is_progressive(header);
      if (!data || data->data == nullptr || data->size < 4) return draft;
      // Decoded from the block libexif holds; the image is dropped before the block goes.
      vips::VImage thumbnail = vips::VImage::new_from_buffer(data->data, data->size, "",
                                                             vips::VImage::option()->set("fail_on", VIPS_FAIL_ON_ERROR));
      const ReleaseUnderCodeLock release(thumbnail);
      if (thumbnail.width() < 1 || thumbnail.height() < 1 || thumbnail.width() > 2048 || thumbnail.height() > 2048)
        return draft;
      thumbnail = to_rgb(thumbnail);
      draft.image = copy_out(thumbnail);
    } catch (const vips::VError&) {
      // A damaged preview leaves the draft a placeholder of the photo's shape.
      error_buffer.failed();
      if (draft.full_width <= 0) return std::nullopt;
      draft.image = RgbImage();
    }
    return draft;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::pair<int, int>> read_photo_size(const std::string& path) {
  try {
    Format format;
    {
      File file = open_file(path);
      format = sniff_format(file.get());
      if (format == Format::heif) check_heif_colour_box(file.get());
    }
    ErrorBufferTurn error_buffer;
    try {
      const vips::VImage header = header_of(path, format);
      return std::pair{header.width(), header.height()};
    } catch (const vips::VError&) {
      error_buffer.failed();
      return std::nullopt;
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace tabulon
