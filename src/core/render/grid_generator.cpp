// The grid page renderer: loads through the thumbnail cache, places, captions and numbers pages.
#include "core/render/grid_generator.h"

#include "core/angles.h"
#include "core/app_paths.h"
#include "core/image/decode_ahead.h"
#include "core/image/image_loader.h"
#include "core/image/resample.h"
#include "core/paths.h"
#include "core/render/geometry.h"
#include "core/render/seconds_text.h"
#include "core/text/font.h"
#include "core/strings/printable.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <string_view>
#include <utility>

namespace tabulon {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kTextHeightSample = "abcdefghijklmnopqrstuvwxyz1234567890";
constexpr std::array<std::uint8_t, 3> kPageNumberGrey{128, 128, 128};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

Font open_caption_font_or_builtin(const std::string& path, int size) {
  try {
    return Font::open(path, size);
  } catch (const FontError&) {
    return Font::builtin();
  }
}

// The caption font at twice the size, opened on first use. The file is read once per call; when
// it cannot be, every caption fails with the same error, as if it had been opened for each one.
class CaptionFont {
 public:
  CaptionFont(std::string path, int size) : path_(std::move(path)), size_(size) {}

  const Font& get() {
    if (!font_ && !error_) {
      try {
        font_.emplace(Font::open(path_, size_));
      } catch (const FontError& failure) {
        error_ = failure.what();
      }
    }
    if (error_) throw FontError(*error_);
    return *font_;
  }

 private:
  std::string path_;
  int size_;
  std::optional<Font> font_;
  std::optional<std::string> error_;
};

// Everything one call needs while it draws.
struct Render {
  const GridOptions& options;
  LRUCache& cache;
  PageGeometry geometry;
  Font font;
  CaptionFont caption_font;
  std::unique_ptr<DecodeAhead> decoder;
  PageText text;  // the page's text, when it is handed over as text

  // Paths and decoder messages may hold control characters; shown escaped, they cannot forge a
  // line or act on the terminal.
  void log(const std::string& line) const {
    if (options.log) *options.log << printable(line) << std::endl;
  }

  // Loads the path into the cache unless it holds a thumbnail made for this cell size: one made
  // for another cell would be placed at the wrong size.
  void ensure_cached(const std::string& path) {
    const CacheEntry* cached = cache.peek(path);
    if (cached && cached->cell_size == geometry.img_cell_size) return;
    std::optional<LoadedImage> loaded = decoder ? decoder->take(path) : std::nullopt;
    if (!loaded) {
      const auto load = [&] {
        loaded = load_thumbnail(path, geometry.img_cell_size, [this] { return options.cancelled(); });
      };
      if (decoder) {
        decoder->run_alone(load);
      } else {
        load();
      }
    }
    cache.put(path, CacheEntry{std::move(loaded->thumbnail), std::move(loaded->timestamp), geometry.img_cell_size,
                               std::move(loaded->colour_note)});
  }

  // Said with the image each time it is drawn, cached or not, so every render's lines agree.
  std::string colour_note_of(const std::string& path) {
    const std::optional<std::string>& note = cache.get(path).colour_note;
    return note ? " " + *note : std::string();
  }

  int rotation_of(const std::string& path) const {
    const int* degrees = options.image_rotations.find(path);
    return degrees != nullptr ? normalized_degrees(*degrees) : 0;
  }

  // The cell-sized window of the thumbnail scaled to cover the cell.
  RgbImage fill_cell(const RgbImage& image, FitMode mode) const {
    const int c = geometry.img_cell_size;
    const double scale = std::max(static_cast<double>(c) / image.width, static_cast<double>(c) / image.height);
    const int width = std::max(1, static_cast<int>(std::nearbyint(image.width * scale)));
    const int height = std::max(1, static_cast<int>(std::nearbyint(image.height * scale)));
    const RgbImage resized = resize_bicubic(image, width, height);
    int x = 0;
    int y = 0;
    if (mode == FitMode::fill_center) {
      x = std::max(0, floor_div(width - c, 2));
      y = std::max(0, floor_div(height - c, 2));
    } else if (mode == FitMode::fill_end) {
      x = std::max(0, width - c);
      y = std::max(0, height - c);
    }
    return crop(resized, x, y, c, c);
  }

