// The grid page renderer: loads through the thumbnail cache, places, captions and numbers pages.
#include "core/render/grid_generator.h"

#include "core/angles.h"
#include "core/app_paths.h"
#include "core/caption/caption_template.h"
#include "core/image/decode_ahead.h"
#include "core/image/image_loader.h"
#include "core/image/jpeg_draft.h"
#include "core/image/resample.h"
#include "core/image/thumbnail_store.h"
#include "core/paths.h"
#include "core/render/geometry.h"
#include "core/render/seconds_text.h"
#include "core/safe_open.h"
#include "core/strings/printable.h"
#include "core/text/font.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tabulon {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kTextHeightSample = "abcdefghijklmnopqrstuvwxyz1234567890";
constexpr std::array<std::uint8_t, 3> kPageNumberGrey{128, 128, 128};
// A photo's quiet stand-in while nothing of it can be drawn yet.
constexpr std::uint8_t kPlaceholderGrey = 236;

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

// Printers leave about this much of the paper's edge blank.
constexpr double kPrintableInsetMm = 5.0;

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

  bool preview() const { return options.preview_sources; }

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
  // A `quick` one is a draft, to be resampled properly: it keeps the source and is never usable.
  CacheEntry from_source(std::shared_ptr<const RgbImage> source, int full_width, int full_height,
                         std::optional<std::string> timestamp, std::optional<std::string> colour_note,
                         PhotoDetails details, bool quick = false) const {
    const auto [width, height] = thumbnail_size(full_width, full_height, geometry.img_cell_size);
    RgbImage thumbnail = width == source->width && height == source->height ? *source
                         : quick                                            ? resize_nearest(*source, width, height)
                                                                            : resize_bicubic(*source, width, height);
    return CacheEntry{std::move(thumbnail),
                      std::move(timestamp),
                      geometry.img_cell_size,
                      std::move(colour_note),
                      std::move(details),
                      std::move(source),
                      full_width,
                      full_height,
                      false,
                      quick};
  }

  CacheEntry from_loaded(LoadedImage&& loaded) const {
    if (!preview())
      return CacheEntry{std::move(loaded.thumbnail), std::move(loaded.timestamp), geometry.img_cell_size,
                        std::move(loaded.colour_note), std::move(loaded.details)};
    std::shared_ptr<const RgbImage> source =
        loaded.source ? std::move(loaded.source) : std::make_shared<const RgbImage>(std::move(loaded.thumbnail));
    const int full_width = loaded.full_width > 0 ? loaded.full_width : source->width;
    const int full_height = loaded.full_height > 0 ? loaded.full_height : source->height;
    return from_source(std::move(source), full_width, full_height,
                       std::move(loaded.timestamp), std::move(loaded.colour_note), std::move(loaded.details));
  }

  LoadedImage load(const std::string& path) const {
    const auto stopped = [this] { return options.cancelled(); };
    if (preview())
      return load_preview_source_stored(path, preview_source_side(geometry.img_cell_size),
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
                                  cached->colour_note, cached->details));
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

  // Where a cell's image, its frame and (with_caption) its caption are drawn, unclipped. A frame
  // reaches its width beyond the image.
  PageArea cell_area(int cell_x, int cell_y, bool with_caption) const {
    const int frame = options.look.frame_width;
    const int image_y = image_top(cell_y);
    int top = image_y - frame;
    int bottom = image_y + geometry.img_cell_height + frame;
    if (with_caption) {
      top = std::min(top, cell_y);
      bottom = std::max(bottom, cell_y + geometry.img_cell_height + geometry.vspace + geometry.meta_height);
    }
    return {cell_x - frame, top, geometry.cell_width + 2 * frame, bottom - top};
  }

  // The page's background over the cell's image (and caption) area, so a sharper image or nothing
  // replaces a draft.
  void clear_cell(RgbImage& page, int cell_x, int cell_y, bool with_caption) const {
    const PageArea area = cell_area(cell_x, cell_y, with_caption);
    fill_area(page, area.x, area.y, area.x + area.width, area.y + area.height, options.look.background);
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

  // The cell-sized window of the thumbnail scaled to cover the cell, at the photo's own crop point
  // when it has one. `roughly`: scaled by resize_nearest, for a draft.
  RgbImage fill_cell(const RgbImage& image, FitMode mode, const std::string& path, bool roughly = false) const {
    const int cw = geometry.img_cell_width;
    const int ch = geometry.img_cell_height;
    const double scale = std::max(static_cast<double>(cw) / image.width, static_cast<double>(ch) / image.height);
    const int width = std::max(1, static_cast<int>(std::nearbyint(image.width * scale)));
    const int height = std::max(1, static_cast<int>(std::nearbyint(image.height * scale)));
    int x = 0;
    int y = 0;
    if (const CropPoint* point = options.look.crops.find(path)) {
      x = crop_offset(point->x, width - cw);
      y = crop_offset(point->y, height - ch);
    } else if (mode == FitMode::fill_center) {
      x = std::max(0, floor_div(width - cw, 2));
      y = std::max(0, floor_div(height - ch, 2));
    } else if (mode == FitMode::fill_end) {
      x = std::max(0, width - cw);
      y = std::max(0, height - ch);
    }
    if (roughly) return crop(resize_nearest(image, width, height), x, y, std::min(cw, width), std::min(ch, height));
    return resize_bicubic_window(image, width, height, x, y, std::min(cw, width), std::min(ch, height));
  }

  // Thumbnails fit the cell's larger side; in a cell that is not square one may still overflow
  // the shorter side, and is brought down to fit.
  RgbImage fit_cell(const RgbImage& image, bool roughly = false) const {
    const int cw = geometry.img_cell_width;
    const int ch = geometry.img_cell_height;
    if (image.width <= cw && image.height <= ch) return image;
    const double scale = std::min(static_cast<double>(cw) / image.width, static_cast<double>(ch) / image.height);
    const int width = std::max(1, static_cast<int>(std::nearbyint(image.width * scale)));
    const int height = std::max(1, static_cast<int>(std::nearbyint(image.height * scale)));
    return roughly ? resize_nearest(image, width, height) : resize_bicubic(image, width, height);
  }

  // The page's pixels in [left, right) x [top, bottom), clipped to the page, set to `c`.
  static void fill_area(RgbImage& page, int left, int top, int right, int bottom, Colour c) {
    left = std::max(0, left);
    top = std::max(0, top);
    right = std::min(page.width, right);
    bottom = std::min(page.height, bottom);
    for (int row = top; row < bottom; ++row) {
      std::uint8_t* pixel = page.row(row) + static_cast<std::size_t>(left) * 3;
      for (int column = left; column < right; ++column, pixel += 3) {
        pixel[0] = c.r;
        pixel[1] = c.g;
        pixel[2] = c.b;
      }
    }
  }

  // A frame of the look's width just outside the photo, cut off at the page's edges.
  void draw_frame(RgbImage& page, int x, int y, int width, int height) const {
    const int w = options.look.frame_width;
    const Colour c = options.look.frame_colour;
    const auto fill = [&](int left, int top, int right, int bottom) { fill_area(page, left, top, right, bottom, c); };
    fill(x - w, y - w, x + width + w, y);
    fill(x - w, y + height, x + width + w, y + height + w);
    fill(x - w, y, x, y + height);
    fill(x + width, y, x + width + w, y + height);
  }

  // Cells of other shapes can be much taller (or wider) than their photo: the caption stands
  // against the photo as placed rather than at the edge of its cell. Square cells keep theirs.
  bool captions_follow_photos() const { return options.look.cell_shape != CellShape::square; }

  // The heights of the photos as placed, by path, where captions follow them.
  std::unordered_map<std::string, int> placed_heights;

  // The cell top a caption is laid out from: the cell's own, or moved by the room between the
  // photo as placed and the edge of its image cell that the caption stands against.
  int caption_cell_y(std::string_view path, int cell_y) const {
    if (!captions_follow_photos()) return cell_y;
    const auto placed = placed_heights.find(std::string(path));
    if (placed == placed_heights.end()) return cell_y;
    const int room = geometry.img_cell_height - placed->second;
    if (room <= 0) return cell_y;
    return options.caption.place == CaptionPlace::above ? cell_y + floor_div(room, 2)
                                                        : cell_y - (room - floor_div(room, 2));
  }

  // Where the image cell starts: the cell's top, or below the caption block when captions stand above.
  int image_top(int cell_y) const {
    return options.caption.place == CaptionPlace::above ? cell_y + geometry.meta_height : cell_y;
  }

  // Whether the thumbnail is turned, filled or brought down before it is pasted.
  bool reshapes(const std::string& path) const {
    return rotation_of(path) != 0 || options.fit_mode_of(path) != FitMode::fit ||
           geometry.img_cell_width != geometry.img_cell_height;
  }

  // The picture pasted into the cell: the thumbnail turned, then filled or fitted to the cell.
  // Reads nothing but its arguments and the options, so cells may be shaped side by side.
  // `roughly`: any scaling by resize_nearest, for a draft.
  RgbImage shaped(const RgbImage& thumbnail, const std::string& path, bool roughly = false) const {
    const RgbImage* image = &thumbnail;
    RgbImage rotated;
    if (const int degrees = rotation_of(path); degrees != 0) {
      rotated = rotate_clockwise(*image, degrees);
      image = &rotated;
    }
    if (const FitMode mode = options.fit_mode_of(path); mode != FitMode::fit)
      return fill_cell(*image, mode, path, roughly);
    if (geometry.img_cell_width != geometry.img_cell_height) return fit_cell(*image, roughly);
    return image == &rotated ? std::move(rotated) : *image;
  }

  // `prepared`, when given, is shaped() of the cell's thumbnail, made beforehand.
  void place_image(RgbImage& page, const std::string& path, int cell_x, int cell_y, const RgbImage* prepared = nullptr) {
    cell_y = image_top(cell_y);
    const CacheEntry& entry = cache.get(path);
    const bool grey_box = entry.placeholder_width > 0 && entry.placeholder_height > 0;
    RgbImage shaped_here;
    const RgbImage* image = prepared;
    if (image == nullptr && reshapes(path)) {
      // A placeholder becomes a grey picture only to be turned or cut.
      shaped_here = grey_box ? shaped(RgbImage(entry.placeholder_width, entry.placeholder_height, kPlaceholderGrey), path)
                             : shaped(entry.thumbnail, path);
      image = &shaped_here;
    }
    if (image == nullptr && !grey_box) image = &entry.thumbnail;
    // Otherwise a placeholder as it is: a grey box filled onto the page.
    const int width = image != nullptr ? image->width : entry.placeholder_width;
    const int height = image != nullptr ? image->height : entry.placeholder_height;
    const int x = cell_x + floor_div(geometry.cell_width - width, 2);
    const int y = cell_y + floor_div(geometry.img_cell_height - height, 2);
    if (captions_follow_photos()) placed_heights[path] = height;
    if (image != nullptr) {
      paste(page, *image, x, y);
    } else {
      fill_area(page, x, y, x + width, y + height, Colour{kPlaceholderGrey, kPlaceholderGrey, kPlaceholderGrey});
    }
    if (options.look.frame_width > 0) draw_frame(page, x, y, width, height);
  }

  // A caption drawn at twice the size on a canvas of the caption block and cut to its ink: its
  // lines, the cut canvas, where the cut began on the canvas, and where the halved ink goes.
  struct CaptionLayout {
    std::vector<Font::PlacedLine> lines;
    GreyImage canvas;
    int left = 0;
    int top = 0;
    int x = 0;
    int y = 0;
  };

  // Reads nothing but its arguments, the options and the geometry, so captions may be laid out
  // side by side, each thread with a font of its own (`doubled`: the caption font at twice the size).
  // The layout's lines point into `text`, which must outlive them.
  CaptionLayout caption_layout(const Font& doubled, const std::string& text, int cell_x, int cell_y) const {
    const CaptionSetup& setup = options.caption;
    CaptionLayout layout;
    layout.canvas = GreyImage(2 * geometry.cell_width, 2 * geometry.meta_height);
    GreyImage& canvas = layout.canvas;
    if (canvas.empty()) throw std::runtime_error("no room for a caption under the image");
    layout.lines = aligned_layout(doubled, text, setup.align);
    for (const Font::PlacedLine& line : layout.lines) doubled.draw(canvas, line.x, line.y, line.text, 0);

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
    if (right > left) {
      canvas = crop(canvas, left, top, right - left, bottom - top);
    } else {
      left = top = 0;
    }
    const int ink_width = canvas.width / 2;
    layout.left = left;
    layout.top = top;
    layout.x = cell_x + floor_div(geometry.cell_width - ink_width, 2);
    if (setup.align == CaptionAlign::left) layout.x = cell_x;
    if (setup.align == CaptionAlign::right) layout.x = cell_x + geometry.cell_width - ink_width;
    layout.y = setup.place == CaptionPlace::above ? cell_y + geometry.vspace
                                                  : cell_y + geometry.img_cell_height + geometry.vspace;
    return layout;
  }

  // A caption's ink, halved, and where it goes on the page.
  struct CaptionInk {
    GreyImage halved;
    int x = 0;
    int y = 0;
  };

  // The caption's text, its lines wrapped to the cell.
  std::string caption_string(const Font& doubled, const CaptionFacts& facts) const {
    return caption_text(
        options.caption, options.include_filename, options.include_datetime, facts,
        [&doubled](std::string_view line) { return doubled.width(line); }, 2 * geometry.cell_width,
        geometry.max_lines);
  }

  CaptionInk caption_ink(const Font& doubled, const CaptionFacts& facts, int cell_x, int cell_y) const {
    const std::string text = caption_string(doubled, facts);
    const CaptionLayout layout = caption_layout(doubled, text, cell_x, caption_cell_y(facts.path, cell_y));
    return {resize_bicubic(layout.canvas, layout.canvas.width / 2, layout.canvas.height / 2), layout.x, layout.y};
  }

  void paste_caption(RgbImage& page, const CaptionInk& ink) const {
    if (options.caption.colour == std::array<std::uint8_t, 3>{0, 0, 0} && options.look.background == kWhite) {
      paste(page, ink.halved, ink.x, ink.y);
    } else {
      paste_inked(page, ink.halved, ink.x, ink.y, options.caption.colour);
    }
  }

  // What a photo's caption is made from, as the cache holds it. `index`: the photo's position in
  // the project, from 1.
  CaptionFacts caption_facts(const std::string& path, int index) {
    const CacheEntry& entry = cache.get(path);
    return {path, index, entry.timestamp, entry.details};
  }

  // The caption's text as draw_caption would draw it.
  std::string caption_text_of(const std::string& path, int index) {
    return caption_string(caption_font.get(), caption_facts(path, index));
  }

  // Drawn at twice the size on a canvas of the caption block, cut to its ink and halved; or, for
  // a document with real text, its lines where the halved ink would be pasted.
  void draw_caption(RgbImage& page, const std::string& path, int index, int cell_x, int cell_y) {
    const Font& doubled = caption_font.get();
    const CaptionFacts facts = caption_facts(path, index);
    if (!options.text_sink) {
      paste_caption(page, caption_ink(doubled, facts, cell_x, cell_y));
      return;
    }
    const std::string text = caption_string(doubled, facts);
    const CaptionLayout layout = caption_layout(doubled, text, cell_x, caption_cell_y(facts.path, cell_y));
    for (const Font::PlacedLine& line : layout.lines)
      append_line(this->text, doubled, line.text, layout.x + (line.x - layout.left) / 2.0,
                  layout.y + (line.y - layout.top) / 2.0, 0.5, options.caption.colour);
  }

  // The caption's lines as the font lays them out, centred on the widest, or each against the
  // left or the right edge.
  std::vector<Font::PlacedLine> aligned_layout(const Font& font, std::string_view text, CaptionAlign align) const {
    std::vector<Font::PlacedLine> lines = font.multiline_layout(text, 2 * geometry.line_spacing);
    if (align == CaptionAlign::center) return lines;
    std::vector<TextBox> boxes;
    int widest = 0;
    for (const Font::PlacedLine& line : lines) {
      boxes.push_back(font.measure(line.text));
      widest = std::max(widest, boxes.back().width());
    }
    for (std::size_t i = 0; i < lines.size(); ++i)
      lines[i].x = (align == CaptionAlign::right ? widest - boxes[i].width() : 0) - boxes[i].left;
    return lines;
  }

  // Grey caption pixels as that much of the colour over what the page holds there (a background
  // colour), so a caption never leaves a white box on a coloured page.
  static void paste_inked(RgbImage& page, const GreyImage& caption, int x, int y,
                          const std::array<std::uint8_t, 3>& colour) {
    for (int row = 0; row < caption.height; ++row) {
      const int page_y = y + row;
      if (page_y < 0 || page_y >= page.height) continue;
      for (int column = 0; column < caption.width; ++column) {
        const int page_x = x + column;
        if (page_x < 0 || page_x >= page.width) continue;
        const int ink = 255 - caption.row(row)[column];
        std::uint8_t* pixel = page.row(page_y) + 3 * static_cast<std::size_t>(page_x);
        for (int c = 0; c < 3; ++c) {
          pixel[c] = static_cast<std::uint8_t>((pixel[c] * (255 - ink) + colour[c] * ink + 127) / 255);
        }
      }
    }
  }

  // Where the page's own texts stand: on a page whose margins were not set, their layout 20 pixels
  // from the paper's edge, as always; otherwise their ink in the middle of the margin, but never
  // nearer the edge than printers print. Each gives the y of a text's layout origin.
  int page_text_inset(int margin, const TextBox& box) const {
    return std::max(mm_to_pixels(kPrintableInsetMm, options.page.dpi), floor_div(margin - box.height(), 2));
  }
  int top_text_y(const TextBox& box) const {
    return options.look.margins_set ? page_text_inset(options.margin_top, box) - box.top : 20;
  }
  int bottom_text_y(const TextBox& box) const {
    return options.look.margins_set ? geometry.page_height - page_text_inset(options.margin_bottom, box) - box.bottom
                                    : geometry.page_height - box.height() - 20;
  }

  // A footer that says the page number takes the place of the number in the corner.
  bool footer_numbers_pages() const { return options.look.footer.find("{page}") != std::string::npos; }

  void draw_page_number(RgbImage& page, int number) {
    if (footer_numbers_pages()) return;
    const std::string text = std::to_string(number);
    const TextBox box = font.measure(text);
    const int x = options.look.margins_set
                      ? std::max(mm_to_pixels(kPrintableInsetMm, options.page.dpi), options.margin_left) - box.left
                      : 20;
    const int y = bottom_text_y(box);
    if (options.text_sink)
      append_line(this->text, font, text, x, y, 1.0, kPageNumberGrey);
    else
      font.draw(page, x, y, text, kPageNumberGrey);
  }

  // Header and footer lines, centred across the page in the page number's font and grey: the
  // header at the page's top edge, the footer at its bottom edge (top_text_y, bottom_text_y).
  void draw_page_texts(RgbImage& page, int number, int last_number) {
    const PageLook& look = options.look;
    const int pages = look.page_total > 0 ? look.page_total : last_number;
    const auto centred_x = [&](const TextBox& box) { return floor_div(geometry.page_width - box.width(), 2) - box.left; };
    const auto draw_line = [&](const std::string& text, const TextBox& box, int y) {
      if (options.text_sink)
        append_line(this->text, font, text, centred_x(box), y, 1.0, kPageNumberGrey);
      else
        font.draw(page, centred_x(box), y, text, kPageNumberGrey);
    };
    if (!look.header.empty()) {
      const std::string text = expand_page_text(look.header, number, pages, look.project_name, look.date_text);
      const TextBox box = font.measure(text);
      draw_line(text, box, top_text_y(box));
    }
    if (!look.footer.empty()) {
      const std::string text = expand_page_text(look.footer, number, pages, look.project_name, look.date_text);
      const TextBox box = font.measure(text);
      draw_line(text, box, bottom_text_y(box));
    }
  }
};

