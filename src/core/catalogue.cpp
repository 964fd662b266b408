// The vocabulary tables and look-ups by stored text.
#include "core/catalogue.h"

#include <algorithm>
#include <array>

namespace tabulon {

namespace {

// Must equal the literal inside QT_TRANSLATE_NOOP, because Qt looks a translation up by context
// and source text together.
constexpr const char* kConstants = tr_ctx;
// Spelled as in the KEY_SORT_ texts of constants.h; otherwise the sort labels would not find their
// translations.
constexpr const char* kWindow = "tabulon::MainWindow";

// from_stored compares these texts and translations are keyed by them, so changing one character,
// the × included, makes the old text unknown. The context is written as a literal because Qt's
// lupdate reads the source and cannot follow a constant.
const char* const kA3 = QT_TRANSLATE_NOOP("Constants", "A3 (297×420 mm)");
const char* const kA3Landscape = QT_TRANSLATE_NOOP("Constants", "A3 Landscape (420×297 mm)");
const char* const kA5 = QT_TRANSLATE_NOOP("Constants", "A5 (148×210 mm)");
const char* const kA5Landscape = QT_TRANSLATE_NOOP("Constants", "A5 Landscape (210×148 mm)");
const char* const kB5 = QT_TRANSLATE_NOOP("Constants", "B5 JIS (182×257 mm)");
const char* const kB5Landscape = QT_TRANSLATE_NOOP("Constants", "B5 JIS Landscape (257×182 mm)");
const char* const kLegal = QT_TRANSLATE_NOOP("Constants", "Legal (8.5×14 in)");
const char* const kLegalLandscape = QT_TRANSLATE_NOOP("Constants", "Legal Landscape (14×8.5 in)");
const char* const kTabloid = QT_TRANSLATE_NOOP("Constants", "Tabloid (11×17 in)");
const char* const kTabloidLandscape = QT_TRANSLATE_NOOP("Constants", "Tabloid Landscape (17×11 in)");
const char* const k8x10 = QT_TRANSLATE_NOOP("Constants", "8×10 in");
const char* const k8x10Landscape = QT_TRANSLATE_NOOP("Constants", "8×10 in Landscape (10×8 in)");

// Width comes first, in millimetres: Legal is 8.5 × 25.4 = 215.9 by 14 × 25.4 = 355.6. The
// landscape flag is not worked out from the size, so a turned row needs both the swapped numbers
// and true. A4 stays first because find_term falls back to the front row. The array length must
// match the rows, or the spare ones would hold null texts that from_stored cannot compare.
const std::array<PaperTerm, 20> kPapers = {{
    {{Paper::a4, KEY_SIZE_A4, "a4", kConstants}, {210, 297}, false},
    {{Paper::letter, KEY_SIZE_LETTER, "letter", kConstants}, {216, 279}, false},
    {{Paper::a4_landscape, KEY_SIZE_A4_LANDSCAPE, "a4-landscape", kConstants}, {297, 210}, true},
    {{Paper::letter_landscape, KEY_SIZE_LETTER_LANDSCAPE, "letter-landscape", kConstants}, {279, 216}, true},
    {{Paper::r4, KEY_SIZE_4R, "4r", kConstants}, {101.6, 152.4}, false},
    {{Paper::r5, KEY_SIZE_5R, "5r", kConstants}, {127, 177.8}, false},
    {{Paper::r4_landscape, KEY_SIZE_4R_LANDSCAPE, "4r-landscape", kConstants}, {152.4, 101.6}, true},
    {{Paper::r5_landscape, KEY_SIZE_5R_LANDSCAPE, "5r-landscape", kConstants}, {177.8, 127}, true},
    {{Paper::a3, kA3, "a3", kConstants}, {297, 420}, false},
    {{Paper::a3_landscape, kA3Landscape, "a3-landscape", kConstants}, {420, 297}, true},
    {{Paper::a5, kA5, "a5", kConstants}, {148, 210}, false},
    {{Paper::a5_landscape, kA5Landscape, "a5-landscape", kConstants}, {210, 148}, true},
    {{Paper::b5, kB5, "b5", kConstants}, {182, 257}, false},
    {{Paper::b5_landscape, kB5Landscape, "b5-landscape", kConstants}, {257, 182}, true},
    {{Paper::legal, kLegal, "legal", kConstants}, {215.9, 355.6}, false},
    {{Paper::legal_landscape, kLegalLandscape, "legal-landscape", kConstants}, {355.6, 215.9}, true},
    {{Paper::tabloid, kTabloid, "tabloid", kConstants}, {279.4, 431.8}, false},
    {{Paper::tabloid_landscape, kTabloidLandscape, "tabloid-landscape", kConstants}, {431.8, 279.4}, true},
    {{Paper::in8x10, k8x10, "8x10", kConstants}, {203.2, 254}, false},
    {{Paper::in8x10_landscape, k8x10Landscape, "8x10-landscape", kConstants}, {254, 203.2}, true},
}};

// Each grid repeats its id as rows, then columns, so r4c6 is {4, 6}.
const std::array<LayoutTerm, 6> kLayouts = {{
    {{Layout::r6c4, KEY_LAYOUT_6x4, "6x4", nullptr}, {6, 4}},
    {{Layout::r4c3, KEY_LAYOUT_4x3, "4x3", nullptr}, {4, 3}},
    {{Layout::r4c6, KEY_LAYOUT_4x6, "4x6", nullptr}, {4, 6}},
    {{Layout::r3c4, KEY_LAYOUT_3x4, "3x4", nullptr}, {3, 4}},
    {{Layout::r2c2, KEY_LAYOUT_2x2, "2x2", nullptr}, {2, 2}},
    {{Layout::r3c3, KEY_LAYOUT_3x3, "3x3", nullptr}, {3, 3}},
}};

// Row order is also the cycle of next_fit_mode, so moving a row changes which mode follows which.
const std::array<FitTerm, 4> kFits = {{
    {FitMode::fit, KEY_IMAGE_FIT_FIT, "fit", kConstants},
    {FitMode::fill_center, KEY_IMAGE_FIT_FILL_CENTER, "fill-center", kConstants},
    {FitMode::fill_start, KEY_IMAGE_FIT_FILL_START, "fill-start", kConstants},
    {FitMode::fill_end, KEY_IMAGE_FIT_FILL_END, "fill-end", kConstants},
}};

const std::array<SortTerm, 4> kSorts = {{
    {SortMode::filename, KEY_SORT_FILENAME, "name", kWindow},
    {SortMode::date, KEY_SORT_DATE, "date", kWindow},
    {SortMode::date_taken, KEY_SORT_DATE_TAKEN, "taken", kWindow},
    {SortMode::manual, KEY_SORT_MANUAL, "none", kWindow},
}};

const std::array<ExportTerm, 4> kExports = {{
    {ExportFormat::Jpg, KEY_EXPORT_JPG, "jpg", nullptr},
    {ExportFormat::Png, KEY_EXPORT_PNG, "png", nullptr},
    {ExportFormat::Pdf, KEY_EXPORT_PDF, "pdf", nullptr},
    {ExportFormat::Tiff, KEY_EXPORT_TIFF, "tiff", nullptr},
}};

// The two lists pair up by position: 6×4 with 4×6, 4×3 with 3×4, then the same square grids. A
// layout turned by layout_for_orientation so keeps its place in the list.
constexpr std::array<Layout, 4> kPortraitLayouts = {Layout::r6c4, Layout::r4c3, Layout::r2c2, Layout::r3c3};
constexpr std::array<Layout, 4> kLandscapeLayouts = {Layout::r4c6, Layout::r3c4, Layout::r2c2, Layout::r3c3};

// Searches by id, so row order need not follow the enum. An id without a row gives the first row,
// which needs a table that is not empty. The result refers into the table itself, and the tables
// here last as long as the program.
template <class Table, class Id>
const auto& find_term(const Table& table, Id id) {
  const auto it = std::find_if(table.begin(), table.end(), [id](const auto& entry) { return entry.id == id; });
  return it != table.end() ? *it : table.front();
}

// decltype of a plain member access gives the declared id type without const or reference, so the
// result can be held in std::optional.
template <class Table>
auto from_stored(const Table& table, std::string_view text) -> std::optional<decltype(table.front().id)> {
  for (const auto& entry : table)
    if (text == entry.stored) return entry.id;
  // Unlike find_term, unknown text gives no value, so a caller can tell it from a real first row.
  return std::nullopt;
}

}  // namespace

// The spans view the static tables without copying them.
std::span<const PaperTerm> paper_terms() { return kPapers; }
std::span<const LayoutTerm> layout_terms() { return kLayouts; }
std::span<const FitTerm> fit_terms() { return kFits; }
std::span<const SortTerm> sort_terms() { return kSorts; }
std::span<const ExportTerm> export_terms() { return kExports; }

const PaperTerm& term(Paper id) { return find_term(kPapers, id); }
const LayoutTerm& term(Layout id) { return find_term(kLayouts, id); }
const FitTerm& term(FitMode id) { return find_term(kFits, id); }
const SortTerm& term(SortMode id) { return find_term(kSorts, id); }
const ExportTerm& term(ExportFormat id) { return find_term(kExports, id); }

std::optional<Paper> paper_from_stored(std::string_view text) { return from_stored(kPapers, text); }
std::optional<Layout> layout_from_stored(std::string_view text) { return from_stored(kLayouts, text); }
std::optional<FitMode> fit_from_stored(std::string_view text) { return from_stored(kFits, text); }
std::optional<ExportFormat> export_from_stored(std::string_view text) { return from_stored(kExports, text); }

std::span<const Layout> layouts_for(bool landscape) {
  if (landscape) return kLandscapeLayouts;
  return kPortraitLayouts;
}

// The square grids pass for both orientations; r6c4 passes only when landscape is false.
bool is_offered(Layout layout, bool landscape) {
  const auto offered = layouts_for(landscape);
  return std::find(offered.begin(), offered.end(), layout) != offered.end();
}

// The result depends on the orientation asked for, not the present one, so repeating a call
// changes nothing: r4c3 with landscape true gives r3c4, and r3c4 with true stays r3c4.
Layout layout_for_orientation(Layout layout, bool landscape) {
  switch (layout) {
    case Layout::r6c4:
    case Layout::r4c6:
      return landscape ? Layout::r4c6 : Layout::r6c4;
    case Layout::r4c3:
    case Layout::r3c4:
      return landscape ? Layout::r3c4 : Layout::r4c3;
    case Layout::r2c2:
    case Layout::r3c3:
      return layout;
  }
  // Reached only by a value outside the six enumerators, which comes back unchanged.
  return layout;
}

FitMode next_fit_mode(FitMode mode) {
  // The remainder wraps the end: fill_end is row 3, and (3 + 1) % 4 = 0 gives fit.
  for (std::size_t i = 0; i < kFits.size(); ++i)
    if (kFits[i].id == mode) return kFits[(i + 1) % kFits.size()].id;
  return kFits.front().id;
}

}  // namespace tabulon
