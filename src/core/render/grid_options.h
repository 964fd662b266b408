// Every parameter of one render, apart from the paths and the thumbnail cache.
#pragma once

#include "core/constants.h"
#include "core/project/caption_setup.h"
#include "core/project_types.h"
#include "core/render/page_look.h"
#include "core/render/page_text.h"

#include <atomic>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

namespace tabulon {

// Every parameter of a render, with the defaults callers rely on when they leave one out. A value
// that owns what it holds, so a copy can go to another thread while the project changes.
struct GridOptions {
  PageSpec page;
  int margin_top = 180;
  int margin_bottom = 180;
  int margin_left = 180;
  int margin_right = 180;
  bool include_filename = true;
  bool include_datetime = false;
  bool include_page_number = false;
  std::optional<std::string> font_path;  // empty or absent: the shipped Poppins-Regular.ttf
  int font_size = 20;                    // caption pixels at 300 dpi
  CaptionSetup caption;                  // what captions say and how they look
  int max_num_pages = 0;                 // 0 or less: no limit
  int start_page_number = 1;
  RotationMap image_rotations;
  FitMode image_fit_mode = FitMode::fit;
  FitOverrideMap image_fit_overrides;
  PageLook look;  // cell shape, gutter, header and footer, colours, crop points
  // The paths whose captions size the cells; absent means the paths being drawn. The preview
  // passes the whole project so a later page is laid out exactly as it will print.
  std::shared_ptr<const PathList> sizing_paths;
  // Where the diagnostic lines go.
  std::ostream* log = &std::cout;
  // When set and true, the render stops before the next image by throwing RenderCancelled. Any
  // thread (or a signal handler) may set it while the render runs.
  const std::atomic<bool>* cancel = nullptr;
  // The preview's way to thumbnails: each photo decoded once to a source, each cell's thumbnail
  // resampled from it (preview_source_side in grid_generator.h).
  bool preview_sources = false;
  // When set, captions and page numbers are not drawn into the pages: each page's text goes here,
  // laid out exactly as it would be drawn, just before the page goes to the sink.
  std::function<void(PageText&&)> text_sink;
  // When set, hears the path of every photo that could not be placed (its cell left empty), so a
  // caller can say which ones.
  std::function<void(const std::string& path)> on_unplaced;

  bool cancelled() const { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }

  FitMode fit_mode_of(const std::string& path) const {
    const FitMode* mode = image_fit_overrides.find(path);
    return mode != nullptr ? *mode : image_fit_mode;
  }
};

}  // namespace tabulon
