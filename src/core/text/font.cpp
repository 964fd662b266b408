// The text engine on FreeType (glyph outlines, rasterising) and HarfBuzz (shaping, advances).
#include "core/text/font.h"

#include "core/text/embedded_font.h"
#include "core/text/fallback_fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tabulon {

namespace {

// Where a shaped glyph sits, in whole pixels relative to the layout origin's baseline.
struct PlacedGlyph {
  unsigned glyph = 0;
  int face = 0;  // which of the font's faces draws it
  int x = 0;     // pen position, rounded
  int rise = 0;  // shift upward from the baseline
  unsigned cluster = 0;  // byte offset of the characters it draws
};

// A glyph's ink relative to its own origin on the baseline (y downward); empty when it has none.
struct GlyphInk {
  bool has_ink = false;
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Rounds toward minus infinity, whereas plain division would round negatives toward zero: 70 gives
// 1, -1 gives -1 and -64 gives -1. Together with ceil_26_6 it grows a box outward, so no partly
// covered pixel is lost.
int floor_26_6(FT_Pos value) { return static_cast<int>(value >= 0 ? value / 64 : -((-value + 63) / 64)); }
// Mirrors floor_26_6 through two negations: 70 becomes -70, floors to -2 and returns 2.
int ceil_26_6(FT_Pos value) { return -floor_26_6(-value); }
// Halves go up on both sides of zero: 96 (1.5 pixels) gives 2, and -32 (-0.5) gives 0.
int round_26_6(hb_position_t value) { return static_cast<int>(std::floor(value / 64.0 + 0.5)); }

std::string ft_error_text(FT_Error error) {
  // FreeType returns null here when it was built without its error strings, so the number is
  // reported instead.
  const char* text = FT_Error_String(error);
  return text ? std::string(text) : "FreeType error " + std::to_string(error);
}

// Paints anti-aliased spans straight into the target raster; the rasteriser clips them to it.
struct SpanTarget {
  std::uint8_t* data = nullptr;
  std::size_t stride = 0;
  int channels = 1;
  // The outline is shifted by the glyph's rise before rendering, so this is the line's baseline
  // and not the glyph's own.
  int baseline = 0;  // canvas row of the outline's y = 0
  std::array<std::uint8_t, 3> ink{};
};

void paint_spans(int y, int count, const FT_Span* spans, void* user) {
  auto* target = static_cast<SpanTarget*>(user);
  // FreeType rows count upward from the baseline and image rows downward: with baseline 18, y = 0
  // is row 17, just above the baseline, and y = -1 is row 18. The clip box set in draw keeps the
  // row inside the image.
  const int row = target->baseline - 1 - y;
  std::uint8_t* line = target->data + static_cast<std::size_t>(row) * target->stride;
  for (int s = 0; s < count; ++s) {
    const unsigned coverage = spans[s].coverage;
    std::uint8_t* pixel = line + static_cast<std::size_t>(spans[s].x) * target->channels;
    for (int i = 0; i < spans[s].len; ++i) {
      for (int c = 0; c < target->channels; ++c) {
        // A rounded mix in which 127 is half the divisor: pixel 200, ink 0 and coverage 128 give
        // (200 * 127 + 127) / 255 = 100. Coverage 255 yields the ink exactly and 0 leaves the
        // pixel as it was.
        pixel[c] = static_cast<std::uint8_t>((pixel[c] * (255 - coverage) + target->ink[c] * coverage + 127) / 255);
      }
      pixel += target->channels;
    }
  }
}

// One font file opened at one pixel size: its FreeType outlines and its HarfBuzz shaping font.
struct Face {
  std::shared_ptr<const std::vector<std::uint8_t>> owned;  // null for the built-in font's static data
  // Points at the file's bytes and is never copied: FreeType and HarfBuzz both read from it for as
  // long as the face lives.
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  // Each face starts its own FreeType library, so no two faces share FreeType state.
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  hb_blob_t* blob = nullptr;
  hb_face_t* shaping_face = nullptr;
  hb_font_t* shaping_font = nullptr;
  int ascender = 0;
  int descender = 0;  // below the baseline, as a positive distance
  int collection_index = 0;
  int weight = 400;  // OpenType weight class; fallback faces are chosen to match it
  std::string name;
  // Filled by ink_of on first use. It needs no key but the glyph index because a face has one
  // pixel size.
  mutable std::unordered_map<unsigned, GlyphInk> inks;

