// Writes the hostile decode fixtures of bench/decode_limits.sh into a folder: four progressive
// 4:4:4 JPEGs of 17000 x 17000 (small files, each holding 1.7 GB of coefficients while it
// decodes), a 92-byte PNG that claims 300 x 900000 pixels and holds no image data, and files whose
// containers understate their pictures: animated WebPs with a 16383 x 16383 canvas and one 16 x 16
// frame, HEIF grids of 18 x 17 tiles of 900 x 600 (16200 x 10200) declaring 64 x 64, HEIFs coding 8192 x 8192 and
// declaring 64 x 64, and 12-bit HEIFs with alpha.
#include "core/image_fixtures.h"
#include "core/lying_images.h"

#include <vips/vips8>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using tabulon::fixtures::Bytes;
using tabulon::fixtures::png_chunk;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: decode_fixtures FOLDER\n");
    return 2;
  }
  if (VIPS_INIT(argv[0])) return 1;
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);

  const std::filesystem::path first = folder / "progressive_1.jpg";
  if (!std::filesystem::exists(first)) {
    constexpr int kSide = 17000;
    const vips::VImage xy = vips::VImage::xyz(kSide, kSide);
    const vips::VImage red = (xy[0] / 67).cast(VIPS_FORMAT_UCHAR);
    const vips::VImage green = (xy[1] / 67).cast(VIPS_FORMAT_UCHAR);
    const vips::VImage blue = ((xy[0] + xy[1]) / 134).cast(VIPS_FORMAT_UCHAR);
    red.bandjoin(green)
        .bandjoin(blue)
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .jpegsave(first.c_str(), vips::VImage::option()
                                     ->set("interlace", true)
                                     ->set("subsample_mode", VIPS_FOREIGN_SUBSAMPLE_OFF)
                                     ->set("Q", 75));
  }
  for (int i = 2; i <= 4; ++i) {
    std::filesystem::copy_file(first, folder / ("progressive_" + std::to_string(i) + ".jpg"),
                               std::filesystem::copy_options::overwrite_existing);
  }

  namespace lying = tabulon::fixtures::lying;
  const auto write_set = [&](const std::string& stem, int count, const char* extension, const auto& make) {
    const std::filesystem::path first_of_set = folder / (stem + "_1" + extension);
    if (!std::filesystem::exists(first_of_set)) tabulon::fixtures::write_bytes(first_of_set, make());
    for (int i = 2; i <= count; ++i)
      std::filesystem::copy_file(first_of_set, folder / (stem + "_" + std::to_string(i) + extension),
                                 std::filesystem::copy_options::overwrite_existing);
  };
  write_set("animated", 2, ".webp", [] { return lying::animated_webp(16383, 16383); });
  write_set("grid", 2, ".heic", [] { return lying::heif_grid(18, 17, 900, 600, 64, 64, 16200, 10200); });
  write_set("coded_large", 6, ".heic", [] { return lying::heif_declaring(8192, 8192, 64); });
  write_set("alpha12", 6, ".heic", [] {
    const vips::VImage xy = vips::VImage::xyz(4800, 3600);
    const vips::VImage rgba = (xy[0] * 13).bandjoin(xy[1] * 17).bandjoin(xy[0] + xy[1]).bandjoin(xy[1] * 11)
                                  .cast(VIPS_FORMAT_USHORT)
                                  .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
    return tabulon::fixtures::blob_bytes(rgba.heifsave_buffer(vips::VImage::option()
                                                                  ->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC)
                                                                  ->set("bitdepth", 12)
                                                                  ->set("Q", 60)));
  });

  Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const Bytes& chunk :
       {png_chunk("IHDR", {0, 0, 1, 44, 0, 0x0D, 0xBB, 0xA0, 8, 2, 0, 0, 0}),
        png_chunk("tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'f', 'l', 'o', 'o', 'd', '!', '!'}),
        png_chunk("IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}),  // an empty stream
        png_chunk("IEND", {})})
    png.insert(png.end(), chunk.begin(), chunk.end());
  std::ofstream((folder / "flood.png").string(), std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return 0;
}
