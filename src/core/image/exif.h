// Reading tags from a raw EXIF block (a JPEG Exif segment, a PNG eXIf chunk, HEIF/WebP metadata).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace tabulon {

// The tags a block stores, with the main directory (IFD0) and the Exif sub-directory taken
// together: a tag is looked for in the Exif sub-directory first, then in IFD0. Nothing is added,
// corrected or dropped, whichever directory the writer put a tag in. A block that cannot be
// parsed simply holds no tags. The block may start with the "Exif\0\0" header or not.
class ExifTags {
 public:
  ExifTags(const std::uint8_t* data, std::size_t size);
  ~ExifTags();
  ExifTags(const ExifTags&) = delete;
  ExifTags& operator=(const ExifTags&) = delete;

  // An ASCII tag's text without its closing NUL; no value when absent or not text.
  std::optional<std::string> text(std::uint16_t tag) const;
  // A SHORT or LONG tag's first value; no value when absent or of another type.
  std::optional<std::uint32_t> number(std::uint16_t tag) const;
  // A RATIONAL tag's first value as (numerator, denominator); no value when absent, of another
  // type or with a zero denominator.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> rational(std::uint16_t tag) const;

 private:
  struct Data;
  std::unique_ptr<Data> data_;
};

constexpr std::uint16_t kExifDateTimeOriginal = 0x9003;
constexpr std::uint16_t kExifOrientation = 0x0112;
constexpr std::uint16_t kExifMake = 0x010F;
constexpr std::uint16_t kExifModel = 0x0110;
constexpr std::uint16_t kExifExposureTime = 0x829A;
constexpr std::uint16_t kExifFNumber = 0x829D;
constexpr std::uint16_t kExifIsoSpeed = 0x8827;
constexpr std::uint16_t kExifFocalLength = 0x920A;
constexpr std::uint16_t kExifLensModel = 0xA434;

// The shooting details captions can show, each already written for people ("1/250 s", "f/2.8",
// "35 mm"); no value where the block has none.
struct PhotoDetails {
  std::optional<std::string> camera;  // camera_name of the make and model
  std::optional<std::string> lens;
  std::optional<std::string> exposure;  // "1/250 s", "2 s", "0.3 s"
  std::optional<std::string> aperture;  // "f/2.8", "f/8"
  std::optional<std::string> iso;       // "400"
  std::optional<std::string> focal;     // "35 mm", "4.2 mm"

  bool operator==(const PhotoDetails&) const = default;
};

PhotoDetails photo_details(const ExifTags& tags);

// The camera as people name it: the make once, as it is usually said (a table of the common
// makes; others as written), then the model: "OLYMPUS IMAGING CORP." + "E-M1" gives "Olympus
// E-M1", "NIKON CORPORATION" + "NIKON Z 6" gives "Nikon Z 6".
std::optional<std::string> camera_name(const std::optional<std::string>& make, const std::optional<std::string>& model);

// DateTimeOriginal (tag 36867) from a raw EXIF block, as stored.
std::optional<std::string> exif_date_time_original(const std::uint8_t* data, std::size_t size);

// Orientation (tag 274) as stored: 1 (upright) to 8; no value when absent or out of that range.
std::optional<int> exif_orientation(const ExifTags& tags);

}  // namespace tabulon