  Face() = default;
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  ~Face() {
    // Dependents go before what they use: font, face, blob, then the FreeType face before its
    // library. `owned` is released after this body, so the bytes outlast all of them. The null
    // checks matter because start can throw halfway.
    if (shaping_font) hb_font_destroy(shaping_font);
    if (shaping_face) hb_face_destroy(shaping_face);
    if (blob) hb_blob_destroy(blob);
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }

  // Needs `data` and `size` set beforehand and is called once per face. A throw leaves the handles
  // made so far to the destructor.
  void start(const std::string& name, int pixel_size, int index) {
    collection_index = index;
    this->name = name;
    // HarfBuzz takes the length as an unsigned int, so a larger size would be cut short by the
    // cast below.
    if (size > static_cast<std::size_t>(std::numeric_limits<unsigned>::max()))
      throw FontError("font file too large: " + name);
    if (FT_Error error = FT_Init_FreeType(&library)) throw FontError("cannot start FreeType: " + ft_error_text(error));
    if (FT_Error error = FT_New_Memory_Face(library, data, static_cast<FT_Long>(size), index, &face))
      throw FontError("cannot read font " + name + ": " + ft_error_text(error));
    // Refuses bitmap-only fonts, which have no outlines to draw, and a zero em size, which would
    // be the divisor of the scale below.
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) throw FontError("not a scalable font: " + name);
    // Width 0 tells FreeType to use the height for both directions.
    if (FT_Error error = FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size)))
      throw FontError("cannot size font " + name + ": " + ft_error_text(error));

    // The OS/2 table's weight class wins if it lies in 1 to 1000; version 0xFFFF is FreeType's
    // mark for a missing table. Otherwise the bold style flag gives 700, and without it the
    // default of 400 stays.
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 != nullptr && os2->version != 0xFFFF && os2->usWeightClass >= 1 && os2->usWeightClass <= 1000)
      weight = os2->usWeightClass;
    else if (face->style_flags & FT_STYLE_FLAG_BOLD)
      weight = 700;

    // Font units to pixels, each distance rounded up: at 20 pixels and 1000 units per em, an
    // ascender of 880 is 17.6 and becomes 18, a descender of -120 becomes 3, and the line height
    // is 21.
    const double scale = static_cast<double>(pixel_size) / face->units_per_EM;
    ascender = static_cast<int>(std::ceil(face->ascender * scale));
    descender = static_cast<int>(std::ceil(-face->descender * scale));
    // Some fonts leave both values zero, which would give lines no height; the box around all the
    // font's glyphs stands in.
    if (ascender <= 0 && descender <= 0) {
      ascender = static_cast<int>(std::ceil(face->bbox.yMax * scale));
      descender = static_cast<int>(std::ceil(-face->bbox.yMin * scale));
    }

    // Read-only mode makes HarfBuzz use the bytes in place, so they must stay unchanged and alive
    // until the blob is destroyed.
    blob = hb_blob_create(reinterpret_cast<const char*>(data), static_cast<unsigned>(size), HB_MEMORY_MODE_READONLY,
                          nullptr, nullptr);
    // FreeType keeps a named-instance number in the upper 16 bits of a face index; only the lower
    // 16, the face's place in the collection, are passed on.
    shaping_face = hb_face_create(blob, static_cast<unsigned>(index) & 0xFFFFu);
    shaping_font = hb_font_create(shaping_face);
    // Makes HarfBuzz answer in 26.6 units, the same as FreeType: at 20 pixels an em is 1280, so an
    // advance of half an em is 640, or 10 pixels.
    hb_font_set_scale(shaping_font, pixel_size * 64, pixel_size * 64);
  }

  // Asks the font's character map alone, without shaping. Glyph 0 is the missing-glyph box, so a
  // mapping to it counts as not covered.
  bool covers(hb_codepoint_t character) const {
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(shaping_font, character, &glyph) && glyph != 0;
  }

  // Loads the hinted outline of a glyph into the face's slot; false when the glyph has no outline.
  bool load_outline(unsigned glyph) const {
    // Embedded bitmaps are skipped, since they could otherwise be loaded in place of the outline
    // at small sizes. The face has a single slot, so each load replaces the glyph before it.
    if (FT_Error error = FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP))
      throw FontError("cannot load glyph: " + ft_error_text(error));
    return face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_points > 0;
  }

  // Computes the box once per glyph and caches it, inkless glyphs included. A miss loads the glyph
  // into the slot, so an outline loaded earlier is gone after this call. The reference stays valid
  // as the cache grows, because unordered_map does not move its elements.
  const GlyphInk& ink_of(unsigned glyph) const {
    auto found = inks.find(glyph);
    if (found != inks.end()) return found->second;
    GlyphInk ink;
    if (load_outline(glyph)) {
      FT_BBox box;
      // The control box also encloses off-curve points, so it can be larger than the ink but never
      // smaller, which suits clipping.
      FT_Outline_Get_CBox(&face->glyph->outline, &box);
      // Flips y to point downward: a yMax of 896 (14 pixels) becomes top -14, and a yMin of -128
      // becomes bottom 2.
      ink = {box.xMax > box.xMin && box.yMax > box.yMin, floor_26_6(box.xMin), -ceil_26_6(box.yMax),
             ceil_26_6(box.xMax), -floor_26_6(box.yMin)};
    }
    return inks.emplace(glyph, ink).first->second;
  }
};

