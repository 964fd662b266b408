// Page geometry: millimetres to pixels, cell sizing, caption wrapping and the cell layout of a page.
#include "core/render/geometry.h"

#include "core/paths.h"
#include "core/render/grid_options.h"
#include "core/text/font.h"
#include "core/strings/utf8.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace tabulon {

namespace {

// Tabs and line breaks are not separators here, although is_white counts them, so they stay inside
// their token and never offer a place to wrap.
bool is_separator(char c) { return c == ' ' || c == '_' || c == '-'; }

// Separators become tokens of their own; the empty pieces between them are dropped.
std::vector<std::string_view> tokenize(std::string_view text) {
  // The tokens are views into the caller's text, which must outlive them. Joined in order they
  // give the text back exactly: "a_b c" becomes "a", "_", "b", " ", "c".
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!is_separator(text[i])) continue;
    if (i > start) tokens.push_back(text.substr(start, i - start));
    tokens.push_back(text.substr(i, 1));
    start = i + 1;
  }
  if (start < text.size()) tokens.push_back(text.substr(start));
  return tokens;
}

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view strip_trailing_white(std::string_view text) {
  while (!text.empty() && is_white(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view strip_leading_white(std::string_view text) {
  while (!text.empty() && is_white(text.front())) text.remove_prefix(1);
  return text;
}

}  // namespace

// The result is a whole number of pixels: 210 mm at 300 dpi is 2480.3, so 2480, and 297 mm is
// 3507.9, so 3508.
int mm_to_pixels(double length_mm, int dpi) {
  const double pixels = length_mm / 25.4 * dpi;
  // std::nearbyint follows the current rounding mode, which is round-half-even by default.
  return static_cast<int>(std::nearbyint(pixels));
}

// Plain integer division rounds toward zero, so a quotient with a remainder and operands of
// opposite signs is lowered by one: -7 over 2 gives -4, not -3. The denominator must not be zero.
int floor_div(int numerator, int denominator) {
  const int quotient = numerator / denominator;
  return (numerator % denominator != 0 && ((numerator < 0) != (denominator < 0))) ? quotient - 1 : quotient;
}

int page_count(std::size_t image_count, int images_per_page) {
  if (images_per_page <= 0) return 0;
  const auto per_page = static_cast<std::size_t>(images_per_page);
  // Adding per_page - 1 rounds a partly filled page up: 25 images at 24 per page make 48 / 24 = 2
  // pages, while no images make 0.
  return static_cast<int>((image_count + per_page - 1) / per_page);
}

// Finds the largest square cell that fits both ways, with a caption block of meta_height_ratio
// times the cell below it. For a 2480 by 3508 area, 4 columns, 6 rows, gaps of 20 and ratio 0.2,
// the width allows 605 and each row has 568; 568 / 1.2 gives a cell of 473 and a block of 94. The
// cell can come out zero or negative when the space is too small, so callers must check it.
std::pair<int, int> calculate_cell_size(int columns, int rows, int content_width, int content_height, int h_gap,
                                        int v_gap, double meta_height_ratio) {
  if (columns <= 0 || rows <= 0) throw std::invalid_argument("a grid needs at least one row and one column");
  const int widest = floor_div(content_width - (columns - 1) * h_gap, columns);
  const int tallest = floor_div(content_height - (rows - 1) * v_gap, rows);
  const int cell = std::min(widest, static_cast<int>(std::trunc(tallest / (1.0 + meta_height_ratio))));
  const int meta_height = static_cast<int>(std::trunc(cell * meta_height_ratio));
  return {cell, meta_height};
}

// Fills lines greedily, token by token, and breaks inside a token only when it is too wide for a
// line of its own. With one unit per character and a limit of 5, "ab cdefghi" becomes "ab",
// "cdefg" and "hi". The result has no final newline, so its line count is its newlines plus one.
std::string wrap_text_to_width(std::string_view text, const TextWidth& width, int max_width) {
  if (text.empty()) return {};
  const auto fits = [&](std::string_view candidate) { return width(candidate) <= max_width; };
  std::vector<std::string> lines;
  std::string current;

  // Breaks a token between characters; the finished pieces become lines, the last stays current.
  const auto break_by_characters = [&](std::string_view token) {
    std::string piece;
    for (std::string_view character : utf8_clusters(token)) {
      std::string candidate = piece;
      candidate.append(character);
      if (fits(candidate)) {
        piece = std::move(candidate);
      } else {
        // A character wider than the limit still gets a line to itself; the check for an empty
        // piece keeps a blank line from being added before it.
        if (!piece.empty()) lines.push_back(piece);
        piece = std::string(character);
      }
    }
    // The last piece stays open so that the tokens after it can continue on the same line.
    current = std::move(piece);
  };

  for (std::string_view token : tokenize(text)) {
    std::string candidate = current;
    candidate.append(token);
    if (fits(candidate)) {
      current = std::move(candidate);
    } else if (!current.empty()) {
      lines.emplace_back(strip_trailing_white(current));
      // A space that falls at the break vanishes here, while an underscore or hyphen moves to the
      // start of the next line.
      const std::string_view rest = strip_leading_white(token);
      if (fits(rest)) {
        current = std::string(rest);
      } else {
        break_by_characters(rest);
      }
    } else {
      break_by_characters(token);
    }
  }
  if (!current.empty()) lines.emplace_back(strip_trailing_white(current));

  std::string wrapped;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) wrapped.push_back('\n');
    wrapped += lines[i];
  }
  return wrapped;
}

