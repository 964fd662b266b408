// The command line of tabulon-render: its options, their short names for catalogue entries, the
// choice of export format, and the progress line. Plain values only; nothing here touches files.
#pragma once

#include "core/batch/page_options.h"
#include "core/batch/caption_arguments.h"
#include "core/batch/shard.h"
#include "core/catalogue.h"
#include "core/export/export_naming.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tabulon {

// A command line that cannot be run as written; the text is one line for the user.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class PhotoOrder {
  natural,  // the window's order after adding images: file-browser order, each path once
  name,     // the window's "Filename" sort
  date,     // the window's "Date" sort (file modification time)
  taken,    // the window's "Date Taken" sort (EXIF DateTimeOriginal)
  given,    // the order of the command line, folders in file-browser order
};

struct RenderRequest {
  std::vector<std::string> inputs;  // one project file, or photos and folders
  std::string output;
  std::optional<ExportFormat> format;
  // Page options; absent means the window's default. Only photos take them: a project has its own.
  std::optional<Paper> paper;
  std::optional<Layout> layout;
  std::optional<FitMode> fit;
  std::optional<PhotoOrder> order;
  bool descending = false;
  std::optional<bool> include_filename;
  std::optional<bool> include_datetime;
  std::optional<bool> include_page_number;
  std::optional<std::string> font_path;
  std::optional<int> font_size;
  CaptionArguments caption;
  // Photos come in upright from their EXIF orientation, as when the window adds them.
  std::optional<bool> auto_rotate;
  PageOptionsRequest page_setup;  // grid, custom paper, margins, gutter, cell shape, texts, colours
  // Splitting a job over machines: one part of its pages, its plan, and progress for programs.
  std::optional<PageSelection> pages;       // --pages or --shard
  bool plan = false;                        // print the job's plan instead of rendering
  std::optional<std::string> from_plan;     // the photos and their order from a plan file
  bool progress_json = false;               // --progress json
  bool pdf_text = false;                    // captions and page numbers as text in a PDF
  std::optional<int> jpeg_quality;          // of a PDF's pictures
  bool quiet = false;
  bool strict = false;  // a photo that could not be placed fails the run
  bool help = false;
  bool version = false;

  bool has_page_options() const;
};

// Parses the arguments after the program name. Throws UsageError naming the bad option or value.
// With --help or --version nothing else is required.
RenderRequest parse_render_arguments(const std::vector<std::string>& arguments);

std::string render_usage_text();

// "a4", "letter-landscape", "4r" ... or a paper's stored text (as the window shows it in English).
std::optional<Paper> paper_for_name(std::string_view name);
// "6x4" or "6×4": a layout, whatever the paper.
std::optional<Layout> layout_for_name(std::string_view name);
// "fit", "fill-center", "fill-start" (left/top), "fill-end" (right/bottom), or a fit mode's stored text.
std::optional<FitMode> fit_for_name(std::string_view name);

// A project is named by its extension, .tabulon in any letter case.
bool is_project_path(std::string_view path);

// The format of an export: the one asked for, else the output's extension (.jpg, .jpeg, .png,
// .pdf, .tif, .tiff in any case), else `fallback` (a project's export format). Throws
// UsageError when none of them names a format.
ExportFormat choose_export_format(std::string_view output, std::optional<ExportFormat> requested,
                                  std::optional<ExportFormat> fallback = std::nullopt);

// "1:05", "12:00", "1:02:03".
std::string format_duration(double seconds);

// Progress for a terminal, `width` characters at most: "[#####-----]  3/12 pages  0:14 left".
// The time left is estimated from the pages done so far; none is shown before the first page.
std::string progress_bar(int done, int total, double elapsed_seconds, int width = 60);
// Progress as a plain line for logs: "page 3/12".
std::string progress_line(int done, int total);

// Where a run stands, for programs that watch it.
struct ProgressReport {
  int page = 0;        // the page just written, numbered in the whole job
  int pages_done = 0;  // pages written by this run
  int pages = 0;       // pages this run writes
  long long photos_done = 0;
  long long photos = 0;
  long long failures = 0;  // photos reported as failed so far
  double seconds = 0;      // since rendering began
};
// One JSON object on one line, without the newline; "seconds_left" is estimated from the pages
// done so far and is null before the first.
std::string progress_json_line(const ProgressReport& report);

}  // namespace tabulon
