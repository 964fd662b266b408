#include "core/render/geometry.h"

#include <cfenv>
#include <cmath>

namespace tabulon {

int mm_to_pixels(double length_mm, int dpi) {
  const double pixels = length_mm / 25.4 * dpi;
  // std::nearbyint follows the current rounding mode, which is round-half-even by default.
  return static_cast<int>(std::nearbyint(pixels));
}

}  // namespace tabulon
