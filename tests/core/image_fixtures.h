// Small image files written on the fly for the loader and renderer tests: JPEG and PNG with chosen
// pixels, EXIF blocks placed where real cameras and tools put them, and a scratch folder.
#pragma once

#include "core/image/rgb_image.h"
#include "core/paths.h"

#include <zlib.h>
#include <vips/vips8>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tabulon::fixtures {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

// A fresh, empty folder per test name under the system's temporary folder.
inline fs::path scratch(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / "tabulon_render_tests" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

inline void write_bytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An RGB image whose pixel (x, y) is colour(x, y).
inline RgbImage make_rgb(int width, int height, const std::function<std::array<std::uint8_t, 3>(int, int)>& colour) {
  RgbImage image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const auto c = colour(x, y);
      std::memcpy(image.row(y) + x * 3, c.data(), 3);
    }
  return image;
}

inline Bytes blob_bytes(VipsBlob* blob) {
  std::size_t size = 0;
  const void* data = vips_blob_get(blob, &size);
  Bytes bytes(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
  vips_area_unref(VIPS_AREA(blob));
  return bytes;
}

inline vips::VImage to_vips(const std::vector<std::uint8_t>& pixels, int width, int height, int bands) {
  return vips::VImage::new_from_memory(const_cast<std::uint8_t*>(pixels.data()), pixels.size(), width, height, bands,
                                       VIPS_FORMAT_UCHAR);
}

enum class DateIn { exif_directory, main_directory };

// A minimal little-endian TIFF block: IFD0 (with one Make tag), and when date_time_original is
// given, that tag either in an Exif sub-directory (where cameras put it) or in IFD0 itself (where
// some tools put it). No "Exif\0\0" prefix: that is how PNG stores EXIF.
inline Bytes exif_block(const std::optional<std::string>& date_time_original, DateIn where = DateIn::exif_directory) {
  Bytes b{'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto u16 = [&b](std::uint16_t v) {
    b.push_back(v & 0xFF);
    b.push_back(v >> 8);
  };
  const auto u32 = [&b](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
  };
  const auto date_entry = [&](std::uint32_t text_offset) {
    const std::uint32_t count = static_cast<std::uint32_t>(date_time_original->size() + 1);
    u16(0x9003), u16(2), u32(count);
    if (count <= 4) {
      Bytes inline_value(4, 0);
      std::memcpy(inline_value.data(), date_time_original->data(), date_time_original->size());
      b.insert(b.end(), inline_value.begin(), inline_value.end());
    } else {
      u32(text_offset);
    }
  };
  const auto date_text = [&] {
    if (date_time_original->size() + 1 <= 4) return;
    b.insert(b.end(), date_time_original->begin(), date_time_original->end());
    b.push_back(0);
  };
  const std::string make = "Tabulon";  // 7 characters + NUL fit in 8 bytes past the IFDs
  const std::uint16_t entries = date_time_original ? 2 : 1;
  const std::uint32_t ifd0_end = 8 + 2 + 12 * entries + 4;
  const std::uint32_t make_offset = ifd0_end;
  const std::uint32_t after_make = make_offset + 8;
  u16(entries);
  u16(0x010F), u16(2), u32(static_cast<std::uint32_t>(make.size() + 1)), u32(make_offset);
  if (date_time_original && where == DateIn::main_directory) date_entry(after_make);
  if (date_time_original && where == DateIn::exif_directory) u16(0x8769), u16(4), u32(1), u32(after_make);
  u32(0);
  b.insert(b.end(), make.begin(), make.end());
  b.push_back(0);
  if (date_time_original && where == DateIn::main_directory) date_text();
  if (date_time_original && where == DateIn::exif_directory) {
    u16(1);
    date_entry(after_make + 2 + 12 + 4);
    u32(0);
    date_text();
  }
  return b;
}

// One tag of tagged_exif_block: ASCII text, an unsigned rational or a short.
struct ExifTag {
  std::uint16_t tag = 0;
  std::optional<std::string> text;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> rational;
  std::optional<std::uint16_t> number;
};

// A little-endian TIFF block with every tag in IFD0 (which the reader takes as it takes the Exif
// directory), values past the directory in the order given.
inline Bytes tagged_exif_block(std::vector<ExifTag> tags) {
  std::sort(tags.begin(), tags.end(), [](const ExifTag& a, const ExifTag& b) { return a.tag < b.tag; });
  Bytes b{'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto put = [](Bytes& into, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) into.push_back((v >> (8 * i)) & 0xFF);
  };
  Bytes values;
  const std::uint32_t values_at = 8 + 2 + 12 * static_cast<std::uint32_t>(tags.size()) + 4;
  put(b, static_cast<std::uint32_t>(tags.size()), 2);
  for (const ExifTag& t : tags) {
    put(b, t.tag, 2);
    if (t.text) {
      const auto count = static_cast<std::uint32_t>(t.text->size() + 1);
      put(b, 2, 2), put(b, count, 4);
      if (count <= 4) {
        Bytes inline_value(4, 0);
        std::memcpy(inline_value.data(), t.text->data(), t.text->size());
        b.insert(b.end(), inline_value.begin(), inline_value.end());
      } else {
        put(b, values_at + static_cast<std::uint32_t>(values.size()), 4);
        values.insert(values.end(), t.text->begin(), t.text->end());
        values.push_back(0);
        if (values.size() % 2) values.push_back(0);
      }
    } else if (t.rational) {
      put(b, 5, 2), put(b, 1, 4), put(b, values_at + static_cast<std::uint32_t>(values.size()), 4);
      put(values, t.rational->first, 4), put(values, t.rational->second, 4);
    } else {
      put(b, 3, 2), put(b, 1, 4), put(b, t.number.value_or(0), 2), put(b, 0, 2);
    }
  }
  put(b, 0, 4);
  b.insert(b.end(), values.begin(), values.end());
  return b;
}

// The tags of a photo from an Olympus E-M1: its make and model as the camera writes them, 8 s at
// f/5.6 and ISO 200, taken 2023-05-01 21:14:09.
inline Bytes olympus_exif_block(const std::string& lens = "OLYMPUS M.12-40mm F2.8") {
  return tagged_exif_block({{0x010F, "OLYMPUS IMAGING CORP.", {}, {}},
                            {0x0110, "E-M1", {}, {}},
                            {0x829A, {}, std::pair<std::uint32_t, std::uint32_t>{8, 1}, {}},
                            {0x829D, {}, std::pair<std::uint32_t, std::uint32_t>{56, 10}, {}},
                            {0x8827, {}, {}, 200},
                            {0x9003, "2023:05:01 21:14:09", {}, {}},
                            {0xA434, lens, {}, {}}});
}

// A JPEG of the image, optionally progressive, with an Exif APP1 segment right after SOI.
inline Bytes jpeg_bytes(const RgbImage& image, bool progressive = false, const std::optional<Bytes>& exif = {},
                        int quality = 90) {
  Bytes jpeg =
      blob_bytes(to_vips(image.pixels, image.width, image.height, 3)
                     .jpegsave_buffer(
                         vips::VImage::option()->set("Q", quality)->set("interlace", progressive)->set("strip", true)));
  if (exif) {
    Bytes segment{0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), exif->begin(), exif->end());
    const std::size_t length = segment.size() - 2;
    segment[2] = static_cast<std::uint8_t>(length >> 8);
    segment[3] = static_cast<std::uint8_t>(length & 0xFF);
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  }
  return jpeg;
}

