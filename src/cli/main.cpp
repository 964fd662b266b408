// tabulon-render: renders a project or a list of photos to JPG, PNG, PDF or TIFF without a window.
#include "core/app_paths.h"
#include "core/batch/render_command.h"
#include "core/batch/render_job.h"
#include "core/batch/render_plan.h"
#include "core/batch/shard.h"
#include "core/crash_cleanup.h"
#include "core/export/page_exporter.h"
#include "core/image/decode_messages.h"
#include "core/image/image_library.h"
#include "core/project/image_ops.h"
#include "core/render/geometry.h"
#include "core/render/lru_cache.h"
#include "core/project/page_setup.h"
#include "core/strings/ascii.h"
#include "core/strings/printable.h"
#include "tabulon/build_config.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <streambuf>
#include <string_view>
#include <stdexcept>
#include <string>
#include <vector>

#include <QString>
#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#ifdef __GLIBC__
#endif

namespace {

using namespace tabulon;

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// Raised by INT, TERM or HUP; the renderer stops before its next image.
std::atomic<bool> stop_requested{false};
std::atomic<int> stop_signal{0};
// Until a file can be half written there is nothing to clean up, so a signal ends the program
// at once; from then on it only asks the render to stop, however often it comes.
std::atomic<bool> writing{false};

// With --progress json every line on standard error is a JSON object, messages included.
std::atomic<bool> json_messages{false};

extern "C" void on_stop_signal(int signal_number) {
  stop_signal = signal_number;
  stop_requested = true;
  if (!writing) {
    static const char line[] = "tabulon-render: interrupted\n";
    static const char json_line[] = "{\"event\": \"error\", \"message\": \"interrupted\"}\n";
    [[maybe_unused]] const ssize_t ignored = json_messages ? ::write(STDERR_FILENO, json_line, sizeof json_line - 1)
                                                           : ::write(STDERR_FILENO, line, sizeof line - 1);
    _exit(128 + signal_number);
  }
}

void handle_stop_signals() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  // Restarted system calls: a write cut short by a signal would read as a full disk.
  action.sa_flags = SA_RESTART;
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

int interrupted_status() { return 128 + stop_signal.load(); }

// Every line names files the user chose; control characters in them are shown escaped. With
// --progress json the line is {"event": KIND, "message": LINE}.
void say(const std::string& line, const char* kind = "message") {
  if (json_messages) {
    const nlohmann::ordered_json object = {{"event", kind}, {"message", printable(line)}};
    std::cerr << object.dump() << std::endl;
    return;
  }
  std::cerr << "tabulon-render: " << printable(line) << '\n';
}
void warn(const std::string& line) { say(line, "warning"); }
void fail(const std::string& line) { say(line, "error"); }

// What the libraries print on their own, as messages too.
void library_message(const std::string& line) { warn(line); }
void qt_message(QtMsgType type, const QMessageLogContext&, const QString& text) {
  say(text.toStdString(), type == QtDebugMsg || type == QtInfoMsg ? "message" : "warning");
}

// Asked for before the command line is checked, so that even its errors come as JSON.
bool asks_for_json_progress(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = ascii_lower(argv[i]);
    if (argument == "--") break;
    if (argument == "--progress=json" || (argument == "--progress" && i + 1 < argc && ascii_lower(argv[i + 1]) == "json"))
      return true;
  }
  return false;
}

int terminal_width() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 20) return size.ws_col;
  return 80;
}

// Passes the renderer's diagnostic lines on to standard output and counts the photos that failed.
class CountingLog : public std::streambuf {
 public:
  explicit CountingLog(std::streambuf* target) : target_(target) {}
  long long failures() const { return failures_; }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    if (line_start_.size() < kMarker.size()) line_start_ += ch;
    if (line_start_ == kMarker) {
      ++failures_;
      line_start_ += '.';  // counted once
    }
    if (ch == '\n') line_start_.clear();
    return target_->sputc(ch);
  }
  int sync() override { return target_->pubsync(); }

 private:
  static constexpr std::string_view kMarker = "Error processing ";
  std::streambuf* target_;
  std::string line_start_;
  long long failures_ = 0;
};

// Pages done on standard error: a bar redrawn in place on a terminal, plain lines otherwise, or
// one JSON object per line for programs.
class Progress {
 public:
  Progress(int total, bool quiet, bool json = false)
      : total_(total), quiet_(quiet), json_(json), terminal_(isatty(STDERR_FILENO) != 0),
        start_(std::chrono::steady_clock::now()) {}