std::string wrap_text_to_width(std::string_view text, const Font& font, int max_width) {
  return wrap_text_to_width(
      text, [&font](std::string_view line) { return font.width(line); }, max_width);
}

// Returns the line count of the tallest caption, so that one block height can serve every cell.
// The date and time count as one line and are not measured; a name wrapped to two lines plus a
// date makes 3. No paths give 0.
int max_caption_lines(const PathList& paths, bool include_filename, bool include_datetime, const TextWidth& width,
                      int max_width) {
  int most = 0;
  for (const std::string& path : paths) {
    int lines = 0;
    if (include_filename) {
      const std::string wrapped = wrap_text_to_width(file_name_of(path), width, max_width);
      lines += 1 + static_cast<int>(std::count(wrapped.begin(), wrapped.end(), '\n'));
    }
    if (include_datetime) lines += 1;
    most = std::max(most, lines);
  }
  return most;
}

namespace {

// Width over height of a fixed-ratio cell, as (width, height) parts.
std::pair<int, int> ratio_parts(CellShape shape) {
  switch (shape) {
    case CellShape::ratio_3_2: return {3, 2};
    case CellShape::ratio_2_3: return {2, 3};
    case CellShape::ratio_4_3: return {4, 3};
    case CellShape::ratio_3_4: return {3, 4};
    default: return {1, 1};
  }
}

// One vspace remains even without caption lines; with lines there is another below them, and
// line_spacing goes only between lines. Two lines of height 30 with a vspace of 5 and a spacing of
// 4 take 5 + 60 + 4 + 5 = 74.
int caption_block_height(const PageGeometry& g) {
  int height = g.vspace + g.max_lines * g.text_height;
  if (g.max_lines > 0) height += g.line_spacing * (g.max_lines - 1) + g.vspace;
  return height;
}

// The image cell (width, height) for a shape within a slot of the given size.
std::pair<int, int> shaped_cell(CellShape shape, int slot_width, int slot_height) {
  if (shape == CellShape::area) return {slot_width, slot_height};
  const auto [across, down] = ratio_parts(shape);
  // The width is limited by the slot or by its height, whichever binds first. For 3:2, a 600 by
  // 300 slot gives 450 by 300, and a 600 by 500 slot gives 600 by 400. Rounding down keeps both
  // sides within the slot.
  const int width = std::min(slot_width, floor_div(slot_height * across, down));
  return {width, floor_div(width * down, across)};
}

// Cells of the chosen shape with a fixed gutter, the grid centred in the content area. The
// caption block is as tall as the longest caption needs.
void shaped_cell_layout(PageGeometry& g, const PageLook& look,
                        const std::function<int(int first_pass_cell)>& caption_lines) {
  // An unset gutter means 20 pixels and a negative one counts as 0.
  const int gutter = std::max(0, look.gutter.value_or(20));
  const int slot_width = floor_div(g.available_width - (g.columns - 1) * gutter, g.columns);
  const int slot_height = floor_div(g.available_height - (g.rows - 1) * gutter, g.rows);
  // Captions are counted at the width the cell would have with a caption block of a fifth.
  g.first_pass_cell = shaped_cell(look.cell_shape, slot_width, static_cast<int>(std::trunc(slot_height / 1.2))).first;
  if (slot_width <= 0 || slot_height <= 0 || g.first_pass_cell <= 0)
    throw std::runtime_error("the page is too small for a grid of this many cells");
  // The caption height has to be known before the final cell can be sized, so the lines are
  // counted once, at the provisional width, which the check above has made positive.
  g.max_lines = caption_lines(g.first_pass_cell);
  g.meta_height = caption_block_height(g);
  std::tie(g.img_cell_width, g.img_cell_height) =
      shaped_cell(look.cell_shape, slot_width, slot_height - g.meta_height);
  // A tall caption block can use up the slot, and rounding can bring a side to zero: a 3:2 cell
  // one pixel wide has height 0.
  if (g.img_cell_width <= 0 || g.img_cell_height <= 0)
    throw std::runtime_error("the page is too small for a grid of this many cells");
  g.img_cell_size = std::max(g.img_cell_width, g.img_cell_height);
  g.cell_width = g.img_cell_width;
  g.cell_height = g.img_cell_height + g.meta_height;
  g.horizontal_gap = gutter;
  g.vertical_gap = gutter;
  // The margins already hold the page margins, so half of the leftover space is added to them.
  // With 1000 pixels available, three 300-pixel cells and gutters of 20, 60 are left and the grid
  // moves right by 30; an odd pixel stays on the far side.
  g.margin_left += floor_div(g.available_width - g.columns * g.cell_width - (g.columns - 1) * gutter, 2);
  g.margin_top += floor_div(g.available_height - g.rows * g.cell_height - (g.rows - 1) * gutter, 2);
}

}  // namespace