std::unique_ptr<Face> open_face(const std::string& path, int pixel_size, int index) {
  auto face = std::make_unique<Face>();
  // The bytes must be in place before start, which hands them to both libraries. Holding the
  // shared pointer keeps them alive for this face.
  face->owned = shared_font_file(path);
  face->data = face->owned->data();
  face->size = face->owned->size();
  face->start(path, pixel_size, index);
  return face;
}

// Characters that belong to the one before them (combining marks, joiners, variation selectors),
// so they are drawn by the same font.
bool continues_previous(hb_codepoint_t character) {
  switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), character)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
      return true;
    default:
      // The joiners U+200C and U+200D are format characters, so the mark categories above do not
      // include them.
      return character == 0x200C || character == 0x200D || (character >= 0xFE00 && character <= 0xFE0F) ||
             (character >= 0xE0100 && character <= 0xE01EF);
  }
}

// A character no font is asked for: controls and unassigned or private code points keep the
// caption font's missing-glyph box.
bool looked_up_elsewhere(hb_codepoint_t character) {
  switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), character)) {
    case HB_UNICODE_GENERAL_CATEGORY_CONTROL:
    case HB_UNICODE_GENERAL_CATEGORY_UNASSIGNED:
    case HB_UNICODE_GENERAL_CATEGORY_PRIVATE_USE:
    case HB_UNICODE_GENERAL_CATEGORY_SURROGATE:
      return false;
    default:
      return true;
  }
}

}  // namespace

// The caption font first; what it has no glyph for comes from the bundled fallback font, else
// from an installed font that has it, all at the same pixel size and on the same baseline. The
// line metrics are the caption font's alone, so adding a fallback never moves a line.
struct Font::Impl {
  static constexpr int kPrimary = 0;
  // Means that a fallback file was refused or could not be opened. It is no valid argument for
  // face().
  static constexpr int kNoFace = -1;

  std::unique_ptr<Face> primary;
  std::string primary_path;  // empty for the built-in font
  int pixel_size = 0;
  // One scratch buffer serves runs_of and shape, which overwrite it although they are const, so
  // calls on one font must not run at the same time.
  hb_buffer_t* buffer = nullptr;
  // Faces are only appended, so an index stays valid for the font's life; the pointers keep
  // references to a Face good when the vector grows.
  mutable std::vector<std::unique_ptr<Face>> fallbacks;  // face i + 1, in order of first use
  // Keyed by path and face index. Failures are stored as kNoFace, so an unreadable file is tried
  // once.
  mutable std::map<std::pair<std::string, int>, int> fallback_of_file;
  mutable std::unordered_map<hb_codepoint_t, int> face_of_character;
  // Unset until the first character that needs a fallback; afterwards the face index, or kNoFace
  // if the bundled font could not be opened.
  mutable std::optional<int> bundled;

  ~Impl() {
    if (buffer) hb_buffer_destroy(buffer);
  }

  void start(std::unique_ptr<Face> face, std::string path, int size) {
    primary = std::move(face);
    primary_path = std::move(path);
    pixel_size = size;
    buffer = hb_buffer_create();
    // HarfBuzz returns an inert buffer rather than null when memory runs out, so a null test would
    // miss it.
    if (!hb_buffer_allocation_successful(buffer)) throw FontError("out of memory while opening a font");
  }

  // Index 0 is the caption font and index n is fallbacks[n - 1]. Callers rule out kNoFace first,
  // as -1 would read outside the vector.
  const Face& face(int index) const { return index == kPrimary ? *primary : *fallbacks[index - 1]; }