  void page_done(int done, const ProgressReport& report) {
    if (quiet_) return;
    if (json_) {
      ProgressReport line = report;
      line.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
      std::cerr << progress_json_line(line) << std::endl;
      return;
    }
    if (terminal_) {
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
      std::cerr << '\r' << progress_bar(done, total_, elapsed, terminal_width() - 1) << std::flush;
      bar_shown_ = true;
    } else {
      std::cerr << progress_line(done, total_) << '\n';
    }
  }
  // Ends the bar's line so later messages start on their own.
  void close() {
    if (bar_shown_) std::cerr << '\n';
    bar_shown_ = false;
  }

 private:
  int total_;
  bool quiet_;
  bool json_;
  bool terminal_;
  bool bar_shown_ = false;
  std::chrono::steady_clock::time_point start_;
};

// The window's status texts, in English.
std::string success_text(const ExportSummary& summary) {
  if (writes_one_file_per_page(summary.format) && summary.pages > 1) {
    const std::string key = export_format_key(summary.format);
    std::string extension = export_format_extension(summary.format);
    return "Exported " + std::to_string(summary.pages) + " " + key + " files to " + split_extension(summary.path).stem +
           "_N" + extension + " successfully!";
  }
  // A part of a job names its one file by its number or its range.
  return "Exported to " + (summary.files.empty() ? summary.path : summary.files.front()) + " successfully!";
}

// The window's status text for an export that left some cells empty.
std::string partial_text(const ExportSummary& summary, std::size_t photos) {
  return "Exported to " + (summary.files.empty() ? summary.path : summary.files.front()) + ", but " +
         std::to_string(summary.unplaced.size()) + " of " + std::to_string(photos) +
         " photos could not be placed (missing or unreadable): " + unplaced_names(summary.unplaced);
}

