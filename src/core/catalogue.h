// The page option vocabularies as ids: one table per vocabulary, giving each id its stored text
// (what project files hold), its command-line name and its translatable label. Nothing compares
// labels; the window keeps ids as item data and the renderer compares ids.
#pragma once

#include "core/constants.h"
#include "core/export/export_naming.h"

#include <optional>
#include <span>
#include <string_view>

namespace tabulon {

// Paper sizes in the order the paper combo offers them.
// Today's eight come first; the rest follow, each upright then landscape.
enum class Paper {
  a4, letter, a4_landscape, letter_landscape, r4, r5, r4_landscape, r5_landscape,
  a3, a3_landscape, a5, a5_landscape, b5, b5_landscape, legal, legal_landscape,
  tabloid, tabloid_landscape, in8x10, in8x10_landscape
};
// Grid layouts, rows by columns.
enum class Layout { r6c4, r4c3, r4c6, r3c4, r2c2, r3c3 };
enum class FitMode { fit, fill_center, fill_start, fill_end };
// How the image list is ordered; not stored in project files.
enum class SortMode { filename, date, date_taken, manual };

// One row of a vocabulary. `label` is the text shown, translated in `label_context` (or shown as
// it is when the context is null).
template <class Id>
struct Term {
  Id id;
  const char* stored;  // project files; also the translation source of the label
  const char* cli;     // tabulon-render's name
  const char* label_context;
};

struct PaperTerm : Term<Paper> {
  PaperSizeMm size;
  bool landscape;
};
struct LayoutTerm : Term<Layout> {
  GridLayout grid;
};
using FitTerm = Term<FitMode>;
using SortTerm = Term<SortMode>;
using ExportTerm = Term<ExportFormat>;

std::span<const PaperTerm> paper_terms();
std::span<const LayoutTerm> layout_terms();
std::span<const FitTerm> fit_terms();
std::span<const SortTerm> sort_terms();
std::span<const ExportTerm> export_terms();

const PaperTerm& term(Paper id);
const LayoutTerm& term(Layout id);
const FitTerm& term(FitMode id);
const SortTerm& term(SortMode id);
const ExportTerm& term(ExportFormat id);

// The id whose stored text is exactly `text`.
std::optional<Paper> paper_from_stored(std::string_view text);
std::optional<Layout> layout_from_stored(std::string_view text);
std::optional<FitMode> fit_from_stored(std::string_view text);
std::optional<ExportFormat> export_from_stored(std::string_view text);

// The layouts offered for an orientation, in combo order.
std::span<const Layout> layouts_for(bool landscape);
// The layout that takes `layout`'s place when the paper turns (6×4 and 4×6, 4×3 and 3×4); the
// square grids stay.
Layout layout_for_orientation(Layout layout, bool landscape);
bool is_offered(Layout layout, bool landscape);

// The fit mode after `mode` in table order, wrapping to the first.
FitMode next_fit_mode(FitMode mode);

}  // namespace tabulon
