// Reading tags from a raw EXIF block with libexif, exactly as stored.
#include "core/image/exif.h"

#include <libexif/exif-data.h>

#include <strings.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace tabulon {

// Loads a raw EXIF block into libexif and answers typed questions about single tags, then turns a
// handful of them into caption text. The constructor parses the block once, and the getters go
// through find_entry, which yields nothing when no parsed data exists, so a rejected block behaves
// like one without tags. On top of them, photo_details trims the text tags, joins make and model
// through camera_name and formats the numbers. The getters return copies, so results may outlive
// the ExifTags they came from.
struct ExifTags::Data {
  // Stays null when the constructor returns early, so users of it check first.
  ExifData* exif = nullptr;
  ~Data() {
    if (exif) exif_data_unref(exif);
  }
};

ExifTags::ExifTags(const std::uint8_t* data, std::size_t size) : data_(std::make_unique<Data>()) {
  static constexpr std::uint8_t kHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
  // libexif takes the length as an unsigned int. The bound leaves room for the six header bytes
  // that may be put in front, so the cast at the load below loses nothing.
  if (data == nullptr || size == 0 || size > 0xFFFFFFFFu - sizeof kHeader) return;
  // libexif silently finds nothing in a block without the header, which is how PNG stores it.
  std::vector<std::uint8_t> block;
  // The size test comes first so that memcmp never reads past a block shorter than the header.
  // After the copy, data points into block, which therefore has to live until the load is done.
  if (size < sizeof kHeader || std::memcmp(data, kHeader, sizeof kHeader) != 0) {
    block.assign(kHeader, kHeader + sizeof kHeader);
    block.insert(block.end(), data, data + size);
    data = block.data();
    size = block.size();
  }
  data_->exif = exif_data_new();
  if (!data_->exif) return;
  // Out of the box libexif rewrites what it loads. Its conformance option adds the mandatory
  // tags it finds missing (among them a DateTimeOriginal of the current time), and its
  // unknown-tag option drops every tag found outside the directory the standard records it in,
  // such as a DateTimeOriginal that a writer put in IFD0. The stored tags are wanted, as stored.
  exif_data_unset_option(data_->exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  // Both options must be cleared before the load, since they act while the block is being parsed.
  exif_data_unset_option(data_->exif, EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
  exif_data_load_data(data_->exif, data, static_cast<unsigned>(size));
}

// Defaulted here rather than in the header because unique_ptr can only delete Data where the type
// is complete.
ExifTags::~ExifTags() = default;

namespace {

// The entry still belongs to exif and must not be freed or kept beyond it. An entry without data
// or components is passed over, so an empty one in the Exif directory does not hide a filled one
// in IFD0.
ExifEntry* find_entry(ExifData* exif, std::uint16_t tag) {
  if (!exif) return nullptr;
  for (const ExifIfd ifd : {EXIF_IFD_EXIF, EXIF_IFD_0}) {
    if (ExifEntry* entry = exif_content_get_entry(exif->ifd[ifd], static_cast<ExifTag>(tag))) {
      if (entry->data && entry->components > 0) return entry;
    }
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> ExifTags::text(std::uint16_t tag) const {
  const ExifEntry* entry = find_entry(data_->exif, tag);
  if (!entry || entry->format != EXIF_FORMAT_ASCII) return std::nullopt;
  const char* text = reinterpret_cast<const char*>(entry->data);
  // The stored text need not end in a NUL, so the entry's size bounds the search; text after a
  // first NUL is dropped.
  return std::string(text, strnlen(text, entry->size));
}

std::optional<std::uint32_t> ExifTags::number(std::uint16_t tag) const {
  const ExifEntry* entry = find_entry(data_->exif, tag);
  if (!entry) return std::nullopt;
  const ExifByteOrder order = exif_data_get_byte_order(data_->exif);
  // Values keep the byte order of the block, and the size tests keep the reads inside the entry's
  // data.
  if (entry->format == EXIF_FORMAT_SHORT && entry->size >= 2) return exif_get_short(entry->data, order);
  if (entry->format == EXIF_FORMAT_LONG && entry->size >= 4) return exif_get_long(entry->data, order);
  return std::nullopt;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> ExifTags::rational(std::uint16_t tag) const {
  const ExifEntry* entry = find_entry(data_->exif, tag);
  // A rational is two 4-byte halves, so anything shorter than 8 bytes cannot be read.
  if (!entry || entry->size < 8) return std::nullopt;
  const ExifByteOrder order = exif_data_get_byte_order(data_->exif);
  if (entry->format == EXIF_FORMAT_RATIONAL) {
    const ExifRational value = exif_get_rational(entry->data, order);
    if (value.denominator == 0) return std::nullopt;
    return std::pair{value.numerator, value.denominator};
  }
  if (entry->format == EXIF_FORMAT_SRATIONAL) {
    const ExifSRational value = exif_get_srational(entry->data, order);
    // Negative parts are refused, which makes the casts to unsigned exact; even -1/-2 gives no
    // value. A zero numerator passes, so callers test for it themselves.
    if (value.denominator <= 0 || value.numerator < 0) return std::nullopt;
    return std::pair{static_cast<std::uint32_t>(value.numerator), static_cast<std::uint32_t>(value.denominator)};
  }
  return std::nullopt;
}

std::optional<std::string> exif_date_time_original(const std::uint8_t* data, std::size_t size) {
  return ExifTags(data, size).text(kExifDateTimeOriginal);
}

std::optional<int> exif_orientation(const ExifTags& tags) {
  const std::optional<std::uint32_t> value = tags.number(kExifOrientation);
  // Checked while still unsigned, so a huge LONG is never narrowed to int.
  if (!value || *value < 1 || *value > 8) return std::nullopt;
  return static_cast<int>(*value);
}

namespace {

// Writers pad text tags with spaces; a tag of spaces only says nothing.
std::optional<std::string> trimmed_text(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  const std::size_t first = text->find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  // For "  EOS R5 " first is 2 and the last non-space is 7, giving 7 - 2 + 1 = 6 characters.
  return text->substr(first, text->find_last_not_of(' ') - first + 1);
}

// Up to one decimal, without a trailing ".0": 2.8, 8, 4.2.
std::string one_decimal(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  std::string text = buffer;
  if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
  return text;
}

}  // namespace

std::optional<std::string> camera_name(const std::optional<std::string>& make,
                                       const std::optional<std::string>& model) {
  // Makes as cameras write them, and as people say them.
  static constexpr std::pair<std::string_view, std::string_view> kMakes[] = {
      {"OLYMPUS IMAGING CORP.", "Olympus"},
      {"OLYMPUS CORPORATION", "Olympus"},
      {"OLYMPUS OPTICAL CO.,LTD", "Olympus"},
      {"OM Digital Solutions", "OM System"},
      {"NIKON CORPORATION", "Nikon"},
      {"NIKON", "Nikon"},
      {"Canon", "Canon"},
      {"SONY", "Sony"},
      {"FUJIFILM", "Fujifilm"},
      {"FUJI PHOTO FILM CO., LTD.", "Fujifilm"},
      {"Panasonic", "Panasonic"},
      {"PENTAX Corporation", "Pentax"},
      {"PENTAX", "Pentax"},
      {"RICOH IMAGING COMPANY, LTD.", "Ricoh"},
      {"RICOH", "Ricoh"},
      {"LEICA CAMERA AG", "Leica"},
      {"Leica Camera AG", "Leica"},
      {"SAMSUNG", "Samsung"},
      {"Hasselblad", "Hasselblad"},
      {"SIGMA", "Sigma"},
      {"Apple", "Apple"},
      {"Google", "Google"},
      {"HUAWEI", "Huawei"},
      {"Xiaomi", "Xiaomi"},
      {"KONICA MINOLTA", "Konica Minolta"},
      {"Minolta Co., Ltd.", "Minolta"},
      {"EASTMAN KODAK COMPANY", "Kodak"},
      {"CASIO COMPUTER CO.,LTD.", "Casio"},
      {"DJI", "DJI"},
      {"GoPro", "GoPro"},
      {"Phase One", "Phase One"},
  };
  std::optional<std::string> brand = make;
  // The whole make has to match, ignoring case; a make not in the table stays as written.
  if (make)
    for (const auto& [written, said] : kMakes)
      if (strcasecmp(make->c_str(), std::string(written).c_str()) == 0) brand = std::string(said);
  if (!model) return brand;
  if (!brand) return model;
  // The model often starts with the make ("Canon EOS R5", "NIKON Z 6"): the make is said once,
  // as people say it.
  const std::string* const words[] = {&*brand, &*make};
  // brand is only ever set from make, so both pointers are valid here. The make's own first word
  // is tried too, as it can differ from the brand's: "FUJI" against "Fujifilm".
  for (const std::string* word : words) {
    const std::string first = word->substr(0, word->find(' '));
    // The word must end where the model ends or at a space or hyphen, so "Sony" is not cut out of
    // a model "SONYX". The size test also keeps the index in range.
    if (!first.empty() && model->size() >= first.size() &&
        strncasecmp(model->c_str(), first.c_str(), first.size()) == 0 &&
        (model->size() == first.size() || (*model)[first.size()] == ' ' || (*model)[first.size()] == '-')) {
      // The rest keeps its leading separator, so none is added: "Canon" with "CANON EOS R5" leaves
      // " EOS R5" and gives "Canon EOS R5". A model equal to the word gives the brand alone.
      const std::string rest = model->substr(first.size());
      return *brand + rest;
    }
  }
  return *brand + " " + *model;
}

PhotoDetails photo_details(const ExifTags& tags) {
  PhotoDetails details;
  const std::optional<std::string> make = trimmed_text(tags.text(kExifMake));
  const std::optional<std::string> model = trimmed_text(tags.text(kExifModel));
  details.camera = camera_name(make, model);
  details.lens = trimmed_text(tags.text(kExifLensModel));
  // A zero time is left out, which also keeps the division 1.0 / seconds below sound.
  if (const auto time = tags.rational(kExifExposureTime); time && time->first > 0) {
    const double seconds = static_cast<double>(time->first) / time->second;
    // Up to half a second the time is shown as a rounded fraction: 10/2500 is 0.004 and gives
    // "1/250 s", 3/10 gives 1/3.33 and so "1/3 s". Longer times are decimal, such as "0.6 s".
    if (seconds <= 0.5) {
      details.exposure = "1/" + std::to_string(static_cast<long long>(std::llround(1.0 / seconds))) + " s";
    } else {
      details.exposure = one_decimal(seconds) + " s";
    }
  }
  if (const auto f = tags.rational(kExifFNumber); f && f->first > 0)
    details.aperture = "f/" + one_decimal(static_cast<double>(f->first) / f->second);
  // Zero counts as not recorded, as for the other numbers here.
  if (const auto iso = tags.number(kExifIsoSpeed); iso && *iso > 0) details.iso = std::to_string(*iso);
  if (const auto focal = tags.rational(kExifFocalLength); focal && focal->first > 0)
    details.focal = one_decimal(static_cast<double>(focal->first) / focal->second) + " mm";
  return details;
}

}  // namespace tabulon
