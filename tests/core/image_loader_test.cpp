// Loading image files: decoder by content, trusted decoders only, RGB conversion, sizes and EXIF.
#include "core/image/image_loader.h"

#include "core/image/exif.h"

#include "core/image_fixtures.h"

#include <gtest/gtest.h>

namespace tabulon {
namespace {

using namespace fixtures;

std::array<std::uint8_t, 3> pixel(const RgbImage& image, int x, int y) {
  const std::uint8_t* p = image.row(y) + x * 3;
  return {p[0], p[1], p[2]};
}

TEST(ThumbnailSize, LongerSideBecomesTheCell) {
  struct Case {
    int w, h, cell, tw, th;
  };
  for (const Case& c : {Case{6000, 4000, 428, 428, 285}, Case{4000, 6000, 428, 285, 428}, Case{500, 500, 428, 428, 428},
                        Case{100, 50, 428, 100, 50}, Case{428, 428, 428, 428, 428}, Case{429, 10, 428, 428, 10},
                        Case{100000, 10, 428, 428, 1}}) {
    EXPECT_EQ(thumbnail_size(c.w, c.h, c.cell), std::make_pair(c.tw, c.th)) << c.w << "x" << c.h;
  }
}

TEST(JpegShrinkFactor, StrongestThatKeepsBothSidesAtLeastTheCell) {
  struct Case {
    int w, h, cell, factor;
  };
  for (const Case& c :
       {Case{6000, 4000, 428, 8}, Case{3000, 2000, 428, 4}, Case{1000, 900, 428, 2}, Case{800, 800, 428, 1},
        Case{3417, 3417, 428, 8} /* 427.1 rounds up */, Case{3416, 6000, 428, 4}, Case{100, 50, 428, 1}}) {
    EXPECT_EQ(jpeg_shrink_factor(c.w, c.h, c.cell), c.factor) << c.w << "x" << c.h;
  }
}

TEST(Exif, DateTimeOriginalWithAndWithoutTheExifHeader) {
  const Bytes bare = exif_block(std::string("2023:05:01 12:34:56"));
  EXPECT_EQ(exif_date_time_original(bare.data(), bare.size()), "2023:05:01 12:34:56");
  Bytes prefixed{'E', 'x', 'i', 'f', 0, 0};
  prefixed.insert(prefixed.end(), bare.begin(), bare.end());
  EXPECT_EQ(exif_date_time_original(prefixed.data(), prefixed.size()), "2023:05:01 12:34:56");
  // Some writers keep it in the main directory, where libexif would drop it as out of place.
  const Bytes in_ifd0 = exif_block(std::string("2019:01:02 03:04:05"), DateIn::main_directory);
  EXPECT_EQ(exif_date_time_original(in_ifd0.data(), in_ifd0.size()), "2019:01:02 03:04:05");

  // libexif must not invent the mandatory tag with today's date.
  const Bytes without = exif_block(std::nullopt);
  EXPECT_EQ(exif_date_time_original(without.data(), without.size()), std::nullopt);
  const Bytes garbage{1, 2, 3, 4, 5};
  EXPECT_EQ(exif_date_time_original(garbage.data(), garbage.size()), std::nullopt);
  EXPECT_EQ(exif_date_time_original(nullptr, 0), std::nullopt);
}

TEST(PhotoExif, OrientationAndDateWithoutDecoding) {
  const fs::path dir = scratch("photo_exif");
  const RgbImage image = make_rgb(64, 48, [](int x, int) { return std::array<std::uint8_t, 3>{std::uint8_t(x), 0, 0}; });
  // As a phone writes it: libvips puts the orientation in IFD0 and the date in the Exif directory.
  vips::VImage tagged = to_vips(image.pixels, image.width, image.height, 3)
                            .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  tagged.set("orientation", 6);
  tagged.set("exif-ifd2-DateTimeOriginal", "2023:11:03 17:02:11");
  tagged.write_to_file(text_of(dir / "phone.jpg").c_str());
  // A PNG keeps its block in an eXIf chunk, here after the image data.
  write_bytes(dir / "phone.png", png_bytes(image.pixels, image.width, image.height, 3, ExifChunk::after_image_data,
                                           exif_block(std::string("2023:11:03 17:02:11"))));
  write_bytes(dir / "plain.jpg", jpeg_bytes(image));
  write_bytes(dir / "not_an_image.jpg", Bytes{'h', 'e', 'l', 'l', 'o'});

  for (const char* name : {"phone.jpg", "phone.png"}) {
    const PhotoExif exif = read_photo_exif(text_of(dir / name));
    ASSERT_TRUE(exif.date_time_original) << name;
    EXPECT_EQ(exif.date_time_original->substr(0, 19), "2023:11:03 17:02:11") << name;
  }
  EXPECT_EQ(read_photo_exif(text_of(dir / "phone.jpg")).orientation, 6);
  const PhotoExif none = read_photo_exif(text_of(dir / "plain.jpg"));
  EXPECT_EQ(none.orientation, std::nullopt);
  EXPECT_EQ(none.date_time_original, std::nullopt);
  EXPECT_THROW(read_photo_exif(text_of(dir / "not_an_image.jpg")), ImageLoadError);
  EXPECT_THROW(read_photo_exif(text_of(dir / "missing.jpg")), ImageLoadError);
}

TEST(LoadThumbnail, ReadsTheTimestampWhereverTheFileKeepsIt) {
  const fs::path dir = scratch("loader_exif");
  const RgbImage image = make_rgb(40, 30, [](int, int) { return std::array<std::uint8_t, 3>{10, 20, 30}; });
  const std::string stamp = "2021:12:24 18:00:01";
  const Bytes exif = exif_block(stamp);
  write_bytes(dir / "camera.jpg", jpeg_bytes(image, false, exif));
  write_bytes(dir / "early.png", png_bytes(image.pixels, 40, 30, 3, ExifChunk::before_image_data, exif));
  write_bytes(dir / "late.png", png_bytes(image.pixels, 40, 30, 3, ExifChunk::after_image_data, exif));
  const Bytes ifd0_exif = exif_block(stamp, DateIn::main_directory);
  write_bytes(dir / "ifd0.jpg", jpeg_bytes(image, false, ifd0_exif));
  write_bytes(dir / "ifd0.png", png_bytes(image.pixels, 40, 30, 3, ExifChunk::before_image_data, ifd0_exif));
  write_bytes(dir / "plain.jpg", jpeg_bytes(image));
  write_bytes(dir / "no_date.jpg", jpeg_bytes(image, false, exif_block(std::nullopt)));

  for (const char* name : {"camera.jpg", "early.png", "late.png", "ifd0.jpg", "ifd0.png"}) {
    EXPECT_EQ(load_thumbnail(text_of(dir / name), 428).timestamp, stamp) << name;
  }
  for (const char* name : {"plain.jpg", "no_date.jpg"}) {
    EXPECT_EQ(load_thumbnail(text_of(dir / name), 428).timestamp, std::nullopt) << name;
  }
}

TEST(LoadThumbnail, DecoderFollowsTheContentNotTheName) {
  const fs::path dir = scratch("loader_content");
  const RgbImage image = make_rgb(64, 32, [](int x, int) {
    return x < 32 ? std::array<std::uint8_t, 3>{250, 0, 0} : std::array<std::uint8_t, 3>{0, 0, 250};
  });
  write_bytes(dir / "really_a_jpeg.png", jpeg_bytes(image));
  write_bytes(dir / "really_a_png.jpg", png_bytes(image.pixels, 64, 32, 3));
  write_bytes(dir / fs::path(u8"写真 été.jpg"), jpeg_bytes(image));
  for (const fs::path name :
       {fs::path("really_a_jpeg.png"), fs::path("really_a_png.jpg"), fs::path(u8"写真 été.jpg")}) {
    const LoadedImage loaded = load_thumbnail(text_of(dir / name), 428);
    EXPECT_EQ(loaded.thumbnail.width, 64);
    EXPECT_EQ(loaded.thumbnail.height, 32);
    EXPECT_GT(pixel(loaded.thumbnail, 5, 5)[0], 200);
    EXPECT_GT(pixel(loaded.thumbnail, 60, 5)[2], 200);
  }
}

TEST(LoadThumbnail, ConvertsEveryPngLayoutToRgbAndKeepsHiddenColours) {
  const fs::path dir = scratch("loader_layouts");
  // Fully transparent pixels keep the colour they store: nothing is blended against white.
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < 16 * 8; ++i) rgba.insert(rgba.end(), {200, 30, 30, 0});
  write_bytes(dir / "transparent.png", png_bytes(rgba, 16, 8, 4));
  write_bytes(dir / "grey.png", png_bytes(std::vector<std::uint8_t>(16 * 8, 77), 16, 8, 1));
  std::vector<std::uint8_t> grey_alpha;
  for (int i = 0; i < 16 * 8; ++i) grey_alpha.insert(grey_alpha.end(), {140, 0});
  write_bytes(dir / "grey_alpha.png", png_bytes(grey_alpha, 16, 8, 2));
  std::vector<std::uint8_t> two_colours;
  for (int i = 0; i < 16 * 8; ++i) two_colours.insert(two_colours.end(), {0, 128, 255});
  write_bytes(dir / "palette.png", png_bytes(two_colours, 16, 8, 3, ExifChunk::none, {}, true));

