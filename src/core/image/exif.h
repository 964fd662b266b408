// Reading tags from a raw EXIF block (a JPEG Exif segment, a PNG eXIf chunk, HEIF/WebP metadata).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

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

 private:
  struct Data;
  std::unique_ptr<Data> data_;
};

constexpr std::uint16_t kExifDateTimeOriginal = 0x9003;
constexpr std::uint16_t kExifOrientation = 0x0112;

// DateTimeOriginal (tag 36867) from a raw EXIF block, as stored.
std::optional<std::string> exif_date_time_original(const std::uint8_t* data, std::size_t size);

// Orientation (tag 274) as stored: 1 (upright) to 8; no value when absent or out of that range.
std::optional<int> exif_orientation(const ExifTags& tags);

}  // namespace tabulon
