// tabulon-render as scripts run it: without a display, with its exit status, its two output
// streams and the files it writes.
// libvips before Qt: glib names a member "signals", which Qt defines as a keyword.
#include <vips/vips8>

#include "core/app_paths.h"
#include "core/constants.h"
#include "core/export_test_support.h"
#include "render_run.h"
#include "support/hostile_files.h"
#include "core/project/image_ops.h"
#include "core/project/page_setup.h"
#include "core/project/project_file.h"
#include "core/render/grid_generator.h"

#include <QSettings>
#include <QString>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <regex>
#include <sstream>
#include <thread>

#include <climits>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tabulon {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::Outcome;
using testing::read_bytes;
using testing::run_render;
using testing::shell_quote;
using testing::TempFolder;

// Runs the program with no display of any kind, standard output and error kept apart.
Outcome render(const TempFolder& folder, const std::vector<std::string>& arguments) {
  return run_render(folder, arguments, "", 120);
}

void write_photo(const std::string& path, int width, int height, double r, double g, double b) {
  vips::VImage::black(width, height).new_from_image({r, g, b}).cast(VIPS_FORMAT_UCHAR).write_to_file(path.c_str());
}

std::string pdfinfo(const std::string& path) { return testing::run_command("pdfinfo " + shell_quote(path)).output; }

