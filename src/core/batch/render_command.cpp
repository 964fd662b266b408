// Parsing tabulon-render's command line and the texts it shows.
#include "core/batch/render_command.h"

#include "core/catalogue.h"
#include "core/constants.h"
#include "core/paths.h"
#include "core/strings/ascii.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

#include <nlohmann/json.hpp>

namespace tabulon {

namespace {

// "out/", "/", "." and ".." name folders; the format's extension would make them hidden files.
bool names_a_folder(const std::string& output) {
  const std::string last = file_name_of(output);
  return last.empty() || last == "." || last == "..";
}

// Gives a number only when the whole text is one: "12px", an empty text, a leading plus sign and a
// value too large for int all give nothing. Negative numbers do pass, so callers test the range
// themselves.
std::optional<int> parse_int(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Expects the name without a dot, as --format gives it; choose_export_format removes the dot of a
// file extension before calling. An unknown name gives nothing, and each caller decides whether
// that is an error.
std::optional<ExportFormat> format_for_name(std::string_view name) {
  const std::string key = ascii_lower(name);
  if (key == "jpg" || key == "jpeg") return ExportFormat::Jpg;
  if (key == "png") return ExportFormat::Png;
  if (key == "pdf") return ExportFormat::Pdf;
  if (key == "tif" || key == "tiff") return ExportFormat::Tiff;
  return std::nullopt;
}

}  // namespace

// Lists the options that a project file brings itself, so that parse_render_arguments can refuse
// them beside one. The output format, JPEG quality, page range and PDF text are left out and may
// go with a project. A new page option missing from this list would be accepted there without
// complaint.
bool RenderRequest::has_page_options() const {
  return paper || layout || fit || order || descending || include_filename || include_datetime ||
         include_page_number || font_path || font_size || auto_rotate || caption.any() || page_setup.any();
}

namespace {

// A term by its stored text exactly, else by its command-line name in any letter case.
template <class Terms, class FromStored>
auto term_for_name(Terms terms, FromStored from_stored, std::string_view name) -> decltype(from_stored(name)) {
  // The stored text is tried first and unchanged, so a paper's full name has to match as
  // `from_stored` expects it.
  if (const auto id = from_stored(name)) return id;
  const std::string lower = ascii_lower(name);
  // Only the typed name is lowered, so an entry's `cli` text has to be in lower case to be found.
  for (const auto& entry : terms)
    if (lower == entry.cli) return entry.id;
  return std::nullopt;
}

}  // namespace

std::optional<Paper> paper_for_name(std::string_view name) {
  return term_for_name(paper_terms(), paper_from_stored, name);
}

// An empty result is not final here: parse_render_arguments then tries the text as a free grid.
std::optional<Layout> layout_for_name(std::string_view name) {
  return term_for_name(layout_terms(), layout_from_stored, name);
}

// The table's own names come first, and the aliases are looked up only when those fail. A crop
// side on either axis maps to the same mode: fill-left and fill-top both give fill_start. Alias
// keys must be in lower case, since the lookup uses the lowered name.
std::optional<FitMode> fit_for_name(std::string_view name) {
  // Besides the table's names, the sides a start or an end crops from.
  static const std::map<std::string, FitMode> aliases = {
      {"fill-centre", FitMode::fill_center}, {"fill-left", FitMode::fill_start}, {"fill-top", FitMode::fill_start},
      {"fill-right", FitMode::fill_end},     {"fill-bottom", FitMode::fill_end},
  };
  if (const auto fit = term_for_name(fit_terms(), fit_from_stored, name)) return fit;
  const auto it = aliases.find(ascii_lower(name));
  if (it == aliases.end()) return std::nullopt;
  return it->second;
}

bool is_project_path(std::string_view path) {
  // The bare extension ".tabulon" is taken for a photo's name, as it always was.
  return path.size() > std::string_view(PROJECT_EXT).size() && has_project_extension(path);
}

// Decides in a fixed order: the requested format, then the output's extension, then the fallback.
// "page.jpg" with a PDF fallback therefore gives JPG, while "page.xyz" with the same fallback
// gives PDF. Only when all three fail does it throw.
ExportFormat choose_export_format(std::string_view output, std::optional<ExportFormat> requested,
                                  std::optional<ExportFormat> fallback) {
  if (requested) return *requested;
  const std::string extension = split_extension(output).extension;
  if (!extension.empty()) {
    // The extension still carries its dot, which substr(1) drops. An extension that names no
    // format is not an error at this point; the fallback gets its turn.
    if (const auto format = format_for_name(extension.substr(1))) return *format;
  }
  if (fallback) return *fallback;
  throw UsageError("cannot tell the format from '" + std::string(output) +
                   "': name it .jpg, .png, .pdf or .tiff, or give --format");
}

// Works in two passes. The loop reads the arguments one by one and checks each value on its own;
// the tests after it compare options with each other and with the inputs, which makes their order
// on the command line irrelevant there. Anything that cannot be used ends in a UsageError, so a
// returned request has passed these checks unless it asks for help or the version.
RenderRequest parse_render_arguments(const std::vector<std::string>& arguments) {
  RenderRequest request;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "-" and an empty argument count as inputs, and testing for empty first keeps
    // argument[0] valid. After "--" everything is an input, which lets a photo's name begin with a
    // dash.
    if (options_ended || argument == "-" || argument.empty() || argument[0] != '-') {
      request.inputs.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    // "--name=value" and "--name value" are the same; short options take the next argument.
    std::string name = argument;
    // Stays unset when there is no '=', which differs from an empty value: "--font=" attaches an
    // empty text and so does not take the next argument.
    std::optional<std::string> attached;
    // Only the first '=' splits, so "--caption=a=b" has the value "a=b". A short option is never
    // split: "-o=x" stays whole and ends as an unknown option.
    if (const std::size_t equals = argument.find('='); argument.rfind("--", 0) == 0 && equals != std::string::npos) {
      name = argument.substr(0, equals);
      attached = argument.substr(equals + 1);
    }
    // Without an attached value this advances the loop's own index, so the next argument is
    // consumed and not read again as an option or input. A branch must therefore call it once
    // only. The argument is taken whatever it looks like: in "-o -q" the output's name is "-q".
    auto value = [&]() -> std::string {
      if (attached) return *attached;
      if (i + 1 >= arguments.size()) throw UsageError("option " + name + " needs a value");
      return arguments[++i];
    };
    // Each option without a value calls this, because otherwise the text in something like
    // "--quiet=yes" would be dropped without a word.
    auto flag = [&]() {
      if (attached) throw UsageError("option " + name + " takes no value");
    };

    if (name == "-o" || name == "--output") {
      request.output = value();
      if (request.output.empty()) throw UsageError("option " + name + " needs a file name");
    } else if (name == "-f" || name == "--format") {
      const std::string text = value();
      request.format = format_for_name(text);
      if (!request.format) throw UsageError("unknown format '" + text + "': use jpg, png, pdf or tiff");
    } else if (name == "--paper") {
      const std::string text = value();
      request.paper = paper_for_name(text);
      if (!request.paper)
        throw UsageError("unknown paper '" + text + "': use a4, letter, 4r, 5r, a3, a5, b5, legal, tabloid or 8x10, each also with -landscape");
    } else if (name == "--layout") {
      const std::string text = value();
      request.layout = layout_for_name(text);
      // A grid that is no named layout, such as 5x7, leaves `layout` empty and goes into
      // page_setup.grid, from where apply_page_options hands it to the project. The error is
      // raised only when both readings fail.
      if (!request.layout) request.page_setup.grid = parse_grid(text);
      if (!request.layout && !request.page_setup.grid)
        throw UsageError("unknown layout '" + text + "': use rows x columns from 1x1 to 20x20, such as 6x4, 4x3, 2x2, 3x3, 4x6 or 3x4");
    } else if (parse_page_option(name, value, request.page_setup)) {
    } else if (name == "--fit") {
      const std::string text = value();
      request.fit = fit_for_name(text);
      if (!request.fit)
        throw UsageError("unknown fit '" + text + "': use fit, fill-center, fill-start or fill-end");
    } else if (name == "--sort") {
      // Lowered before the comparisons, so any letter case works; the error message shows the
      // lowered text too.
      const std::string text = ascii_lower(value());
      if (text == "natural")
        request.order = PhotoOrder::natural;
      else if (text == "name")
        request.order = PhotoOrder::name;
      else if (text == "date")
        request.order = PhotoOrder::date;
      else if (text == "taken")
        request.order = PhotoOrder::taken;
      else if (text == "none")
        request.order = PhotoOrder::given;
      else
        throw UsageError("unknown sort '" + text + "': use natural, name, date, taken or none");
    } else if (name == "--descending") {
      flag();
      request.descending = true;
    } else if (name == "--filename" || name == "--no-filename") {
      flag();
      request.include_filename = name == "--filename";
    } else if (name == "--timestamp" || name == "--no-timestamp") {
      flag();
      request.include_datetime = name == "--timestamp";
    } else if (name == "--page-numbers" || name == "--no-page-numbers") {
      flag();
      request.include_page_number = name == "--page-numbers";
    } else if (name == "--auto-rotate" || name == "--no-auto-rotate") {
      flag();
      request.auto_rotate = name == "--auto-rotate";
    } else if (name == "--font") {
      request.font_path = value();
      if (request.font_path->empty()) throw UsageError("option --font needs a file name");
    } else if (name == "--font-size") {
      const std::string text = value();
      request.font_size = parse_int(text);
      // parse_int has already refused "12px" and numbers too large for int; zero and negative
      // sizes are caught by the range test.
      if (!request.font_size || *request.font_size < 1 || *request.font_size > 1000)
        throw UsageError("font size '" + text + "' is not a whole number from 1 to 1000");
    } else if (parse_caption_option(name, value, request.caption)) {
      // Brings the pixel size worked out from --font-points into the field that --font-size fills,
      // so both options end in the same place.
      if (request.caption.font_size) request.font_size = request.caption.font_size;
    } else if (name == "--pages" || name == "--shard") {
      // Both options fill the same field, and a second one is refused instead of replacing the
      // first. The test comes before value() is called, so the clash is reported even if the
      // second value is missing or malformed.
      if (request.pages) throw UsageError("give one of --pages and --shard, once");
      request.pages = name == "--pages" ? parse_page_range(value()) : parse_shard(value());
    } else if (name == "--plan") {
      flag();
      request.plan = true;
    } else if (name == "--from-plan") {
      request.from_plan = value();
      if (request.from_plan->empty()) throw UsageError("option --from-plan needs a file name");
    } else if (name == "--progress") {
      const std::string text = ascii_lower(value());
      if (text != "json" && text != "bar")
        throw UsageError("unknown progress '" + text + "': use bar (the default) or json");
      // Assigned either way, so a later "--progress bar" undoes an earlier "--progress json".
      request.progress_json = text == "json";
    } else if (name == "--pdf-text") {
      flag();
      request.pdf_text = true;
    } else if (name == "--jpeg-quality") {
      const std::string text = value();
      request.jpeg_quality = parse_int(text);
      if (!request.jpeg_quality || *request.jpeg_quality < 1 || *request.jpeg_quality > 100)
        throw UsageError("JPEG quality '" + text + "' is not a whole number from 1 to 100");
    } else if (name == "-q" || name == "--quiet") {
      flag();
      request.quiet = true;
    } else if (name == "--strict") {
      flag();
      request.strict = true;
    } else if (name == "-h" || name == "--help") {
      flag();
      // The loop carries on after this, so a wrong option later on the line is still reported in
      // place of the help text.
      request.help = true;
    } else if (name == "--version") {
      flag();
      request.version = true;
    } else {
      // Short options cannot be joined: "-qf" matches no branch and ends here.
      throw UsageError("unknown option " + name + " (see --help)");
    }
  }
  // Help and version need neither inputs nor an output, so they leave before the tests below. The
  // caller has to look at these two flags first, as the other fields may be incomplete or
  // contradict each other.
  if (request.help || request.version) return request;

  if (request.plan && request.pages)
    throw UsageError("--plan shows the whole job; --pages and --shard choose what to render");
  if (request.plan && request.from_plan) throw UsageError("--plan makes a plan; --from-plan renders one");
  if (request.from_plan && request.order)
    throw UsageError("--from-plan brings the photos in their order; --sort does not apply");
  // With a plan the inputs may be empty or hold exactly one project file; one photo, one folder or
  // any second input is refused.
  if (request.from_plan &&
      (request.inputs.size() > 1 || (request.inputs.size() == 1 && !is_project_path(request.inputs.front()))))
    throw UsageError("--from-plan brings the photos: name no photos or folders, only a project for its options");
  if (request.inputs.empty() && !request.from_plan)
    throw UsageError("nothing to render: name a project file, photos or folders");
  // A plan may go without -o, but an output given with --plan still has to pass the folder test
  // that follows.
  if (request.output.empty() && !request.plan) throw UsageError("no output file: give -o FILE");
  if (!request.output.empty() && names_a_folder(request.output))
    throw UsageError("the output '" + request.output + "' names a folder: give a file name");
  // Looks at all inputs and not just the first, so a project named after some photos is noticed as
  // well. Two projects are then refused by the same count test.
  const bool project = std::any_of(request.inputs.begin(), request.inputs.end(),
                                   [](const std::string& input) { return is_project_path(input); });
  if (project && request.inputs.size() > 1)
    throw UsageError("a project file is rendered on its own, without other photos or projects");
  // Holds for the project named beside --from-plan too, since there it is named for its options.
  if (project && request.has_page_options())
    throw UsageError("page, caption, font and sort options apply to photos; a project brings its own");
  // An unset order differs from all three values, so --descending alone is refused, as it is with
  // natural or none. It cannot go with --from-plan either, because that option has already ruled
  // out --sort.
  if (request.descending && request.order != PhotoOrder::name && request.order != PhotoOrder::date &&
      request.order != PhotoOrder::taken)
    throw UsageError("--descending needs --sort name, date or taken");
  return request;
}

// Joins two raw strings around the page setup options and then swaps the %CAPTIONS% line for the
// caption options, so those two groups of options are described next to the code that parses them.
std::string render_usage_text() {
  std::string text = std::string(R"(Usage: tabulon-render [OPTIONS] -o OUTPUT PROJECT.tabulon
       tabulon-render [OPTIONS] -o OUTPUT PHOTO_OR_FOLDER...
       tabulon-render [OPTIONS] --plan PROJECT_OR_PHOTOS... > plan.json
       tabulon-render [OPTIONS] --from-plan plan.json [PROJECT.tabulon] --shard K/N -o OUTPUT

Lays photos out in a grid on 300-dpi pages and writes them as the Tabulon window exports them,
without a display. A project file brings its photos and every page option; photos and folders
(searched for JPEG, PNG, HEIF and WebP files, in file-browser order) take the options below.

Output:
  -o, --output FILE       the file to write. JPG and PNG write one file per page: with more than
                          one page they are FILE_1.jpg, FILE_2.jpg, ...
  -f, --format FORMAT     jpg, png, pdf or tiff. Without it the format comes from the output's
                          extension, or from the project. The output always gets the format's
                          extension (.jpeg becomes .jpg, .tif becomes .tiff).

Pages (photos only):
  --paper PAPER           a4 (default), letter, 4r or 5r, a3, a5, b5 (JIS), legal, tabloid or 8x10,
                          each also as -landscape (a4-landscape); or the paper's full name as the
                          window shows it
  --layout ROWSxCOLUMNS   6x4 (default), 4x3, 2x2 or 3x3 on upright paper;
                          4x6 (default), 3x4, 2x2 or 3x3 on landscape paper
  --fit MODE              fit (default), fill-center, fill-start (left/top) or fill-end
                          (right/bottom)
  --sort ORDER            natural (default: file-browser order, as after adding images),
                          name (file name), date (file modification time), taken (EXIF capture
                          time; photos without one last) or none (as given)
  --descending            with --sort name, date or taken: the other way round
  --filename, --no-filename             file names under the photos (default: on)
  --timestamp, --no-timestamp           EXIF capture times under the photos (default: on)
  --page-numbers, --no-page-numbers     page numbers (default: on)
  --auto-rotate, --no-auto-rotate       turn photos upright from their EXIF orientation, as
                                        the window does when adding them (default: on)
  --font FILE             a TrueType or OpenType caption font (default: Poppins Regular)
  --font-size N           caption size in pixels at 300 dpi (default: 26)

)" + std::string(page_options_usage_text()) + R"(
%CAPTIONS%

Splitting a job over machines (a page depends only on the photo order and the options):
  --pages FIRST-LAST      render only these pages of the whole job (3-7, 5-, or one page); page
                          numbers, caption sizes and file names stay those of the whole job.
                          JPG and PNG pages keep their names (FILE_5.jpg); a PDF or TIFF holds
                          the range in one file named FILE.pages-FIRST-LAST.pdf
  --shard K/N             the K-th of N consecutive page ranges of equal size (within a page);
                          a shard after the last page renders nothing and succeeds
  --shard auto[/N]        K and N from a job array engine: JOB_COMPLETION_INDEX (a Kubernetes
                          Indexed Job; give N), SLURM_ARRAY_TASK_ID with SLURM_ARRAY_TASK_COUNT,
                          _MIN and _STEP (a Slurm job array, stepped ones too) or
                          AWS_BATCH_JOB_ARRAY_INDEX (give N). These
                          variables are read only with an explicit --shard auto, never otherwise
  --plan                  print the job's plan as JSON on standard output without rendering:
                          page count, photos per page, the sort applied, each photo's page and
                          the photos left out as missing; needs no -o
  --from-plan FILE        render the photos of a plan in exactly its order (photos added to a
                          folder meanwhile cannot shift pages); page options as usual, or one
                          project file for its options
  --progress bar|json     bar (default): the bar on a terminal, page lines otherwise; json: one
                          JSON object per line on standard error, with page, pages,
                          photos_done, photos, failures, seconds and seconds_left; every
                          message comes as a JSON object too ({"event": "warning", ...})

PDF:
  --pdf-text              captions and page numbers as real text (searchable, copyable, sharp at
                          any size) over the photos, with the project's name as the Title
  --jpeg-quality N        JPEG quality of the pictures in a PDF, 1 to 100 (default: 95, as the
                          exported JPG pages)

Other:
  -q, --quiet             no progress and no summary on standard error
      --strict            exit with status 1 when any photo could not be placed
  -h, --help              this text
      --version           the program's version

Progress goes to standard error; the renderer's diagnostic lines go to standard output.
A photo that is missing is reported and left out; one that cannot be read is reported and its
cell left empty, as in the window, and the last line names the photos that could not be placed.
No output file may be one of the photos. Exit status: 0 when the output was written, 1 when it
could not be, when no photo at all could be placed or (with --strict) any photo could not, 2 for a
command line that cannot be run, 128 + the signal's number when INT, TERM or HUP stopped it
(after the photo being drawn; an unfinished file is removed).
)");
  // 11 is the length of "%CAPTIONS%" and its line break. The marker line must stay in the text
  // above exactly like this: if it were not found, replace would get npos as its position and
  // throw std::out_of_range. The inserted text ends with its own line break, which keeps the blank
  // line before the next heading.
  text.replace(text.find("%CAPTIONS%\n"), 11, caption_usage_text());
  return text;
}

// Writes minutes and seconds, with hours in front only when there are any: 65 gives "1:05" and
// 3725 gives "1:02:05". Minutes are padded to two digits only behind hours.
std::string format_duration(double seconds) {
  // Rounding to whole seconds comes before the split, so 59.6 becomes 60 and shows as "1:00",
  // never as "0:60". A negative duration is shown as zero.
  const long long total = std::max(0LL, static_cast<long long>(std::llround(seconds)));
  const long long hours = total / 3600, minutes = total / 60 % 60, rest = total % 60;
  // Even the largest long long gives at most 16 digits of hours; with ":mm:ss" and the closing
  // zero that makes 23 characters.
  char text[32];
  if (hours > 0)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", hours, minutes, rest);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", minutes, rest);
  return text;
}

std::string progress_line(int done, int total) { return "page " + std::to_string(done) + "/" + std::to_string(total); }

// Gives one JSON object without a line break at its end, so the caller has to part the lines. The
// value of seconds_left stays null until a page is finished, which tells a reader "not known yet"
// apart from 0.
std::string progress_json_line(const ProgressReport& report) {
  // Rounds to thousandths: 1.23456 becomes 1235 after scaling and rounding, and so 1.235.
  const auto rounded = [](double seconds) { return std::round(seconds * 1000) / 1000; };
  // The ordered type keeps the keys in the order written here; plain nlohmann::json would sort
  // them by name.
  nlohmann::ordered_json line = {
      {"event", "page"},
      {"page", report.page},
      {"pages_done", report.pages_done},
      {"pages", report.pages},
      {"photos_done", report.photos_done},
      {"photos", report.photos},
      {"failures", report.failures},
      {"seconds", rounded(report.seconds)},
      {"seconds_left", nullptr},
  };
  // The estimate is the mean time per finished page times the pages left: 10 seconds for 4 of 10
  // pages gives 2.5 * 6 = 15. The condition avoids a division by zero, and the max keeps the
  // result from going negative should pages_done exceed pages.
  if (report.pages_done > 0)
    line["seconds_left"] =
        rounded(report.seconds / report.pages_done * std::max(0, report.pages - report.pages_done));
  // dump() without an indent writes everything on one line, as the json progress form promises.
  return line.dump();
}

// Builds the text behind the bar first, because the bar takes whatever width that text leaves. The
// result has no line break and no carriage return; placing it on the terminal is up to the caller.
std::string progress_bar(int done, int total, double elapsed_seconds, int width) {
  std::string tail = "  " + std::to_string(done) + "/" + std::to_string(total) + " pages";
  // Time left is shown only while the job is under way: at 0 pages there is no mean to go by. With
  // 3 of 12 pages after 30 seconds it is 10 * 9 = 90 seconds, shown as "1:30 left".
  if (done > 0 && done < total) tail += "  " + format_duration(elapsed_seconds / done * (total - done)) + " left";
  if (done >= total && total > 0) tail += "  " + format_duration(elapsed_seconds);
  // The 2 stands for the brackets. At width 40 the tail "  3/12 pages  1:30 left" has 23
  // characters, which leaves 15 for the bar. The bar never gets shorter than 10, so on a narrow
  // terminal the line can be longer than `width`.
  const int bar_width = std::max(10, width - static_cast<int>(tail.size()) - 2);
  // Rounds down, so the bar is full only at the end: 15 * 3 / 12 gives 3 marks. The product is
  // taken in long long to keep it from overflowing int, and a total of 0 gives an empty bar
  // instead of a division by zero. Capping `done` at `total` keeps `filled` within the bar; beyond
  // it, the count of dashes below would be negative and turn into a huge size.
  const int filled =
      total > 0 ? static_cast<int>(static_cast<long long>(bar_width) * std::min(done, total) / total) : 0;
  return "[" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(bar_width - filled), '-') + "]" + tail;
}

}  // namespace tabulon
