// Elapsed seconds as the diagnostic lines print them.
#include "core/render/seconds_text.h"

#include <charconv>
#include <cmath>

namespace tabulon {

// std::to_chars without a precision gives the shortest digits that read back exactly; the rest
// picks the notation and adds ".0" to whole finite values.
std::string format_seconds(double seconds) {
  char buffer[128];
  const bool tiny = seconds != 0 && std::fabs(seconds) < 1e-4;
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds,
                                    tiny ? std::chars_format::scientific : std::chars_format::fixed);
  std::string text(buffer, result.ptr);
  // Infinities and NaN stay bare words, and 5e-05 keeps its form.
  if (!tiny && std::isfinite(seconds) && text.find('.') == std::string::npos) text += ".0";
  return text;
}

}  // namespace tabulon