TEST(TabulonRender, PhotosToPdfReportingMissingAndBrokenPhotos) {
  TempFolder folder;
  std::filesystem::create_directory(folder.file("photos"));
  for (int i = 1; i <= 4; ++i) write_photo(folder.file("photos/p" + std::to_string(i) + ".jpg"), 120, 80, 200, 60, 30);
  testing::write_text(folder.file("photos/broken.jpg"), "not a photo");

  const Outcome run = render(folder, {"photos", "missing.jpg", "--layout", "2x2", "-o", "prints.pdf"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The renderer's own lines on standard output, as the window prints them; broken.jpg comes
  // first and its cell stays empty.
  EXPECT_THAT(run.out, HasSubstr("Read image 2/4 page 1/2 in "));
  EXPECT_THAT(run.out, HasSubstr("Error processing " + folder.file("photos/broken.jpg") + ": "));
  EXPECT_THAT(run.out, ContainsRegex("Loaded images in [0-9.e-]+s\\.\n$"));
  // Warnings, progress and the outcome on standard error, never on standard output.
  EXPECT_THAT(run.err, HasSubstr("tabulon-render: no such file or folder, left out: missing.jpg\n"));
  EXPECT_THAT(run.err, HasSubstr("page 1/2\npage 2/2\n"));
  // Not a success: the last line names the photos left out and those whose cells stayed empty.
  EXPECT_THAT(run.err, ::testing::EndsWith("tabulon-render: Exported to prints.pdf, but 2 of 6 photos could not be "
                                         "placed (missing or unreadable): missing.jpg, broken.jpg\n"));
  EXPECT_THAT(run.err, Not(HasSubstr("successfully")));
  EXPECT_THAT(run.out, Not(HasSubstr("page 1/2\n")));

  const std::string info = pdfinfo(folder.file("prints.pdf"));
  EXPECT_THAT(info, ContainsRegex("Pages: +2\n"));
  EXPECT_THAT(info, HasSubstr("595.2 x 841.92 pts"));
}

TEST(TabulonRender, ProjectToNumberedFilesInItsOwnFormat) {
  TempFolder folder;
  Project settings;
  for (int i = 1; i <= 5; ++i) {
    settings.image_paths.push_back(folder.file("p" + std::to_string(i) + ".png"));
    write_photo(settings.image_paths.back(), 60, 90, 20, 120, 200);
  }
  settings.font_path = DEFAULT_CAPTION_FONT_FILENAME;
  settings.paper = Paper::r4_landscape;
  settings.layout = Layout::r2c2;
  settings.export_format = ExportFormat::Jpg;
  settings.image_fit_mode = FitMode::fill_center;
  write_project_file(QString::fromStdString(folder.file("trip.tabulon")), make_settings_record(settings));

  const Outcome run = render(folder, {"trip.tabulon", "-o", "prints", "--quiet"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_THAT(folder.names(), ::testing::IsSupersetOf({"prints_1.jpg", "prints_2.jpg"}));
  EXPECT_FALSE(std::filesystem::exists(folder.file("prints_3.jpg")));
  vips::VImage page = vips::VImage::new_from_file(folder.file("prints_2.jpg").c_str());
  EXPECT_EQ(page.width(), 1800);  // 4R landscape at 300 dpi
  EXPECT_EQ(page.height(), 1200);

  // --format wins over the project, and the extension follows the format.
  const Outcome tiff = render(folder, {"trip.tabulon", "-o", "prints.pdf", "--format", "tiff"});
  ASSERT_EQ(tiff.status, 0) << tiff.err;
  EXPECT_THAT(tiff.err, HasSubstr("Exported to prints.tiff successfully!"));
  EXPECT_TRUE(std::filesystem::exists(folder.file("prints.tiff")));
}

// The batch renderer and the window share the renderer: the same photos and options give the
// same pixels as rendering in-process with the window's defaults.
TEST(TabulonRender, GivesTheWindowsPages) {
  TempFolder folder;
  PathList paths;
  for (int i = 1; i <= 3; ++i) {
    paths.push_back(folder.file("photo" + std::to_string(i) + ".jpg"));
    write_photo(paths.back(), 300 + 100 * i, 200, 40.0 * i, 90, 160);
  }
  const Outcome run = render(folder, {"photo1.jpg", "photo2.jpg", "photo3.jpg", "-o", "page.png"});
  ASSERT_EQ(run.status, 0) << run.err;

  GridOptions options;
  options.page = page_spec(Project{});
  options.include_filename = true;
  options.include_datetime = true;
  options.include_page_number = true;
  options.font_path = load_font_path(DEFAULT_CAPTION_FONT_FILENAME);
  options.font_size = 26;
  std::ostringstream log;
  options.log = &log;
  LRUCache cache;
  const std::vector<RgbImage> pages = generate_grid_image(paths, cache, options);
  ASSERT_EQ(pages.size(), 1u);

  vips::VImage written = vips::VImage::new_from_file(folder.file("page.png").c_str());
  ASSERT_EQ(written.width(), pages[0].width);
  ASSERT_EQ(written.height(), pages[0].height);
  std::size_t size = 0;
  void* memory = written.write_to_memory(&size);
  const bool same = size == pages[0].pixels.size() &&
                    std::equal(pages[0].pixels.begin(), pages[0].pixels.end(), static_cast<std::uint8_t*>(memory));
  g_free(memory);
  EXPECT_TRUE(same);
}

TEST(TabulonRender, FailsWithOneLineAndItsOwnExitStatus) {
  TempFolder folder;
  write_photo(folder.file("p.jpg"), 50, 50, 1, 2, 3);
  testing::write_text(folder.file("broken.tabulon"), "junk");
  std::filesystem::create_directory(folder.file("out"));
  const testing::FifoGuard fifo_font(folder.file("fifo.ttf")), fifo_project(folder.file("fifo.tabulon"));
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"--paper", "a0", "-o", "x.pdf", "p.jpg"}, 2, "unknown paper 'a0'"},
      {{"-o", "x.pdf"}, 2, "nothing to render"},
      {{"p.jpg"}, 2, "no output file"},
      {{"-o", "x.gif", "p.jpg"}, 2, "cannot tell the format from 'x.gif'"},
      {{"-o", "no/such/folder/x.pdf", "p.jpg"}, 1, "there is no folder 'no/such/folder'"},
      {{"-o", "x.pdf", "missing.tabulon"}, 1, "there is no such file"},
      {{"-o", "x.pdf", "broken.tabulon"}, 1, "cannot read the project 'broken.tabulon'"},
      {{"-o", "x.pdf", "nothing-here.jpg"}, 1, "no photos to render"},
      {{"--font", "none.ttf", "-o", "x.pdf", "p.jpg"}, 2, "cannot find the font file 'none.ttf'"},
      {{"--font", "p.jpg", "-o", "x.pdf", "p.jpg"}, 2, "cannot use the font file 'p.jpg'"},
      {{"--font", "fifo.ttf", "-o", "x.pdf", "p.jpg"}, 2, "not a regular file"},
      {{"--font", ".", "-o", "x.pdf", "p.jpg"}, 2, "is a directory"},
      {{"-o", "x.pdf", "fifo.tabulon"}, 1, "not a regular file"},
      {{"-o", "out/", "p.jpg"}, 2, "the output 'out/' names a folder"},
      {{"-o", "/", "p.jpg"}, 2, "the output '/' names a folder"},
      {{"-o", ".", "p.jpg"}, 2, "the output '.' names a folder"},
      {{"-o", "../x/..", "p.jpg"}, 2, "names a folder"},
  };
  for (const Case& c : cases) {
    const Outcome run = render(folder, c.arguments);
    EXPECT_EQ(run.status, c.status) << c.message;
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_THAT(run.err, ContainsRegex("^tabulon-render: [^\n]*\n"));
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(fifo_font.reader_blocked() || fifo_project.reader_blocked());
  EXPECT_THAT(folder.names(), ::testing::ElementsAre("broken.tabulon", "fifo.tabulon", "fifo.ttf", "out", "p.jpg"));
  EXPECT_TRUE(std::filesystem::is_empty(folder.file("out")));
}

TEST(TabulonRender, AnOutputThatCannotBeWrittenFailsAndLeavesNothing) {
  TempFolder folder;
  write_photo(folder.file("p.jpg"), 50, 50, 1, 2, 3);
  std::filesystem::create_directory(folder.file("taken.pdf"));
  const Outcome run = render(folder, {"-o", "taken.pdf", "p.jpg"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("tabulon-render: cannot export to taken.pdf: "));
  EXPECT_THAT(folder.names(), ::testing::ElementsAre("p.jpg", "taken.pdf"));
}

TEST(TabulonRender, HelpAndVersion) {
  TempFolder folder;
  const Outcome help = render(folder, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("Usage: tabulon-render"));
  EXPECT_THAT(help.out, HasSubstr("--page-numbers"));
  const Outcome version = render(folder, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_THAT(version.out, ContainsRegex("^tabulon-render [0-9]+\\.[0-9]+\\.[0-9]+\n$"));
}

// A FIFO among the photos is refused like any unreadable photo; when no photo at all could be
// placed the pages are still written, but the run fails.
TEST(TabulonRender, PhotosThatCannotBePlaced) {
  TempFolder folder;
  write_photo(folder.file("good.jpg"), 60, 40, 10, 200, 10);
  testing::write_text(folder.file("broken.jpg"), "not a photo");
  const testing::FifoGuard fifo(folder.file("fifo.jpg"));

  // Some placed: exit 0 and the photos named, also when quiet; --strict fails the run, the file
  // still written.
  const Outcome some = render(folder, {"-o", "some.pdf", "fifo.jpg", "good.jpg"});
  EXPECT_EQ(some.status, 0) << some.err;
  EXPECT_THAT(some.out, HasSubstr("Error processing " + folder.file("fifo.jpg") + ": not a regular file\n"));
  const std::string partial =
      "tabulon-render: Exported to some.pdf, but 1 of 2 photos could not be placed (missing or unreadable): fifo.jpg\n";
  EXPECT_THAT(some.err, ::testing::EndsWith(partial));
  const Outcome quiet = render(folder, {"-o", "some.pdf", "--quiet", "fifo.jpg", "good.jpg"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, partial);
  std::filesystem::remove(folder.file("some.pdf"));
  const Outcome strict = render(folder, {"-o", "some.pdf", "--strict", "fifo.jpg", "good.jpg"});
  EXPECT_EQ(strict.status, 1);
  EXPECT_THAT(strict.err, ::testing::EndsWith(partial));
  EXPECT_TRUE(std::filesystem::is_regular_file(folder.file("some.pdf")));
  // A photo named but not there is left out of the pages, and counted as not placed.
  const Outcome gone = render(folder, {"-o", "gone.pdf", "--strict", "gone.jpg", "good.jpg"});
  EXPECT_EQ(gone.status, 1);
  EXPECT_THAT(gone.err, ::testing::EndsWith("tabulon-render: Exported to gone.pdf, but 1 of 2 photos could not be "
                                            "placed (missing or unreadable): gone.jpg\n"));
  const Outcome strict_whole = render(folder, {"-o", "whole.pdf", "--strict", "--quiet", "good.jpg"});
  EXPECT_EQ(strict_whole.status, 0) << strict_whole.err;
  EXPECT_EQ(strict_whole.err, "");

  const Outcome none = render(folder, {"-o", "none.pdf", "--quiet", "fifo.jpg", "broken.jpg", "gone.jpg"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err,
            "tabulon-render: no such file or folder, left out: gone.jpg\n"
            "tabulon-render: none of the 2 photos could be placed (the reasons are on standard output); the pages "
            "have empty cells\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(folder.file("none.pdf")));
  EXPECT_FALSE(fifo.reader_blocked());
}

// `-o trip/IMG.jpg trip/` would number its pages IMG_1.jpg, IMG_2.jpg: the photos themselves.
TEST(TabulonRender, RefusesToReplaceItsOwnPhotos) {
  TempFolder folder;
  std::filesystem::create_directory(folder.file("trip"));
  for (int i = 1; i <= 5; ++i) write_photo(folder.file("trip/IMG_" + std::to_string(i) + ".jpg"), 50, 50, i, 2, 3);
  const auto before = read_bytes(folder.file("trip/IMG_1.jpg"));
  const Outcome run = render(folder, {"--layout", "2x2", "-o", "trip/IMG.jpg", "trip/"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("tabulon-render: cannot export to trip/IMG.jpg: trip/IMG_1.jpg is the photo " +
                                 folder.file("trip/IMG_1.jpg")));
  EXPECT_EQ(run.out, "");  // nothing was rendered
  EXPECT_EQ(read_bytes(folder.file("trip/IMG_1.jpg")), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.file("trip")), {}), 5);
}

// The program started in the background, its standard error in a file, so a test can signal it.
class Running {
 public:
  Running(const TempFolder& folder, const std::vector<std::string>& arguments) : err_(folder.file(".stderr")) {
    std::vector<std::string> words{TABULON_RENDER_EXE};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string cwd = folder.path().string();
    const std::string here = std::filesystem::current_path().string();
    std::filesystem::current_path(cwd);
    const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    std::filesystem::current_path(here);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) pid_ = -1;
  }
  ~Running() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  std::string err() const {
    const auto bytes = read_bytes(err_);
    return std::string(bytes.begin(), bytes.end());
  }
  // Waits until standard error shows `text`; false when the program ended or a minute passed.
  bool wait_for(const std::string& text) {
    for (int i = 0; i < 6000; ++i) {
      if (err().find(text) != std::string::npos) return true;
      if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        exited_ = true;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // The exit status, or -1 when it did not exit by itself within a minute (or died of a signal).
  int exit_status() {
    for (int i = 0; i < 6000 && !exited_; ++i) {
      if (waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
      else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return exited_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  // The signal that ended the program, or 0 when it exited by itself or did not end in a minute.
  int end_signal() {
    exit_status();
    return exited_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
  }

 private:
  std::string err_;
  pid_t pid_ = -1;
  int status_ = 0;
  bool exited_ = false;
};

// timeout signals the process and its group; a second Control-C follows the first quickly. Any of
// INT, TERM and HUP, once or twice, stops the export cleanly with 128 + the signal.
TEST(TabulonRender, StopSignalsRemoveThePartFileAndExitWithTheirStatus) {
  TempFolder folder;
  std::filesystem::create_directory(folder.file("photos"));
  for (int i = 1; i <= 120; ++i) write_photo(folder.file("photos/p" + std::to_string(i) + ".jpg"), 400, 300, i, 60, 30);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    for (const int times : {1, 2}) {
      const std::string name = "out" + std::to_string(signal_number) + "x" + std::to_string(times);
      Running run(folder, {"--layout", "2x2", "-o", name + ".pdf", "photos"});
      ASSERT_GT(run.pid(), 0);
      ASSERT_TRUE(run.wait_for("page 1/30\n")) << run.err();
      for (int i = 0; i < times; ++i) kill(run.pid(), signal_number);
      EXPECT_EQ(run.exit_status(), 128 + signal_number) << signal_number << " x" << times << "\n" << run.err();
      EXPECT_THAT(run.err(), HasSubstr("tabulon-render: interrupted; " + name + ".pdf was not written\n"));
      EXPECT_THAT(folder.names(), ::testing::ElementsAre(".stderr", "photos")) << signal_number << " x" << times;
    }
  }
}

// A fault (sent from outside, as the kernel would raise it) still ends the program with that
// signal, but the unfinished file goes with it.
TEST(TabulonRender, AFaultRemovesThePartFileAndEndsWithTheSameSignal) {
  TempFolder folder;
  std::filesystem::create_directory(folder.file("photos"));
  for (int i = 1; i <= 120; ++i) write_photo(folder.file("photos/p" + std::to_string(i) + ".jpg"), 400, 300, i, 60, 30);
  // No core files from the faults asked for here.
  const rlimit no_core{0, 0};
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);
  for (const int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT}) {
    const std::string name = "out" + std::to_string(signal_number);
    Running run(folder, {"--layout", "2x2", "-o", name + ".pdf", "photos"});
    ASSERT_GT(run.pid(), 0);
    ASSERT_TRUE(run.wait_for("page 1/30\n")) << run.err();
    kill(run.pid(), signal_number);
    EXPECT_EQ(run.end_signal(), signal_number) << run.err();
    EXPECT_THAT(folder.names(), ::testing::ElementsAre(".stderr", "photos")) << signal_number;
  }
}

// The hidden name an export is written under adds a few bytes to the target's; a target name
// of up to 255 bytes must still be written.
TEST(TabulonRender, OutputNamesUpToTheSystemLimitAreWritten) {
  TempFolder folder;
  write_photo(folder.file("p.jpg"), 60, 40, 10, 20, 30);
  for (const std::size_t length : {200u, 233u, 255u}) {
    const std::string name = std::string(length - 4, 'n') + ".pdf";
    const Outcome run = render(folder, {"p.jpg", "--quiet", "-o", name});
    EXPECT_EQ(run.status, 0) << length << ": " << run.err;
    EXPECT_TRUE(std::filesystem::exists(folder.file(name))) << length;
    std::filesystem::remove(folder.file(name));
  }
  // A name of 3-byte characters is cut on a character boundary.
  std::string wide;
  while (wide.size() + 3 + 4 <= 255) wide += "\xE5\x86\x99";
  const Outcome run = render(folder, {"p.jpg", "--quiet", "-o", wide + ".pdf"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::exists(folder.file(wide + ".pdf")));
}

// A copy of the shipped caption font whose glyph outlines are overwritten: it opens as a font
// and fails on its first glyph.
std::string damaged_font(const TempFolder& folder) {
  std::vector<std::uint8_t> font = read_bytes(TABULON_SOURCE_DIR "/resources/fonts/Poppins-Regular.ttf");
  const auto be = [&](std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | font[at + i];
    return value;
  };
  const std::uint32_t tables = be(4, 2);
  for (std::uint32_t t = 0; t < tables; ++t) {
    const std::size_t record = 12 + 16 * t;
    if (std::string(reinterpret_cast<const char*>(&font[record]), 4) != "glyf") continue;
    const std::uint32_t offset = be(record + 8, 4), length = be(record + 12, 4);
    for (std::uint32_t k = 0; k < length; ++k) font[offset + k] = k % 2 == 0 ? 0xFF : 0x7F;
  }
  const std::string path = folder.file("damaged.ttf");
  testing::write_text(path, std::string(font.begin(), font.end()));
  return path;
}

// A font that opens but cannot draw the text every render draws is a command-line error naming
// it, before anything is written; even with every caption off the layout measures with it.
TEST(TabulonRender, ADamagedFontIsACommandLineError) {
  TempFolder folder;
  write_photo(folder.file("p.jpg"), 60, 40, 10, 20, 30);
  const std::string font = damaged_font(folder);
  const Outcome run =
      render(folder, {"p.jpg", "--font", font, "--no-filename", "--no-timestamp", "--no-page-numbers", "-o", "out.pdf"});
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_THAT(run.err, HasSubstr("tabulon-render: cannot use the font file '" + font + "': "));
  EXPECT_FALSE(std::filesystem::exists(folder.file("out.pdf")));
}

// A file name holding a newline or an escape sequence cannot forge a line or reach the
// terminal: the diagnostic lines and messages show them escaped, other scripts as they are.
TEST(TabulonRender, ControlCharactersInNamesAreShownEscaped) {
  TempFolder folder;
  write_photo(folder.file("写真.jpg"), 60, 40, 10, 20, 30);
  const std::string forged = "evil\nFAKE: injected line\x1b]0;title\x07.jpg";
  testing::write_text(folder.file(forged), "not a photo");
  const Outcome run = render(folder, {"写真.jpg", forged, "missing\x1b[2J.jpg", "-o", "out.pdf"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("evil\\nFAKE: injected line\\x1b]0;title\\x07.jpg: "));
  EXPECT_THAT(run.out, Not(HasSubstr("\nFAKE")));
  EXPECT_THAT(run.err, HasSubstr("left out: missing\\x1b[2J.jpg\n"));
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
}

// A folder tree deeper than the longest path the system takes is walked all the same, and its
// photos are read.
TEST(TabulonRender, PhotosPastTheLongestPathAreReached) {
  TempFolder folder;
  std::string deep = folder.file("tree");
  const std::string name(200, 'd');
  std::filesystem::create_directory(deep);
  const int base = ::open(deep.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(base, 0);
  int at = base;
  for (int level = 0; level < 24; ++level) {  // 24 x 201 bytes: past PATH_MAX (4096)
    ASSERT_EQ(::mkdirat(at, name.c_str(), 0700), 0);
    const int next = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(next, 0);
    if (at != base) ::close(at);
    at = next;
    deep += "/" + name;
  }
  ASSERT_GT(deep.size(), std::size_t{PATH_MAX});
  // Written through the folder's descriptor: the path itself is too long for open().
  vips::VImage::black(60, 40).new_from_image({200.0, 30.0, 30.0}).cast(VIPS_FORMAT_UCHAR).write_to_file(
      folder.file("red.jpg").c_str());
  const std::vector<std::uint8_t> jpeg = read_bytes(folder.file("red.jpg"));
  const int photo = ::openat(at, "deep.jpg", O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(photo, 0);
  ASSERT_EQ(::write(photo, jpeg.data(), jpeg.size()), static_cast<ssize_t>(jpeg.size()));
  ::close(photo);

  const Outcome run = render(folder, {"tree", "--layout", "2x2", "-o", "out.pdf"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("Read image 1/1 page 1/1 in "));
  EXPECT_THAT(run.out, Not(HasSubstr("Error processing")));
  // Taken down the way it was made, from the bottom: the paths are too long to name.
  ::unlinkat(at, "deep.jpg", 0);
  ::close(at);
  for (int level = 24; level > 0; --level) {
    int parent = ::dup(base);
    for (int i = 1; i < level; ++i) {
      const int next = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY);
      ::close(parent);
      parent = next;
    }
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    ::close(parent);
  }
  ::close(base);
}

// Each refusal names what is wrong: a folder that is not there, a link that loops, margins wider
// than the paper.
TEST(TabulonRender, MessagesNameWhatIsWrong) {
  TempFolder folder;
  write_photo(folder.file("p.jpg"), 50, 50, 1, 2, 3);
  std::filesystem::create_symlink("loop.jpg", folder.file("loop.jpg"));
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"-o", "x.pdf", "no-such-folder"}, 1, "no photos to render: there is no such folder 'no-such-folder'\n"},
      {{"-o", "x.pdf", "p.jpg", "gone/"}, 0, "no such folder, left out: gone/\n"},
      {{"-o", "x.pdf", "loop.jpg"}, 1, "no photos to render: cannot reach 'loop.jpg': Too many levels of symbolic links\n"},
      {{"-o", "x.pdf", "p.jpg", "loop.jpg"}, 0, "cannot reach, left out: loop.jpg: Too many levels of symbolic links\n"},
      {{"--margins", "0,110,0,110", "-o", "x.pdf", "p.jpg"}, 1, "the margins leave no room on the page: they take its whole width\n"},
      {{"--margins", "150,0,150,0", "-o", "x.pdf", "p.jpg"}, 1, "the margins leave no room on the page: they take its whole height\n"},
  };
  for (const Case& c : cases) {
    const Outcome run = render(folder, c.arguments);
    EXPECT_EQ(run.status, c.status) << c.message;
    EXPECT_THAT(run.err, HasSubstr(c.message));
  }
}

void store_presets_text(const std::string& text) {
  QSettings settings(QStringLiteral("Tabulon"), QStringLiteral("Tabulon"));
  settings.setValue(QStringLiteral("page_presets"), QString::fromStdString(text));
  settings.sync();
}

// A store of page setups nested 100,000 deep once crashed every --preset (and every start of the
// window): it is ignored, said once, and the run goes on as without it.
TEST(TabulonRender, AHostilePresetStoreIsSaidOnceAndIsNeverFatal) {
  TempFolder folder;
  write_photo(folder.file("p.jpg"), 50, 50, 1, 2, 3);
  store_presets_text("{\"deep\": " + std::string(100000, '[') + std::string(100000, ']') + "}");
  const Outcome run = render(folder, {"--preset", "deep", "-o", "x.pdf", "p.jpg"});
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_EQ(run.err,
            "tabulon-render: the saved page setups cannot be read (JSON nesting is too deep); they are ignored\n"
            "tabulon-render: there is no page setup preset named 'deep'; none are saved\n");
  EXPECT_EQ(render(folder, {"-q", "-o", "x.pdf", "p.jpg"}).status, 0);
}

// The window's preset brings the caption's look along: --preset draws what the window showed.
TEST(TabulonRender, APresetDrawsTheCaptionAsTheWindowShowedIt) {
  TempFolder folder;
  write_photo(folder.file("p.jpg"), 50, 50, 1, 2, 3);
  Project shown;
  shown.layout = Layout::r2c2;
  shown.font_size = caption_points_to_pixels(9);
  shown.caption.colour = {0x1f, 0x4e, 0x79};
  shown.caption.align = CaptionAlign::left;
  shown.caption.place = CaptionPlace::above;
  ASSERT_TRUE(save_page_preset("Look", shown));
  const Outcome preset = render(folder, {"--preset", "Look", "-q", "-o", "preset.png", "p.jpg"});
  ASSERT_EQ(preset.status, 0) << preset.err;
  const Outcome spelt_out =
      render(folder, {"--layout", "2x2", "--font-points", "9", "--caption-colour", "#1f4e79", "--caption-align", "left",
                      "--caption-position", "above", "-q", "-o", "options.png", "p.jpg"});
  ASSERT_EQ(spelt_out.status, 0) << spelt_out.err;
  EXPECT_EQ(read_bytes(folder.file("preset.png")), read_bytes(folder.file("options.png")));
}

// A caption size past what the cells have room for once gave pages without captions (each photo
// "no room for a caption") under a giant page number: it is refused with the largest size that
// fits, and that size draws every caption.
TEST(TabulonRender, FontPointsPastTheRoomForACaptionAreRefusedWithTheLargestThatFits) {
  TempFolder folder;
  for (int i = 1; i <= 4; ++i) write_photo(folder.file("IMG_000" + std::to_string(i) + ".jpg"), 60, 40, 10, 20, 30);
  const std::vector<std::string> photos = {"IMG_0001.jpg", "IMG_0002.jpg", "IMG_0003.jpg", "IMG_0004.jpg"};
  std::vector<std::string> arguments = {"--font-points", "60", "-o", "x.png"};
  arguments.insert(arguments.end(), photos.begin(), photos.end());
  const Outcome refused = render(folder, arguments);
  EXPECT_EQ(refused.status, 2) << refused.err;
  std::smatch most;
  ASSERT_TRUE(std::regex_search(refused.err, most,
                                std::regex("^tabulon-render: font points '60' are more than a caption has room for on "
                                           "this page: at most ([0-9]+\\.[0-9]) fit\n$")))
      << refused.err;
  EXPECT_FALSE(std::filesystem::exists(folder.file("x.png")));

  arguments[1] = most[1];
  const Outcome largest = render(folder, arguments);
  ASSERT_EQ(largest.status, 0) << largest.err;
  EXPECT_THAT(largest.out, Not(HasSubstr("Error processing")));
  arguments[1] = std::to_string(std::stod(most[1]) + 0.1);
  EXPECT_EQ(render(folder, arguments).status, 2);
}

}  // namespace
}  // namespace tabulon
