// The page as the user lays it out beyond the paper and preset grids: any rows × columns, a
// custom paper size, margins and gutter in millimetres, the cell shape, header and footer, page
// and frame colours and each photo's crop point. Every default leaves the page as it always was,
// and a project file holds only what differs from the defaults.
#pragma once

#include "core/catalogue.h"
#include "core/constants.h"
#include "core/render/page_look.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tabulon {

struct Project;
struct GridOptions;
struct LoadedSettings;

inline constexpr int MIN_GRID_SIDE = 1;
inline constexpr int MAX_GRID_SIDE = 20;
inline constexpr double MIN_PAPER_SIDE_MM = 50;
inline constexpr double MAX_PAPER_SIDE_MM = 1200;
inline constexpr double MAX_MARGIN_MM = 200;
inline constexpr double MAX_GUTTER_MM = 100;
inline constexpr double MAX_FRAME_MM = 10;
// 180 pixels at 300 dpi, the margin every page had before margins could be set.
inline constexpr double DEFAULT_MARGIN_MM = 15.24;

struct MarginsMm {
  double top = DEFAULT_MARGIN_MM;
  double right = DEFAULT_MARGIN_MM;
  double bottom = DEFAULT_MARGIN_MM;
  double left = DEFAULT_MARGIN_MM;
  bool operator==(const MarginsMm&) const = default;
};

struct PageSetup {
  std::optional<GridLayout> grid;           // any rows × columns; absent: the project's preset layout
  std::optional<PaperSizeMm> custom_paper;  // absent: the project's named paper
  std::optional<MarginsMm> margins;         // absent: 180 pixels a side
  std::optional<double> gutter_mm;          // absent: the leftover space shared out between cells
  CellShape cell_shape = CellShape::square;
  std::string header;
  std::string footer;
  Colour background = kWhite;
  double frame_mm = 0;  // 0: no frame
  Colour frame_colour = kBlack;
  CropMap crops;  // image path -> crop point, only for photos that were moved

  bool operator==(const PageSetup&) const = default;
};

// Cell shapes with their stored and command-line name ("square", "area", "3:2", ...).
struct CellShapeTerm {
  CellShape id;
  const char* name;
};
std::span<const CellShapeTerm> cell_shape_terms();
std::optional<CellShape> cell_shape_for_name(std::string_view name);
const char* cell_shape_name(CellShape shape);

// Whether the paper is measured in inches (Letter, Legal, Tabloid and the photo sizes).
bool inch_based(Paper paper);

// The grid and the paper size the project's page uses, the page setup's over the presets.
GridLayout page_grid(const Project& project);
PaperSizeMm page_paper_mm(const Project& project);

// Puts the page setup into the renderer's options (margins, gutter, look). `page_total` counts
// the project's pages for {pages}.
void apply_page_setup(const Project& project, GridOptions& options);

// The name {project} stands for: the file the window or tabulon-render works on, without its
// ".tabulon". Set on the thread that builds render options.
void set_page_project_name(const std::string& name);
// The date {date} stands for, in the interface language's short format.
std::string page_date_text();

// Text forms shared by the project file, presets and tabulon-render.
std::string grid_text(GridLayout grid);                    // "5×7"
std::optional<GridLayout> parse_grid(std::string_view text);  // "5×7" or "5x7", sides 1..20
std::string colour_text(Colour colour);                    // "#rrggbb"
std::optional<Colour> parse_colour(std::string_view text);   // "#rrggbb", "rrggbb" or a few names

// Project file keys of the page setup: written only where they differ from the defaults;
// read values out of range are brought into range, values of the wrong kind ignored.
void write_page_setup(nlohmann::ordered_json& record, const Project& project);
void read_page_setup(const nlohmann::ordered_json& record, LoadedSettings& loaded);
// The setup as read, its crop points kept only for the project's photos.
void apply_loaded_page_setup(Project& project, const LoadedSettings& loaded);

// Named page setups in the user's settings: paper, grid, every page option but crop points, and the
// caption's size, colour, alignment and position. Settings come from anywhere: the store is read
// as a project file is, and holds at most MAX_PAGE_PRESETS setups.
inline constexpr std::size_t MAX_PAGE_PRESETS = 1000;
std::vector<std::string> page_preset_names();
// False, storing nothing, when the name is new and the store is full.
bool save_page_preset(const std::string& name, const Project& project);
// Applies the preset to the project; false when there is no preset of that name. A preset saved
// without caption keys leaves the caption as it is.
bool apply_page_preset(const std::string& name, Project& project);
// What was wrong with the store (unreadable, or past the bound), once per process: the first call
// after a read met it gives it, every later one nothing.
std::optional<std::string> take_page_preset_problem();
bool remove_page_preset(const std::string& name);

}  // namespace tabulon
