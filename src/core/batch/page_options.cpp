// Parsing and applying tabulon-render's page setup options.
#include "core/batch/page_options.h"

#include "core/batch/render_command.h"
#include "core/project/project.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace tabulon {

namespace {

// Accepts a text only when all of it is one number: "12mm" stops at the 'm', and a leading space
// or plus sign is refused. from_chars ignores the locale, so the decimal sign is a point
// everywhere. It also reads "inf" and "nan"; isfinite drops them here, because a NaN would pass
// the callers' "below low or above high" tests.
std::optional<double> parse_number(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Both bounds are allowed values. `option` is only the word that opens the message, and int()
// spares the reader the six decimals std::to_string gives a double.
double millimetres(const std::string& option, const std::string& text, double low, double high) {
  const auto value = parse_number(text);
  if (!value || *value < low || *value > high)
    throw UsageError(option + " '" + text + "' is not a number of millimetres from " + std::to_string(int(low)) +
                     " to " + std::to_string(int(high)));
  return *value;
}

// Keeps empty parts, so n separators give n + 1 parts: "10,,5" becomes "10", "" and "5", and an
// empty text gives one empty part. The --margins branch relies on this, since an empty part then
// fails as a number and is not silently skipped.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    // For the last part `end` is npos, so the count is far too large and substr cuts it at the end
    // of the text. After a trailing separator `start` equals the size, which substr allows and
    // answers with an empty part.
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// Turns a missing result of parse_colour into a UsageError, so callers can store the returned
// colour without a check.
Colour colour(const std::string& option, const std::string& text) {
  const auto parsed = parse_colour(text);
  if (!parsed) throw UsageError(option + " '" + text + "' is no colour: use #rrggbb, white, black or grey");
  return *parsed;
}

}  // namespace

// Asks whether an option was given and not what it holds, so --gutter 0 counts.
// RenderRequest::has_page_options uses the answer to refuse these options beside a project, which
// is why a new field belongs in this list too.
bool PageOptionsRequest::any() const {
  return grid || custom_paper || margins || gutter_mm || cell_shape || header || footer || background || frame_mm ||
         frame_colour || preset;
}

// Each branch calls `value` once, since the callback may consume the next argument; an unknown
// name returns false before any call. The grid is not read here: parse_render_arguments fills it
// from --layout.
bool parse_page_option(const std::string& name, const std::function<std::string()>& value,
                       PageOptionsRequest& request) {
  if (name == "--custom-size") {
    const std::string text = value();
    // The first x or X parts the two numbers, so "210x297" gives 210 and 297. A second x stays in
    // the height part and makes it fail.
    std::size_t sign = text.find_first_of("xX");
    const auto width = sign == std::string::npos ? std::nullopt : parse_number(text.substr(0, sign));
    // Without the test on `sign`, npos + 1 would wrap to 0 and the whole text would be read as the
    // height.
    const auto height = sign == std::string::npos ? std::nullopt : parse_number(text.substr(sign + 1));
    if (!width || !height || *width < MIN_PAPER_SIDE_MM || *width > MAX_PAPER_SIDE_MM ||
        *height < MIN_PAPER_SIDE_MM || *height > MAX_PAPER_SIDE_MM)
      throw UsageError("custom size '" + text + "' is not WIDTHxHEIGHT in millimetres, each from 50 to 1200");
    request.custom_paper = PaperSizeMm{*width, *height};
  } else if (name == "--margins") {
    const std::string text = value();
    std::vector<double> sides;
    // Each part is checked before the parts are counted, so "1,2,x" is reported as a bad margin
    // and not as a wrong number of values.
    for (const std::string& part : split(text, ',')) sides.push_back(millimetres("margin", part, 0, MAX_MARGIN_MM));
    if (sides.size() == 1) {
      request.margins = MarginsMm{sides[0], sides[0], sides[0], sides[0]};
    } else if (sides.size() == 4) {
      // The values go in as typed, in the order top, right, bottom, left that the message names,
      // so the order of MarginsMm's members matters here.
      request.margins = MarginsMm{sides[0], sides[1], sides[2], sides[3]};
    } else {
      throw UsageError("margins '" + text + "': give one value or four (top,right,bottom,left) in millimetres");
    }
  } else if (name == "--gutter") {
    request.gutter_mm = millimetres("gutter", value(), 0, MAX_GUTTER_MM);
  } else if (name == "--cell-shape") {
    const std::string text = value();
    request.cell_shape = cell_shape_for_name(text);
    if (!request.cell_shape)
      throw UsageError("unknown cell shape '" + text + "': use square, area, 3:2, 2:3, 4:3 or 3:4");
  } else if (name == "--header" || name == "--footer") {
    std::string text = value();
    // The limit is in bytes, so a UTF-8 letter outside ASCII uses up more than one. In the message
    // substr(2) takes the dashes off the option's name.
    if (text.size() > MAX_PAGE_TEXT_BYTES)
      throw UsageError("the " + name.substr(2) + " is longer than " + std::to_string(MAX_PAGE_TEXT_BYTES) + " bytes");
    (name == "--header" ? request.header : request.footer) = std::move(text);
  } else if (name == "--background") {
    request.background = colour("background", value());
  } else if (name == "--frame") {
    request.frame_mm = millimetres("frame", value(), 0, MAX_FRAME_MM);
  } else if (name == "--frame-colour" || name == "--frame-color") {
    request.frame_colour = colour("frame colour", value());
  } else if (name == "--preset") {
    request.preset = value();
    // "--preset=" reaches this point with an empty value, which the value callback does not
    // refuse.
    if (request.preset->empty()) throw UsageError("option --preset needs a name");
  } else {
    return false;
  }
  return true;
}

// Returns at once when no preset was asked for or when apply_page_preset reports success; the rest
// only builds the error. It has to run before apply_page_options, because the help text says the
// other options change the preset further.
void apply_page_preset_option(const PageOptionsRequest& request, Project& project) {
  if (!request.preset || apply_page_preset(*request.preset, project)) return;
  const std::vector<std::string> names = page_preset_names();
  std::string saved;
  // Builds a quoted list for the message: the names Album and Wide give 'Album', 'Wide'.
  for (const std::string& name : names) saved += (saved.empty() ? "'" : ", '") + name + "'";
  throw UsageError("there is no page setup preset named '" + *request.preset + "'; " +
                   (names.empty() ? std::string("none are saved") : "the saved ones are " + saved));
}

// Options that were not given leave the project's value alone, whether it came from a preset or
// was there before. The first four fields are copied as optionals, and the others are unwrapped
// into plain values.
void apply_page_options(const PageOptionsRequest& request, Project& project) {
  PageSetup& page = project.page;
  if (request.grid) page.grid = request.grid;
  if (request.custom_paper) page.custom_paper = request.custom_paper;
  if (request.margins) page.margins = request.margins;
  if (request.gutter_mm) page.gutter_mm = request.gutter_mm;
  if (request.cell_shape) page.cell_shape = *request.cell_shape;
  if (request.header) page.header = *request.header;
  if (request.footer) page.footer = *request.footer;
  if (request.background) page.background = *request.background;
  if (request.frame_mm) page.frame_mm = *request.frame_mm;
  if (request.frame_colour) page.frame_colour = *request.frame_colour;
}

// render_usage_text places this text between its own page options and the caption options.
const char* page_options_usage_text() {
  return R"(Page setup (photos only):
  --layout ROWSxCOLUMNS   besides the presets above, any grid from 1x1 to 20x20
  --custom-size WxH       a paper of W by H millimetres, each from 50 to 1200 (instead of --paper)
  --margins MM            page margins in millimetres: one value, or four as top,right,bottom,left
                          (default: 15.24, that is 180 pixels)
  --gutter MM             space between cells in millimetres (default: the space left over,
                          shared out)
  --cell-shape SHAPE      square (default), area (each cell takes its share of the page, so the
                          photos fill it), or a fixed width:height of 3:2, 2:3, 4:3 or 3:4
  --header TEXT, --footer TEXT
                          a line at the top or bottom of every page; {page}, {pages},
                          {project} and {date} stand for the page number, the page count, the
                          project's name (its file's, without .tabulon) and today's date; a
                          footer with {page} replaces the page number
  --background COLOUR     the paper's colour: #rrggbb, white (default), black or grey
  --frame MM              a frame this wide around each photo (default: 0, none)
  --frame-colour COLOUR   the frame's colour (default: black)
  --preset NAME           a page setup saved in the window with "Save Page Setup As..."; the
                          options above change it further
)";
}

}  // namespace tabulon
