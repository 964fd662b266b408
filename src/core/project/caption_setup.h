// How captions read and look: the template, the date format, the limit on a long name's lines,
// the colour, the alignment and the side of the photo they stand on.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tabulon {

enum class CaptionAlign { left, center, right };
enum class CaptionPlace { below, above };

// The template the two caption switches have always meant: the file name, then the capture time
// or "N/A". Each switch drops its own lines, so this is today's caption whatever they say.
inline constexpr char DEFAULT_CAPTION_TEMPLATE[] = "{name}\n{taken|N/A}";
inline constexpr int DEFAULT_NAME_LINE_LIMIT = 2;

struct CaptionSetup {
  // Lines of text and tokens ("{stem}", "{taken:%Y-%m-%d}", "{camera}"); empty means the default.
  std::string text_template;
  // How a bare {taken} is written, in strftime's terms; empty keeps the text the camera stored.
  std::string date_format;
  // A file name wrapping to more lines than this is shortened in the middle; 0: no limit.
  int name_line_limit = DEFAULT_NAME_LINE_LIMIT;
  std::array<std::uint8_t, 3> colour{0, 0, 0};
  CaptionAlign align = CaptionAlign::center;
  CaptionPlace place = CaptionPlace::below;

  const std::string& effective_template() const {
    static const std::string fallback = DEFAULT_CAPTION_TEMPLATE;
    return text_template.empty() ? fallback : text_template;
  }
  bool operator==(const CaptionSetup&) const = default;
};

// Caption sizes are stored in pixels at 300 dpi; people think of them in points.
inline double caption_pixels_to_points(int pixels) { return pixels * 72.0 / 300.0; }
inline int caption_points_to_pixels(double points) { return static_cast<int>(points * 300.0 / 72.0 + 0.5); }

}  // namespace tabulon
