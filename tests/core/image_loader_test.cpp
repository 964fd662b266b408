// Loading image files: decoder by content, trusted decoders only, RGB conversion, sizes and EXIF.
#include "core/image/image_loader.h"

#include "core/image/decode_budget.h"
#include "core/image/exif.h"

#include "core/exif_preview_fixture.h"
#include "core/heif_fixtures.h"
#include "core/image_fixtures.h"
#include "core/lying_images.h"

#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <fstream>

namespace tabulon {
namespace {

using namespace fixtures;

// Pixels are packed three bytes apart, so x = 60 reads bytes 180 to 182 of the row. Neither
// coordinate is checked against the image, so callers must pass a point inside it; several tests
// assert the width first for that reason.
std::array<std::uint8_t, 3> pixel(const RgbImage& image, int x, int y) {
  const std::uint8_t* p = image.row(y) + x * 3;
  return {p[0], p[1], p[2]};
}

TEST(ThumbnailSize, LongerSideBecomesTheCell) {
  struct Case {
    int w, h, cell, tw, th;
  };
  // The cases pin down the rounding and the limits. 6000 x 4000 gives 4000 * 428 / 6000 = 285.3,
  // so 285; 429 x 10 gives 9.98, which must become 10 and not be cut to 9. 100000 x 10 would give
  // 0.04 and is held at 1, since a side of 0 would be no picture. 100 x 50 already fits and is not
  // enlarged.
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
  // The factor must leave both sides at 428 or more. 3000 x 2000 by 8 is 375 x 250, too small,
  // while by 4 it is 750 x 500. The boundary lies between 3417 / 8 = 427.1, which rounds up to 428
  // and passes, and 3416 / 8 = 427 exactly, which falls back to 4.
  for (const Case& c :
       {Case{6000, 4000, 428, 8}, Case{3000, 2000, 428, 4}, Case{1000, 900, 428, 2}, Case{800, 800, 428, 1},
        Case{3417, 3417, 428, 8} /* 427.1 rounds up */, Case{3416, 6000, 428, 4}, Case{100, 50, 428, 1}}) {
    EXPECT_EQ(jpeg_shrink_factor(c.w, c.h, c.cell), c.factor) << c.w << "x" << c.h;
  }
}

TEST(Exif, DateTimeOriginalWithAndWithoutTheExifHeader) {
  const Bytes bare = exif_block(std::string("2023:05:01 12:34:56"));
  EXPECT_EQ(exif_date_time_original(bare.data(), bare.size()), "2023:05:01 12:34:56");
  // The same block is tried behind the six bytes that precede it in a JPEG APP1 segment. The
  // reader has to accept both forms, because callers may hold the block with or without that
  // prefix.
  Bytes prefixed{'E', 'x', 'i', 'f', 0, 0};
  prefixed.insert(prefixed.end(), bare.begin(), bare.end());
  EXPECT_EQ(exif_date_time_original(prefixed.data(), prefixed.size()), "2023:05:01 12:34:56");
  // Some writers keep it in the main directory, where libexif would drop it as out of place.
  const Bytes in_ifd0 = exif_block(std::string("2019:01:02 03:04:05"), DateIn::main_directory);
  EXPECT_EQ(exif_date_time_original(in_ifd0.data(), in_ifd0.size()), "2019:01:02 03:04:05");

  // libexif must not invent the mandatory tag with today's date.
  const Bytes without = exif_block(std::nullopt);
  EXPECT_EQ(exif_date_time_original(without.data(), without.size()), std::nullopt);
  // Five bytes are fewer than the eight of a TIFF header, so the reader must give up on length or
  // content without reading on. Bad input means no date here, not an exception.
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
  // 6 differs from the usual value 1, so a reader that fell back to a default would not pass the
  // check on orientation below.
  tagged.set("orientation", 6);
  tagged.set("exif-ifd2-DateTimeOriginal", "2023:11:03 17:02:11");
  tagged.write_to_file(path_to_utf8(dir / "phone.jpg").c_str());
  // A PNG keeps its block in an eXIf chunk, here after the image data.
  write_bytes(dir / "phone.png", png_bytes(image.pixels, image.width, image.height, 3, ExifChunk::after_image_data,
                                           exif_block(std::string("2023:11:03 17:02:11"))));
  write_bytes(dir / "plain.jpg", jpeg_bytes(image));
  write_bytes(dir / "not_an_image.jpg", Bytes{'h', 'e', 'l', 'l', 'o'});

  for (const char* name : {"phone.jpg", "phone.png"}) {
    const PhotoExif exif = read_photo_exif(path_to_utf8(dir / name));
    // A fatal check, because the next line dereferences the optional.
    ASSERT_TRUE(exif.date_time_original) << name;
    // The date takes exactly 19 characters. Only those are compared, so text that follows them in
    // the stored tag does not matter, while a shorter string still fails.
    EXPECT_EQ(exif.date_time_original->substr(0, 19), "2023:11:03 17:02:11") << name;
  }
  EXPECT_EQ(read_photo_exif(path_to_utf8(dir / "phone.jpg")).orientation, 6);
  // A readable image without EXIF is not an error: both fields are simply empty. Only a file that
  // is no image, or does not exist, makes the reader throw.
  const PhotoExif none = read_photo_exif(path_to_utf8(dir / "plain.jpg"));
  EXPECT_EQ(none.orientation, std::nullopt);
  EXPECT_EQ(none.date_time_original, std::nullopt);
  EXPECT_THROW(read_photo_exif(path_to_utf8(dir / "not_an_image.jpg")), ImageLoadError);
  EXPECT_THROW(read_photo_exif(path_to_utf8(dir / "missing.jpg")), ImageLoadError);

  // A block found only after many kilobytes have been read: behind a full-size APP2 segment (as a
  // colour profile is stored), and with a large preview of its own. A file cut inside its block
  // is read without failing.
  const Bytes phone = read_bytes(dir / "phone.jpg");
  // The first two bytes are the JPEG start marker, which has to stay in front. The new segment
  // goes between it and the rest of the file, pushing the EXIF block back by 65537 bytes.
  Bytes behind(phone.begin(), phone.begin() + 2);
  Bytes app2{0xFF, 0xE2, 0xFF, 0xFF};
  // A segment's length field counts itself but not the two marker bytes. FF FF therefore declares
  // 65535 bytes, and the whole segment is 2 + 65535 = 65537 long; any other size would make the
  // parser look for the next marker in the wrong place.
  app2.resize(2 + 0xFFFF, 0x20);
  behind.insert(behind.end(), app2.begin(), app2.end());
  behind.insert(behind.end(), phone.begin() + 2, phone.end());
  write_bytes(dir / "behind_app2.jpg", behind);
  const Bytes large_preview(40000, 0x55);
  Bytes previewed = jpeg_bytes(image);
  // The two zeros after the marker hold the place of the length, which is known only once the
  // block has been appended.
  Bytes segment{0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  const Bytes block = exif_block_with_preview("2023:11:03 17:02:11", large_preview);
  segment.insert(segment.end(), block.begin(), block.end());
  // The length is stored high byte first and leaves out the two marker bytes. It has to fit 16
  // bits, so the preview may grow only while the whole segment stays within 65535 bytes plus its
  // marker.
  segment[2] = static_cast<std::uint8_t>((segment.size() - 2) >> 8);
  segment[3] = static_cast<std::uint8_t>((segment.size() - 2) & 0xFF);
  previewed.insert(previewed.begin() + 2, segment.begin(), segment.end());
  write_bytes(dir / "large_preview.jpg", previewed);
  for (const char* name : {"behind_app2.jpg", "large_preview.jpg"}) {
    const PhotoExif exif = read_photo_exif(path_to_utf8(dir / name));
    ASSERT_TRUE(exif.date_time_original) << name;
    EXPECT_EQ(exif.date_time_original->substr(0, 19), "2023:11:03 17:02:11") << name;
  }
  // Only this file is made from phone.jpg and so carries its orientation; large_preview.jpg starts
  // from an untagged JPEG.
  EXPECT_EQ(read_photo_exif(path_to_utf8(dir / "behind_app2.jpg")).orientation, 6);
  // The preview alone is 40000 bytes and its segment starts at byte 2, so a cut at 30000 falls
  // inside the EXIF segment whatever the rest of the block measures. The test asks only that
  // nothing is thrown, not that a date is found.
  write_bytes(dir / "cut.jpg", Bytes(previewed.begin(), previewed.begin() + 30000));
  EXPECT_NO_THROW(read_photo_exif(path_to_utf8(dir / "cut.jpg")));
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
  // This file has an EXIF block but no date in it. It has to end up like plain.jpg, which has no
  // block at all.
  write_bytes(dir / "no_date.jpg", jpeg_bytes(image, false, exif_block(std::nullopt)));

  for (const char* name : {"camera.jpg", "early.png", "late.png", "ifd0.jpg", "ifd0.png"}) {
    // The whole string is compared here, so the loader must return the bare date with nothing
    // added after it.
    EXPECT_EQ(load_thumbnail(path_to_utf8(dir / name), 428).timestamp, stamp) << name;
  }
  for (const char* name : {"plain.jpg", "no_date.jpg"}) {
    EXPECT_EQ(load_thumbnail(path_to_utf8(dir / name), 428).timestamp, std::nullopt) << name;
  }
}

TEST(LoadThumbnail, DecoderFollowsTheContentNotTheName) {
  const fs::path dir = scratch("loader_content");
  // Red on the left and blue on the right show a mirrored picture as well as swapped channels. The
  // checks below ask for more than 200 instead of exactly 250 because JPEG is lossy.
  const RgbImage image = make_rgb(64, 32, [](int x, int) {
    return x < 32 ? std::array<std::uint8_t, 3>{250, 0, 0} : std::array<std::uint8_t, 3>{0, 0, 250};
  });
  write_bytes(dir / "really_a_jpeg.png", jpeg_bytes(image));
  write_bytes(dir / "really_a_png.jpg", png_bytes(image.pixels, 64, 32, 3));
  // A name outside ASCII checks that the UTF-8 path reaches the file system intact, which a
  // conversion through a local code page would break.
  write_bytes(dir / fs::path(u8"写真 été.jpg"), jpeg_bytes(image));
  for (const fs::path& name :
       {fs::path("really_a_jpeg.png"), fs::path("really_a_png.jpg"), fs::path(u8"写真 été.jpg")}) {
    const LoadedImage loaded = load_thumbnail(path_to_utf8(dir / name), 428);
    // Both sides are below the cell of 428, so the picture keeps its own size.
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
  // Alpha is 0 throughout, so blending against white would turn each pixel into 255, 255, 255 and
  // dropping the alpha band leaves 200, 30, 30. The expected colour tells the two apart.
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
    const LoadedImage loaded = load_thumbnail(path_to_utf8(dir / c.name), 428);
    // The size checks are fatal because pixel() reads without bounds checks.
    ASSERT_EQ(loaded.thumbnail.width, 16) << c.name;
    // 16 * 8 * 3 = 384 bytes means exactly three bands and no row padding. An alpha band left in
    // would give 512, and a grey image that was not widened 128.
    ASSERT_EQ(loaded.thumbnail.pixels.size(), 16u * 8 * 3) << c.name;
    // PNG is lossless and each test picture has a single colour, so exact equality can be asked
    // for.
    EXPECT_EQ(pixel(loaded.thumbnail, 7, 3), c.colour) << c.name;
  }
}

TEST(LoadThumbnail, LargeJpegIsReducedToTheCell) {
  const fs::path dir = scratch("loader_large");
  write_bytes(dir / "big.jpg", two_tone_jpeg_bytes(6000, 4000, 3000, 20, 230, true));
  const LoadedImage loaded = load_thumbnail(path_to_utf8(dir / "big.jpg"), 428);
  EXPECT_EQ(loaded.thumbnail.width, 428);
  EXPECT_EQ(loaded.thumbnail.height, 285);
  // The tones meet at the middle, about x = 214 in the thumbnail. Columns 10 and 418 lie far from
  // that edge, so blur from the reduction cannot reach them, and the limits leave 20 levels for
  // JPEG loss.
  EXPECT_LT(pixel(loaded.thumbnail, 10, 140)[0], 40);
  EXPECT_GT(pixel(loaded.thumbnail, 418, 140)[0], 210);
}

TEST(LoadThumbnail, UnreadableFilesFailWithAReason) {
  const fs::path dir = scratch("loader_bad");
  const RgbImage image = make_rgb(32, 32, [](int, int) { return std::array<std::uint8_t, 3>{1, 2, 3}; });
  Bytes truncated_header = jpeg_bytes(image);
  // A start marker and the frame header of a three-component JPEG already take 2 + 19 = 21 bytes,
  // so 20 cannot hold the picture's size and the loader must fail while reading the header.
  truncated_header.resize(20);
  write_bytes(dir / "cut.jpg", truncated_header);
  write_bytes(dir / "empty.jpg", {});
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>";
  write_bytes(dir / "drawing.jpg", Bytes(svg.begin(), svg.end()));
  const std::string matrix = "2 2\n1 2\n3 4\n";
  write_bytes(dir / "numbers.mat", Bytes(matrix.begin(), matrix.end()));
  write_bytes(dir / "anim.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'});

  for (const char* name : {"missing.jpg", "cut.jpg", "empty.jpg", "drawing.jpg", "numbers.mat", "anim.gif", ""}) {
    // Only ImageLoadError is caught. An exception of another type would escape and fail the test,
    // so this also checks that library errors are translated. ADD_FAILURE does not stop the loop,
    // and the remaining files are still tried.
    try {
      load_thumbnail(path_to_utf8(dir / name), 428);
      ADD_FAILURE() << name << " loaded";
    } catch (const ImageLoadError& error) {
      const std::string what = error.what();
      EXPECT_FALSE(what.empty()) << name;
      EXPECT_EQ(what.find('\n'), std::string::npos) << name;
    }
  }
  EXPECT_THROW(load_thumbnail(path_to_utf8(dir / "anim.gif"), 0), ImageLoadError);
}

TEST(LoadThumbnail, HeifAndWebpDecodeWithTheirCaptureDate) {
  const fs::path dir = scratch("loader_heif_webp");
  const RgbImage image = make_rgb(64, 32, [](int x, int) {
    return x < 32 ? std::array<std::uint8_t, 3>{250, 0, 0} : std::array<std::uint8_t, 3>{0, 0, 250};
  });
  const std::string stamp = "2024:07:14 09:15:00";
  // Named as anything: the content decides.
  write_bytes(dir / "phone.heic", heif_or_webp_bytes(image, true, exif_block(stamp)));
  write_bytes(dir / "web.webp", heif_or_webp_bytes(image, false, exif_block(stamp)));
  write_bytes(dir / "heif_named.jpg", heif_or_webp_bytes(image, true));
  write_bytes(dir / "webp_named.png", heif_or_webp_bytes(image, false));
  struct Case {
    const char* name;
    std::optional<std::string> timestamp;
  };
  for (const Case& c : {Case{"phone.heic", stamp}, Case{"web.webp", stamp}, Case{"heif_named.jpg", std::nullopt},
                        Case{"webp_named.png", std::nullopt}}) {
    const LoadedImage loaded = load_thumbnail(path_to_utf8(dir / c.name), 428);
    EXPECT_EQ(loaded.timestamp, c.timestamp) << c.name;
    ASSERT_EQ(loaded.thumbnail.width, 64) << c.name;
    ASSERT_EQ(loaded.thumbnail.height, 32) << c.name;
    EXPECT_GT(pixel(loaded.thumbnail, 5, 16)[0], 200) << c.name;
    EXPECT_GT(pixel(loaded.thumbnail, 60, 16)[2], 200) << c.name;
  }
}

TEST(LoadThumbnail, LargeWebpIsReducedToTheCell) {
  const fs::path dir = scratch("loader_large_webp");
  // The split at x = 1500 lands at 1500 * 428 / 3000 = 214, and the height becomes 2000 * 428 /
  // 3000 = 285.3, so 285. The sample points are the same as for the large JPEG.
  const RgbImage image = make_rgb(3000, 2000, [](int x, int) {
    return x < 1500 ? std::array<std::uint8_t, 3>{20, 20, 20} : std::array<std::uint8_t, 3>{230, 230, 230};
  });
  write_bytes(dir / "big.webp", heif_or_webp_bytes(image, false));
  const LoadedImage loaded = load_thumbnail(path_to_utf8(dir / "big.webp"), 428);
  EXPECT_EQ(loaded.thumbnail.width, 428);
  EXPECT_EQ(loaded.thumbnail.height, 285);
  EXPECT_LT(pixel(loaded.thumbnail, 10, 140)[0], 40);
  EXPECT_GT(pixel(loaded.thumbnail, 418, 140)[0], 210);
}

// The bytes are taken by value, so the caller's copy stays whole for the next case. The size must
// not exceed the current one, since resize would then pad with zeros instead of cutting.
Bytes cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// A PNG that claims 300 x 900000 pixels and holds an empty image stream: decoders used to fill
// every row with black, warning once per row.
Bytes flood_png() {
  Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The first eight bytes are width and height, high byte first: 1 * 256 + 44 = 300, and
  // 0x000DBBA0 = 900000. At three bytes a pixel that is 810 MB of rows claimed by a file of a few
  // dozen bytes.
  const Bytes header{0, 0, 1, 44, 0, 0x0D, 0xBB, 0xA0, 8, 2, 0, 0, 0};
  const Bytes empty_stream{0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
  for (const Bytes& chunk : {png_chunk("IHDR", header), png_chunk("IDAT", empty_stream), png_chunk("IEND", {})})
    png.insert(png.end(), chunk.begin(), chunk.end());
  return png;
}

// Replaces every 4-byte big-endian value `from` that follows `marker` in the file.
Bytes patch_after(Bytes bytes, const std::string& marker, std::size_t skip, std::uint32_t value, int count) {
  // Only the first occurrence of the marker is used. `skip` bytes after it are left alone, then
  // `count` consecutive 4-byte values are overwritten, whatever they held before.
  const auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
  // An empty result reports that the marker is absent. The caller asserts that its bytes are not
  // empty, so a changed file layout shows up there and not as an odd decoding result.
  if (at == bytes.end()) return {};
  std::size_t offset = static_cast<std::size_t>(at - bytes.begin()) + marker.size() + skip;
  // Each value goes out high byte first: 60000 is 0x0000EA60 and becomes 00 00 EA 60. The marker
  // must be followed by at least skip + 4 * count bytes in the file.
  for (int i = 0; i < count; ++i, offset += 4)
    for (int shift = 24, k = 0; shift >= 0; shift -= 8, ++k) bytes[offset + k] = (value >> shift) & 0xFF;
  return bytes;
}

TEST(LoadThumbnail, DamagedImagesFailQuietlyWithOneLine) {
  const fs::path dir = scratch("loader_damaged");
  const RgbImage image = make_rgb(600, 400, [](int x, int y) {
    return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 90};
  });
  const Bytes jpeg = jpeg_bytes(image);
  const Bytes progressive = jpeg_bytes(image, true);
  const Bytes png = png_bytes(image.pixels, 600, 400, 3);
  const Bytes heif = heif_or_webp_bytes(image, true);
  const Bytes webp = heif_or_webp_bytes(image, false);
  Bytes scrambled = jpeg;
  // Flipping bits in 200 bytes from the middle keeps the file's length and its beginning, so the
  // damage is met during decoding and not while the file is opened. The file must be at least 400
  // bytes long for the range to fit.
  for (std::size_t i = jpeg.size() / 2; i < jpeg.size() / 2 + 200; ++i) scrambled[i] ^= 0x5A;
  // A WebP canvas of 16383 x 16383 (the format's largest) with no pixel data at all.
  Bytes huge_webp{'R', 'I', 'F', 'F', 22, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X', 10, 0, 0, 0,
                  0, 0, 0, 0, 0xFE, 0x3F, 0, 0xFE, 0x3F, 0};
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const std::vector<Case> cases{
      {"cut.jpg", cut(jpeg, jpeg.size() / 2)},
      {"cut_progressive.jpg", cut(progressive, progressive.size() / 2)},
      {"scrambled.jpg", scrambled},
      {"cut.png", cut(png, png.size() / 2)},
      {"flood.png", flood_png()},
      {"cut.heic", cut(heif, heif.size() * 2 / 3)},
      {"cut.webp", cut(webp, webp.size() / 2)},
      {"huge.webp", huge_webp},
      // The image's size box says 60000 x 60000.
      {"huge.heic", patch_after(heif, "ispe", 4, 60000, 2)},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.bytes.empty()) << c.name;
    write_bytes(dir / c.name, c.bytes);
    // Capture starts before the load and is read back once per pass, after either outcome of the
    // try block. The two calls must stay paired, as gtest allows one capture of a stream at a
    // time.
    testing::internal::CaptureStderr();
    try {
      load_thumbnail(path_to_utf8(dir / c.name), 428);
      ADD_FAILURE() << c.name << " loaded";
    } catch (const ImageLoadError& error) {
      const std::string what = error.what();
      EXPECT_FALSE(what.empty()) << c.name;
      EXPECT_EQ(what.find('\n'), std::string::npos) << c.name << ": " << what;
    }
    // The reason is in the error; the libraries print nothing of their own.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
  }
}

TEST(LoadThumbnail, HarmlessLibraryWarningsAreNotPrinted) {
  const fs::path dir = scratch("loader_harmless");
  // An EXIF block with a resolution of 72 x 72 in ResolutionUnit 4, a unit libvips does not know.
  const Bytes exif{'I', 'I', 42, 0, 8, 0, 0, 0, 3, 0,                          // header, 3 entries
                   0x1A, 0x01, 5, 0, 1, 0, 0, 0, 50, 0, 0, 0,                   // XResolution at 50
                   0x1B, 0x01, 5, 0, 1, 0, 0, 0, 58, 0, 0, 0,                   // YResolution at 58
                   0x28, 0x01, 3, 0, 1, 0, 0, 0, 4,  0, 0, 0,                   // ResolutionUnit
                   0,    0,    0, 0, 72, 0, 0, 0, 1, 0, 0, 0, 72, 0, 0, 0, 1, 0, 0, 0};
  const RgbImage image = make_rgb(40, 30, [](int, int) { return std::array<std::uint8_t, 3>{10, 20, 30}; });
  // The offsets in the block count from its first byte: 8 for the header, 2 for the entry count, 3
  // * 12 for the entries and 4 for the next-directory link make 50. Each resolution takes 8 bytes,
  // so the second is at 58. Another entry would move both by 12.
  write_bytes(dir / "wallpaper.jpg", jpeg_bytes(image, false, exif));
  testing::internal::CaptureStderr();
  // The unknown unit must not cost the user the picture: the load has to succeed as well as stay
  // silent.
  EXPECT_NO_THROW(load_thumbnail(path_to_utf8(dir / "wallpaper.jpg"), 428));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(LoadThumbnail, DecodesThatCannotFitTheMemoryBudgetAreRefused) {
  const fs::path dir = scratch("loader_budget");
  // Progressive JPEGs keep every coefficient: 2000 x 2000 at 4:4:4 holds 24 MB whatever the
  // reduction, while the same picture stored baseline streams through a few rows.
  const vips::VImage picture = vips::VImage::xyz(2000, 2000)
                                   .cast(VIPS_FORMAT_UCHAR)
                                   .bandjoin(vips::VImage::black(2000, 2000))
                                   .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  // The two files differ only in the interlace flag. Subsampling is off so that all three
  // components keep full size: 2000 * 2000 * 3 coefficients of 2 bytes are 24,000,000 bytes.
  const auto save = [&](const char* name, bool progressive) {
    picture.jpegsave(
        path_to_utf8(dir / name).c_str(),
        vips::VImage::option()->set("interlace", progressive)->set("subsample_mode", VIPS_FOREIGN_SUBSAMPLE_OFF));
  };
  save("progressive.jpg", true);
  save("baseline.jpg", false);
  // The budget is shared beyond this test, so the old value is kept and put back below. No fatal
  // assertion may stand in between: it would return early and leave later tests with the small
  // budget.
  const std::size_t before = decode_memory_budget();
  // 16 MiB is 16,777,216 bytes, below the 24,000,000 the progressive file needs. The baseline file
  // has the same dimensions and must still load, which shows that the stored form counts and not
  // only the pixel count.
  set_decode_memory_budget(std::size_t{16} << 20);
  EXPECT_NO_THROW(load_thumbnail(path_to_utf8(dir / "baseline.jpg"), 428));
  try {
    load_thumbnail(path_to_utf8(dir / "progressive.jpg"), 428);
    ADD_FAILURE() << "the progressive JPEG was decoded";
  } catch (const ImageLoadError& error) {
    // The word in the message tells a refusal by the budget from an ordinary decoding error.
    EXPECT_NE(std::string(error.what()).find("memory"), std::string::npos) << error.what();
  }
  set_decode_memory_budget(before);
  // The same file loads once the budget is back, so the refusal above was not caused by the file
  // itself.
  EXPECT_NO_THROW(load_thumbnail(path_to_utf8(dir / "progressive.jpg"), 428));
  // What a decode reserves must be returned after success and after refusal alike; anything kept
  // would shrink the room for later decodes.
  EXPECT_EQ(decode_memory_in_use(), 0u);
}

TEST(ImageLibrary, OnlyTheTrustedLoadersRunAtAll) {
  // Even the generic entry point, which picks any loader by content, refuses the rest.
  const fs::path dir = scratch("loader_blocked");
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>";
  write_bytes(dir / "drawing.svg", Bytes(svg.begin(), svg.end()));
  const std::string matrix = "2 2\n1 2\n3 4\n";
  write_bytes(dir / "numbers.mat", Bytes(matrix.begin(), matrix.end()));
  const std::string ppm = "P3\n1 1\n255\n1 2 3\n";
  write_bytes(dir / "tiny.ppm", Bytes(ppm.begin(), ppm.end()));
  const RgbImage image = make_rgb(4, 4, [](int, int) { return std::array<std::uint8_t, 3>{9, 9, 9}; });
  // libvips writes the TIFF itself, which shows that saving in a format is still possible where
  // loading it is refused.
  write_bytes(dir / "tiny.tif", blob_bytes(to_vips(image.pixels, 4, 4, 3).tiffsave_buffer()));
  for (const char* name : {"drawing.svg", "numbers.mat", "tiny.ppm", "tiny.tif"}) {
    // libvips opens images lazily, so avg() is called to make it read all pixels. The refusal may
    // come at either step and throws VError in both.
    EXPECT_THROW(vips::VImage::new_from_file(path_to_utf8(dir / name).c_str()).avg(), vips::VError) << name;
  }
  // libvips collects error text in a buffer until it is cleared. The expected failures above would
  // otherwise show up in the message of a later, unrelated error.
  vips_error_clear();
  write_bytes(dir / "ok.png", png_bytes(image.pixels, 4, 4, 3));
  write_bytes(dir / "ok.heic", heif_or_webp_bytes(image, true));
  write_bytes(dir / "ok.webp", heif_or_webp_bytes(image, false));
  for (const char* name : {"ok.png", "ok.heic", "ok.webp"}) {
    EXPECT_NO_THROW(vips::VImage::new_from_file(path_to_utf8(dir / name).c_str()).avg()) << name;
  }
}

// A file that declares a small picture and codes a huge one is judged by what it codes, before
// any decoding: refused when that is past the budget or plainly not what it declares. Honest
// files built the same way still load.
TEST(LoadThumbnail, FilesThatUnderstateTheirPictureAreJudgedByWhatTheyCode) {
  const fs::path dir = scratch("loader_lying");
  // In the grid cases, tile counts times tile size give the coded picture: 18 * 900 = 16200 and 17
  // * 600 = 10200, against a declared 64 x 64. In the honest one 3 * 64 = 192 and 2 * 64 = 128
  // match the declared size. `refusal` is a part of the message to look for, so each file must
  // fail for its own reason.
  const struct {
    const char* name;
    Bytes bytes;
    const char* refusal;  // nullptr: loads
  } cases[] = {
      {"animated.webp", lying::animated_webp(16383, 16383), "memory"},
      {"small_animated.webp", lying::animated_webp(300, 200), nullptr},
      {"coded_larger.heic", lying::heif_declaring(1024, 1024, 64), "1024 x 1024"},
      {"grid.heic", lying::heif_grid(18, 17, 900, 600, 64, 64, 16200, 10200), "16200 x 10200"},
      {"clipped_grid.heic", lying::heif_grid(18, 17, 900, 600, 64, 64), "the 64 x 64 it declares"},
      {"honest_grid.heic", lying::heif_grid(3, 2, 64, 64, 192, 128), nullptr},
  };
  for (const auto& c : cases) {
    write_bytes(dir / c.name, c.bytes);
    try {
      const LoadedImage loaded = load_thumbnail(path_to_utf8(dir / c.name), 100);
      // Reaching this line means the file loaded, which is right only when no refusal was
      // expected.
      EXPECT_EQ(c.refusal, nullptr) << c.name << " was decoded";
      EXPECT_GT(loaded.thumbnail.width, 0) << c.name;
    } catch (const ImageLoadError& error) {
      // Fatal, because the next line passes the pointer to find(), which must not get null.
      ASSERT_NE(c.refusal, nullptr) << c.name << ": " << error.what();
      EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << c.name << ": " << error.what();
    }
  }
  EXPECT_EQ(decode_memory_in_use(), 0u);
}

// The decoder's last message names the fault; libvips' lines about failed seeks do not.
TEST(LoadThumbnail, HeifErrorsKeepTheDecodersMessageWithoutSeekNoise) {
  const fs::path dir = scratch("loader_heif_cut");
  const RgbImage image = make_rgb(64, 64, [](int x, int y) {
    return std::array<std::uint8_t, 3>{std::uint8_t(x * 4), std::uint8_t(y * 4), 99};
  });
  Bytes heif = heif_or_webp_bytes(image, true);
  // Two thirds keep the start of the file and lose its tail, so the failure comes from missing
  // data and not from an unknown format.
  heif.resize(heif.size() * 2 / 3);
  write_bytes(dir / "cut.heic", heif);
  try {
    load_thumbnail(path_to_utf8(dir / "cut.heic"), 100);
    ADD_FAILURE() << "a cut HEIF was decoded";
  } catch (const ImageLoadError& error) {
    const std::string text = error.what();
    EXPECT_EQ(text.find("bad seek"), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    EXPECT_FALSE(text.empty());
  }
}


// A HEIC of `image` whose colour box holds `profile`, written with libheif (libvips leaves out a
// profile it cannot use).
Bytes heic_with_profile(const RgbImage& image, const Bytes& profile) {
  // The libheif objects are created and released by hand. The profile has to be attached before
  // the picture is encoded, and the file bytes taken before the context is freed. An HEVC encoder
  // must be available to libheif.
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
  heif_image* picture = nullptr;
  heif_image_create(image.width, image.height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &picture);
  heif_image_add_plane(picture, heif_channel_interleaved, image.width, image.height, 8);
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
  // Rows are copied one at a time because libheif may pad its rows: `stride` can be larger than
  // the 3 * width bytes of a packed row.
  for (int y = 0; y < image.height; ++y) std::memcpy(plane + y * stride, image.row(y), image.stride());
  // The raw call stores the bytes as they are, without needing a valid profile, which lets the
  // tests use filler of any size.
  heif_image_set_raw_color_profile(picture, "prof", profile.data(), profile.size());
  heif_context_encode_image(context, picture, encoder, nullptr, nullptr);
  const Bytes bytes = heif_context_bytes(context);
  heif_image_release(picture);
  heif_encoder_release(encoder);
  heif_context_free(context);
  return bytes;
}

// libheif reads a colour profile a byte at a time (through libvips, a system call each): a HEIC
// whose colour box holds megabytes is refused from its box headers, before any decoder reads it,
// by every reader of photos; one with a profile of a photo's size is read as before.
TEST(LoadThumbnail, HeifWithAHugeColourProfileIsRefusedUnread) {
  const fs::path dir = scratch("loader_heif_profile");
  const RgbImage image = make_rgb(64, 48, [](int x, int y) {
    return std::array<std::uint8_t, 3>{std::uint8_t(x * 4), std::uint8_t(y * 4), 99};
  });
  // 8 << 10 is 8192 bytes of filler that is no real colour profile. The file must load all the
  // same, so the limit acts on size and a profile that cannot be used is no reason to refuse.
  write_bytes(dir / "small.heic", heic_with_profile(image, Bytes(8 << 10, 0x5A)));
  const std::string small = path_to_utf8(dir / "small.heic");
  EXPECT_EQ(load_thumbnail(small, 100).thumbnail.width, 64);
  EXPECT_EQ(read_photo_size(small), std::make_pair(64, 48));

  write_bytes(dir / "huge.heic", heic_with_profile(image, Bytes(std::size_t{5} << 20, 0x5A)));
  const std::string huge = path_to_utf8(dir / "huge.heic");
  // Makes sure that the 5 MiB really ended up in the file. Had the writer dropped the profile, the
  // checks below would be testing an ordinary small picture.
  ASSERT_GT(fs::file_size(huge), std::uintmax_t{5} << 20);
  try {
    load_thumbnail(huge, 100);
    ADD_FAILURE() << "a HEIC with a 5 MB colour profile was read";
  } catch (const ImageLoadError& error) {
    // The exact text is compared, so a failure at some later stage of decoding does not count as
    // this refusal.
    EXPECT_STREQ(error.what(), "the colour profile is too large");
  }
  // The readers report the refusal in different ways: this one throws like load_thumbnail, while
  // load_exif_draft and read_photo_size return an empty result.
  EXPECT_THROW(read_photo_exif(huge), ImageLoadError);
  EXPECT_FALSE(load_exif_draft(huge));
  EXPECT_FALSE(read_photo_size(huge));
}

}  // namespace
}  // namespace tabulon
