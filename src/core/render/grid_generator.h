// The grid page renderer: image paths and page options in, finished 300-dpi pages out.
#pragma once

#include "core/image/rgb_image.h"
#include "core/project_types.h"
#include "core/render/geometry.h"
#include "core/render/grid_options.h"
#include "core/render/lru_cache.h"

#include <functional>
#include <stdexcept>
#include <vector>

namespace tabulon {

// Thrown when GridOptions::cancel was raised; pages already handed to the sink stay handed.
class RenderCancelled : public std::runtime_error {
 public:
  RenderCancelled() : std::runtime_error("the render was cancelled") {}
};

// Receives each page as soon as it is finished; index counts from 0 within the call.
using PageSink = std::function<void(RgbImage&& page, int index)>;

// Renders pages in order into the sink, so an export holds only the page being made.
// Per-image failures are printed and skipped; anything else throws. A raised cancel flag is
// checked before every image and before every page is handed over.
// Returns how many images were placed (a failed caption does not count against its image).
int generate_grid_pages(const PathList& image_paths, LRUCache& image_cache, const GridOptions& options,
                        const PageSink& sink);

// The layout a call with these paths and options would use (cell size, caption block, gaps).
PageGeometry grid_page_geometry(const PathList& image_paths, const GridOptions& options);

// Decodes into the cache, at the cell size a render with these options would use, the thumbnails
// of `image_paths` it does not hold yet, in order. Silent: a path that cannot be read is left for
// the render to report. Returns early once options.cancel is raised.
void prefetch_thumbnails(const PathList& image_paths, LRUCache& image_cache, const GridOptions& options);

// Collects every page of the call.
std::vector<RgbImage> generate_grid_image(const PathList& image_paths, LRUCache& image_cache,
                                          const GridOptions& options = {});

}  // namespace tabulon