  // Returns the index of an opened fallback, opening it on first use at the caption font's size,
  // or kNoFace. The caption font's own file is refused whatever the face index.
  int fallback_for(const std::string& path, int index) const {
    if (path == primary_path) return kNoFace;
    const auto key = std::make_pair(path, index);
    if (auto known = fallback_of_file.find(key); known != fallback_of_file.end()) return known->second;
    int opened = kNoFace;
    try {
      fallbacks.push_back(open_face(path, pixel_size, index));
      // Taken after the push, so the first fallback gets 1 and 0 stays the caption font.
      opened = static_cast<int>(fallbacks.size());
    } catch (const FontError&) {
      // An unreadable fallback is as good as none: the caption font's box is drawn instead.
    }
    fallback_of_file.emplace(key, opened);
    return opened;
  }

  // Picks the face for one character: caption font, bundled font, then an installed one. The order
  // keeps the costly search for characters that both others lack. When nothing has the character
  // the answer is kPrimary, whose missing-glyph box is then drawn.
  int face_for(hb_codepoint_t character) const {
    if (primary->covers(character) || !looked_up_elsewhere(character)) return kPrimary;
    if (auto known = face_of_character.find(character); known != face_of_character.end()) return known->second;
    // Tested for being set and not for its value, so a failed opening is not repeated for each new
    // character.
    if (!bundled) {
      const FontFace nearest = bundled_fallback_face(primary->weight);
      bundled = fallback_for(nearest.path, nearest.index);
    }
    int chosen = kPrimary;
    if (*bundled != kNoFace && face(*bundled).covers(character)) {
      chosen = *bundled;
    } else if (std::optional<FontFace> installed = installed_font_for(character, primary->weight)) {
      const int found = fallback_for(installed->path, installed->index);
      // The opened face is asked again, since a file that fails to open or lacks the character
      // must not replace the caption font.
      if (found != kNoFace && face(found).covers(character)) chosen = found;
    }
    // An unsuccessful search is remembered as well, so a character no font has costs one search
    // per Font.
    face_of_character.emplace(character, chosen);
    return chosen;
  }

  // Covers bytes start up to but not including end. The runs follow one another without gaps, so
  // together they cover the line.
  struct Run {
    unsigned start = 0;  // byte offsets into the line
    unsigned end = 0;
    int face = kPrimary;
  };

