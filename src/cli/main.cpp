// tabulon-render: renders a project or a list of photos to JPG, PNG, PDF or TIFF without a window.
#include "core/app_paths.h"
#include "core/batch/render_command.h"
#include "core/batch/render_job.h"
#include "core/crash_cleanup.h"
#include "core/export/page_exporter.h"
#include "core/image/image_library.h"
#include "core/render/geometry.h"
#include "core/render/lru_cache.h"
#include "core/strings/printable.h"
#include "tabulon/build_config.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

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

extern "C" void on_stop_signal(int signal_number) {
  stop_signal = signal_number;
  stop_requested = true;
  if (!writing) {
    static const char line[] = "tabulon-render: interrupted\n";
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, line, sizeof line - 1);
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

// Every line names files the user chose; control characters in them are shown escaped.
void say(const std::string& line) { std::cerr << "tabulon-render: " << printable(line) << '\n'; }

int terminal_width() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 20) return size.ws_col;
  return 80;
}

// Pages done on standard error: a bar redrawn in place on a terminal, plain lines otherwise.
class Progress {
 public:
  Progress(int total, bool quiet)
      : total_(total), quiet_(quiet), terminal_(isatty(STDERR_FILENO) != 0), start_(std::chrono::steady_clock::now()) {}

  void page_done(int done) {
    if (quiet_) return;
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
  return "Exported to " + summary.path + " successfully!";
}

int run(int argc, char** argv) {
  handle_stop_signals();
  install_crash_cleanup();
  RenderRequest request;
  try {
    request = parse_render_arguments(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& error) {
    say(error.what());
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

  set_application_location(locate_application_dir(executable_dir(argc > 0 ? argv[0] : nullptr)));
  RenderJob job;
  try {
    init_image_library(AllocatorProfile::batch);
    job = build_render_job(request, build_font_map());
  } catch (const UsageError& error) {
    say(error.what());
    return EXIT_USAGE;
  } catch (const std::exception& error) {
    say(error.what());
    return EXIT_FAILED;
  }
  for (const std::string& warning : job.warnings) say(warning);

  GridOptions options = job.grid_options();
  options.cancel = &stop_requested;
  writing = true;
  if (stop_requested) return interrupted_status();
  Progress progress(page_count(job.project.image_paths.size(), options.page.rows * options.page.columns), request.quiet);
  LRUCache image_cache;
  const std::string target = with_export_extension(job.output, job.format);
  try {
    const ExportSummary summary =
        export_grid_pages(job.project.image_paths, image_cache, options, job.format, job.output,
                          [&](int done) { progress.page_done(done); });
    progress.close();
    if (stop_requested) {
      // The signal came while the finished file was being completed: it stands, but the run
      // still reports that it was stopped.
      say("interrupted after " + target + " was written");
      return interrupted_status();
    }
    std::cout.flush();
    if (summary.pages == 0) {
      say("No pages generated to export.");
      return EXIT_FAILED;
    }
    if (summary.images_placed == 0) {
      // The pages are written as the window writes them, but a script must not take them for prints.
      say("none of the " + std::to_string(job.project.image_paths.size()) +
          " photos could be placed (the reasons are on standard output); the pages have empty cells");
      return EXIT_FAILED;
    }
    if (!request.quiet) say(success_text(summary));
    return EXIT_SUCCESS;
  } catch (const std::exception& error) {
    progress.close();
    // A stop can also surface as a failed write; either way the run was interrupted.
    if (stop_requested) {
      say("interrupted; " + std::string(writes_one_file_per_page(job.format) ? "the pages written so far stay"
                                                                             : target + " was not written"));
      return interrupted_status();
    }
    say("cannot export to " + target + ": " + error.what());
    return EXIT_FAILED;
  }
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
