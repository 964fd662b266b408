// tabulon-render's caption options: template, date format, name line limit, colour, alignment
// and position, each naming the window's caption control of the same meaning.
#pragma once

#include "core/project/caption_setup.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tabulon {

inline constexpr double MIN_CAPTION_POINTS = 0.5;
inline constexpr double MAX_CAPTION_POINTS = 240;

struct CaptionArguments {
  std::optional<std::string> text_template;
  std::optional<std::string> date_format;
  std::optional<int> name_lines;
  std::optional<std::array<std::uint8_t, 3>> colour;
  std::optional<CaptionAlign> align;
  std::optional<CaptionPlace> place;
  std::optional<int> font_size;  // --font-points, in pixels at 300 dpi as --font-size takes them
  std::optional<std::string> points_text;  // --font-points as given, for messages

  bool any() const { return text_template || date_format || name_lines || colour || align || place || font_size; }
  // Sets what was given over `caption`.
  void apply(CaptionSetup& caption) const;
};

// Takes `name` when it is a caption option, reading its value through `value`; false when it is
// another option. Throws UsageError for a value it cannot use.
bool parse_caption_option(const std::string& name, const std::function<std::string()>& value, CaptionArguments& into);

// The caption lines of --help.
const char* caption_usage_text();

}  // namespace tabulon
