// Caption templates: lines of free text and tokens expanded for one photo, capture times written
// in a chosen format, and long names shortened in the middle to a number of lines.
#pragma once

#include "core/image/exif.h"
#include "core/project/caption_setup.h"
#include "core/project_types.h"
#include "core/render/geometry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tabulon {

// The date formats the window offers besides the stored text.
inline constexpr char DATE_FORMAT_ISO[] = "%Y-%m-%d %H:%M:%S";
inline constexpr char DATE_FORMAT_ENGLISH[] = "%b %-d, %Y %-I:%M %p";
inline constexpr char DATE_FORMAT_JAPANESE[] = "%Y/%m/%d %-H:%M";

// What one photo's caption can say.
struct CaptionFacts {
  std::string_view path;
  int index = 0;                     // position in the project, from 1
  std::optional<std::string> taken;  // EXIF DateTimeOriginal as stored
  PhotoDetails details;
};

// The template's lines that the switches keep: without file names, lines naming {name} or {stem}
// go; without capture times, lines naming {taken} go.
std::vector<std::string> active_caption_lines(const CaptionSetup& setup, bool include_filename, bool include_datetime);

// Whether the line names the file ({name}, {stem} or {folder}): such lines wrap to the cell and
// obey the name line limit; all others stay on one line.
bool caption_line_wraps(std::string_view line);

// A caption line as expanded: {folder} written many times over would otherwise make megabytes of
// one line for every photo. Longer lines are cut.
inline constexpr std::size_t MAX_CAPTION_LINE_BYTES = 4096;

// One template line for one photo. Tokens: {name} {stem} {folder} {index} {taken} {taken:FORMAT}
// {camera} {lens} {exposure} {aperture} {iso} {focal}; "{token|text}" gives text where the value
// is missing; "{{" and "}}" are braces; a name that is no token gives nothing, as a missing value
// does; other text in braces ("{2015 trip}") stays as written. A caption line is cut after 512
// characters. A missing value
// gives nothing, and a line whose tokens all came out empty gives no line at all (nor does a
// line that came out empty). Control characters and invalid UTF-8 come out escaped. At most
// MAX_CAPTION_LINE_BYTES.
std::optional<std::string> expand_caption_line(std::string_view line, const CaptionFacts& facts,
                                               std::string_view date_format);

// A stored "2015:04:29 14:33:31" in a strftime-like format (%Y %y %m %d %e %H %I %M %S %p %b %B
// %F %T %%, and %-d style without padding). Empty format, or a text that is no such time, gives
// the text unchanged.
std::string format_capture_time(std::string_view stored, std::string_view format);

// The text wrapped to max_width; when that takes more than max_lines lines (and max_lines > 0),
// the text is shortened in the middle with "…", keeping as much of both ends as still fits in
// max_lines lines.
std::string wrap_within_lines(std::string_view text, const TextWidth& width, int max_width, int max_lines);

// A line that does not name the file, fitted to max_width in at most max_lines lines (1 when
// less): broken at " \u00b7 " and spaces (a word wider than the line between characters), and
// what the last line cannot hold cut off with "\u2026" at its end.
std::string fit_caption_line(std::string_view text, const TextWidth& width, int max_width, int max_lines);

// The caption of one photo, its lines joined with "\n": file-name lines wrapped to max_width,
// every other line fitted to it, on one line, or on more where the caption takes fewer than
// `line_budget` lines (the lines its cell was sized for). The default template's lines are left
// as they have always been drawn.
std::string caption_text(const CaptionSetup& setup, bool include_filename, bool include_datetime,
                         const CaptionFacts& facts, const TextWidth& width, int max_width, int line_budget = 0);

// A token in braces that names none of the tokens ("{camara}"): where it stands in the template,
// in bytes, and its name.
struct UnknownToken {
  std::size_t offset = 0;
  std::size_t length = 0;
  std::string name;
};
std::vector<UnknownToken> unknown_caption_tokens(std::string_view text_template);

// The most lines any photo's caption can take, for sizing the cells before any photo is read:
// file-name lines are counted as wrapped, every other line as one (photo details are not known
// yet, so a line that some photos leave out is still reserved). A file-name line that also shows
// details or the capture time counts as many lines as the limit on a name's lines allows.
int caption_line_budget(const PathList& paths, const CaptionSetup& setup, bool include_filename, bool include_datetime,
                        const TextWidth& width, int max_width);

// The most lines a caption can take at any width: every line once, file-name lines as many times
// as the limit on a name's lines allows. 0 when names have no limit.
int caption_line_cap(const CaptionSetup& setup, bool include_filename, bool include_datetime);

}  // namespace tabulon