int run(int argc, char** argv) {
  json_messages = asks_for_json_progress(argc, argv);
  if (json_messages) {
    print_library_log_messages_with(&library_message);
    qInstallMessageHandler(&qt_message);
  }
  handle_stop_signals();
  install_crash_cleanup();
  RenderRequest request;
  try {
    request = parse_render_arguments(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& error) {
    fail(error.what());
    return EXIT_USAGE;
  }
  if (request.help) {
    std::cout << render_usage_text();
    return EXIT_SUCCESS;
  }
  if (request.version) {
    std::cout << "tabulon-render " << TABULON_VERSION << '\n';
    return EXIT_SUCCESS;
  }
  std::optional<PageSelection> selection;
  try {
    if (request.pages) selection = resolve_automatic_shard(*request.pages, process_environment());
  } catch (const UsageError& error) {
    fail(error.what());
    return EXIT_USAGE;
  }

  set_application_location(locate_application_dir(executable_dir(argc > 0 ? argv[0] : nullptr)));
  RenderJob job;
  // A page setup store that cannot be read is ignored, and said once.
  const auto report_preset_problem = [] {
    if (const auto problem = take_page_preset_problem()) warn(*problem);
  };
  try {
    init_image_library(AllocatorProfile::batch);
    job = build_render_job(request, build_font_map());
  } catch (const UsageError& error) {
    report_preset_problem();
    fail(error.what());
    return EXIT_USAGE;
  } catch (const std::exception& error) {
    report_preset_problem();
    fail(error.what());
    return EXIT_FAILED;
  }
  report_preset_problem();
  for (const std::string& warning : job.warnings) warn(warning);
  if (request.plan) {
    try {
      std::cout << make_plan(job).dump(1) << '\n' << std::flush;
    } catch (const std::exception& error) {
      fail(error.what());
      return EXIT_FAILED;
    }
    return std::cout ? EXIT_SUCCESS : EXIT_FAILED;
  }

  GridOptions options = job.grid_options();
  options.cancel = &stop_requested;
  CountingLog counting_log(std::cout.rdbuf());
  std::ostream log(&counting_log);
  options.log = &log;
  const int per_page = options.page.rows * options.page.columns;
  const int job_pages = page_count(job.project.image_paths.size(), per_page);
  // One part of the job: its own slice of the photos, laid out and numbered as in the whole job.
  PathList part_paths;
  const PathList* paths = &job.project.image_paths;
  std::optional<JobPart> part;
  if (selection) {
    const PageRange range = select_pages(*selection, job_pages);
    if (range.empty()) {
      if (selection->kind == PageSelection::Kind::pages) {
        fail("there is no page " + std::to_string(selection->first) + ": the job has " + std::to_string(job_pages));
        return EXIT_FAILED;
      }
      // A job array may well have more tasks than the job has pages; the spare ones succeed.
      if (!request.quiet)
        say("shard " + std::to_string(selection->shard) + "/" + std::to_string(selection->shards) +
            " has no pages to render: the job has " + std::to_string(job_pages));
      return EXIT_SUCCESS;
    }
    const auto begin = static_cast<std::size_t>(range.first - 1) * per_page;
    const auto end = std::min(job.project.image_paths.size(), static_cast<std::size_t>(range.last) * per_page);
    part_paths.assign(job.project.image_paths.begin() + static_cast<std::ptrdiff_t>(begin),
                      job.project.image_paths.begin() + static_cast<std::ptrdiff_t>(end));
    paths = &part_paths;
    if (job.turn_part_upright) {
      rotate_added_photos_upright(job.project.image_rotations, part_paths);
      options.image_rotations = job.project.image_rotations;
    }
    // The whole job's paths size the cells; moved, since a plan of millions of photos is hundreds
    // of megabytes of them.
    options.sizing_paths = std::make_shared<const PathList>(std::move(job.project.image_paths));
    options.start_page_number = range.first;
    part = JobPart{range.first, job_pages};
  }
  {
    // A huge page does not fit the memory a task is usually given: said before the work starts.
    const int width = mm_to_pixels(options.page.page_width_mm, options.page.dpi);
    const int height = mm_to_pixels(options.page.page_height_mm, options.page.dpi);
    const std::size_t need = export_memory_need(width, height);
    if (need > kTaskMemoryBytes)
      say("pages of " + std::to_string(width) + " x " + std::to_string(height) + " pixels need about " +
          std::to_string(need >> 20) + " MB of memory to export");
  }
  writing = true;
  if (stop_requested) return interrupted_status();
  const int run_pages = page_count(paths->size(), per_page);
  Progress progress(run_pages, request.quiet, request.progress_json);
  LRUCache image_cache;
  const std::string target =
      part ? job_part_output_paths(job.format, job.output, *part, run_pages).front() : with_export_extension(job.output, job.format);
  PdfSettings pdf;
  pdf.text = request.pdf_text;
  if (request.jpeg_quality) pdf.jpeg_quality = *request.jpeg_quality;
  if (pdf.text) {
    const bool project = request.inputs.size() == 1 && is_project_path(request.inputs.front());
    pdf.title = split_extension(file_name_of(project ? request.inputs.front() : job.output)).stem;
  }
  const auto page_done = [&](int done) {
    ProgressReport report;
    report.page = (part ? part->first_page : 1) + done - 1;
    report.pages_done = done;
    report.pages = run_pages;
    report.photos = static_cast<long long>(paths->size());
    report.photos_done = std::min(report.photos, static_cast<long long>(done) * per_page);
    report.failures = counting_log.failures();
    progress.page_done(done, report);
  };
  try {
    ExportSummary summary =
        part ? export_job_part(*paths, image_cache, options, job.format, job.output, *part, page_done, pdf)
             : export_grid_pages(*paths, image_cache, options, job.format, job.output, page_done, pdf);
    log.flush();
    progress.close();
    if (stop_requested) {
      // The signal came while the finished file was being completed: it stands, but the run
      // still reports that it was stopped.
      fail("interrupted after " + target + " was written");
      return interrupted_status();
    }
    std::cout.flush();
    if (summary.pages == 0) {
      fail("No pages generated to export.");
      return EXIT_FAILED;
    }
    if (summary.images_placed == 0) {
      // The pages are written as the window writes them, but a script must not take them for prints.
      fail("none of the " + std::to_string(paths->size()) +
          " photos could be placed (the reasons are on standard output); the pages have empty cells");
      return EXIT_FAILED;
    }
    // Photos named but not found were left out before drawing: they were not placed either. A
    // shard leaves the plan's missing photos to the whole job, which reported them when planned.
    std::size_t asked = paths->size();
    if (!request.from_plan) {
      summary.unplaced.insert(summary.unplaced.begin(), job.missing.begin(), job.missing.end());
      asked += job.missing.size();
    }
    if (!summary.unplaced.empty()) {
      // Said even when quiet: the pages are not what was asked for.
      say(partial_text(summary, asked));
      return request.strict ? EXIT_FAILED : EXIT_SUCCESS;
    }
    if (!request.quiet) say(success_text(summary));
    return EXIT_SUCCESS;
  } catch (const std::exception& error) {
    progress.close();
    // A stop can also surface as a failed write; either way the run was interrupted.
    if (stop_requested) {
      fail("interrupted; " + std::string(writes_one_file_per_page(job.format) ? "the pages written so far stay"
                                                                             : target + " was not written"));
      return interrupted_status();
    }
    fail("cannot export to " + target + ": " + error.what());
    return EXIT_FAILED;
  }
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
