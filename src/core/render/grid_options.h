// Every parameter of one render, apart from the paths and the thumbnail cache.
#pragma once

#include "core/constants.h"
#include "core/project_types.h"

#include <atomic>
#include <concepts>
#include <iostream>
#include <optional>
#include <string>

namespace tabulon {

// Every parameter of a render, with the defaults callers rely on when they leave one out.
struct GridOptions {
  double page_width_mm = 210;
  double page_height_mm = 297;
  int dpi = 300;
  int columns = 4;
  int rows = 6;
  int margin_top = 180;
  int margin_bottom = 180;
  int margin_left = 180;
  int margin_right = 180;
  bool include_filename = true;
  bool include_datetime = false;
  bool include_page_number = false;
  std::optional<std::string> font_path;  // empty or absent: the shipped Poppins-Regular.ttf
  int font_size = 20;                    // caption pixels at 300 dpi
  int max_num_pages = 0;                 // 0 or less: no limit
  int start_page_number = 1;
  const RotationMap* image_rotations = nullptr;
  std::string image_fit_mode = KEY_IMAGE_FIT_FIT;
  const FitOverrideMap* image_fit_overrides = nullptr;
  // The paths whose captions size the cells; absent means the paths being drawn. The preview
  // passes the whole project so a later page is laid out exactly as it will print.
  const PathList* sizing_paths = nullptr;
  // Where the diagnostic lines go.
  std::ostream* log = &std::cout;
  // When set and true, the render stops before the next image by throwing RenderCancelled. Any
  // thread (or a signal handler) may set it while the render runs.
  const std::atomic<bool>* cancel = nullptr;

  bool cancelled() const { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }

  void set_page_spec(const PageSpec& page_layout) {
    page_width_mm = page_layout.page_width_mm;
    page_height_mm = page_layout.page_height_mm;
    rows = page_layout.rows;
    columns = page_layout.columns;
    dpi = page_layout.dpi;
  }
};

// A project's settings that reach the renderer, under the names both keepers use: the window in
// its fields, a render job in its own.
template <class Project>
concept ProjectRenderSettings = requires(const Project& project) {
  { project.include_filename } -> std::convertible_to<bool>;
  { project.include_datetime } -> std::convertible_to<bool>;
  { project.include_page_number } -> std::convertible_to<bool>;
  { project.font_path } -> std::convertible_to<std::string>;
  { project.font_size } -> std::convertible_to<int>;
  { project.image_fit_mode } -> std::convertible_to<std::string>;
  { project.image_rotations } -> std::convertible_to<const RotationMap&>;
  { project.image_fit_overrides } -> std::convertible_to<const FitOverrideMap&>;
};

// The options the window's preview and export and tabulon-render all render with. The maps are
// pointed to, not copied: the result must not outlive the settings' maps.
template <ProjectRenderSettings Project>
GridOptions grid_options_for(const PageSpec& page_layout, const Project& settings) {
  GridOptions options;
  options.set_page_spec(page_layout);
  options.include_filename = settings.include_filename;
  options.include_datetime = settings.include_datetime;
  options.include_page_number = settings.include_page_number;
  options.font_path = settings.font_path;
  options.font_size = settings.font_size;
  options.image_rotations = &settings.image_rotations;
  options.image_fit_mode = settings.image_fit_mode;
  options.image_fit_overrides = &settings.image_fit_overrides;
  return options;
}

}  // namespace tabulon