  // The line cut into runs of characters drawn by the same font.
  std::vector<Run> runs_of(std::string_view text) const {
    const unsigned length = static_cast<unsigned>(text.size());
    hb_buffer_clear_contents(buffer);
    // Used here only to decode: before shaping, each entry's codepoint is the character itself and
    // its cluster is its byte offset.
    hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(length), 0, static_cast<int>(length));
    unsigned count = 0;
    const hb_glyph_info_t* characters = hb_buffer_get_glyph_infos(buffer, &count);
    std::vector<Run> runs;
    for (unsigned i = 0; i < count; ++i) {
      const hb_codepoint_t character = characters[i].codepoint;
      // A mark or joiner stays with the run before it even if another font has it, because shaping
      // can combine it with its base only within one font. At the start of a line it is looked up
      // like other characters.
      const int chosen = !runs.empty() && continues_previous(character) ? runs.back().face : face_for(character);
      if (runs.empty() || runs.back().face != chosen) {
        // The old run ends where the new one starts; the last keeps the line's length as its end.
        // If the caption font lacks only the middle character of "aあb", the runs are bytes 0-1,
        // 1-4 and 4-5.
        if (!runs.empty()) runs.back().end = characters[i].cluster;
        runs.push_back({characters[i].cluster, length, chosen});
      }
    }
    return runs;
  }

  // Shapes one line; returns the glyphs and the pen's final position in 26.6 units. A line the
  // caption font covers is one run, shaped exactly as without fallbacks.
  std::vector<PlacedGlyph> shape(std::string_view text, hb_position_t& advance) const {
    std::vector<PlacedGlyph> glyphs;
    hb_position_t pen_x = 0;
    hb_position_t pen_y = 0;
    for (const Run& run : runs_of(text)) {
      hb_buffer_clear_contents(buffer);
      // Passes the whole line with the run's offset, so HarfBuzz sees the neighbouring text as
      // context and clusters remain byte offsets into the line.
      hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), run.start,
                         static_cast<int>(run.end - run.start));
      hb_buffer_guess_segment_properties(buffer);
      hb_shape(face(run.face).shaping_font, buffer, nullptr, 0);
      unsigned count = 0;
      const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
      const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
      glyphs.reserve(glyphs.size() + count);
      for (unsigned i = 0; i < count; ++i) {
        // Rounds the running pen, not each advance, so errors do not add up: with advances of 666
        // (10.4 pixels) the third glyph sits at 1332, or pixel 21, where rounded advances would
        // give 20. After shaping, codepoint holds a glyph index.
        glyphs.push_back({infos[i].codepoint, run.face, round_26_6(pen_x + positions[i].x_offset),
                          round_26_6(pen_y + positions[i].y_offset), infos[i].cluster});
        pen_x += positions[i].x_advance;
        pen_y += positions[i].y_advance;
      }
    }
    advance = pen_x;
    return glyphs;
  }

  int ascender() const { return primary->ascender; }

  TextBox measure(std::string_view text) const {
    TextBox box;
    if (text.empty()) return box;
    hb_position_t advance = 0;
    const std::vector<PlacedGlyph> glyphs = shape(text, advance);
    // Starts at the pen's end, so trailing spaces count; ink can only push it further right.
    // Likewise `left` starts at 0 and only moves left.
    box.right = round_26_6(advance);
    bool any_ink = false;
    for (const PlacedGlyph& placed : glyphs) {
      const GlyphInk& ink = face(placed.face).ink_of(placed.glyph);
      if (!ink.has_ink) continue;
      // Rows count from the line's top: with ascender 18, no rise and an ink top of -14, the ink
      // starts at row 4.
      const int top = ascender() - placed.rise + ink.top;
      const int bottom = ascender() - placed.rise + ink.bottom;
      box.left = std::min(box.left, placed.x + ink.left);
      box.right = std::max(box.right, placed.x + ink.right);
      // The first inked glyph sets the vertical extent outright; taking the minimum with the
      // initial 0 would pin the top to the line's upper edge.
      box.top = any_ink ? std::min(box.top, top) : top;
      box.bottom = any_ink ? std::max(box.bottom, bottom) : bottom;
      any_ink = true;
    }
    return box;
  }

  void draw(std::uint8_t* data, int width, int height, int channels, int x, int y, std::string_view text,
            const std::array<std::uint8_t, 3>& ink) const {
    if (text.empty() || width <= 0 || height <= 0) return;
    hb_position_t advance = 0;
    const std::vector<PlacedGlyph> glyphs = shape(text, advance);
    const int baseline = y + ascender();
    // FreeType's spans carry 16-bit columns.
    const int clip_width = std::min(width, static_cast<int>(std::numeric_limits<short>::max()));
    for (const PlacedGlyph& placed : glyphs) {
      const Face& drawn_by = face(placed.face);
      const GlyphInk& extent = drawn_by.ink_of(placed.glyph);
      if (!extent.has_ink) continue;
      const int left = x + placed.x + extent.left;
      const int right = x + placed.x + extent.right;
      const int top = baseline - placed.rise + extent.top;
      const int bottom = baseline - placed.rise + extent.bottom;
      // Skips glyphs wholly outside the image before the outline is loaded and rendered; those
      // partly inside are cut by the clip box.
      if (right <= 0 || left >= clip_width || bottom <= 0 || top >= height) continue;
      // Loaded again because the slot holds whichever glyph came last, and ink_of may have
      // answered from its cache without loading.
      if (!drawn_by.load_outline(placed.glyph)) continue;
      FT_Outline& outline = drawn_by.face->glyph->outline;
      // Moves the slot's outline in place, which is harmless as the next load replaces it. Shifts
      // are whole pixels, so the cached ink box still applies; a positive rise goes up.
      FT_Outline_Translate(&outline, static_cast<FT_Pos>(x + placed.x) * 64, static_cast<FT_Pos>(placed.rise) * 64);
      SpanTarget target{data, static_cast<std::size_t>(width) * channels, channels, baseline, ink};
      FT_Raster_Params params{};
      params.source = &outline;
      params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
      params.gray_spans = paint_spans;
      params.user = &target;
      // In outline coordinates, y upward: the lower limit baseline - height maps to the last image
      // row and the row below baseline to row 0, matching paint_spans.
      params.clip_box = {0, baseline - height, clip_width, baseline};
      if (FT_Error error = FT_Outline_Render(drawn_by.library, &outline, &params))
        throw FontError("cannot draw glyph: " + ft_error_text(error));
    }
  }
};

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The moved-from font has no Impl left, so it may only be assigned to or destroyed. These members
// are defined here because the header knows Impl only by name.
Font::Font(Font&&) noexcept = default;
Font& Font::operator=(Font&&) noexcept = default;
Font::~Font() = default;

