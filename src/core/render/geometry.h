// Page geometry: millimetres to pixels, cell sizing and caption wrapping.
#pragma once

namespace tabulon {

// length / 25.4 * dpi in double precision, rounded to the nearest integer with halves to even.
int mm_to_pixels(double length_mm, int dpi = 300);

}  // namespace tabulon