void fill_page(RgbImage& page, Colour colour) {
  for (std::size_t i = 0; i + 2 < page.pixels.size(); i += 3) {
    page.pixels[i] = colour.r;
    page.pixels[i + 1] = colour.g;
    page.pixels[i + 2] = colour.b;
  }
}

std::string error_text(const std::exception& failure) {
  std::string text = failure.what();
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// The caption lines the longest caption of a project takes: every render measures every photo's
// name, which for thousands of photos costs more than drawing a page, and most renders ask
// again what an earlier one asked. The last few answers are kept, keyed by all they depend on.
struct LineBudgetKey {
  std::pair<std::size_t, std::size_t> paths;  // count and a hash of the names, in order
  std::string font_path;
  int font_size = 0;
  CaptionSetup caption;
  bool include_filename = false;
  bool include_datetime = false;
  int max_width = 0;
  bool operator==(const LineBudgetKey&) const = default;
};

std::pair<std::size_t, std::size_t> sizing_key(const PathList& paths) {
  std::size_t hash = paths.size();
  for (const std::string& path : paths) hash = hash * 1099511628211ULL ^ std::hash<std::string>{}(path);
  return {paths.size(), hash};
}

int remembered_line_budget(LineBudgetKey key, const std::function<int()>& measure) {
  static std::mutex mutex;
  static std::deque<std::pair<LineBudgetKey, int>> remembered;
  {
    std::lock_guard lock(mutex);
    for (const auto& [known, budget] : remembered)
      if (known == key) return budget;
  }
  const int budget = measure();
  std::lock_guard lock(mutex);
  remembered.emplace_front(std::move(key), budget);
  if (remembered.size() > 16) remembered.pop_back();
  return budget;
}

// Whether the baseline of the last of `lines` caption lines, laid out with the doubled caption
// font as captions are drawn, falls below the canvas of the caption block, which cuts off whatever
// is drawn there.
bool last_caption_line_cut(const PageGeometry& geometry, int lines, const Font& doubled) {
  if (lines < 1) return false;
  const int step = doubled.line_height() + 2 * geometry.line_spacing;
  return (lines - 1) * step + doubled.ascender() > 2 * geometry.meta_height;
}

// Captions are counted at the first-pass cell, default ones sized by ink height, and pages keep
// the layout they always had. But a caption of three lines (a name wrapped in two, then the date),
// or a name that wraps only in the final, narrower cell, would have its last line cut at the foot
// of the block: such pages are sized by line height, for the lines as they are drawn, with a block
// of its whole height where one scaled with the cell is still too short (a template of four lines
// in large type). `caption_lines` counts lines at a first-pass cell, `drawn_lines` at a final
// cell's width, with the doubled font.
PageGeometry keep_last_caption_line(const GridOptions& options, const PageGeometry& as_always, int line_height,
                                    const Font& doubled, const std::function<int(int)>& caption_lines,
                                    const std::function<int(int)>& drawn_lines) {
  PageGeometry geometry = as_always;
  // Counting every name again costs tens of milliseconds for thousands of photos: not needed
  // where the captions already take as many lines as they ever can.
  const int cap = caption_line_cap(options.caption, options.include_filename, options.include_datetime);
  // A narrower cell may wrap one more name: a few rounds settle it. Photos keep at least three
  // quarters of their size: in cells already small for their captions (24 on a 4R print, or a
  // name without a line limit wrapping ever further), the captions stay as they were, since room
  // for them would cost most of the photo and shorten the names further.
  for (int round = 0; round < 4; ++round) {
    // Counted again only where the cell came out narrower than the one they were counted in.
    const int lines = geometry.cell_width > geometry.first_pass_cell || geometry.max_lines == cap
                          ? geometry.max_lines
                          : std::max(geometry.max_lines, drawn_lines(geometry.cell_width));
    if (!last_caption_line_cut(geometry, lines, doubled)) break;
    const auto at_least = [&](int first_pass_cell) { return std::max(caption_lines(first_pass_cell), lines); };
    PageGeometry sized = compute_page_geometry(options, line_height, at_least);
    // Where the cell shrinks a lot (a large caption size), even a block of line heights scaled
    // down with it is too short: the block keeps its height, if a cell is left.
    if (last_caption_line_cut(sized, lines, doubled)) {
      try {
        sized = compute_page_geometry(options, line_height, at_least, CaptionBlock::whole);
      } catch (const std::runtime_error&) {
      }
    }
    if (4 * sized.img_cell_size < 3 * as_always.img_cell_size) return as_always;
    geometry = sized;
  }
  return geometry;
}

// The caption font (or the built-in one when it cannot be opened) and the layout it gives.
std::pair<PageGeometry, Font> derive_geometry(const PathList& image_paths, const GridOptions& options,
                                              std::string& font_path, int& font_size) {
  font_size = static_cast<int>(std::trunc(static_cast<double>(options.font_size) * options.page.dpi / 300));
  font_path = options.font_path && !options.font_path->empty() ? *options.font_path
                                                               : load_font_path(DEFAULT_CAPTION_FONT_FILENAME);
  Font font = open_caption_font_or_builtin(font_path, font_size);
  int text_height = static_cast<int>(std::trunc(font.measure(kTextHeightSample).height() + 0.5));
  // Lines are drawn a line height apart, not an ink height: a template of three or four lines
  // sized by the ink would lose its last line. Default captions keep the sizing they always had
  // wherever their last line stands whole (keep_last_caption_line).
  if (!options.caption.text_template.empty()) text_height = std::max(text_height, font.line_height());
  const PathList& sizing = options.sizing_paths ? *options.sizing_paths : image_paths;
  // The longest caption's line count with names wrapped to `width` in `counting` (opened at `size`).
  const auto counted_lines = [&](const Font& counting, int size, int width) {
    return remembered_line_budget(
        {sizing_key(sizing), font_path, size, options.caption, options.include_filename, options.include_datetime,
         width},
        [&] {
          return caption_line_budget(sizing, options.caption, options.include_filename, options.include_datetime,
                                     [&counting](std::string_view text) { return counting.width(text); }, width);
        });
  };
  const auto caption_lines = [&](int first_pass_cell) { return counted_lines(font, font_size, first_pass_cell); };
  PageGeometry geometry = compute_page_geometry(options, text_height, caption_lines);
  if (geometry.max_lines > 0) {
    const Font doubled = open_caption_font_or_builtin(font_path, 2 * font_size);
    const auto drawn_lines = [&](int cell_width) { return counted_lines(doubled, 2 * font_size, 2 * cell_width); };
    geometry = keep_last_caption_line(options, geometry, font.line_height(), doubled, caption_lines, drawn_lines);
  }
  return {geometry, std::move(font)};
}

// A photo renamed or deleted since it was cached is read again rather than drawn from the
// cache, so the pages show what the files hold now and its failure is reported.
void forget_vanished(const PathList& paths, std::size_t count, LRUCache& cache) {
  for (std::size_t i = 0; i < std::min(count, paths.size()); ++i)
    if (cache.contains(paths[i]) && !is_regular_file_path(paths[i])) cache.remove(paths[i]);
}

// The memory of the last preview page drawn on this thread, for the next: a fresh page of tens of
// megabytes faults in 4 KB at a time, which costs more than drawing it.
std::vector<std::uint8_t>& kept_preview_page() {
  thread_local std::vector<std::uint8_t> kept;
  return kept;
}

// Runs work(0) .. work(count - 1) on this thread and as many more as decoding uses; `work` must
// touch only its own item. For the preview's short jobs (resampling, shaping, drafts), which
// would otherwise leave the other cores idle while the user waits. The first exception an item
// throws (out of memory, say) is rethrown here once every item has ended.
void run_side_by_side(std::size_t count, const std::function<void(std::size_t)>& work) {
  const int threads = std::min<int>(std::max(1, decode_thread_count()), static_cast<int>(count));
  std::atomic<std::size_t> next{0};
  std::mutex failure_mutex;
  std::exception_ptr failure;
  const auto take_turns = [&] {
    for (std::size_t k; (k = next++) < count;) {
      try {
        work(k);
      } catch (...) {
        const std::lock_guard lock(failure_mutex);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  std::vector<std::thread> helpers;
  for (int t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(take_turns);
    } catch (const std::system_error&) {
      break;  // the threads there are do the work
    }
  }
  take_turns();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

// A stand-in for a photo not decoded yet: a smaller source of it enlarged, else its EXIF preview
// enlarged to its shape, else a quiet grey box of its shape (square when even that is unknown).
CacheEntry draft_entry(const std::string& path, const CacheEntry* cached, int cell, bool& placeholder) {
  placeholder = false;
  CacheEntry entry;
  entry.cell_size = cell;
  entry.exact = false;
  entry.draft = true;
  if (cached && cached->source && !cached->source->empty() && cached->full_width > 0 && cached->full_height > 0) {
    const auto [width, height] = thumbnail_size(cached->full_width, cached->full_height, cell);
    entry.thumbnail = resize_bicubic(*cached->source, width, height);
    entry.timestamp = cached->timestamp;
    entry.details = cached->details;
    entry.source = cached->source;
    entry.full_width = cached->full_width;
    entry.full_height = cached->full_height;
    return entry;
  }
  std::optional<ExifDraft> draft = load_exif_draft(path);
  if (draft && draft->full_width > 0 && draft->full_height > 0) {
    const auto [width, height] = thumbnail_size(draft->full_width, draft->full_height, cell);
    placeholder = draft->image.empty();
    entry.progressive = draft->progressive;
    if (placeholder) {
      entry.placeholder_width = width;
      entry.placeholder_height = height;
    } else {
      entry.thumbnail = resize_bicubic(draft->image, width, height);
    }
    entry.timestamp = std::move(draft->timestamp);
    entry.details = std::move(draft->details);
    return entry;
  }
  placeholder = true;
  entry.placeholder_width = entry.placeholder_height = cell;
  return entry;
}

// A placeholder with the picture of a quick decode: it keeps the placeholder's capture time, as
// such a draft reads no EXIF.
CacheEntry drafted_placeholder(const CacheEntry& placeholder, const JpegDraft& draft, int cell) {
  CacheEntry entry = placeholder;
  const auto [width, height] = thumbnail_size(draft.full_width, draft.full_height, cell);
  entry.thumbnail = resize_bicubic(draft.image, width, height);
  entry.placeholder_width = entry.placeholder_height = 0;
  return entry;
}

// The eighth-size drafts of photos still shown as placeholders, only where a draft comes much
// sooner than the photo's decode (see load_jpeg_draft).
std::vector<std::pair<std::string, CacheEntry>> dct_drafts(const std::vector<std::string>& paths, LRUCache& cache,
                                                           int cell, int source_side, const std::atomic<bool>* cancel) {
  // One after another: the decodes run beside them on every core already, and each progressive
  // draft needs most of the decodes' memory share.
  std::vector<std::optional<JpegDraft>> made(paths.size());
  for (std::size_t k = 0; k < paths.size(); ++k) {
    if (cancel && cancel->load()) break;
    made[k] = load_jpeg_draft(paths[k], source_side);
  }
  std::vector<std::pair<std::string, CacheEntry>> entries;
  for (std::size_t k = 0; k < paths.size(); ++k) {
    if (!made[k]) continue;
    const CacheEntry* placeholder = cache.peek(paths[k]);
    if (!placeholder || !placeholder->draft) continue;
    entries.emplace_back(paths[k], drafted_placeholder(*placeholder, *made[k], cell));
  }
  return entries;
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

  // The preview keeps showing a photo it holds; what is exported or printed is what the files hold.
  if (!options.preview_sources) forget_vanished(image_paths, paths_drawn, image_cache);
  Render render{options, image_cache, geometry, std::move(font), CaptionFont(font_path, 2 * font_size), nullptr, {}};

  // Decode what the cache cannot give while earlier pages are being composed.
  if (const int threads = decode_thread_count(); threads > 0) {
    std::vector<std::string> misses;
    for (std::size_t i = 0; i < paths_drawn; ++i)
      if (render.needs_decode(image_paths[i])) misses.push_back(image_paths[i]);
    if (!misses.empty()) {
      const std::size_t window = std::max<std::size_t>(2 * per_page, 2 * static_cast<std::size_t>(threads));
      render.decoder = std::make_unique<DecodeAhead>(
          std::move(misses), geometry.img_cell_size, threads, window, options.cancel,
          render.preview() ? preview_source_side(geometry.img_cell_size) : 0);
    }
  }

  const bool captioned =
      !active_caption_lines(options.caption, options.include_filename, options.include_datetime).empty();
  // The preview starts its call at its page's first photo; {index} counts from the project's first.
  const std::size_t index_base = static_cast<std::size_t>(std::max(0, options.start_page_number - 1)) * per_page;
  int placed = 0;
  for (std::size_t k = 0; k < pages_to_make; ++k) {
    RgbImage page(geometry.page_width, geometry.page_height);
    if (options.look.background != kWhite) fill_page(page, options.look.background);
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
        if (captioned) render.draw_caption(page, path, static_cast<int>(index_base + first + i + 1), cell_x, cell_y);
      } catch (const std::exception& failure) {
        // A decode stopped while it waited for memory is the cancel, not a fault of the photo.
        if (options.cancelled()) throw RenderCancelled();
        render.log("Error processing " + path + ": " + error_text(failure));
        if (options.on_unplaced) options.on_unplaced(path);
      }
    }
    if (options.include_page_number) render.draw_page_number(page, static_cast<int>(k) + options.start_page_number);
    if (!options.look.header.empty() || !options.look.footer.empty())
      render.draw_page_texts(page, static_cast<int>(k) + options.start_page_number,
                             static_cast<int>(page_total) + options.start_page_number - 1);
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
  std::string font_path;
  int font_size = 0;
  auto [geometry, font] = derive_geometry(image_paths, options, font_path, font_size);
  Render render{options, image_cache, geometry, std::move(font), CaptionFont(font_path, 2 * font_size), nullptr, {}};

  // What this call has kept or made: never pushed out to make room for what comes later in the
  // list. Once the cache would have to drop one of them, the call ends.
  std::unordered_set<std::string> kept;
  const auto fits = [&](const CacheEntry& entry) {
    std::size_t bytes = image_cache.bytes() + LRUCache::weight(entry);
    std::size_t entries = image_cache.size() + 1;
    for (const auto& [path, held] : image_cache) {
      if (bytes <= image_cache.max_bytes() && entries <= image_cache.capacity()) return true;
      if (kept.count(path) != 0) return false;
      bytes -= LRUCache::weight(held);
      --entries;
    }
    return bytes <= image_cache.max_bytes() && entries <= image_cache.capacity();
  };
  const auto keep = [&](const std::string& path, CacheEntry entry) {
    if (!fits(entry)) return false;
    image_cache.put(path, std::move(entry));
    kept.insert(path);
    return true;
  };

  // Held already, or made by resampling the photo's source: in list order, which is also the
  // order they are worth keeping in.
  std::vector<std::string> misses;
  for (const std::string& path : image_paths) {
    if (stopped()) return;
    if (kept.count(path) != 0) continue;
    const CacheEntry* cached = image_cache.peek(path);
    if (render.usable(cached)) {
      image_cache.get(path);  // most recently used: what is to be kept goes last
      kept.insert(path);
    } else if (render.preview() && render.serves(cached)) {
      try {
        if (!keep(path, render.from_source(cached->source, cached->full_width, cached->full_height,
                                           cached->timestamp, cached->colour_note, cached->details)))
          return;
      } catch (const std::exception&) {
        // Left for the render to report.
      }
    } else {
      misses.push_back(path);
    }
  }
  if (misses.empty()) return;

  std::unique_ptr<DecodeAhead> decoder;
  if (const int threads = decode_thread_count(); threads > 0)
    decoder = std::make_unique<DecodeAhead>(
        misses, geometry.img_cell_size, threads, 2 * static_cast<std::size_t>(threads), options.cancel,
        render.preview() ? preview_source_side(geometry.img_cell_size) : 0, render.preview());
  const auto keep_loaded = [&](const std::string& path, std::optional<LoadedImage> loaded) {
    return !loaded || keep(path, render.from_loaded(std::move(*loaded)));
  };
  for (const std::string& path : misses) {
    if (stopped()) {
      // Decodes that ended before the stop are kept: their work is done.
      if (decoder)
        for (const std::string& ended : decoder->wait_ended(std::chrono::milliseconds(0))) {
          try {
            if (!keep_loaded(ended, decoder->take(ended))) return;
          } catch (const std::exception&) {
          }
        }
      return;
    }
    std::optional<LoadedImage> loaded;
    // A photo that cannot be read is left for the render, which reports it.
    try {
      loaded = decoder ? decoder->take(path) : render.load(path);
    } catch (const std::exception&) {
    }
    if (!keep_loaded(path, std::move(loaded))) return;
  }
}

int preview_source_side(int cell_size) { return cell_size + cell_size / 10; }

std::vector<std::string> decode_order(const std::vector<std::string>& paths,
                                      const std::function<bool(const std::string&)>& slow, int threads) {
  // A progressive decode at an eighth takes about what four baseline ones do.
  const std::size_t spacing = 4 * static_cast<std::size_t>(std::max(0, threads - 1));
  std::deque<std::string> slow_ones;
  std::deque<std::string> rest;
  for (const std::string& path : paths) (slow(path) ? slow_ones : rest).push_back(path);
  std::vector<std::string> order;
  order.reserve(paths.size());
  while (!slow_ones.empty()) {
    order.push_back(std::move(slow_ones.front()));
    slow_ones.pop_front();
    for (std::size_t k = 0; k < spacing && !rest.empty(); ++k) {
      order.push_back(std::move(rest.front()));
      rest.pop_front();
    }
  }
  for (std::string& path : rest) order.push_back(std::move(path));
  return order;
}

void reserve_preview_page(int width, int height) {
  std::vector<std::uint8_t>& kept = kept_preview_page();
  const std::size_t size = static_cast<std::size_t>(std::max(0, width)) * static_cast<std::size_t>(std::max(0, height)) * 3;
  if (kept.size() < size) kept.assign(size, 255);
}

void generate_preview_page(const PathList& image_paths, LRUCache& image_cache, const GridOptions& options,
                           const PreviewSink& sink, int interval_ms) {
  const Clock::time_point call_start = Clock::now();
  // The store's files wait while the page on screen is made: its decodes need both cores.
  const std::shared_ptr<ThumbnailStore> store = preview_store();
  const ThumbnailStore::WriteHold hold_store_writes(store.get());
  std::string font_path;
  int font_size = 0;
  auto [geometry, font] = derive_geometry(image_paths, options, font_path, font_size);
  const std::size_t per_page = static_cast<std::size_t>(geometry.rows) * geometry.columns;
  const std::size_t count = std::min(per_page, image_paths.size());
  const auto page_total = page_count(image_paths.size(), geometry.rows * geometry.columns);
  Render render{options, image_cache, geometry, std::move(font), CaptionFont(font_path, 2 * font_size), nullptr, {}};
  const int cell = geometry.img_cell_size;
  const bool captions =
      !active_caption_lines(options.caption, options.include_filename, options.include_datetime).empty();
  const std::size_t index_base = static_cast<std::size_t>(std::max(0, options.start_page_number - 1)) * per_page;

  std::vector<std::uint8_t>& kept_page = kept_preview_page();
  RgbImage page;
  page.width = geometry.page_width;
  page.height = geometry.page_height;
  page.pixels = std::move(kept_page);
  page.pixels.assign(static_cast<std::size_t>(page.width) * static_cast<std::size_t>(page.height) * 3, 255);
  struct KeepPage {
    RgbImage& page;
    std::vector<std::uint8_t>& kept;
    ~KeepPage() { kept = std::move(page.pixels); }
  } keep_page{page, kept_page};
  if (options.look.background != kWhite) fill_page(page, options.look.background);
  const auto origin = [&](std::size_t i) {
    return std::pair(geometry.cell_x(static_cast<int>(i % geometry.columns)),
                     geometry.cell_y(static_cast<int>(i / geometry.columns)));
  };
  // Cells whose thumbnail is turned or filled are shaped side by side before they are drawn.
  std::vector<std::optional<RgbImage>> prepared(count);
  // Captions are most of the time a page takes to draw from its thumbnails. While the page is
  // first drawn they wait, and are then laid out side by side and pasted in the page's order.
  // Not with frames, which may reach into a neighbour's caption and must be drawn in turn with it.
  struct WaitingCaption {
    std::size_t cell;
    bool report;
  };
  std::vector<WaitingCaption> waiting_captions;
  bool captions_wait = false;
  const auto captions_can_wait = [&](std::size_t cells) { return options.look.frame_width == 0 && cells > 1; };
  // A draft's caption failing is said once, when the photo itself is drawn.
  std::vector<char> caption_failed(count, 0);
  const auto draw = [&](std::size_t i, bool report) {
    const auto [x, y] = origin(i);
    render.place_image(page, image_paths[i], x, y, prepared[i] ? &*prepared[i] : nullptr);
    prepared[i].reset();
    if (!captions) return;
    caption_failed[i] = 0;
    if (captions_wait) {
      waiting_captions.push_back({i, report});
      return;
    }
    try {
      render.draw_caption(page, image_paths[i], static_cast<int>(index_base + i + 1), x, y);
    } catch (const std::exception& failure) {
      caption_failed[i] = 1;
      if (report) render.log("Error processing " + image_paths[i] + ": " + error_text(failure));
    }
  };

  const auto draw_waiting_captions = [&] {
    captions_wait = false;
    if (waiting_captions.empty()) return;
    std::vector<CaptionFacts> facts;
    for (const WaitingCaption& caption : waiting_captions)
      facts.push_back(render.caption_facts(image_paths[caption.cell], static_cast<int>(index_base + caption.cell + 1)));
    std::vector<std::optional<Render::CaptionInk>> inks(facts.size());
    std::atomic<std::size_t> next{0};
    const auto lay_out = [&](const Font& doubled) {
      for (std::size_t k; (k = next++) < facts.size();) {
        const auto [x, y] = origin(waiting_captions[k].cell);
        try {
          inks[k] = render.caption_ink(doubled, facts[k], x, y);
        } catch (...) {
          // Drawn again below, where the failure is reported.
        }
      }
    };
    // The second thread's font is its own instance of the caption font: a font is not shared.
    CaptionFont second_font(font_path, 2 * font_size);
    std::thread helper;
    try {
      helper = std::thread([&] {
        try {
          lay_out(second_font.get());
        } catch (const std::exception&) {
          // The font failed to open: this thread leaves the captions to the other.
        }
      });
    } catch (const std::system_error&) {
      // One thread lays them all out.
    }
    try {
      lay_out(render.caption_font.get());
    } catch (const std::exception&) {
      // Reported below, caption by caption.
    }
    if (helper.joinable()) helper.join();
    for (std::size_t k = 0; k < facts.size(); ++k) {
      const std::size_t i = waiting_captions[k].cell;
      if (inks[k]) {
        render.paste_caption(page, *inks[k]);
        continue;
      }
      // Not laid out (a failure, or no font to lay it out with): drawn here, where a failure is
      // reported as any caption's.
      const auto [x, y] = origin(i);
      try {
        render.draw_caption(page, image_paths[i], static_cast<int>(index_base + i + 1), x, y);
      } catch (const std::exception& failure) {
        caption_failed[i] = 1;
        if (waiting_captions[k].report) render.log("Error processing " + image_paths[i] + ": " + error_text(failure));
      }
    }
    waiting_captions.clear();
  };

  // A new cell size is mostly resampling, done side by side before anything is drawn. When every
  // photo of the page is decoded, it is first resampled roughly (a tenth of the time) and the page
  // handed over, then properly: a paper, layout or caption change shows at once.
  const bool all_decoded = std::none_of(image_paths.begin(), image_paths.begin() + static_cast<std::ptrdiff_t>(count),
                                        [&](const std::string& path) { return render.needs_decode(path); });
  std::unordered_set<std::string> quick;  // photos drawn from a rough resample, to be redrawn
  const auto resample = [&](bool roughly) {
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
    run_side_by_side(jobs.size(), [&](std::size_t k) {
      const CacheEntry& from = *jobs[k].cached;
      try {
        jobs[k].made = render.from_source(from.source, from.full_width, from.full_height, from.timestamp,
                                          from.colour_note, from.details, roughly);
      } catch (const std::exception&) {
        // Left to the drawing below, which resamples it again and reports a failure.
      }
    });
    for (Job& job : jobs) {
      if (!job.made) continue;
      image_cache.put(job.path, std::move(*job.made));
      if (roughly) quick.insert(job.path);
    }
  };
  resample(all_decoded);

  // Cells whose picture is turned or cut, shaped side by side before they are drawn.
  const auto shape_side_by_side = [&](const std::vector<std::size_t>& candidates) {
    std::vector<std::size_t> cells;
    for (const std::size_t i : candidates)
      if (!render.needs_decode(image_paths[i]) && render.reshapes(image_paths[i])) cells.push_back(i);
    run_side_by_side(cells.size(), [&](std::size_t k) {
      const std::size_t i = cells[k];
      const CacheEntry* entry = image_cache.peek(image_paths[i]);
      const bool roughly = quick.count(image_paths[i]) != 0;
      if (entry == nullptr || !(render.usable(entry) || roughly)) return;
      try {
        prepared[i] = render.shaped(entry->thumbnail, image_paths[i], roughly);
      } catch (const std::exception&) {
        // Shaped again when drawn, where a failure is reported.
      }
    });
  };
  {
    std::vector<std::size_t> all(count);
    std::iota(all.begin(), all.end(), std::size_t{0});
    shape_side_by_side(all);
  }

  // Drafts of the photos still to be decoded, made side by side: each reads its file's EXIF block.
  struct Draft {
    std::string path;
    const CacheEntry* cached;
    CacheEntry entry;
    bool placeholder = false;
  };
  std::vector<Draft> drafts;
  {
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string& path = image_paths[i];
      if (!render.needs_decode(path) || !seen.insert(path).second) continue;
      const CacheEntry* cached = image_cache.peek(path);
      if (!(cached && cached->draft && cached->cell_size == cell)) drafts.push_back({path, cached, {}, false});
    }
    run_side_by_side(drafts.size(), [&](std::size_t k) {
      drafts[k].entry = draft_entry(drafts[k].path, drafts[k].cached, cell, drafts[k].placeholder);
    });
  }
  std::unordered_map<std::string, Draft*> draft_of;
  for (Draft& draft : drafts) draft_of.emplace(draft.path, &draft);

  // What can be had at once: finished thumbnails, thumbnails resampled from a source, and drafts.
  std::vector<std::string> waiting;
  std::vector<std::string> placeholders;
  std::unordered_map<std::string, std::vector<std::size_t>> cells_of;
  int sharp = 0;
  // The export's progress line: this call's one page, of the pages its paths fill.
  const auto log_progress = [&](std::size_t i, Clock::time_point image_start) {
    render.log("Read image " + std::to_string(i + 1) + "/" + std::to_string(count) + " page 1/" +
               std::to_string(page_total) + " in " + format_seconds(seconds_since(image_start)) + "s." +
               render.colour_note_of(image_paths[i]));
  };
  captions_wait = captions_can_wait(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (options.cancelled()) throw RenderCancelled();
    const std::string& path = image_paths[i];
    if (!render.needs_decode(path)) {
      const Clock::time_point image_start = Clock::now();
      const bool rough = quick.count(path) != 0;
      if (!rough) render.ensure_cached(path);
      draw(i, !rough);
      ++sharp;
      log_progress(i, image_start);
      continue;
    }
    if (cells_of[path].empty()) waiting.push_back(path);
    cells_of[path].push_back(i);
    if (const auto draft = draft_of.find(path); draft != draft_of.end() && draft->second != nullptr) {
      image_cache.put(path, std::move(draft->second->entry));
      if (draft->second->placeholder) placeholders.push_back(path);
      draft->second = nullptr;  // a second cell of the same photo draws the entry now cached
    }
    draw(i, false);
  }
  draw_waiting_captions();
  if (options.include_page_number) render.draw_page_number(page, options.start_page_number);
  if (!options.look.header.empty() || !options.look.footer.empty())
    render.draw_page_texts(page, options.start_page_number, options.start_page_number);
  if (options.cancelled()) throw RenderCancelled();
  const int total = static_cast<int>(count);
  // What was drawn since the page was last handed over: all of it, the first time.
  std::vector<PageArea> changed{{0, 0, page.width, page.height}};
  const auto hand_over = [&](bool done) {
    sink(page, changed, sharp, total, done);
    changed.clear();
  };
  const auto redraw_area = [&](std::size_t i) {
    const auto [x, y] = origin(i);
    changed.push_back(render.cell_area(x, y, true));
  };
  // A caption below its picture's cell, with no frame to reach into it, is kept as drawn when only
  // the picture changes (a draft or a rough resample made sharp): laying it out again was most of a
  // sharpened cell's drawing besides its resampling. One that failed is drawn again, to be reported.
  const bool captions_apart = options.look.frame_width == 0 && options.caption.place == CaptionPlace::below &&
                              !render.captions_follow_photos();
  const auto keeps_caption = [&](std::size_t i) { return !captions || (captions_apart && caption_failed[i] == 0); };
  const auto redraw_picture = [&](std::size_t i) {
    const auto [x, y] = origin(i);
    render.clear_cell(page, x, y, false);
    render.place_image(page, image_paths[i], x, y, prepared[i] ? &*prepared[i] : nullptr);
    prepared[i].reset();
    changed.push_back(render.cell_area(x, y, false));
  };
  hand_over(waiting.empty() && quick.empty());
  if (!quick.empty()) {
    // The rough cells resampled properly, shaped side by side again, and redrawn.
    if (options.cancelled()) throw RenderCancelled();
    std::vector<std::size_t> cells;
    for (std::size_t i = 0; i < count; ++i)
      if (quick.count(image_paths[i]) != 0) cells.push_back(i);
    quick.clear();
    resample(false);
    shape_side_by_side(cells);
    captions_wait = captions_can_wait(cells.size());
    for (const std::size_t i : cells) {
      // The same photo and facts: the caption is the same.
      if (keeps_caption(i)) {
        redraw_picture(i);
        continue;
      }
      const auto [x, y] = origin(i);
      render.clear_cell(page, x, y, true);
      draw(i, true);
      redraw_area(i);
    }
    draw_waiting_captions();
    if (options.cancelled()) throw RenderCancelled();
    hand_over(true);
    return;
  }
  if (waiting.empty()) return;

  // The real decodes start now, the slowest first (see decode_order). A progressive photo still a
  // placeholder is drafted by its own decode, from its first scan; the quick drafts of the other
  // placeholders are made beside the decodes.
  const auto progressive = [&](const std::string& path) {
    const CacheEntry* entry = image_cache.peek(path);
    return entry != nullptr && entry->draft && entry->progressive;
  };
  const int threads = decode_thread_count();
  waiting = decode_order(waiting, progressive, threads);
  std::vector<std::string> quick_drafts;
  std::vector<std::string> drafted_by_decode;
  for (const std::string& path : placeholders)
    (threads > 0 && progressive(path) ? drafted_by_decode : quick_drafts).push_back(path);
  if (threads > 0)
    render.decoder = std::make_unique<DecodeAhead>(waiting, cell, threads, waiting.size(), options.cancel,
                                                   preview_source_side(cell), true, drafted_by_decode);

  const auto draw_draft = [&](const std::string& path, CacheEntry entry) {
    image_cache.put(path, std::move(entry));
    for (const std::size_t i : cells_of[path]) {
      const auto [x, y] = origin(i);
      render.clear_cell(page, x, y, true);
      draw(i, false);
      redraw_area(i);
    }
  };
  if (!quick_drafts.empty()) {
    std::vector<std::pair<std::string, CacheEntry>> drafts =
        dct_drafts(quick_drafts, image_cache, cell, preview_source_side(cell), options.cancel);
    if (options.cancelled()) throw RenderCancelled();
    for (auto& [path, entry] : drafts) draw_draft(path, std::move(entry));
    if (!drafts.empty()) hand_over(false);
  }

  // Then sharp, cell by cell as the decodes end.
  Clock::time_point last_sent = Clock::now();
  std::size_t finished = 0;
  const auto finish = [&](const std::string& path) {
    const Clock::time_point image_start = Clock::now();
    // The captions as drafted, to tell whether the photo's own facts change them.
    const auto caption_text = [&](std::size_t i) -> std::optional<std::string> {
      if (!captions) return std::string();
      try {
        return render.caption_text_of(path, static_cast<int>(index_base + i + 1));
      } catch (const std::exception&) {
        return std::nullopt;  // drawn again, where a failure is reported
      }
    };
    std::vector<std::optional<std::string>> drafted;
    for (const std::size_t i : cells_of[path]) drafted.push_back(keeps_caption(i) ? caption_text(i) : std::nullopt);
    bool placed = false;
    try {
      render.ensure_cached(path);
      placed = true;
    } catch (const std::exception& failure) {
      if (options.cancelled()) throw RenderCancelled();
      image_cache.remove(path);  // the draft goes with the photo that failed
      render.log("Error processing " + path + ": " + error_text(failure));
    }
    for (std::size_t k = 0; k < cells_of[path].size(); ++k) {
      const std::size_t i = cells_of[path][k];
      const auto [x, y] = origin(i);
      if (placed && drafted[k] && caption_text(i) == drafted[k]) {
        redraw_picture(i);
      } else {
        // The caption too: the draft's capture time may not have been the photo's.
        render.clear_cell(page, x, y, true);
        redraw_area(i);
        if (!placed) continue;
        draw(i, true);
      }
      ++sharp;
      log_progress(i, image_start);
    }
    ++finished;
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
    // Drafts first, and out at once: a photo drafted from its first scan shows it before it is
    // sharp, even when its decode ended meanwhile.
    bool drafted = false;
    if (render.decoder) {
      for (auto& [path, draft] : render.decoder->take_drafts()) {
        const CacheEntry* placeholder = image_cache.peek(path);
        if (finished_paths.count(path) != 0 || placeholder == nullptr || !placeholder->draft) continue;
        draw_draft(path, drafted_placeholder(*placeholder, draft, cell));
        drafted = true;
      }
    }
    if (drafted) {
      if (options.cancelled()) throw RenderCancelled();
      hand_over(false);
      last_sent = Clock::now();
    }
    for (const std::string& path : ended) {
      if (!finished_paths.insert(path).second) continue;
      finish(path);
    }
    if (options.cancelled()) throw RenderCancelled();
    if (!changed.empty() && finished < waiting.size() && seconds_since(last_sent) * 1000 >= interval_ms) {
      hand_over(false);
      last_sent = Clock::now();
    }
  }
  render.decoder.reset();
  render.log("Loaded images in " + format_seconds(seconds_since(call_start)) + "s.");
  hand_over(true);
}

std::vector<RgbImage> generate_grid_image(const PathList& image_paths, LRUCache& image_cache,
                                          const GridOptions& options) {
  std::vector<RgbImage> pages;
  generate_grid_pages(image_paths, image_cache, options,
                      [&](RgbImage&& page, int) { pages.push_back(std::move(page)); });
  return pages;
}

}  // namespace tabulon
