// Parsing tabulon-render's caption options.
#include "core/batch/caption_arguments.h"

#include "core/batch/render_command.h"
#include "core/caption/caption_template.h"
#include "core/project/caption_record.h"
#include "core/strings/ascii.h"

#include <charconv>
#include <cstdlib>

namespace tabulon {

namespace {

// A shell hands "\n" over as two characters; in a template they mean a new line.
std::string template_lines(const std::string& text) {
  std::string lines;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The test on i + 1 keeps a backslash at the very end as an ordinary character. A backslash
    // cannot itself be escaped: of the three characters \\n the first stays and the other two
    // become a line break.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      lines += '\n';
      // Steps over the 'n'; the loop's own increment then moves past it to the next character.
      ++i;
    } else {
      lines += text[i];
    }
  }
  return lines;
}

}  // namespace

// Writes a field only when its option was given, so everything else in `caption` keeps its value.
// The font size is not part of this: parse_render_arguments copies it into the request instead.
void CaptionArguments::apply(CaptionSetup& caption) const {
  // The comparison works on text already converted by template_lines, so a \n typed as two
  // characters still matches a line break in the default.
  if (text_template) caption.text_template = *text_template == DEFAULT_CAPTION_TEMPLATE ? "" : *text_template;
  if (date_format) caption.date_format = *date_format;
  if (name_lines) caption.name_line_limit = *name_lines;
  if (colour) caption.colour = *colour;
  if (align) caption.align = *align;
  if (place) caption.place = *place;
}

// Calls `value` once, and only inside the branch that knows `name`, because the callback may use
// up the next command-line argument. An unknown name returns false with nothing consumed, so the
// caller can go on to its other options.
bool parse_caption_option(const std::string& name, const std::function<std::string()>& value, CaptionArguments& into) {
  if (name == "--caption") {
    into.text_template = template_lines(value());
    // The length is taken after conversion, so a typed \n counts as one byte and not two.
    if (into.text_template->size() > MAX_CAPTION_TEMPLATE_BYTES)
      throw UsageError("the caption template is longer than " + std::to_string(MAX_CAPTION_TEMPLATE_BYTES) + " bytes");
    if (const std::vector<UnknownToken> unknown = unknown_caption_tokens(*into.text_template); !unknown.empty())
      throw UsageError("unknown caption token '{" + unknown.front().name +
                       "}': use {name}, {stem}, {folder}, {index}, {taken}, {camera}, {lens}, {exposure}, "
                       "{aperture}, {iso} or {focal}");
  } else if (name == "--date-format") {
    const std::string text = value();
    const std::string key = ascii_lower(text);
    // The two keywords match in any letter case, but a format is kept as typed, since strftime
    // tells %m (month) from %M (minute).
    into.date_format = key == "raw" ? std::string() : key == "iso" ? std::string(DATE_FORMAT_ISO) : text;
  } else if (name == "--name-lines") {
    const std::string text = value();
    int lines = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), lines);
    // An empty text and a number too large for int set `error`; "3x" stops short of the end; "-1"
    // parses and then fails the range test.
    if (error != std::errc() || end != text.data() + text.size() || lines < 0 || lines > MAX_NAME_LINE_LIMIT)
      throw UsageError("name lines '" + text + "' is not a whole number from 0 (no limit) to " +
                       std::to_string(MAX_NAME_LINE_LIMIT));
    into.name_lines = lines;
  } else if (name == "--caption-colour" || name == "--caption-color") {
    const std::string text = value();
    into.colour = colour_from_text(text);
    if (!into.colour) throw UsageError("unknown colour '" + text + "': use #rrggbb, such as #1f4e79");
  } else if (name == "--caption-align") {
    const std::string text = value();
    into.align = caption_align_from_text(text);
    if (!into.align) throw UsageError("unknown alignment '" + text + "': use left, center or right");
  } else if (name == "--caption-position") {
    const std::string text = value();
    into.place = caption_place_from_text(text);
    if (!into.place) throw UsageError("unknown caption position '" + text + "': use below or above");
  } else if (name == "--font-points") {
    const std::string text = value();
    char* end = nullptr;
    const double points = std::strtod(text.c_str(), &end);
    // An empty text needs its own test, because strtod then stops at the start, which is also the
    // end. The range is written as a negated "inside" test so that "nan", which strtod accepts, is
    // refused as well.
    if (text.empty() || end != text.c_str() + text.size() || !(points >= MIN_CAPTION_POINTS && points <= MAX_CAPTION_POINTS))
      throw UsageError("font points '" + text + "' is not a size from 0.5 to 240, such as 6.5");
    // The help text pairs 6.2 points with 26 pixels, in line with 6.2 / 72 * 300 = 25.8.
    into.font_size = caption_points_to_pixels(points);
    into.points_text = text;
  } else {
    return false;
  }
  return true;
}

// The raw string prints \n as the two characters a user types. It has to end with a line break,
// because render_usage_text replaces its marker line, line break included, with this text.
const char* caption_usage_text() {
  return R"(Captions (photos only):
  --caption TEMPLATE      what each caption says, lines parted by \n; tokens {name}, {stem},
                          {folder}, {index}, {taken}, {taken:FORMAT}, {camera}, {lens},
                          {exposure}, {aperture}, {iso}, {focal}; {token|TEXT} gives TEXT when
                          the photo has no value. A missing value gives nothing, and a line left
                          with nothing is left out; a name in braces that is no token is
                          refused. Default: {name}\n{taken|N/A}, whose lines --no-filename and
                          --no-timestamp drop
  --date-format FORMAT    how {taken} is written: raw (default: as the camera stored it), iso
                          (2015-04-29 14:33:31) or a strftime format such as %d.%m.%Y
  --name-lines N          file names longer than N lines are shortened in the middle with an
                          ellipsis (default: 2; 0 for no limit)
  --font-points P         the caption size in points, as the window shows it (6.2 is 26 pixels)
  --caption-colour COLOUR #rrggbb (default: #000000)
  --caption-align SIDE    left, center (default) or right
  --caption-position SIDE below (default) or above the photos
)";
}

}  // namespace tabulon
