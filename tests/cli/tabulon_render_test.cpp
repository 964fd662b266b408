// tabulon-render as scripts run it: without a display, with its exit status, its two output
// streams and the files it writes.
// libvips before Qt: glib names a member "signals", which Qt defines as a keyword.
#include <vips/vips8>

#include "core/app_paths.h"
#include "core/constants.h"
#include "core/export_test_support.h"
#include "core/project/image_ops.h"
#include "core/project/project_file.h"
#include "core/render/grid_generator.h"

#include <QString>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace tabulon {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::read_bytes;
using testing::shell_quote;
using testing::TempFolder;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program with no display of any kind, standard output and error kept apart.
Outcome render(const TempFolder& folder, const std::vector<std::string>& arguments) {
  std::string command = "cd " + shell_quote(folder.path().string()) +
                        " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + shell_quote(TABULON_RENDER_EXE);
  for (const std::string& argument : arguments) command += " " + shell_quote(argument);
  const std::string out = folder.file(".stdout"), err = folder.file(".stderr");
  const int status = std::system((command + " >" + shell_quote(out) + " 2>" + shell_quote(err)).c_str());
  Outcome run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const auto out_bytes = read_bytes(out), err_bytes = read_bytes(err);
  run.out.assign(out_bytes.begin(), out_bytes.end());
  run.err.assign(err_bytes.begin(), err_bytes.end());
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return run;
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
  EXPECT_THAT(run.err, HasSubstr("tabulon-render: Exported to prints.pdf successfully!\n"));
  EXPECT_THAT(run.out, Not(HasSubstr("page 1/2\n")));

  const std::string info = pdfinfo(folder.file("prints.pdf"));
  EXPECT_THAT(info, ContainsRegex("Pages: +2\n"));
  EXPECT_THAT(info, HasSubstr("595.2 x 841.92 pts"));
}

TEST(TabulonRender, ProjectToNumberedFilesInItsOwnFormat) {
  TempFolder folder;
  ProjectSettings settings;
  for (int i = 1; i <= 5; ++i) {
    settings.image_paths.push_back(folder.file("p" + std::to_string(i) + ".png"));
    write_photo(settings.image_paths.back(), 60, 90, 20, 120, 200);
  }
  settings.font_path = DEFAULT_CAPTION_FONT_FILENAME;
  settings.paper_size = KEY_SIZE_4R_LANDSCAPE;
  settings.image_layout = KEY_LAYOUT_2x2;
  settings.export_type = KEY_EXPORT_JPG;
  settings.image_fit_mode = KEY_IMAGE_FIT_FILL_CENTER;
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
  options.set_page_spec(page_spec_for(KEY_SIZE_A4, KEY_LAYOUT_6x4));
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
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"--paper", "a3", "-o", "x.pdf", "p.jpg"}, 2, "unknown paper 'a3'"},
      {{"-o", "x.pdf"}, 2, "nothing to render"},
      {{"p.jpg"}, 2, "no output file"},
      {{"-o", "x.gif", "p.jpg"}, 2, "cannot tell the format from 'x.gif'"},
      {{"-o", "no/such/folder/x.pdf", "p.jpg"}, 1, "there is no folder 'no/such/folder'"},
      {{"-o", "x.pdf", "missing.tabulon"}, 1, "there is no such file"},
      {{"-o", "x.pdf", "broken.tabulon"}, 1, "cannot read the project 'broken.tabulon'"},
      {{"-o", "x.pdf", "nothing-here.jpg"}, 1, "no photos to render"},
      {{"--font", "none.ttf", "-o", "x.pdf", "p.jpg"}, 1, "cannot find the font file 'none.ttf'"},
  };
  for (const Case& c : cases) {
    const Outcome run = render(folder, c.arguments);
    EXPECT_EQ(run.status, c.status) << c.message;
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_THAT(run.err, ContainsRegex("^tabulon-render: [^\n]*\n"));
    EXPECT_EQ(run.out, "");
  }
  EXPECT_THAT(folder.names(), ::testing::ElementsAre("broken.tabulon", "p.jpg"));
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

}  // namespace
}  // namespace tabulon