  void place_image(RgbImage& page, const std::string& path, int cell_x, int cell_y) {
    const CacheEntry& entry = cache.get(path);
    const RgbImage* image = &entry.thumbnail;
    RgbImage rotated;
    if (const int degrees = rotation_of(path); degrees != 0) {
      rotated = rotate_clockwise(*image, degrees);
      image = &rotated;
    }
    RgbImage filled;
    if (const FitMode mode = options.fit_mode_of(path); mode != FitMode::fit) {
      filled = fill_cell(*image, mode);
      image = &filled;
    }
    paste(page, *image, cell_x + floor_div(geometry.cell_width - image->width, 2),
          cell_y + floor_div(geometry.img_cell_size - image->height, 2));
  }

  // Drawn at twice the size on a canvas of the caption block, cut to its ink and halved.
  void draw_caption(RgbImage& page, const std::string& path, int cell_x, int cell_y) {
    const Font& doubled = caption_font.get();
    std::string text;
    if (options.include_filename) text = wrap_text_to_width(file_name_of(path), doubled, 2 * geometry.cell_width);
    if (options.include_datetime) {
      const std::optional<std::string>& timestamp = cache.get(path).timestamp;
      if (options.include_filename) text += '\n';
      text += timestamp && !timestamp->empty() ? *timestamp : std::string("N/A");
    }
    GreyImage canvas(2 * geometry.cell_width, 2 * geometry.meta_height);
    if (canvas.empty()) throw std::runtime_error("no room for a caption under the image");
    const std::vector<Font::PlacedLine> lines = doubled.multiline_layout(text, 2 * geometry.line_spacing);
    for (const Font::PlacedLine& line : lines) doubled.draw(canvas, line.x, line.y, line.text, 0);

    int left = canvas.width, top = canvas.height, right = 0, bottom = 0;
    for (int y = 0; y < canvas.height; ++y) {
      const std::uint8_t* row = canvas.row(y);
      for (int x = 0; x < canvas.width; ++x) {
        if (row[x] == 255) continue;
        left = std::min(left, x);
        right = std::max(right, x + 1);
        top = std::min(top, y);
        bottom = std::max(bottom, y + 1);
      }
    }
    if (right > left) canvas = crop(canvas, left, top, right - left, bottom - top);
    const int x = cell_x + floor_div(geometry.cell_width - canvas.width / 2, 2);
    const int y = cell_y + geometry.img_cell_size + geometry.vspace;
    if (options.text_sink) {
      // The same lines where the halved ink would be pasted.
      if (right <= left) left = top = 0;
      for (const Font::PlacedLine& line : lines)
        append_line(this->text, doubled, line.text, x + (line.x - left) / 2.0, y + (line.y - top) / 2.0, 0.5, {0, 0, 0});
      return;
    }
    const GreyImage halved = resize_bicubic(canvas, canvas.width / 2, canvas.height / 2);
    paste(page, halved, x, y);
  }