// Sizes the page in two passes: a provisional cell gives the width at which caption_lines counts
// lines, and the resulting caption height then sets the final cell. Margins are in pixels, unlike
// the page size. Throws when the grid has no rows or columns, or when no cell of positive size
// fits.
PageGeometry compute_page_geometry(const GridOptions& options, int text_height,
                                   const std::function<int(int first_pass_cell)>& caption_lines,
                                   CaptionBlock block) {
  if (options.page.columns <= 0 || options.page.rows <= 0)
    throw std::invalid_argument("a grid needs at least one row and one column");
  PageGeometry g;
  g.page_width = mm_to_pixels(options.page.page_width_mm, options.page.dpi);
  g.page_height = mm_to_pixels(options.page.page_height_mm, options.page.dpi);
  g.available_width = g.page_width - options.margin_left - options.margin_right;
  g.available_height = g.page_height - options.margin_top - options.margin_bottom;
  if (g.available_width <= 0 || g.available_height <= 0)
    throw std::runtime_error(std::string("the margins leave no room on the page: they take its whole ") +
                             (g.available_width <= 0 ? "width" : "height"));
  g.margin_left = options.margin_left;
  g.margin_top = options.margin_top;
  g.columns = options.page.columns;
  g.rows = options.page.rows;
  g.text_height = text_height;

  // Setting a gutter selects the fixed-gutter layout even for square cells; otherwise the gaps are
  // stretched below to fill the page.
  if (options.look.gutter || options.look.cell_shape != CellShape::square) {
    shaped_cell_layout(g, options.look, caption_lines);
    return g;
  }

  g.first_pass_cell = calculate_cell_size(g.columns, g.rows, g.available_width, g.available_height, 20, 20, 0.2).first;
  if (g.first_pass_cell <= 0) throw std::runtime_error("the page is too small for a grid of this many cells");

  g.max_lines = caption_lines(g.first_pass_cell);
  int caption_height = g.vspace + g.max_lines * g.text_height;
  if (g.max_lines > 0) caption_height += g.line_spacing * (g.max_lines - 1) + g.vspace;
  // The caption height is expressed as a share of the provisional cell, because
  // calculate_cell_size takes a ratio.
  const double ratio = static_cast<double>(caption_height) / g.first_pass_cell;

  std::tie(g.img_cell_size, g.meta_height) =
      calculate_cell_size(g.columns, g.rows, g.available_width, g.available_height, 20, 20, ratio);
  // A final cell smaller than the provisional one shrinks the block with it. In the 2480 by 3508
  // example, a caption of 150 over a cell of 473 gives a cell of 431 but a block of only 136.
  // Taking 6 times 150 off the height first gives a cell of 418 with the full 150, which together
  // fill the 568 of a row.
  if (block == CaptionBlock::whole && g.meta_height < caption_height) {
    // The cell that leaves every row its whole caption block below it.
    g.img_cell_size = calculate_cell_size(g.columns, g.rows, g.available_width,
                                          g.available_height - g.rows * caption_height, 20, 20, 0.0)
                          .first;
    g.meta_height = caption_height;
    if (g.img_cell_size <= 0) throw std::runtime_error("the page is too small for a grid of this many cells");
  }
  g.img_cell_width = g.img_cell_size;
  g.img_cell_height = g.img_cell_size;
  g.cell_width = g.img_cell_size;
  g.cell_height = g.img_cell_size + g.meta_height;

  // Sizing reserved gaps of 20, and the space left over is now shared among them: four cells of
  // 431 across 2480 leave 756, so each gap becomes 252. A single column has no gap to compute, and
  // skipping it avoids a division by zero.
  if (g.columns > 1)
    g.horizontal_gap = std::max(0, floor_div(g.available_width - g.columns * g.cell_width, g.columns - 1));
  if (g.rows > 1) g.vertical_gap = std::max(0, floor_div(g.available_height - g.rows * g.cell_height, g.rows - 1));
  return g;
}

}  // namespace tabulon