// A large JPEG made without touching every pixel from C++: dark left of split_x, light right of it.
inline Bytes two_tone_jpeg_bytes(int width, int height, int split_x, std::uint8_t dark, std::uint8_t light,
                                 bool progressive = false) {
  const vips::VImage left = vips::VImage::xyz(width, height)[0] < split_x;
  const vips::VImage rgb = left.ifthenelse(std::vector<double>{double(dark), double(dark), double(dark)},
                                           std::vector<double>{double(light), double(light), double(light)})
                               .cast(VIPS_FORMAT_UCHAR)
                               .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  return blob_bytes(
      rgb.jpegsave_buffer(vips::VImage::option()->set("Q", 90)->set("interlace", progressive)->set("strip", true)));
}

// An HEIF (HEVC) or WebP file of the image, with the EXIF block when given.
inline Bytes heif_or_webp_bytes(const RgbImage& image, bool heif, const std::optional<Bytes>& exif = {}) {
  vips::VImage vips_image = to_vips(image.pixels, image.width, image.height, 3).copy();
  if (exif) {
    Bytes block{'E', 'x', 'i', 'f', 0, 0};
    block.insert(block.end(), exif->begin(), exif->end());
    vips_image_set_blob_copy(vips_image.get_image(), "exif-data", block.data(), block.size());
  }
  if (heif) {
    return blob_bytes(vips_image.heifsave_buffer(
        vips::VImage::option()->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC)->set("Q", 90)));
  }
  return blob_bytes(vips_image.webpsave_buffer(vips::VImage::option()->set("Q", 90)));
}

enum class ExifChunk { none, before_image_data, after_image_data };

inline Bytes png_chunk(const char* type, const Bytes& data) {
  Bytes chunk;
  const auto length = static_cast<std::uint32_t>(data.size());
  for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back((length >> shift) & 0xFF);
  chunk.insert(chunk.end(), type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
  for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back((crc >> shift) & 0xFF);
  return chunk;
}

// A PNG of 1 (grey), 2 (grey + alpha), 3 (RGB) or 4 (RGBA) 8-bit bands, or a palette PNG.
inline Bytes png_bytes(const std::vector<std::uint8_t>& pixels, int width, int height, int bands,
                       ExifChunk where = ExifChunk::none, const Bytes& exif = {}, bool palette = false) {
  vips::VImage image = to_vips(pixels, width, height, bands);
  if (bands <= 2) image = image.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W));
  Bytes png = blob_bytes(image.pngsave_buffer(vips::VImage::option()->set("palette", palette)->set("strip", true)));
  if (where == ExifChunk::none) return png;
  const Bytes chunk = png_chunk("eXIf", exif);
  // Chunks follow the 8-byte signature; IHDR is always first and IEND last.
  std::size_t at = 8;
  for (;;) {
    const std::uint32_t length = (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    const std::string type(reinterpret_cast<const char*>(&png[at + 4]), 4);
    if ((where == ExifChunk::before_image_data && type == "IDAT") || type == "IEND") break;
    at += 12 + length;
  }
  png.insert(png.begin() + static_cast<std::ptrdiff_t>(at), chunk.begin(), chunk.end());
  return png;
}

}  // namespace tabulon::fixtures
