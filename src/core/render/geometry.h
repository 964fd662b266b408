// Page geometry: millimetres to pixels, cell sizing, caption wrapping and the cell layout of a page.
#pragma once

#include "core/project_types.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace tabulon {

struct GridOptions;
class Font;

// length / 25.4 * dpi in double precision, rounded to the nearest integer with halves to even.
int mm_to_pixels(double length_mm, int dpi = 300);

// Quotient rounded toward minus infinity (a negative numerator rounds down, not toward zero).
int floor_div(int numerator, int denominator);

// Pages needed for `image_count` images at `images_per_page` a page, rounded up; 0 for no images
// or no cells.
int page_count(std::size_t image_count, int images_per_page);

// (square image cell side, caption block height) for a grid in the content area. The cell is the
// smaller of the widest column and the tallest row divided by (1 + ratio); the caption block is the
// cell times the ratio, truncated.
std::pair<int, int> calculate_cell_size(int columns, int rows, int content_width, int content_height, int h_gap = 20,
                                        int v_gap = 20, double meta_height_ratio = 0.2);

// Width in pixels of a text laid out on one line.
using TextWidth = std::function<int(std::string_view)>;

// Inserts "\n" so that every line is at most max_width wide where that is possible. Breaks after
// spaces, underscores and hyphens (a space at a break is dropped, the others end the upper line);
// a token wider than max_width is broken between characters (each with its combining marks), and
// a character wider than max_width stands alone on its line. UTF-8 in, UTF-8 out.
std::string wrap_text_to_width(std::string_view text, const TextWidth& width, int max_width);
std::string wrap_text_to_width(std::string_view text, const Font& font, int max_width);

// The most caption lines any path needs: its wrapped file name's lines when include_filename,
// plus one when include_datetime. 0 for no paths or both switches off.
int max_caption_lines(const PathList& paths, bool include_filename, bool include_datetime, const TextWidth& width,
                      int max_width);

// The layout of every page of one render call. All values are pixels.
struct PageGeometry {
  int page_width = 0;
  int page_height = 0;
  int available_width = 0;
  int available_height = 0;
  int margin_left = 0;
  int margin_top = 0;
  int columns = 0;
  int rows = 0;
  int vspace = 8;        // between the image cell and the caption, and below the last caption line
  int line_spacing = 8;  // between caption lines
  int text_height = 0;
  int first_pass_cell = 0;  // the cell before the captions were known; caption lines are wrapped to it
  int max_lines = 0;
  int img_cell_size = 0;  // the larger side of the image cell: thumbnails are made to fit it
  int img_cell_width = 0;  // the image cell; both equal img_cell_size for square cells
  int img_cell_height = 0;
  int meta_height = 0;
  int cell_width = 0;
  int cell_height = 0;
  int horizontal_gap = 0;
  int vertical_gap = 0;

  // Top-left corner of the cell in the given column and row, both counted from 0.
  int cell_x(int column) const { return margin_left + column * (cell_width + horizontal_gap); }
  int cell_y(int row) const { return margin_top + row * (cell_height + vertical_gap); }
};

// How tall square cells' caption block is: `scaled` with the cell from the first pass to the final
// one (shorter than its lines when the cell shrank), or `whole`, at least as tall as its lines.
// Cells of other shapes, or with a set gutter, always have the whole block.
enum class CaptionBlock { scaled, whole };

// Runs the sizing steps for the page, margins and grid of `options`. Square cells without a set
// gutter share the leftover space out between them; any other cell shape or a set gutter lays the
// cells out with that gutter (20 pixels when none is set), the grid centred in the content area. `text_height` is the height
// of one caption line; `caption_lines(first_pass_cell)` returns the longest caption's line count
// when file names are wrapped to that width. Throws std::invalid_argument for a grid without
// cells and std::runtime_error when the content area leaves no room for a cell.
PageGeometry compute_page_geometry(const GridOptions& options, int text_height,
                                   const std::function<int(int first_pass_cell)>& caption_lines,
                                   CaptionBlock block = CaptionBlock::scaled);

}  // namespace tabulon
