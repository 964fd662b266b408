// What HEIF and WebP containers say about a photo besides its pixels: the EXIF block, and for
// HEIF the colour description stored instead of an ICC profile.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace tabulon {

// A HEIF `nclx` colour description: code points of ISO/IEC 23091-2 (2 means unspecified).
struct ColourDescription {
  int primaries = 2;
  int transfer = 2;
};

struct HeifMetadata {
  std::optional<std::vector<std::uint8_t>> exif;  // the TIFF-structured block, possibly "Exif\0\0" first
  std::optional<ColourDescription> nclx;
};

// Reads the primary image's EXIF block and nclx description of a HEIF file without decoding
// anything. A file whose boxes cannot be read gives no values. Safe from several threads.
HeifMetadata read_heif_metadata(std::FILE* file);

// The size in bytes of the largest colour box ('colr': an ICC profile or an nclx description) among
// a HEIF file's item properties, found from box headers alone; 0 when there is none or the boxes
// cannot be walked.
std::uint64_t heif_largest_colour_box(std::FILE* file);

// Whether a PNG file has an iCCP chunk before its image data. libpng leaves out a profile it finds
// damaged, and this tells such a photo from one that never had a profile.
bool png_declares_profile(std::FILE* file);

// The EXIF chunk of a WebP (RIFF) file, if it has one.
std::optional<std::vector<std::uint8_t>> read_webp_exif_chunk(std::FILE* file);

}  // namespace tabulon