Font Font::open(const std::string& path, int pixel_size) {
  // The clamped size is what pixel_size() reports: a request for 0 opens the font at 1.
  const int size = std::clamp(pixel_size, kMinPixelSize, kMaxPixelSize);
  auto impl = std::make_unique<Impl>();
  impl->start(open_face(path, size, 0), path, size);
  return Font(std::move(impl));
}

Font Font::builtin() {
  auto face = std::make_unique<Face>();
  // `owned` stays null because this data lives as long as the program.
  face->data = kEmbeddedFontData;
  face->size = kEmbeddedFontSize;
  face->start("(built-in)", kBuiltinPixelSize, 0);
  auto impl = std::make_unique<Impl>();
  impl->start(std::move(face), std::string(), kBuiltinPixelSize);
  return Font(std::move(impl));
}

int Font::missing_glyphs(std::string_view text) const {
  hb_position_t advance = 0;
  const std::vector<PlacedGlyph> glyphs = impl_->shape(text, advance);
  // Glyph 0 is the missing-glyph box in every face. The count is of glyphs after shaping, not of
  // characters or bytes.
  return static_cast<int>(std::count_if(glyphs.begin(), glyphs.end(), [](const PlacedGlyph& g) { return g.glyph == 0; }));
}

int Font::pixel_size() const { return impl_->pixel_size; }
int Font::ascender() const { return impl_->primary->ascender; }
int Font::line_height() const { return impl_->primary->ascender + impl_->primary->descender; }

TextBox Font::measure(std::string_view text) const { return impl_->measure(text); }

void Font::draw(GreyImage& image, int x, int y, std::string_view text, std::uint8_t ink) const {
  // With one channel only the first ink component is read. Rows must be packed without padding,
  // since the stride is taken as width times channels.
  impl_->draw(image.pixels.data(), image.width, image.height, 1, x, y, text, {ink, ink, ink});
}

void Font::draw(RgbImage& image, int x, int y, std::string_view text, const std::array<std::uint8_t, 3>& ink) const {
  impl_->draw(image.pixels.data(), image.width, image.height, 3, x, y, text, ink);
}

void Font::draw_multiline(GreyImage& image, int x, int y, std::string_view text, int spacing, std::uint8_t ink) const {
  for (const PlacedLine& line : multiline_layout(text, spacing)) draw(image, x + line.x, y + line.y, line.text, ink);
}

// Splits first and measures second, because centring needs the widest line. The returned views
// point into `text`, which must outlive them.
std::vector<Font::PlacedLine> Font::multiline_layout(std::string_view text, int spacing) const {
  std::vector<PlacedLine> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    // Empty pieces are kept: "a\n" gives two lines and an empty text gives one, so blank lines
    // take up height.
    lines.push_back({text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)});
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::vector<TextBox> boxes;
  int widest = 0;
  for (const PlacedLine& line : lines) {
    boxes.push_back(measure(line.text));
    widest = std::max(widest, boxes.back().width());
  }
  const int step = line_height() + spacing;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    lines[i].x = (widest - boxes[i].width()) / 2 - boxes[i].left;
    lines[i].y = static_cast<int>(i) * step;
  }
  return lines;
}

std::vector<LineGlyph> Font::shape_line(std::string_view text) const {
  std::vector<LineGlyph> glyphs;
  if (text.empty()) return glyphs;
  hb_position_t advance = 0;
  for (const PlacedGlyph& placed : impl_->shape(text, advance))
    glyphs.push_back({placed.glyph, placed.face, placed.x, placed.rise, placed.cluster});
  return glyphs;
}

// `face` must come from shape_line on this same font, since fallback numbers depend on the order
// in which they were opened. Sharing `owned` keeps a file's bytes valid after the font is gone.
FaceData Font::face_data(int face) const {
  const Face& source = impl_->face(face);
  return {source.owned, source.data, source.size, source.collection_index, source.name};
}

void check_font_draws(const std::string& path) {
  constexpr std::string_view kNeeded[] = {"abcdefghijklmnopqrstuvwxyz1234567890", "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                                          "0123456789 :./-_()N/A"};
  for (const int size : {20, 40}) {
    const Font font = Font::open(path, size);
    GreyImage canvas(8 * size, 2 * size);
    for (const std::string_view text : kNeeded) {
      // The result is dropped on purpose: measuring loads every glyph of the text, while draw
      // skips those that fall beyond the canvas.
      font.measure(text);
      font.draw(canvas, 0, 0, text, 0);
    }
  }
}

}  // namespace tabulon
