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

// Receives the preview's page as it fills in: `sharp` of `total` photos drawn from their decode,
// the rest as drafts or placeholders. The last call has sharp == total (or fewer when a photo
// failed: then `done` is true).
using PreviewSink = std::function<void(const RgbImage& page, int sharp, int total, bool done)>;

// The first page of the call for the preview (options.preview_source_cap above 0): drawn at once
// from the cache, the photos' EXIF previews and quiet placeholders, handed to `sink`; then the
// photos still waiting are decoded side by side and each cell redrawn as its decode ends, the
// page handed over again at most every `interval_ms` and once when complete.
void generate_preview_page(const PathList& image_paths, LRUCache& image_cache, const GridOptions& options,
                           const PreviewSink& sink, int interval_ms = 120);

// The side a preview source is decoded to for a cell: some room above the cell, so captions,
// fonts and paper sizes of about the same cell are served by resampling, and the cap.
int preview_source_side(int cell_size, int cap);

// Collects every page of the call.
std::vector<RgbImage> generate_grid_image(const PathList& image_paths, LRUCache& image_cache,
                                          const GridOptions& options = {});

}  // namespace tabulon
