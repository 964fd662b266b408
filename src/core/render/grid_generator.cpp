#include "core/render/grid_generator.h"

#include "core/render/geometry.h"

namespace tabulon {

// Placeholder until the renderer lands: white pages of the right size, one per run of cells.
void generate_grid_pages(const PathList& image_paths, LRUCache&, const GridOptions& options, const PageSink& sink) {
  const int width = mm_to_pixels(options.page_width_mm, options.dpi);
  const int height = mm_to_pixels(options.page_height_mm, options.dpi);
  const std::size_t per_page = static_cast<std::size_t>(options.rows * options.columns);
  int made = 0;
  for (std::size_t first = 0; first < image_paths.size(); first += per_page) {
    sink(RgbImage(width, height), made++);
    if (options.max_num_pages > 0 && made >= options.max_num_pages) break;
  }
}

std::vector<RgbImage> generate_grid_image(const PathList& image_paths, LRUCache& image_cache,
                                          const GridOptions& options) {
  std::vector<RgbImage> pages;
  generate_grid_pages(image_paths, image_cache, options,
                      [&](RgbImage&& page, int) { pages.push_back(std::move(page)); });
  return pages;
}

}  // namespace tabulon
