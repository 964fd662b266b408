// Fuzzes caption templates: a template, a date format, a stored capture time, a path and photo
// details cut from the input, expanded, formatted, wrapped and counted as the renderer does. Every
// text that comes out of valid UTF-8 must be valid UTF-8, and the lines counted for sizing the
// cells may never exceed the most a caption can take.
#include "core/caption/caption_template.h"
#include "core/strings/utf8.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace tabulon;

namespace {

// A stand-in for a font: every byte 7 pixels wide, so widths grow with the text as a font's do.
int byte_width(std::string_view text) { return static_cast<int>(text.size()) * 7; }

void check_utf8(std::string_view text) {
  if (!is_valid_utf8(text)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  CaptionSetup setup;
  setup.name_line_limit = input.ConsumeIntegralInRange<int>(0, 4);
  const int max_width = input.ConsumeIntegralInRange<int>(1, 400);
  const bool include_filename = input.ConsumeBool();
  const bool include_datetime = input.ConsumeBool();
  setup.date_format = input.ConsumeRandomLengthString(40);
  const std::string taken = input.ConsumeRandomLengthString(40);
  const std::string path = input.ConsumeRandomLengthString(80);
  const std::string camera = input.ConsumeRandomLengthString(20);
  setup.text_template = input.ConsumeRemainingBytesAsString();

  CaptionFacts facts{path, 7, std::nullopt, {}};
  if (!taken.empty()) facts.taken = taken;
  if (!camera.empty()) facts.details.camera = camera;

  // Every line the renderer may draw, and a capture time in the project's format.
  for (const std::string& line : active_caption_lines(setup, include_filename, include_datetime)) {
    const std::optional<std::string> expanded = expand_caption_line(line, facts, setup.date_format);
    if (expanded) check_utf8(*expanded);
  }
  const std::string formatted = format_capture_time(taken, setup.date_format);
  if (is_valid_utf8(taken) && is_valid_utf8(setup.date_format)) check_utf8(formatted);

  const std::string caption = caption_text(setup, include_filename, include_datetime, facts, byte_width, max_width);
  check_utf8(caption);
  const int budget =
      caption_line_budget({std::string(path)}, setup, include_filename, include_datetime, byte_width, max_width);
  const int cap = caption_line_cap(setup, include_filename, include_datetime);
  if (cap > 0 && budget > cap) std::abort();

  // Shortened names keep to their lines when even the ellipsis fits the width.
  const std::string wrapped = wrap_within_lines(path, byte_width, max_width, setup.name_line_limit);
  if (is_valid_utf8(path)) check_utf8(wrapped);
  return 0;
}
