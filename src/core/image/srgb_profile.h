// The ICC profile written into pages, which are sRGB.
#pragma once

#include <cstdint>
#include <vector>

namespace tabulon {

// A compact sRGB profile (ICC v4, parametric curves, a few hundred bytes), the same bytes on
// every run: its creation date is fixed, so pages of the same photos stay byte for byte the same.
const std::vector<std::uint8_t>& srgb_icc_profile();

}  // namespace tabulon
