// Lines of text as glyph runs in page pixels.
#include "core/render/page_text.h"

#include <algorithm>

namespace tabulon {

void append_line(PageText& text, const Font& font, std::string_view line, double x, double y, double scale,
                 const std::array<std::uint8_t, 3>& colour) {
  const std::vector<LineGlyph> glyphs = font.shape_line(line);
  const double baseline = y + font.ascender() * scale;
  for (std::size_t first = 0; first < glyphs.size();) {
    std::size_t end = first;
    while (end < glyphs.size() && glyphs[end].face == glyphs[first].face) ++end;
    TextRun run;
    run.face = font.face_data(glyphs[first].face);
    run.pixel_size = font.pixel_size() * scale;
    run.colour = colour;
    // The bytes this run draws: from its first cluster to the next run's. Shaping left to right
    // keeps clusters in order; otherwise the run keeps its glyphs without their characters.
    const unsigned from = glyphs[first].cluster;
    const unsigned to = end < glyphs.size() ? glyphs[end].cluster : static_cast<unsigned>(line.size());
    const bool ordered = std::is_sorted(glyphs.begin() + static_cast<std::ptrdiff_t>(first),
                                        glyphs.begin() + static_cast<std::ptrdiff_t>(end),
                                        [](const LineGlyph& a, const LineGlyph& b) { return a.cluster < b.cluster; }) &&
                         from < to && to <= line.size() && glyphs[end - 1].cluster < to;
    if (ordered) run.text = std::string(line.substr(from, to - from));
    for (std::size_t i = first; i < end; ++i)
      run.glyphs.push_back({glyphs[i].glyph, x + glyphs[i].x * scale, baseline - glyphs[i].rise * scale,
                            ordered ? glyphs[i].cluster - from : 0});
    text.push_back(std::move(run));
    first = end;
  }
}

}  // namespace tabulon
