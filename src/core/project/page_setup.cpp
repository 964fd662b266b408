// Page setup: its text forms, project file keys, render options and named presets.
#include "core/project/page_setup.h"

#include "core/catalogue.h"
#include "core/language.h"
#include "core/project/caption_record.h"
#include "core/project/project.h"
#include "core/project/project_file.h"
#include "core/render/geometry.h"
#include "core/render/grid_options.h"
#include "core/strings/ascii.h"

#include <QDate>
#include <QString>
#include <QLocale>
#include <QSettings>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <mutex>
#include <unordered_set>

namespace tabulon {

namespace {

using json = nlohmann::ordered_json;

// The names are what files and presets store, so changing one makes existing records fall back to
// square. The first entry doubles as the answer for a shape that is not in the table.
constexpr std::array<CellShapeTerm, 6> kShapes = {{
    {CellShape::square, "square"},
    {CellShape::area, "area"},
    {CellShape::ratio_3_2, "3:2"},
    {CellShape::ratio_2_3, "2:3"},
    {CellShape::ratio_4_3, "4:3"},
    {CellShape::ratio_3_4, "3:4"},
}};

// One character but two bytes in UTF-8, which is why parse_grid measures its length instead of
// assuming 1.
constexpr const char* kMultiplication = "\u00d7";

std::mutex& name_lock() {
  static std::mutex lock;
  return lock;
}
// Shared by the whole process; hold name_lock() while reading or writing it.
std::string& project_name_store() {
  static std::string name;
  return name;
}

// Accepts a text only when the number uses all of it: "12" passes, while "", "12a", " 12" and
// "+12" do not. A value too large for int is refused too. A minus sign is accepted, so callers
// check the range.
std::optional<int> parse_whole(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A finite JSON number, brought into [low, high].
std::optional<double> number_in(const json& value, double low, double high) {
  if (!value.is_number()) return std::nullopt;
  const double number = value.get<double>();
  if (!std::isfinite(number)) return std::nullopt;
  // Out-of-range numbers are moved to the nearest bound, not refused: with bounds 0 and 1, a
  // stored 1.3 becomes 1.
  return std::clamp(number, low, high);
}

// Looks a key up without adding it, and copes with a record that is no object. The result points
// into the record and must not outlive it.
const json* member(const json& record, const char* key) {
  if (!record.is_object()) return nullptr;
  const auto it = record.find(key);
  return it == record.end() ? nullptr : &*it;
}

std::optional<std::string> text_member(const json& record, const char* key) {
  const json* value = member(record, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The page keys, paper and grid of a project, as a file or a preset stores them.
void write_setup_keys(json& record, const PageSetup& page) {
  if (page.custom_paper) record["page_size_mm"] = json::array({page.custom_paper->width, page.custom_paper->height});
  if (page.margins) {
    const MarginsMm& m = *page.margins;
    // Top, right, bottom, left: read_setup_keys takes the four numbers in this same order.
    record["page_margins_mm"] = json::array({m.top, m.right, m.bottom, m.left});
  }
  if (page.gutter_mm) record["page_gutter_mm"] = *page.gutter_mm;
  if (page.cell_shape != CellShape::square) record["cell_shape"] = cell_shape_name(page.cell_shape);
  if (!page.header.empty()) record["page_header"] = page.header;
  if (!page.footer.empty()) record["page_footer"] = page.footer;
  if (page.background != kWhite) record["page_background"] = colour_text(page.background);
  // The colour is stored along with a visible frame; without one, the colour is not kept and reads
  // back as whatever the setup started with.
  if (page.frame_mm > 0) {
    record["photo_frame_mm"] = page.frame_mm;
    record["photo_frame_colour"] = colour_text(page.frame_colour);
  }
}

// Absent keys leave most fields as they came in, so callers pass a setup that holds the values
// wanted for missing keys. The header and footer are the exception: they are assigned either way,
// and become empty when missing.
void read_setup_keys(const json& record, PageSetup& page) {
  if (const json* size = member(record, "page_size_mm"); size && size->is_array() && size->size() == 2) {
    const auto width = number_in((*size)[0], MIN_PAPER_SIDE_MM, MAX_PAPER_SIDE_MM);
    const auto height = number_in((*size)[1], MIN_PAPER_SIDE_MM, MAX_PAPER_SIDE_MM);
    // Both sides must be numbers; with one unusable, the project's named paper stays in force.
    if (width && height) page.custom_paper = PaperSizeMm{*width, *height};
  }
  if (const json* margins = member(record, "page_margins_mm")) {
    std::vector<double> sides;
    // A single number such as 5 sets all four sides to 5, and [1, 2, 3, 4] gives top 1, right 2,
    // bottom 3 and left 4. Any number of collected values other than one or four leaves the
    // margins unset.
    if (const auto one = number_in(*margins, 0, MAX_MARGIN_MM)) sides.push_back(*one);
    if (margins->is_array())
      for (const json& side : *margins)
        if (const auto value = number_in(side, 0, MAX_MARGIN_MM)) sides.push_back(*value);
    if (sides.size() == 1) page.margins = MarginsMm{sides[0], sides[0], sides[0], sides[0]};
    if (sides.size() == 4) page.margins = MarginsMm{sides[0], sides[1], sides[2], sides[3]};
  }
  if (const json* gutter = member(record, "page_gutter_mm"))
    if (const auto value = number_in(*gutter, 0, MAX_GUTTER_MM)) page.gutter_mm = *value;
  if (const auto shape = text_member(record, "cell_shape"))
    page.cell_shape = cell_shape_for_name(*shape).value_or(CellShape::square);
  // A text past its bound is refused whole, as a caption template is: it was never typed.
  const auto page_text = [&](const char* key) {
    std::string text = text_member(record, key).value_or("");
    return text.size() <= MAX_PAGE_TEXT_BYTES ? text : std::string();
  };
  page.header = page_text("page_header");
  page.footer = page_text("page_footer");
  if (const auto colour = text_member(record, "page_background"))
    page.background = parse_colour(*colour).value_or(kWhite);
  if (const json* frame = member(record, "photo_frame_mm"))
    if (const auto value = number_in(*frame, 0, MAX_FRAME_MM)) page.frame_mm = *value;
  if (const auto colour = text_member(record, "photo_frame_colour"))
    page.frame_colour = parse_colour(*colour).value_or(kBlack);
}

// A grid that is a preset of the paper's orientation is that preset.
void settle_grid(Project& project) {
  // Needs project.paper to be final, since its orientation decides which presets are compared. On
  // a match the layout takes over and the free grid is cleared; without one the grid stays and
  // overrides the layout in page_grid.
  if (!project.page.grid) return;
  for (const Layout layout : layouts_for(term(project.paper).landscape)) {
    if (term(layout).grid == *project.page.grid) {
      project.layout = layout;
      project.page.grid.reset();
      return;
    }
  }
}

}  // namespace

std::span<const CellShapeTerm> cell_shape_terms() { return kShapes; }

std::optional<CellShape> cell_shape_for_name(std::string_view name) {
  const std::string lower = ascii_lower(name);
  for (const CellShapeTerm& entry : kShapes)
    if (lower == entry.name) return entry.id;
  return std::nullopt;
}

const char* cell_shape_name(CellShape shape) {
  for (const CellShapeTerm& entry : kShapes)
    if (entry.id == shape) return entry.name;
  return kShapes.front().name;
}

bool inch_based(Paper paper) {
  switch (paper) {
    case Paper::a4:
    case Paper::a4_landscape:
    case Paper::a3:
    case Paper::a3_landscape:
    case Paper::a5:
    case Paper::a5_landscape:
    case Paper::b5:
    case Paper::b5_landscape:
      return false;
    // Every paper not listed above counts as inch based, so a new metric size has to be added to
    // the list.
    default:
      return true;
  }
}

// A free grid takes precedence over the layout preset, which keeps its old value meanwhile;
// page_paper_mm treats a custom paper the same way.
GridLayout page_grid(const Project& project) { return project.page.grid.value_or(term(project.layout).grid); }

PaperSizeMm page_paper_mm(const Project& project) {
  return project.page.custom_paper.value_or(term(project.paper).size);
}

void apply_page_setup(const Project& project, GridOptions& options) {
  const PageSetup& page = project.page;
  // Millimetres are converted at the resolution already in the options, so that has to be set
  // before this call. Margins and gutter the page leaves unset keep the values the options came
  // with.
  const int dpi = options.page.dpi;
  if (page.margins) {
    options.margin_top = mm_to_pixels(page.margins->top, dpi);
    options.margin_right = mm_to_pixels(page.margins->right, dpi);
    options.margin_bottom = mm_to_pixels(page.margins->bottom, dpi);
    options.margin_left = mm_to_pixels(page.margins->left, dpi);
  }
  PageLook& look = options.look;
  // Margins set to the default are the default page.
  look.margins_set = page.margins && *page.margins != MarginsMm{};
  if (page.gutter_mm) look.gutter = mm_to_pixels(*page.gutter_mm, dpi);
  look.cell_shape = page.cell_shape;
  look.header = page.header;
  look.footer = page.footer;
  // The page total, project name and date serve the header and footer, so they are worked out only
  // when one of those has text.
  if (!page.header.empty() || !page.footer.empty()) {
    const GridLayout grid = page_grid(project);
    // Photos divided over the cells of a page: a grid of 3 rows and 2 columns holds 6.
    look.page_total = page_count(project.image_paths.size(), grid.rows * grid.columns);
    {
      // The lock covers just the copy of the name, which another thread may be replacing through
      // set_page_project_name.
      const std::lock_guard<std::mutex> guard(name_lock());
      look.project_name = project_name_store();
    }
    look.date_text = page_date_text();
  }
  look.background = page.background;
  // A thin frame that converts to 0 pixels is still drawn, one pixel wide.
  if (page.frame_mm > 0) look.frame_width = std::max(1, mm_to_pixels(page.frame_mm, dpi));
  look.frame_colour = page.frame_colour;
  look.crops = page.crops;
}

void set_page_project_name(const std::string& name) {
  const std::lock_guard<std::mutex> guard(name_lock());
  // The project as people call it: its file's name without the extension.
  constexpr std::string_view kExtension = ".tabulon";
  // The name must be longer than the extension, so "Trip.TABULON" becomes "Trip" while a file
  // called just ".tabulon" keeps its name instead of ending up empty.
  const bool extended = name.size() > kExtension.size() && ends_with_ignoring_ascii_case(name, kExtension);
  project_name_store() = extended ? name.substr(0, name.size() - kExtension.size()) : name;
}

std::string page_date_text() {
  // The system's own format when it speaks the interface language (en_GB keeps day/month),
  // else that language's usual one.
  const QLocale language(stored_language());
  const QLocale system = QLocale::system();
  // With an English interface, an en_GB system supplies its own format, while a German system
  // gives way to the plain English locale. Both locales are locals that outlive the reference.
  const QLocale& locale = system.language() == language.language() ? system : language;
  return locale.toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
}

std::string grid_text(GridLayout grid) {
  return std::to_string(grid.rows) + kMultiplication + std::to_string(grid.columns);
}

std::optional<GridLayout> parse_grid(std::string_view text) {
  // The multiplication sign is looked for first and a letter x second. "3x2" splits into rows 3
  // and columns 2; "3x2x1" leaves "2x1" for the columns, which parse_whole refuses.
  std::size_t sign = text.find(kMultiplication);
  std::size_t sign_length = std::string_view(kMultiplication).size();
  if (sign == std::string_view::npos) {
    sign = text.find_first_of("xX");
    sign_length = 1;
  }
  if (sign == std::string_view::npos) return std::nullopt;
  const auto rows = parse_whole(text.substr(0, sign));
  const auto columns = parse_whole(text.substr(sign + sign_length));
  if (!rows || !columns) return std::nullopt;
  // This check also stops the negative numbers that parse_whole lets through.
  if (*rows < MIN_GRID_SIDE || *rows > MAX_GRID_SIDE || *columns < MIN_GRID_SIDE || *columns > MAX_GRID_SIDE)
    return std::nullopt;
  return GridLayout{*rows, *columns};
}

std::string colour_text(Colour colour) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string text = "#";
  for (const std::uint8_t channel : {colour.r, colour.g, colour.b}) {
    // The high four bits come first, then the low four: 26 is 0x1a and gives "1a". The table has
    // small letters, so the result is lower case.
    text += hex[channel >> 4];
    text += hex[channel & 0xF];
  }
  return text;
}

std::optional<Colour> parse_colour(std::string_view text) {
  const std::string lower = ascii_lower(text);
  if (lower == "white") return kWhite;
  if (lower == "black") return kBlack;
  if (lower == "gray" || lower == "grey") return Colour{128, 128, 128};
  // The digits come from the text as given, since hex_digit takes both cases; the lowered copy
  // serves the colour names.
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
  if (digits.size() != 6) return std::nullopt;
  std::array<std::uint8_t, 3> channels{};
  for (std::size_t i = 0; i < 3; ++i) {
    const int high = hex_digit(digits[2 * i]);
    const int low = hex_digit(digits[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    channels[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return Colour{channels[0], channels[1], channels[2]};
}

void write_page_setup(json& record, const Project& project) {
  const PageSetup& page = project.page;
  // Written only for a free grid, and it replaces an "image_layout" already in the record; a
  // preset layout is left to the caller.
  if (page.grid) record["image_layout"] = grid_text(*page.grid);
  write_setup_keys(record, page);
  if (!page.crops.empty()) {
    // Views into the project's own path strings avoid copying thousands of them; the list must not
    // change while the set is in use. Crops of photos no longer listed are left out of the file.
    const std::unordered_set<std::string_view> listed(project.image_paths.begin(), project.image_paths.end());
    json crops = json::object();
    // Appending to the underlying vector skips ordered_json's search for an equal key, which would
    // make the loop quadratic. It relies on page.crops holding each path once.
    auto& members = crops.get_ref<json::object_t&>();
    for (const auto& [path, point] : page.crops)
      if (listed.count(path) != 0) members.emplace_back(path, json::array({point.x, point.y}));
    // The emptiness test comes before the move, because members refers into crops.
    if (!members.empty()) record["crop_positions"] = std::move(crops);
  }
}

// Expects loaded.layout and loaded.image_paths to be filled in already: the first decides whether
// the layout text is tried as a free grid, the second which crop positions are kept.
void read_page_setup(const json& record, LoadedSettings& loaded) {
  PageSetup& page = loaded.page;
  // A layout that is no preset may be any grid.
  if (!loaded.layout)
    if (const auto text = text_member(record, "image_layout")) page.grid = parse_grid(*text);
  read_setup_keys(record, page);
  if (const json* crops = member(record, "crop_positions"); crops && crops->is_object()) {
    const std::unordered_set<std::string_view> listed(loaded.image_paths.begin(), loaded.image_paths.end());
    for (const auto& [path, value] : crops->get_ref<const json::object_t&>()) {
      // An unusable entry is skipped by itself, and the remaining crops are still read.
      if (listed.count(path) == 0 || !value.is_array() || value.size() != 2) continue;
      const auto x = number_in(value[0], 0, 1);
      const auto y = number_in(value[1], 0, 1);
      if (x && y) page.crops.set(path, CropPoint{*x, *y});
    }
  }
}

// The project's paper must be set before this, because settle_grid compares the grid with the
// presets of that paper's orientation.
void apply_loaded_page_setup(Project& project, const LoadedSettings& loaded) {
  project.page = loaded.page;
  settle_grid(project);
}

// ---- Presets ------------------------------------------------------------------------------------

namespace {

// One settings value holds all presets, as the JSON text of an object from preset name to preset,
// so each change rewrites the whole text.
const QString kPresetKey = QStringLiteral("page_presets");

// Caption keys a preset keeps with the page's look; a preset saved before them has none.
constexpr char kPresetFontSize[] = "font_size";
// These three are spelled like the project file's caption keys but declared separately; renaming
// one does not rename the other.
constexpr char kPresetCaptionColour[] = "caption_colour";
constexpr char kPresetCaptionAlign[] = "caption_align";
constexpr char kPresetCaptionPosition[] = "caption_position";

// Guards both the pending problem and the reported flag, which have to be read and changed
// together.
std::mutex& preset_problem_lock() {
  static std::mutex lock;
  return lock;
}
// What was wrong with the store, until someone takes it to report; and whether it was taken.
std::optional<std::string>& preset_problem() {
  static std::optional<std::string> problem;
  return problem;
}
bool& preset_problem_reported() {
  static bool reported = false;
  return reported;
}

void note_preset_problem(std::string problem) {
  const std::lock_guard<std::mutex> guard(preset_problem_lock());
  // The store is read again by each preset operation and would raise the same problem each time.
  // The first one is kept, and after it has been taken no further one is noted while the program
  // runs.
  if (!preset_problem_reported() && !preset_problem()) preset_problem() = std::move(problem);
}

// The stored presets, read as project files are (depth and size bounded, linear in the number of
// members); a store that cannot be read counts as empty, and presets past the bound are dropped.
json stored_presets() {
  const QSettings settings(QStringLiteral("Tabulon"), QStringLiteral("Tabulon"));
  const std::string text = settings.value(kPresetKey).toString().toStdString();
  // Nothing stored yet is a normal state, not a problem to report.
  if (text.empty()) return json::object();
  json presets;
  try {
    // The size is checked before parsing, so an oversized text costs no parse; throwing brings it
    // to the same handler as a parse error.
    if (text.size() > MAX_PROJECT_JSON_BYTES) throw ProjectFileError("it is larger than a project may be");
    presets = parse_json_text(text);
    if (!presets.is_object()) throw ProjectFileError("it holds no named setups");
  } catch (const ProjectFileError& error) {
    note_preset_problem(std::string("the saved page setups cannot be read (") + error.what() + "); they are ignored");
    return json::object();
  }
  auto& members = presets.get_ref<json::object_t&>();
  if (members.size() > MAX_PAGE_PRESETS) {
    note_preset_problem("there are " + std::to_string(members.size()) + " saved page setups; only the first " +
                        std::to_string(MAX_PAGE_PRESETS) + " are used");
    // This shortens the copy in memory; the stored text keeps the extra presets until a save or
    // removal writes the list back.
    members.erase(members.begin() + static_cast<std::ptrdiff_t>(MAX_PAGE_PRESETS), members.end());
  }
  return presets;
}

void store_presets(const json& presets) {
  QSettings settings(QStringLiteral("Tabulon"), QStringLiteral("Tabulon"));
  // Replaces everything stored, so callers pass the full set they got from stored_presets, changed
  // as needed.
  settings.setValue(kPresetKey, QString::fromStdString(presets.dump()));
  settings.sync();
}

// The member of that name; ordered_json's own lookup goes through every member.
const json* preset_named(const json& presets, const std::string& name) {
  for (const auto& [key, value] : presets.get_ref<const json::object_t&>())
    if (key == name) return &value;
  return nullptr;
}

void read_preset_caption(const json& preset, Project& project) {
  if (const json* size = member(preset, kPresetFontSize); size && size->is_number_integer()) {
    const auto value = size->get<std::int64_t>();
    // The range is checked on the 64-bit value before narrowing, and a size outside it leaves the
    // project's font size alone.
    if (value >= MIN_LOADED_FONT_SIZE && value <= MAX_LOADED_FONT_SIZE) project.font_size = static_cast<int>(value);
  }
  // Unlike the page's look, caption fields that are missing or unreadable keep what the project
  // has now, not the defaults.
  CaptionSetup& caption = project.caption;
  if (const auto text = text_member(preset, kPresetCaptionColour))
    caption.colour = colour_from_text(*text).value_or(caption.colour);
  if (const auto text = text_member(preset, kPresetCaptionAlign))
    caption.align = caption_align_from_text(*text).value_or(caption.align);
  if (const auto text = text_member(preset, kPresetCaptionPosition))
    caption.place = caption_place_from_text(*text).value_or(caption.place);
}

}  // namespace

std::optional<std::string> take_page_preset_problem() {
  const std::lock_guard<std::mutex> guard(preset_problem_lock());
  if (!preset_problem()) return std::nullopt;
  // Marked only when there was something to hand over, so a call that finds nothing does not
  // silence a later problem. The exchange empties the slot, and the next call returns no value.
  preset_problem_reported() = true;
  return std::exchange(preset_problem(), std::nullopt);
}

std::vector<std::string> page_preset_names() {
  std::vector<std::string> names;
  const json presets = stored_presets();
  for (const auto& [name, preset] : presets.get_ref<const json::object_t&>()) names.push_back(name);
  return names;
}

bool save_page_preset(const std::string& name, const Project& project) {
  json preset = json::object();
  preset["paper_size"] = term(project.paper).stored;
  // The grid in force is written as text even when it is a layout preset; settle_grid turns it
  // back into that preset on applying. Crop positions belong to particular photos and are not
  // saved.
  preset["image_layout"] = grid_text(page_grid(project));
  write_setup_keys(preset, project.page);
  // The caption's look, so the page drawn from the preset is the page the window showed.
  preset[kPresetFontSize] = project.font_size;
  preset[kPresetCaptionColour] = colour_text(project.caption.colour);
  preset[kPresetCaptionAlign] = caption_align_text(project.caption.align);
  preset[kPresetCaptionPosition] = caption_place_text(project.caption.place);
  json presets = stored_presets();
  auto& members = presets.get_ref<json::object_t&>();
  const auto same = std::find_if(members.begin(), members.end(), [&](const auto& entry) { return entry.first == name; });
  if (same != members.end()) {
    // An existing name keeps its place in the list and can be overwritten even when the list is
    // full; the limit below applies to new names.
    same->second = std::move(preset);
  } else {
    if (members.size() >= MAX_PAGE_PRESETS) return false;
    members.emplace_back(name, std::move(preset));
  }
  store_presets(presets);
  return true;
}

bool apply_page_preset(const std::string& name, Project& project) {
  const json presets = stored_presets();
  const json* preset = preset_named(presets, name);
  if (preset == nullptr || !preset->is_object()) return false;
  // The paper goes first because settle_grid below needs its orientation. A paper name that is not
  // recognised leaves the project's paper as it is.
  if (const auto paper = text_member(*preset, "paper_size"))
    if (const auto id = paper_from_stored(*paper)) set_paper(project, *id);
  // Starting from a fresh setup returns whatever the preset does not mention to its default, so
  // nothing of the previous page's look lingers.
  PageSetup page;
  if (const auto grid = text_member(*preset, "image_layout")) page.grid = parse_grid(*grid);
  read_setup_keys(*preset, page);
  // Crops follow the photos, not the look, so they are carried over before the setup is replaced.
  page.crops = project.page.crops;
  project.page = page;
  settle_grid(project);
  read_preset_caption(*preset, project);
  return true;
}

bool remove_page_preset(const std::string& name) {
  json presets = stored_presets();
  auto& members = presets.get_ref<json::object_t&>();
  const auto same = std::find_if(members.begin(), members.end(), [&](const auto& entry) { return entry.first == name; });
  // An unknown name returns before the store is written.
  if (same == members.end()) return false;
  members.erase(same);
  store_presets(presets);
  return true;
}

}  // namespace tabulon