  void draw_page_number(RgbImage& page, int number) {
    const std::string text = std::to_string(number);
    const int height = font.measure(text).height();
    if (options.text_sink)
      append_line(this->text, font, text, 20, geometry.page_height - height - 20, 1.0,
                  kPageNumberGrey);
    else
      font.draw(page, 20, geometry.page_height - height - 20, text, kPageNumberGrey);
  }
};

std::string error_text(const std::exception& failure) {
  std::string text = failure.what();
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// The caption font (or the built-in one when it cannot be opened) and the layout it gives.
std::pair<PageGeometry, Font> derive_geometry(const PathList& image_paths, const GridOptions& options,
                                              std::string& font_path, int& font_size) {
  font_size = static_cast<int>(std::trunc(static_cast<double>(options.font_size) * options.page.dpi / 300));
  font_path = options.font_path && !options.font_path->empty() ? *options.font_path
                                                               : load_font_path(DEFAULT_CAPTION_FONT_FILENAME);
  Font font = open_caption_font_or_builtin(font_path, font_size);
  const int text_height = static_cast<int>(std::trunc(font.measure(kTextHeightSample).height() + 0.5));
  const PathList& sizing = options.sizing_paths ? *options.sizing_paths : image_paths;
  PageGeometry geometry = compute_page_geometry(options, text_height, [&](int first_pass_cell) {
    return max_caption_lines(
        sizing, options.include_filename, options.include_datetime,
        [&font](std::string_view text) { return font.width(text); }, first_pass_cell);
  });
  return {geometry, std::move(font)};
}

}  // namespace

PageGeometry grid_page_geometry(const PathList& image_paths, const GridOptions& options) {
  std::string font_path;
  int font_size = 0;
  return derive_geometry(image_paths, options, font_path, font_size).first;
}

int generate_grid_pages(const PathList& image_paths, LRUCache& image_cache, const GridOptions& options,
                        const PageSink& sink) {
  const Clock::time_point call_start = Clock::now();
  std::string font_path;
  int font_size = 0;
  auto [geometry, font] = derive_geometry(image_paths, options, font_path, font_size);

  const std::size_t per_page = static_cast<std::size_t>(geometry.rows) * geometry.columns;
  const auto page_total = static_cast<std::size_t>(page_count(image_paths.size(), geometry.rows * geometry.columns));
  std::size_t pages_to_make = page_total;
  if (options.max_num_pages > 0)
    pages_to_make = std::min(pages_to_make, static_cast<std::size_t>(options.max_num_pages));
  const std::size_t paths_drawn = std::min(image_paths.size(), pages_to_make * per_page);

  Render render{options, image_cache, geometry, std::move(font), CaptionFont(font_path, 2 * font_size), nullptr, {}};

  // Decode what the cache cannot give while earlier pages are being composed.
  if (const int threads = decode_thread_count(); threads > 0) {
    std::vector<std::string> misses;
    for (std::size_t i = 0; i < paths_drawn; ++i) {
      const CacheEntry* cached = image_cache.peek(image_paths[i]);
      if (!cached || cached->cell_size != geometry.img_cell_size) misses.push_back(image_paths[i]);
    }
    if (!misses.empty()) {
      const std::size_t window = std::max<std::size_t>(2 * per_page, 2 * static_cast<std::size_t>(threads));
      render.decoder =
          std::make_unique<DecodeAhead>(std::move(misses), geometry.img_cell_size, threads, window, options.cancel);
    }
  }

  int placed = 0;
  for (std::size_t k = 0; k < pages_to_make; ++k) {
    RgbImage page(geometry.page_width, geometry.page_height);
    const std::size_t first = k * per_page;
    const std::size_t count = std::min(per_page, image_paths.size() - first);
    for (std::size_t i = 0; i < count; ++i) {
      // Outside the per-image failure handling: a cancel ends the call, not just this image.
      if (options.cancelled()) throw RenderCancelled();
      const std::string& path = image_paths[first + i];
      const Clock::time_point image_start = Clock::now();
      const int cell_x = geometry.cell_x(static_cast<int>(i % geometry.columns));
      const int cell_y = geometry.cell_y(static_cast<int>(i / geometry.columns));
      try {
        render.ensure_cached(path);
        render.place_image(page, path, cell_x, cell_y);
        ++placed;
        render.log("Read image " + std::to_string(i + 1) + "/" + std::to_string(count) + " page " +
                   std::to_string(k + 1) + "/" + std::to_string(page_total) + " in " +
                   format_seconds(seconds_since(image_start)) + "s." + render.colour_note_of(path));
        if (options.include_filename || options.include_datetime) render.draw_caption(page, path, cell_x, cell_y);
      } catch (const std::exception& failure) {
        // A decode stopped while it waited for memory is the cancel, not a fault of the photo.
        if (options.cancelled()) throw RenderCancelled();
        render.log("Error processing " + path + ": " + error_text(failure));
      }
    }
    if (options.include_page_number) render.draw_page_number(page, static_cast<int>(k) + options.start_page_number);
    if (options.cancelled()) throw RenderCancelled();
    if (options.text_sink) options.text_sink(std::exchange(render.text, {}));
    sink(std::move(page), static_cast<int>(k));
  }
  render.decoder.reset();
  render.log("Loaded images in " + format_seconds(seconds_since(call_start)) + "s.");
  return placed;
}

void prefetch_thumbnails(const PathList& image_paths, LRUCache& image_cache, const GridOptions& options) {
  const auto stopped = [&] { return options.cancelled(); };
  if (image_paths.empty() || stopped()) return;
  const int cell = grid_page_geometry(image_paths, options).img_cell_size;
  std::vector<std::string> misses;
  for (const std::string& path : image_paths) {
    const CacheEntry* cached = image_cache.peek(path);
    if (!cached || cached->cell_size != cell) misses.push_back(path);
  }
  if (misses.empty()) return;
  std::unique_ptr<DecodeAhead> decoder;
  if (const int threads = decode_thread_count(); threads > 0)
    decoder = std::make_unique<DecodeAhead>(misses, cell, threads, 2 * static_cast<std::size_t>(threads), options.cancel);
  for (const std::string& path : misses) {
    if (stopped()) return;
    std::optional<LoadedImage> loaded;
    // A photo that cannot be read is left for the render, which reports it.
    try {
      loaded = decoder ? decoder->take(path) : load_thumbnail(path, cell, stopped);
    } catch (const std::exception&) {
    }
    if (loaded)
      image_cache.put(path, CacheEntry{std::move(loaded->thumbnail), std::move(loaded->timestamp), cell,
                                       std::move(loaded->colour_note)});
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
