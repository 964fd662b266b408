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

// Readies in the cache, at the cell size a render with these options would use, the thumbnails of
// `image_paths` in order: held ones are kept, a preview's are resampled from the photo's source
// where it serves, the rest decoded. Ends where the cache would have to drop one of them for the
// next, so list first what must stay (the page on show). Silent: a path that cannot be read is
// left for the render to report. Returns early once options.cancel is raised, keeping the
// decodes already ended.
void prefetch_thumbnails(const PathList& image_paths, LRUCache& image_cache, const GridOptions& options);

// A rectangle of a page, in pixels.
struct PageArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PageArea&) const = default;
};

// Receives the preview's page as it fills in: `sharp` of `total` photos drawn from their decode,
// the rest as drafts or placeholders. The last call has sharp == total (or fewer when a photo
// failed: then `done` is true). `changed` holds what was drawn since the previous call (the whole
// page on the first), so a sink that keeps a smaller copy redoes only those areas.
using PreviewSink =
    std::function<void(const RgbImage& page, const std::vector<PageArea>& changed, int sharp, int total, bool done)>;

// The first page of the call for the preview (options.preview_sources set): drawn at once
// from the cache, the photos' EXIF previews and quiet placeholders, handed to `sink`; then the
// photos still waiting are decoded side by side and each cell redrawn as its decode ends, the
// page handed over again at most every `interval_ms` and once when complete.
void generate_preview_page(const PathList& image_paths, LRUCache& image_cache, const GridOptions& options,
                           const PreviewSink& sink, int interval_ms = 120);

// The least side a preview source is decoded to for a cell: a tenth above the cell's own, so
// turning captions off, a font or a paper of about the same size resample from it. A JPEG comes
// from the smallest of its reductions (halvings) that is no smaller, other formats are kept up to
// twice the side; a larger cell draws it enlarged while it is decoded anew. More room would cost
// decoding time and the memory the preview's cache keeps for neighbouring pages.
int preview_source_side(int cell_size);

// The order a page's decodes start in on `threads` threads: the slow ones (progressive JPEGs, a
// few times a baseline photo's decode) first, as a page is done soonest when its longest decodes
// do not come last; but each after the first only once the other threads have had about one slow
// decode's worth of the rest, as two slow ones at once take turns for memory and leave a core
// waiting. Otherwise the order given.
std::vector<std::string> decode_order(const std::vector<std::string>& paths,
                                      const std::function<bool(const std::string&)>& slow, int threads);

// Readies this thread's memory for a preview page of width x height, so the first page drawn on
// it does not wait for fresh memory to fault in.
void reserve_preview_page(int width, int height);

// Collects every page of the call.
std::vector<RgbImage> generate_grid_image(const PathList& image_paths, LRUCache& image_cache,
                                          const GridOptions& options = {});

}  // namespace tabulon
