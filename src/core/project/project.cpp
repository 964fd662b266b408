// Deriving page and render parameters from a project, and applying a loaded project file.
#include "core/project/project.h"

#include "core/project/image_ops.h"
#include "core/render/geometry.h"

#include <algorithm>
#include <cmath>

#include <unordered_set>

namespace tabulon {

// Turns a project into the values the renderer needs and keeps it consistent when its paper, photo
// list or loaded settings change. The effective paper and grid make the page spec, the caption,
// font, rotation and fit choices are copied beside it, and the page setup is applied last; the
// preview takes the same path at a resolution of its own. Rotations, fit overrides and crop points
// are keyed by photo path, so shortening the list has to drop their entries as well.
PageSpec page_spec(const Project& project, int dpi) {
  const PaperSizeMm size = page_paper_mm(project);
  const GridLayout grid = page_grid(project);
  return PageSpec{size.width, size.height, grid.rows, grid.columns, dpi};
}

int images_per_page(const Project& project) {
  const GridLayout grid = page_grid(project);
  return grid.rows * grid.columns;
}

GridOptions render_options(const Project& project, int dpi) {
  GridOptions options;
  options.page = page_spec(project, dpi);
  options.include_filename = project.include_filename;
  options.include_datetime = project.include_datetime;
  options.include_page_number = project.include_page_number;
  options.font_path = project.font_path;
  options.font_size = project.font_size;
  options.caption = project.caption;
  options.image_rotations = project.image_rotations;
  options.image_fit_mode = project.image_fit_mode;
  options.image_fit_overrides = project.image_fit_overrides;
  apply_page_setup(project, options);
  return options;
}

int preview_dpi(const Project& project) {
  const PaperSizeMm size = page_paper_mm(project);
  const auto pixels = [&](int dpi) {
    return static_cast<long long>(mm_to_pixels(size.width, dpi)) * mm_to_pixels(size.height, dpi);
  };
  int dpi = 300;
  if (pixels(dpi) <= kMaxPreviewPagePixels) return dpi;
  // The pixel count grows with the square of the resolution, hence the root. A 1200 × 1200 mm page
  // has about 200.9 million pixels at 300 dpi, so 300 × sqrt(8.7 / 200.9) gives 62. The loop then
  // steps down if rounding the sides still leaves the page over the limit.
  dpi = static_cast<int>(300 * std::sqrt(static_cast<double>(kMaxPreviewPagePixels) / static_cast<double>(pixels(300))));
  while (dpi > 1 && pixels(dpi) > kMaxPreviewPagePixels) --dpi;
  return std::max(dpi, 1);
}

GridOptions preview_render_options(const Project& project) {
  const int dpi = preview_dpi(project);
  GridOptions options = render_options(project, dpi);
  // At 62 dpi the default 180 pixels become 37 (37.2 rounded).
  if (dpi != 300 && !project.page.margins) {
    const auto scaled = [dpi](int pixels) { return static_cast<int>(std::lround(pixels * dpi / 300.0)); };
    options.margin_top = scaled(options.margin_top);
    options.margin_bottom = scaled(options.margin_bottom);
    options.margin_left = scaled(options.margin_left);
    options.margin_right = scaled(options.margin_right);
  }
  return options;
}

void set_paper(Project& project, Paper paper) {
  project.paper = paper;
  // A custom size takes precedence over the named paper, so left in place it would hide the new
  // choice.
  project.page.custom_paper.reset();
  project.layout = layout_for_orientation(project.layout, term(paper).landscape);
}

namespace {

// The entries of `map`, in their order, whose photo is listed.
template <class Map>
Map listed_only(const Map& map, const std::unordered_set<std::string>& listed) {
  Map kept;
  for (const auto& [path, value] : map)
    if (listed.count(path) != 0) kept.set(path, value);
  return kept;
}

}  // namespace

void remove_images(Project& project, const PathList& paths) {
  // The set holds copies, so `paths` may even be the project's own list while that list is being
  // erased.
  const std::unordered_set<std::string> removed(paths.begin(), paths.end());
  std::erase_if(project.image_paths, [&](const std::string& path) { return removed.count(path) != 0; });
  forget_unlisted_images(project);
}

void forget_unlisted_images(Project& project) {
  const std::unordered_set<std::string> listed(project.image_paths.begin(), project.image_paths.end());
  project.image_rotations = listed_only(project.image_rotations, listed);
  project.image_fit_overrides = listed_only(project.image_fit_overrides, listed);
  project.page.crops = listed_only(project.page.crops, listed);
}

void apply_loaded_settings(Project& project, const LoadedSettings& loaded,
                           const std::function<std::string(const std::string&)>& resolve_font) {
  project.image_paths = loaded.image_paths;
  if (loaded.paper) set_paper(project, *loaded.paper);
  // A layout the paper does not offer is passed over, leaving the one set_paper has just turned.
  if (loaded.layout && is_offered(*loaded.layout, term(project.paper).landscape)) project.layout = *loaded.layout;
  if (loaded.export_format) project.export_format = *loaded.export_format;
  project.image_fit_mode = loaded.image_fit_mode;
  project.include_filename = loaded.include_filename.value_or(project.include_filename);
  project.include_datetime = loaded.include_datetime.value_or(project.include_datetime);
  project.include_page_number = loaded.include_page_number.value_or(project.include_page_number);
  project.image_rotations = synced_rotations(loaded.image_rotations, project.image_paths);
  // Needs the new photo list and the new fit mode, so both are assigned before it.
  project.image_fit_overrides =
      synced_fit_overrides(loaded.image_fit_overrides, project.image_paths, project.image_fit_mode);
  if (loaded.font_file_name) project.font_path = resolve_font(*loaded.font_file_name);
  if (loaded.font_size) project.font_size = *loaded.font_size;
  // Has to follow set_paper, which clears the custom paper that the loaded page setup may bring.
  apply_loaded_page_setup(project, loaded);
  project.caption = loaded.caption;
}

}  // namespace tabulon
