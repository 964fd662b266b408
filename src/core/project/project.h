// The project: one value holding everything the user has chosen, and the rules that derive the
// renderer's parameters from it. The window's model, the project file, tabulon-render's job and
// every background render hold this one type.
#pragma once

#include "core/catalogue.h"
#include "core/constants.h"
#include "core/project/page_setup.h"
#include "core/project/caption_setup.h"
#include "core/project_types.h"
#include "core/render/grid_options.h"

#include <functional>
#include <optional>
#include <string>

namespace tabulon {

struct Project {
  // The photos in page order, and their own settings.
  PathList image_paths;
  RotationMap image_rotations;         // clockwise degrees, no whole turns
  FitOverrideMap image_fit_overrides;  // only where it differs from image_fit_mode
  // The page.
  Paper paper = Paper::a4;
  Layout layout = Layout::r6c4;
  FitMode image_fit_mode = FitMode::fit;
  PageSetup page;  // any grid, custom paper, margins, gutter, cell shape, texts, colours, crops
  // Captions.
  bool include_filename = true;
  bool include_datetime = true;
  bool include_page_number = true;
  std::string font_path;  // empty: the shipped caption font
  int font_size = DEFAULT_FONT_SIZE;
  CaptionSetup caption;
  ExportFormat export_format = ExportFormat::Jpg;
  // How the list was ordered; kept with the project so that undoing a sort also shows the order
  // it came from. Not stored in project files.
  SortMode sort_mode = SortMode::filename;
  bool sort_descending = false;

  bool operator==(const Project&) const = default;
};

// The paper and grid of the project at `dpi`.
PageSpec page_spec(const Project& project, int dpi = 300);
int images_per_page(const Project& project);

// The one derivation of the renderer's parameters: page, captions, font, rotations and fit. The
// result owns copies of everything, so it may outlive the project and cross threads.
GridOptions render_options(const Project& project, int dpi = 300);

// The most pixels a previewed page has: an A4 page at 300 dpi. Every named paper is previewed at
// 300 dpi; a larger custom page at the resolution that keeps it within this, so the window never
// holds a page (or its zoomed copy) larger than an A4 one's.
inline constexpr long long kMaxPreviewPagePixels = 2480LL * 3508;

// The resolution the window previews the project's page at: 300 dpi, or less for a page that
// would have more than kMaxPreviewPagePixels.
int preview_dpi(const Project& project);

// render_options at preview_dpi, with the default margins (counted in pixels at 300 dpi) scaled
// to it, so a reduced page keeps the proportions of the page it stands for.
GridOptions preview_render_options(const Project& project);

// What a project file sets (see read_settings_record); an absent value keeps the present one.
struct LoadedSettings {
  PathList image_paths;                       // stored order, strings only
  std::optional<Paper> paper;                 // when stored as a known paper text
  std::optional<Layout> layout;               // when stored as a known layout text
  std::optional<ExportFormat> export_format;  // when stored as a known format text
  FitMode image_fit_mode = FitMode::fit;      // "Fit" when missing or unknown
  std::optional<bool> include_filename;       // when stored as true or false
  std::optional<bool> include_datetime;
  std::optional<bool> include_page_number;
  RotationMap image_rotations;                // by image order, integers only, reduced, no 0
  FitOverrideMap image_fit_overrides;         // by record order, modes other than the global one
  std::optional<std::string> font_file_name;  // last component of a non-empty stored text
  std::optional<int> font_size;               // integers from MIN_ to MAX_LOADED_FONT_SIZE
  PageSetup page;                             // the page setup keys, in range
  CaptionSetup caption;                       // defaults where the record says nothing
};

// Applies loaded settings over `project` as opening a project does: the paper first, turning the
// layout to its orientation, then a stored layout when that paper offers it. `resolve_font` turns
// a stored font file name into a path.
void apply_loaded_settings(Project& project, const LoadedSettings& loaded,
                           const std::function<std::string(const std::string&)>& resolve_font);

// Sets the paper and turns the layout with it, as the paper control does.
void set_paper(Project& project, Paper paper);

// Takes `paths` out of the list together with what the project keeps for each photo alone: its
// rotation, fit override and crop point. A photo added again later starts afresh.
void remove_images(Project& project, const PathList& paths);
// Drops the rotations, fit overrides and crop points of photos the list no longer holds.
void forget_unlisted_images(Project& project);

}  // namespace tabulon
