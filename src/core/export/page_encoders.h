// Single-page encoders: a page as JPEG bytes, a JPEG file, a PNG file; each records the resolution.
#pragma once

#include "core/export/output_file.h"
#include "core/image/rgb_image.h"

#include <cstdint>
#include <vector>

namespace tabulon {

inline constexpr int EXPORT_JPEG_QUALITY = 95;

// Baseline JFIF JPEG with a pixel density of `dpi` dots per inch. Throws ExportError.
std::vector<std::uint8_t> encode_jpeg(const RgbImage& page, int dpi, int quality = EXPORT_JPEG_QUALITY);

// Writes the page as JPEG (see encode_jpeg) to the file.
void write_jpeg(const RgbImage& page, int dpi, OutputFile& file);

// Writes the page as an RGB PNG stored without compression (zlib level 0) whose pHYs chunk gives
// `dpi` as pixels per metre. Throws ExportError.
void write_png(const RgbImage& page, int dpi, OutputFile& file);

// Dots per inch as whole pixels per metre, as PNG records it: 300 -> 11811.
std::uint32_t pixels_per_metre(int dpi);

}  // namespace tabulon
