// Photo rotations are kept, compared and saved as angles in 0..359.
#pragma once

#include <cstdint>

namespace tabulon {

// `degrees` reduced into 0..359; a negative angle turns the other way (-90 gives 270).
constexpr int normalized_degrees(std::int64_t degrees) {
  const auto reduced = static_cast<int>(degrees % 360);
  return reduced < 0 ? reduced + 360 : reduced;
}

}  // namespace tabulon
