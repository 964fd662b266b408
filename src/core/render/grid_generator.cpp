// The grid page renderer: loads through the thumbnail cache, places, captions and numbers pages.
#include "core/render/grid_generator.h"

#include "core/angles.h"
#include "core/app_paths.h"
#include "core/image/decode_ahead.h"
#include "core/image/image_loader.h"
#include "core/image/resample.h"
#include "core/image/thumbnail_store.h"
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
#include <thread>
#include <unordered_map>
#include <unordered_set>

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

  // Paths and decoder messages may hold control characters; shown escaped, they cannot forge a
  // line or act on the terminal.
  void log(const std::string& line) const {
    if (options.log) *options.log << printable(line) << std::endl;
  }

  bool preview() const { return options.preview_source_cap > 0; }

  // Whether the cached entry is this cell's finished thumbnail. An export takes only thumbnails
  // decoded for their cell, so its pages never depend on what the preview did.
  bool usable(const CacheEntry* cached) const {
    return cached && cached->cell_size == geometry.img_cell_size && !cached->draft && (cached->exact || preview());
  }

  // Whether the entry's source can give this cell's thumbnail without enlarging.
  bool serves(const CacheEntry* cached) const {
    if (!cached || !cached->source || cached->source->empty()) return false;
    const RgbImage& source = *cached->source;
    if (source.width >= cached->full_width && source.height >= cached->full_height) return true;
    const auto [width, height] = thumbnail_size(cached->full_width, cached->full_height, geometry.img_cell_size);
    return source.width >= width && source.height >= height;
  }

  // The cell's thumbnail from a source, by resampling: milliseconds, where a decode takes tens.
  CacheEntry from_source(std::shared_ptr<const RgbImage> source, int full_width, int full_height,
                         std::optional<std::string> timestamp, std::optional<std::string> colour_note) const {
    const auto [width, height] = thumbnail_size(full_width, full_height, geometry.img_cell_size);
    RgbImage thumbnail = width == source->width && height == source->height ? *source
                                                                            : resize_bicubic(*source, width, height);
    return CacheEntry{std::move(thumbnail), std::move(timestamp), geometry.img_cell_size, std::move(colour_note),
                      std::move(source),   full_width,           full_height,            false, false};
  }

  CacheEntry from_loaded(LoadedImage&& loaded) const {
    if (!preview())
      return CacheEntry{std::move(loaded.thumbnail), std::move(loaded.timestamp), geometry.img_cell_size,
                        std::move(loaded.colour_note)};
    const int full_width = loaded.full_width > 0 ? loaded.full_width : loaded.thumbnail.width;
    const int full_height = loaded.full_height > 0 ? loaded.full_height : loaded.thumbnail.height;
    return from_source(std::make_shared<const RgbImage>(std::move(loaded.thumbnail)), full_width, full_height,
                       std::move(loaded.timestamp), std::move(loaded.colour_note));
  }

  LoadedImage load(const std::string& path) const {
    const auto stopped = [this] { return options.cancelled(); };
    if (preview())
      return load_preview_source_stored(path, preview_source_side(geometry.img_cell_size, options.preview_source_cap),
                                        geometry.img_cell_size, stopped);
    return load_thumbnail(path, geometry.img_cell_size, stopped);
  }

  // A miss: neither this cell's thumbnail nor a source that serves it.
  bool needs_decode(const std::string& path) const {
    const CacheEntry* cached = cache.peek(path);
    return !usable(cached) && !(preview() && serves(cached));
  }

  // Loads the path into the cache unless it holds a thumbnail made for this cell size: one made
  // for another cell would be placed at the wrong size. The preview resamples its source instead
  // of decoding whenever the source is large enough.
  void ensure_cached(const std::string& path) {
    const CacheEntry* cached = cache.peek(path);
    if (usable(cached)) return;
    if (preview() && serves(cached)) {
      cache.put(path, from_source(cached->source, cached->full_width, cached->full_height, cached->timestamp,
                                  cached->colour_note));
      return;
    }
    std::optional<LoadedImage> loaded = decoder ? decoder->take(path) : std::nullopt;
    if (!loaded) {
      const auto load_now = [&] { loaded = load(path); };
      if (decoder) {
        decoder->run_alone(load_now);
      } else {
        load_now();
      }
    }
    CacheEntry entry = from_loaded(std::move(*loaded));
    // An export's exact thumbnail keeps the preview's source beside it.
    if (const CacheEntry* before = cache.peek(path); before && before->source && !entry.source) {
      entry.source = before->source;
      entry.full_width = before->full_width;
      entry.full_height = before->full_height;
    }
    cache.put(path, std::move(entry));
  }

  // White over the cell's image (and caption) area, so a sharper image or nothing replaces a draft.
  void clear_cell(RgbImage& page, int cell_x, int cell_y, bool with_caption) const {
    const int bottom = cell_y + geometry.img_cell_size + (with_caption ? geometry.vspace + geometry.meta_height : 0);
    for (int y = std::max(0, cell_y); y < std::min(page.height, bottom); ++y) {
      const int left = std::max(0, cell_x);
      const int right = std::min(page.width, cell_x + geometry.cell_width);
      if (right > left) std::fill(page.row(y) + 3 * left, page.row(y) + 3 * right, std::uint8_t{255});
    }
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
    doubled.draw_multiline(canvas, 0, 0, text, 2 * geometry.line_spacing, 0);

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
    const GreyImage halved = resize_bicubic(canvas, canvas.width / 2, canvas.height / 2);
    paste(page, halved, cell_x + floor_div(geometry.cell_width - halved.width, 2),
          cell_y + geometry.img_cell_size + geometry.vspace);
  }

  void draw_page_number(RgbImage& page, int number) const {
    const std::string text = std::to_string(number);
    const int height = font.measure(text).height();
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

// A stand-in for a photo not decoded yet: a smaller source of it enlarged, else its EXIF preview
// enlarged to its shape, else a quiet grey box of its shape (square when even that is unknown).
CacheEntry draft_entry(const std::string& path, const CacheEntry* cached, int cell) {
  constexpr std::uint8_t kPlaceholderGrey = 236;
  CacheEntry entry;
  entry.cell_size = cell;
  entry.exact = false;
  entry.draft = true;
  if (cached && cached->source && !cached->source->empty() && cached->full_width > 0 && cached->full_height > 0) {
    const auto [width, height] = thumbnail_size(cached->full_width, cached->full_height, cell);
    entry.thumbnail = resize_bicubic(*cached->source, width, height);
    entry.timestamp = cached->timestamp;
    entry.source = cached->source;
    entry.full_width = cached->full_width;
    entry.full_height = cached->full_height;
    return entry;
  }
  std::optional<ExifDraft> draft = load_exif_draft(path);
  if (draft && draft->full_width > 0 && draft->full_height > 0) {
    const auto [width, height] = thumbnail_size(draft->full_width, draft->full_height, cell);
    entry.thumbnail = draft->image.empty() ? RgbImage(width, height, kPlaceholderGrey)
                                           : resize_bicubic(draft->image, width, height);
    entry.timestamp = std::move(draft->timestamp);
    return entry;
  }
  entry.thumbnail = RgbImage(cell, cell, kPlaceholderGrey);
  return entry;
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

  Render render{options, image_cache, geometry, std::move(font), CaptionFont(font_path, 2 * font_size), nullptr};

  // Decode what the cache cannot give while earlier pages are being composed.
  if (const int threads = decode_thread_count(); threads > 0) {
    std::vector<std::string> misses;
    for (std::size_t i = 0; i < paths_drawn; ++i)
      if (render.needs_decode(image_paths[i])) misses.push_back(image_paths[i]);
    if (!misses.empty()) {
      const std::size_t window = std::max<std::size_t>(2 * per_page, 2 * static_cast<std::size_t>(threads));
      render.decoder = std::make_unique<DecodeAhead>(
          std::move(misses), geometry.img_cell_size, threads, window, options.cancel,
          render.preview() ? preview_source_side(geometry.img_cell_size, options.preview_source_cap) : 0);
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
    sink(std::move(page), static_cast<int>(k));
  }
  render.decoder.reset();
  render.log("Loaded images in " + format_seconds(seconds_since(call_start)) + "s.");
  return placed;
}

void prefetch_thumbnails(const PathList& image_paths, LRUCache& image_cache, const GridOptions& options) {
  const auto stopped = [&] { return options.cancelled(); };
  if (image_paths.empty() || stopped()) return;
  std::string font_path;
  int font_size = 0;
  auto [geometry, font] = derive_geometry(image_paths, options, font_path, font_size);
  Render render{options, image_cache, geometry, std::move(font), CaptionFont(font_path, 2 * font_size), nullptr};
  std::vector<std::string> misses;
  for (const std::string& path : image_paths)
    if (render.needs_decode(path)) misses.push_back(path);
  if (misses.empty()) return;
  std::unique_ptr<DecodeAhead> decoder;
  if (const int threads = decode_thread_count(); threads > 0)
    decoder = std::make_unique<DecodeAhead>(
        misses, geometry.img_cell_size, threads, 2 * static_cast<std::size_t>(threads), options.cancel,
        render.preview() ? preview_source_side(geometry.img_cell_size, options.preview_source_cap) : 0);
  for (const std::string& path : misses) {
    if (stopped()) return;
    std::optional<LoadedImage> loaded;
    // A photo that cannot be read is left for the render, which reports it.
    try {
      loaded = decoder ? decoder->take(path) : render.load(path);
    } catch (const std::exception&) {
    }
    if (loaded) image_cache.put(path, render.from_loaded(std::move(*loaded)));
  }
}

int preview_source_side(int cell_size, int cap) {
  if (cell_size >= cap) return cell_size;
  return std::min(cap, cell_size + cell_size / 4);
}

void generate_preview_page(const PathList& image_paths, LRUCache& image_cache, const GridOptions& options,
                           const PreviewSink& sink, int interval_ms) {
  const Clock::time_point call_start = Clock::now();
  std::string font_path;
  int font_size = 0;
  auto [geometry, font] = derive_geometry(image_paths, options, font_path, font_size);
  Render render{options, image_cache, geometry, std::move(font), CaptionFont(font_path, 2 * font_size), nullptr};
  const std::size_t per_page = static_cast<std::size_t>(geometry.rows) * geometry.columns;
  const std::size_t count = std::min(per_page, image_paths.size());
  const int cell = geometry.img_cell_size;
  const bool captions = options.include_filename || options.include_datetime;

  RgbImage page(geometry.page_width, geometry.page_height);
  const auto origin = [&](std::size_t i) {
    return std::pair(geometry.cell_x(static_cast<int>(i % geometry.columns)),
                     geometry.cell_y(static_cast<int>(i / geometry.columns)));
  };
  // A draft's caption failing is said once, when the photo itself is drawn.
  const auto draw = [&](std::size_t i, bool report) {
    const auto [x, y] = origin(i);
    render.place_image(page, image_paths[i], x, y);
    if (!captions) return;
    try {
      render.draw_caption(page, image_paths[i], x, y);
    } catch (const std::exception& failure) {
      if (report) render.log("Error processing " + image_paths[i] + ": " + error_text(failure));
    }
  };

  // A new cell size is mostly resampling: done side by side before anything is drawn.
  {
    struct Job {
      std::string path;
      const CacheEntry* cached;
      std::optional<CacheEntry> made;
    };
    std::vector<Job> jobs;
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < count; ++i) {
      const CacheEntry* cached = image_cache.peek(image_paths[i]);
      if (!render.usable(cached) && render.serves(cached) && seen.insert(image_paths[i]).second)
        jobs.push_back({image_paths[i], cached, std::nullopt});
    }
    const int threads = std::min<int>(std::max(1, decode_thread_count()), static_cast<int>(jobs.size()));
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
      for (std::size_t k; (k = next++) < jobs.size();) {
        const CacheEntry& from = *jobs[k].cached;
        try {
          jobs[k].made =
              render.from_source(from.source, from.full_width, from.full_height, from.timestamp, from.colour_note);
        } catch (const std::exception&) {
          // Left to the drawing below, which resamples it again and reports a failure.
        }
      }
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers) helper.join();
    for (Job& job : jobs)
      if (job.made) image_cache.put(job.path, std::move(*job.made));
  }

  // What can be had at once: finished thumbnails, thumbnails resampled from a source, and drafts.
  std::vector<std::string> waiting;
  std::unordered_map<std::string, std::vector<std::size_t>> cells_of;
  int sharp = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (options.cancelled()) throw RenderCancelled();
    const std::string& path = image_paths[i];
    if (!render.needs_decode(path)) {
      render.ensure_cached(path);
      draw(i, true);
      ++sharp;
      continue;
    }
    if (cells_of[path].empty()) waiting.push_back(path);
    cells_of[path].push_back(i);
    if (const CacheEntry* cached = image_cache.peek(path); !(cached && cached->draft && cached->cell_size == cell)) {
      image_cache.put(path, draft_entry(path, cached, cell));
    }
    draw(i, false);
  }
  if (options.include_page_number) render.draw_page_number(page, options.start_page_number);
  if (options.cancelled()) throw RenderCancelled();
  const int total = static_cast<int>(count);
  sink(page, sharp, total, waiting.empty());
  if (waiting.empty()) return;

  // Then sharp, cell by cell as the decodes end.
  const int threads = decode_thread_count();
  std::unique_ptr<DecodeAhead> decoder;
  if (threads > 0)
    decoder = std::make_unique<DecodeAhead>(waiting, cell, threads, waiting.size(), options.cancel,
                                            preview_source_side(cell, options.preview_source_cap));
  render.decoder = std::move(decoder);
  Clock::time_point last_sent = Clock::now();
  std::size_t finished = 0;
  bool changed = false;
  const auto finish = [&](const std::string& path) {
    const Clock::time_point image_start = Clock::now();
    bool placed = false;
    try {
      render.ensure_cached(path);
      placed = true;
    } catch (const std::exception& failure) {
      if (options.cancelled()) throw RenderCancelled();
      image_cache.remove(path);  // the draft goes with the photo that failed
      render.log("Error processing " + path + ": " + error_text(failure));
    }
    for (const std::size_t i : cells_of[path]) {
      const auto [x, y] = origin(i);
      // The caption too: the draft's capture time may not have been the photo's.
      render.clear_cell(page, x, y, true);
      if (!placed) continue;
      draw(i, true);
      ++sharp;
      render.log("Read image " + std::to_string(i + 1) + "/" + std::to_string(count) + " page " +
                 std::to_string(options.start_page_number) + " in " + format_seconds(seconds_since(image_start)) +
                 "s." + render.colour_note_of(path));
    }
    ++finished;
    changed = true;
  };
  std::unordered_set<std::string> finished_paths;
  while (finished < waiting.size()) {
    if (options.cancelled()) throw RenderCancelled();
    std::vector<std::string> ended;
    if (render.decoder) ended = render.decoder->wait_ended(std::chrono::milliseconds(interval_ms));
    if (ended.empty() && (!render.decoder || !render.decoder->working())) {
      // Nothing will end by itself (no decode threads, or a photo to load again alone): the next
      // waiting photo is loaded here.
      for (const std::string& path : waiting)
        if (finished_paths.count(path) == 0) {
          ended.push_back(path);
          break;
        }
    }
    for (const std::string& path : ended) {
      if (!finished_paths.insert(path).second) continue;
      finish(path);
    }
    if (options.cancelled()) throw RenderCancelled();
    if (changed && finished < waiting.size() && seconds_since(last_sent) * 1000 >= interval_ms) {
      sink(page, sharp, total, false);
      last_sent = Clock::now();
      changed = false;
    }
  }
  render.decoder.reset();
  render.log("Loaded images in " + format_seconds(seconds_since(call_start)) + "s.");
  sink(page, sharp, total, true);
}

std::vector<RgbImage> generate_grid_image(const PathList& image_paths, LRUCache& image_cache,
                                          const GridOptions& options) {
  std::vector<RgbImage> pages;
  generate_grid_pages(image_paths, image_cache, options,
                      [&](RgbImage&& page, int) { pages.push_back(std::move(page)); });
  return pages;
}

}  // namespace tabulon