  struct Case {
    const char* name;
    std::array<std::uint8_t, 3> colour;
  };
  for (const Case& c : {Case{"transparent.png", {200, 30, 30}}, Case{"grey.png", {77, 77, 77}},
                        Case{"grey_alpha.png", {140, 140, 140}}, Case{"palette.png", {0, 128, 255}}}) {
    const LoadedImage loaded = load_thumbnail(text_of(dir / c.name), 428);
    ASSERT_EQ(loaded.thumbnail.width, 16) << c.name;
    ASSERT_EQ(loaded.thumbnail.pixels.size(), 16u * 8 * 3) << c.name;
    EXPECT_EQ(pixel(loaded.thumbnail, 7, 3), c.colour) << c.name;
  }
}

TEST(LoadThumbnail, LargeJpegIsReducedToTheCell) {
  const fs::path dir = scratch("loader_large");
  write_bytes(dir / "big.jpg", two_tone_jpeg_bytes(6000, 4000, 3000, 20, 230, true));
  const LoadedImage loaded = load_thumbnail(text_of(dir / "big.jpg"), 428);
  EXPECT_EQ(loaded.thumbnail.width, 428);
  EXPECT_EQ(loaded.thumbnail.height, 285);
  EXPECT_LT(pixel(loaded.thumbnail, 10, 140)[0], 40);
  EXPECT_GT(pixel(loaded.thumbnail, 418, 140)[0], 210);
}

TEST(LoadThumbnail, UnreadableFilesFailWithAReason) {
  const fs::path dir = scratch("loader_bad");
  const RgbImage image = make_rgb(32, 32, [](int, int) { return std::array<std::uint8_t, 3>{1, 2, 3}; });
  Bytes truncated_header = jpeg_bytes(image);
  truncated_header.resize(20);
  write_bytes(dir / "cut.jpg", truncated_header);
  write_bytes(dir / "empty.jpg", {});
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>";
  write_bytes(dir / "drawing.jpg", Bytes(svg.begin(), svg.end()));
  const std::string matrix = "2 2\n1 2\n3 4\n";
  write_bytes(dir / "numbers.mat", Bytes(matrix.begin(), matrix.end()));
  write_bytes(dir / "anim.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'});

  for (const char* name : {"missing.jpg", "cut.jpg", "empty.jpg", "drawing.jpg", "numbers.mat", "anim.gif", ""}) {
    try {
      load_thumbnail(text_of(dir / name), 428);
      ADD_FAILURE() << name << " loaded";
    } catch (const ImageLoadError& error) {
      const std::string what = error.what();
      EXPECT_FALSE(what.empty()) << name;
      EXPECT_EQ(what.find('\n'), std::string::npos) << name;
    }
  }
  EXPECT_THROW(load_thumbnail(text_of(dir / "anim.gif"), 0), ImageLoadError);
}

TEST(ImageLibrary, OnlyJpegAndPngLoadersRunAtAll) {
  // Even the generic entry point, which picks any loader by content, refuses the rest.
  const fs::path dir = scratch("loader_blocked");
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>";
  write_bytes(dir / "drawing.svg", Bytes(svg.begin(), svg.end()));
  const std::string matrix = "2 2\n1 2\n3 4\n";
  write_bytes(dir / "numbers.mat", Bytes(matrix.begin(), matrix.end()));
  const std::string ppm = "P3\n1 1\n255\n1 2 3\n";
  write_bytes(dir / "tiny.ppm", Bytes(ppm.begin(), ppm.end()));
  for (const char* name : {"drawing.svg", "numbers.mat", "tiny.ppm"}) {
    EXPECT_THROW(vips::VImage::new_from_file(text_of(dir / name).c_str()).avg(), vips::VError) << name;
  }
  vips_error_clear();
  const RgbImage image = make_rgb(4, 4, [](int, int) { return std::array<std::uint8_t, 3>{9, 9, 9}; });
  write_bytes(dir / "ok.png", png_bytes(image.pixels, 4, 4, 3));
  EXPECT_NO_THROW(vips::VImage::new_from_file(text_of(dir / "ok.png").c_str()).avg());
}

}  // namespace
}  // namespace tabulon
