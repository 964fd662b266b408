// One reader of capture data for every format: the date-taken sort, the captions and the upright
// turn on arrival read the same EXIF block, in JPEG, PNG, HEIC and WebP alike.
#include "core/image/image_loader.h"
#include "core/project/image_ops.h"

#include "core/image_fixtures.h"

#include <gtest/gtest.h>

namespace tabulon {
namespace {

using namespace fixtures;

// A photo as cameras and phones tag it: libvips writes the orientation in IFD0 and the date in
// the Exif directory of the format's own EXIF container.
void write_tagged(const fs::path& path, const std::optional<std::string>& date, std::optional<int> orientation = {}) {
  const RgbImage image = make_rgb(48, 32, [](int x, int) { return std::array<std::uint8_t, 3>{std::uint8_t(x), 90, 0}; });
  vips::VImage tagged = to_vips(image.pixels, image.width, image.height, 3)
                            .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  if (orientation) tagged.set("orientation", *orientation);
  if (date) tagged.set("exif-ifd2-DateTimeOriginal", date->c_str());
  const std::string extension = path.extension().string();
  if (extension == ".png") {
    // libvips keeps a PNG's EXIF to itself; the eXIf chunk is written here.
    write_bytes(path, date ? png_bytes(image.pixels, image.width, image.height, 3, ExifChunk::after_image_data,
                                       exif_block(*date))
                           : png_bytes(image.pixels, image.width, image.height, 3));
  } else if (extension == ".heic") {
    write_bytes(path, blob_bytes(tagged.heifsave_buffer(
                          vips::VImage::option()->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC))));
  } else {
    tagged.write_to_file(path_to_utf8(path).c_str());
  }
}

TEST(CaptureData, DateTakenSortPlacesHeicAndWebpAmongTheJpegs) {
  const fs::path dir = scratch("capture_sort");
  struct Photo {
    const char* name;
    std::optional<std::string> date;
  };
  const std::vector<Photo> photos{{"a_undated.jpg", std::nullopt},      {"b_2023.webp", "2023:07:01 10:00:00"},
                                  {"c_2021.jpg", "2021:01:01 09:00:00"}, {"d_2022.heic", "2022:03:04 05:06:07"},
                                  {"e_2024.jpg", "2024:12:31 23:59:59"}, {"f_2020.png", "2020:02:02 02:02:02"},
                                  {"g_undated.webp", std::nullopt}};
  PathList paths;
  for (const Photo& photo : photos) {
    write_tagged(dir / photo.name, photo.date);
    paths.push_back(path_to_utf8(dir / photo.name));
  }
  const auto names = [](const PathList& sorted) {
    std::vector<std::string> out;
    for (const std::string& path : sorted) out.push_back(fs::path(path).filename().string());
    return out;
  };
  PathList ascending = paths;
  sort_paths_by_date_taken(ascending, false);
  EXPECT_EQ(names(ascending), (std::vector<std::string>{"f_2020.png", "c_2021.jpg", "d_2022.heic", "b_2023.webp",
                                                        "e_2024.jpg", "a_undated.jpg", "g_undated.webp"}));
  PathList descending = paths;
  sort_paths_by_date_taken(descending, true);
  EXPECT_EQ(names(descending), (std::vector<std::string>{"e_2024.jpg", "b_2023.webp", "d_2022.heic", "c_2021.jpg",
                                                         "f_2020.png", "a_undated.jpg", "g_undated.webp"}));

  // The captions read the same date as the sort.
  for (const Photo& photo : photos) {
    const std::string path = path_to_utf8(dir / photo.name);
    const std::optional<std::string> caption = load_thumbnail(path, 32).timestamp;
    EXPECT_EQ(caption.has_value(), photo.date.has_value()) << photo.name;
    if (caption && photo.date) {
      EXPECT_EQ(caption->substr(0, 19), *photo.date) << photo.name;
    }
    EXPECT_EQ(read_photo_exif(path).date_time_original, caption) << photo.name;
  }
}

TEST(CaptureData, WebpTurnsUprightLikeJpegWhileHeifKeepsItsOwnRotation) {
  const fs::path dir = scratch("capture_orientation");
  for (const int orientation : {3, 6, 8}) {
    for (const char* extension : {".jpg", ".webp"}) {
      const fs::path path = dir / ("turned_" + std::to_string(orientation) + extension);
      write_tagged(path, std::nullopt, orientation);
      EXPECT_EQ(read_photo_exif(path_to_utf8(path)).orientation, orientation) << path;
      RotationMap rotations;
      rotate_added_photos_upright(rotations, {path_to_utf8(path)});
      const int* degrees = rotations.find(path_to_utf8(path));
      ASSERT_NE(degrees, nullptr) << path;
      EXPECT_EQ(*degrees, rotation_for_exif_orientation(orientation)) << path;
    }
  }
  // libheif already applies a HEIF's rotation boxes while decoding; its EXIF tag is not applied again.
  const fs::path heic = dir / "turned.heic";
  write_tagged(heic, "2022:03:04 05:06:07", 6);
  EXPECT_EQ(read_photo_exif(path_to_utf8(heic)).orientation, std::nullopt);
  EXPECT_TRUE(read_photo_exif(path_to_utf8(heic)).date_time_original);
}

TEST(CaptureData, DamagedContainersGiveNoDataRatherThanFailing) {
  const fs::path dir = scratch("capture_damaged");
  write_tagged(dir / "good.webp", "2023:07:01 10:00:00");
  write_tagged(dir / "good.heic", "2022:03:04 05:06:07");
  for (const char* name : {"good.webp", "good.heic"}) {
    Bytes bytes = read_bytes(dir / name);
    for (const std::size_t keep : {std::size_t{16}, std::size_t{40}, bytes.size() / 2}) {
      Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep));
      write_bytes(dir / "cut", cut);
      EXPECT_NO_THROW(read_photo_exif(path_to_utf8(dir / "cut"))) << name << " cut at " << keep;
    }
    // A chunk or box size far past the end.
    Bytes huge = bytes;
    for (std::size_t at = 12; at + 8 < huge.size() && at < 64; ++at) huge[at] = 0xFF;
    write_bytes(dir / "huge", huge);
    EXPECT_NO_THROW(read_photo_exif(path_to_utf8(dir / "huge"))) << name;
  }
}

}  // namespace
}  // namespace tabulon
