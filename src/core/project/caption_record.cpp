// Writing and reading the caption options of a project file.
#include "core/project/caption_record.h"

#include "core/strings/ascii.h"

#include <cstdio>

namespace tabulon {

namespace {

constexpr char kTemplate[] = "caption_template";
constexpr char kDateFormat[] = "caption_date_format";
constexpr char kNameLines[] = "caption_name_lines";
constexpr char kColour[] = "caption_colour";
constexpr char kAlign[] = "caption_align";
constexpr char kPosition[] = "caption_position";

// The string value under the key, or null when the record is no object, the key is missing or the
// value has another type. The pointer refers into the record, so it lasts only as long as the
// record stays unchanged.
const nlohmann::ordered_json* text_value(const nlohmann::ordered_json& record, const char* key) {
  if (!record.is_object()) return nullptr;
  const auto it = record.find(key);
  return it != record.end() && it->is_string() ? &*it : nullptr;
}

// The value 0 to 15 of a hex digit in either case, or -1, which callers must test before combining
// digits.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::array<std::uint8_t, 3>> colour_from_text(std::string_view text) {
  // One leading '#' is dropped, so "##a0b0c" still has six characters and is refused at its second
  // '#', which is no digit.
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6) return std::nullopt;
  std::array<std::uint8_t, 3> colour{};
  for (std::size_t i = 0; i < 3; ++i) {
    const int high = hex_digit(text[2 * i]);
    const int low = hex_digit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // Two digits make one channel: "1a" gives 1 * 16 + 10 = 26, and "ff" gives 255, the most a
    // byte holds.
    colour[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return colour;
}

std::string colour_text(const std::array<std::uint8_t, 3>& colour) {
  // Seven characters, '#' and six digits, plus the terminating zero.
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", colour[0], colour[1], colour[2]);
  return buffer;
}

std::optional<CaptionAlign> caption_align_from_text(std::string_view text) {
  const std::string key = ascii_lower(text);
  if (key == "left") return CaptionAlign::left;
  if (key == "center" || key == "centre") return CaptionAlign::center;
  if (key == "right") return CaptionAlign::right;
  return std::nullopt;
}

std::optional<CaptionPlace> caption_place_from_text(std::string_view text) {
  const std::string key = ascii_lower(text);
  if (key == "below") return CaptionPlace::below;
  if (key == "above") return CaptionPlace::above;
  return std::nullopt;
}

const char* caption_align_text(CaptionAlign align) {
  switch (align) {
    case CaptionAlign::left:
      return "left";
    case CaptionAlign::right:
      return "right";
    // Center shares the return after the switch, which also covers a value outside the
    // enumeration.
    case CaptionAlign::center:
      break;
  }
  return "center";
}

const char* caption_place_text(CaptionPlace place) { return place == CaptionPlace::above ? "above" : "below"; }

void write_caption_setup(nlohmann::ordered_json& record, const CaptionSetup& caption) {
  // Comparing with a default-constructed setup keeps the defaults in one place, but a default
  // changed there also changes how records that omit the key are read.
  const CaptionSetup defaults;
  if (caption.text_template != defaults.text_template) record[kTemplate] = caption.text_template;
  if (caption.date_format != defaults.date_format) record[kDateFormat] = caption.date_format;
  if (caption.name_line_limit != defaults.name_line_limit) record[kNameLines] = caption.name_line_limit;
  if (caption.colour != defaults.colour) record[kColour] = colour_text(caption.colour);
  if (caption.align != defaults.align) record[kAlign] = caption_align_text(caption.align);
  if (caption.place != defaults.place) record[kPosition] = caption_place_text(caption.place);
}

CaptionSetup read_caption_setup(const nlohmann::ordered_json& record) {
  CaptionSetup caption;
  if (const auto* text = text_value(record, kTemplate)) {
    // A reference to the record's own string, so a text past the limit is measured in bytes
    // without being copied.
    const auto& value = text->get_ref<const std::string&>();
    if (value.size() <= MAX_CAPTION_TEMPLATE_BYTES) caption.text_template = value;
  }
  if (const auto* text = text_value(record, kDateFormat)) {
    const auto& value = text->get_ref<const std::string&>();
    if (value.size() <= MAX_CAPTION_TEMPLATE_BYTES) caption.date_format = value;
  }
  if (record.is_object()) {
    if (const auto it = record.find(kNameLines); it != record.end() && it->is_number_integer()) {
      // The unsigned form is compared as unsigned first: a huge number such as
      // 18446744073709551615 would turn into -1 if it were read as signed. Signed values need the
      // lower bound as well. Only a number within 0..99 reaches the narrowing to int.
      const bool in_range = it->is_number_unsigned()
                                ? it->get<std::uint64_t>() <= MAX_NAME_LINE_LIMIT
                                : it->get<std::int64_t>() >= 0 && it->get<std::int64_t>() <= MAX_NAME_LINE_LIMIT;
      if (in_range) caption.name_line_limit = static_cast<int>(it->get<std::int64_t>());
    }
  }
  // Text that is no colour leaves the default already in the setup; alignment and place below fall
  // back in the same way.
  if (const auto* text = text_value(record, kColour))
    caption.colour = colour_from_text(text->get_ref<const std::string&>()).value_or(caption.colour);
  if (const auto* text = text_value(record, kAlign))
    caption.align = caption_align_from_text(text->get_ref<const std::string&>()).value_or(caption.align);
  if (const auto* text = text_value(record, kPosition))
    caption.place = caption_place_from_text(text->get_ref<const std::string&>()).value_or(caption.place);
  return caption;
}

}  // namespace tabulon
