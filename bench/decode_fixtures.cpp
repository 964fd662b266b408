// Writes the hostile decode fixtures of bench/decode_limits.sh into a folder: four progressive
// 4:4:4 JPEGs of 17000 x 17000 (small files, each holding 1.7 GB of coefficients while it
// decodes) and a 92-byte PNG that claims 300 x 900000 pixels and holds no image data.
#include "core/image_fixtures.h"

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
