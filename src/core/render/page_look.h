// How a page is dressed beyond the grid itself: the shape of the image cells and the space
// between them, header and footer lines, the paper's colour, frames around the photos and where
// a filled photo is cut. Every default draws the page exactly as a plain grid does.
#pragma once

#include "core/ordered_map.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tabulon {

// The shape of an image cell. `square` is the plain grid's square cell with the leftover space
// shared out between the cells; the others lay the cells out with a fixed gutter, centred in the
// printable area: `area` gives each cell its whole share of the area (rows × columns over it), the
// ratios a fixed width:height.
enum class CellShape { square, area, ratio_3_2, ratio_2_3, ratio_4_3, ratio_3_4 };

struct Colour {
  std::uint8_t r = 255;
  std::uint8_t g = 255;
  std::uint8_t b = 255;
  bool operator==(const Colour&) const = default;
};

inline constexpr Colour kWhite{255, 255, 255};
inline constexpr Colour kBlack{0, 0, 0};

// Where the visible part of a filled photo lies within what could be shown: 0 is the left or top
// end, 1 the right or bottom end, 0.5 the middle.
struct CropPoint {
  double x = 0.5;
  double y = 0.5;
  bool operator==(const CropPoint&) const = default;
};

// Image path -> crop point, only for photos the user has moved.
using CropMap = OrderedMap<std::string, CropPoint>;

struct PageLook {
  std::optional<int> gutter;  // pixels between cells; absent: the plain grid's shared-out space
  CellShape cell_shape = CellShape::square;
  std::string header;  // with the tokens of expand_page_text; empty: none
  std::string footer;
  // Whether the margins were set: page number, header and footer then stand inside them and never
  // nearer the paper's edge than printers print; otherwise 20 pixels from it, as they always have.
  bool margins_set = false;
  std::string project_name;  // for {project}
  std::string date_text;     // for {date}, already in the reader's format
  int page_total = 0;        // for {pages}; 0: the last page number of this call
  Colour background = kWhite;
  int frame_width = 0;  // pixels drawn around each photo; 0: none
  Colour frame_colour = kBlack;
  CropMap crops;

  bool operator==(const PageLook&) const = default;
};

// A header or footer as stored, and as it expands for a page: one line across the widest paper
// holds about a thousand characters, so longer texts are refused or cut rather than laid out.
inline constexpr std::size_t MAX_PAGE_TEXT_BYTES = 1024;
inline constexpr std::size_t MAX_EXPANDED_PAGE_TEXT_BYTES = 4096;

// The text with {page}, {pages}, {project} and {date} replaced; any other braces stay as written.
// Control characters and bytes that are not UTF-8 come out escaped, as in captions; the result is
// cut to MAX_EXPANDED_PAGE_TEXT_BYTES.
std::string expand_page_text(std::string_view text, int page, int pages, std::string_view project,
                             std::string_view date);

// The offset of the visible window along one side: `fraction` of the free range, rounded down,
// held inside 0..free. 0.5 gives free div 2, as the centred fill always has.
int crop_offset(double fraction, int free);

}  // namespace tabulon
