// tabulon-render's job: which photos, in which order, and the options a project or the command
// line gives, chosen as the window would choose them.
// libvips first: GLib headers use names that Qt defines as macros.
#include <vips/vips8>

#include "core/batch/render_job.h"
#include "core/constants.h"
#include "core/project/project_file.h"
#include "export_test_support.h"

#include <QString>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace tabulon {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::TempFolder;
namespace fs = std::filesystem;

// The content is one letter, not an image. Collecting photos and building a job work on such
// files, so only tests about orientation or capture time need real ones.
void touch(const std::string& path) { testing::write_text(path, "x"); }

// The file names of a list of paths below `folder`, relative to it.
std::vector<std::string> relative(const PathList& paths, const TempFolder& folder) {
  std::vector<std::string> names;
  // lexically_relative() compares path text and does not resolve links, so a photo reached through
  // "link" would show as "link/a.jpg".
  for (const std::string& path : paths) names.push_back(fs::path(path).lexically_relative(folder.path()).string());
  return names;
}

// A folder with a case for each rule of the search: mixed case, numbers of different length, a
// non-photo, a hidden file, a hidden folder, an empty folder and a link to a folder. GoogleTest
// builds a new fixture for each test, so files and warnings never carry over.
class CollectPhotos : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"img10.jpg", "img2.jpg", "IMG1.PNG", "notes.txt", ".hidden.jpg", "b.jpeg"})
      touch(folder.file(name));
    fs::create_directories(folder.file("sub"));
    fs::create_directories(folder.file(".cache"));
    fs::create_directories(folder.file("empty"));
    touch(folder.file("sub/a.jpg"));
    touch(folder.file(".cache/c.jpg"));
    // The link leads to a folder that is searched anyway; following it would list sub/a.jpg a
    // second time.
    fs::create_directory_symlink(folder.file("sub"), folder.file("link"));
  }
  TempFolder folder;
  // collect_photos() reports into this list, so one check at the end of a test covers all its
  // calls.
  std::vector<std::string> warnings;
};

TEST_F(CollectPhotos, FolderGivesItsPhotosInFileBrowserOrder) {
  // Natural order ignores case and reads digits as numbers, so img2 comes before img10, and the
  // folder's own files come before those in "sub". What the search skips raises no warning.
  const PathList photos = collect_photos({folder.path().string()}, PhotoOrder::natural, false, warnings);
  EXPECT_THAT(relative(photos, folder), ElementsAre("b.jpeg", "IMG1.PNG", "img2.jpg", "img10.jpg", "sub/a.jpg"));
  EXPECT_TRUE(warnings.empty());
}

TEST_F(CollectPhotos, OrdersAsTheWindowSortsOrAsGiven) {
  const std::string img2 = folder.file("img2.jpg");
  // The inputs overlap: "sub" and img2.jpg also lie inside the folder given last. Each photo must
  // come out once, at the place where it was first met.
  const std::vector<std::string> inputs = {folder.file("sub"), img2, folder.path().string()};

  EXPECT_THAT(relative(collect_photos(inputs, PhotoOrder::given, false, warnings), folder),
              ElementsAre("sub/a.jpg", "img2.jpg", "b.jpeg", "IMG1.PNG", "img10.jpg"));
  // Lower-cased file names by code point: no digit-aware order.
  EXPECT_THAT(relative(collect_photos(inputs, PhotoOrder::name, false, warnings), folder),
              ElementsAre("sub/a.jpg", "b.jpeg", "IMG1.PNG", "img10.jpg", "img2.jpg"));
  // Descending is the exact reverse. Sorting looks at the file name without its folder, which puts
  // sub/a.jpg at the end here.
  EXPECT_THAT(relative(collect_photos(inputs, PhotoOrder::name, true, warnings), folder),
              ElementsAre("img2.jpg", "img10.jpg", "IMG1.PNG", "b.jpeg", "sub/a.jpg"));

  const auto now = fs::file_time_type::clock::now();
  // Each file is made one hour older than the one before, from 1 h for img10.jpg to 5 h for
  // IMG1.PNG, all counted from a single `now`. Files written moments apart would have times too
  // close to rely on. Sorting by date puts the oldest first.
  int age = 0;
  for (const char* name : {"img10.jpg", "sub/a.jpg", "b.jpeg", "img2.jpg", "IMG1.PNG"})
    fs::last_write_time(folder.file(name), now - std::chrono::hours(++age));
  EXPECT_THAT(relative(collect_photos(inputs, PhotoOrder::date, false, warnings), folder),
              ElementsAre("IMG1.PNG", "img2.jpg", "b.jpeg", "sub/a.jpg", "img10.jpg"));
  EXPECT_TRUE(warnings.empty());
}

TEST_F(CollectPhotos, LeavesOutWhatIsNotThereWithAWarning) {
  const PathList photos = collect_photos({folder.file("gone.jpg"), folder.file("empty"), folder.file("notes.txt")},
                                         PhotoOrder::natural, false, warnings);
  // A file named explicitly is taken whatever its name; the renderer decides what it holds.
  EXPECT_THAT(relative(photos, folder), ElementsAre("notes.txt"));
  // One warning for each input that yields nothing, in input order; an empty folder counts as much
  // as a missing file.
  EXPECT_THAT(warnings, ElementsAre(HasSubstr("gone.jpg"), HasSubstr("empty")));
}

TEST(CollectPhotosByKind, FolderSearchTakesEveryDecodedFormatAndNothingElse) {
  TempFolder folder;
  // Extensions match in any letter case. The gif, tiff and avif files are passed over by the
  // folder search.
  for (const char* name : {"a.HEIC", "b.heif", "c.webp", "d.JPG", "e.gif", "f.tiff", "g.avif"}) touch(folder.file(name));
  std::vector<std::string> warnings;
  EXPECT_THAT(relative(collect_photos({folder.path().string()}, PhotoOrder::natural, false, warnings), folder),
              ElementsAre("a.HEIC", "b.heif", "c.webp", "d.JPG"));
}

// Font names mapped to paths, which the tests expect back as plain text. Poppins-Regular is
// deliberately not the first entry, so picking it as the default cannot be a matter of position.
FontMap test_fonts() {
  FontMap fonts;
  fonts.set("MPLUSRounded1c-Medium", "/fonts/MPLUSRounded1c-Medium.ttf");
  fonts.set("Poppins-Regular", "/fonts/Poppins-Regular.ttf");
  fonts.set("DejaVuSans", "/usr/share/fonts/DejaVuSans.ttf");
  return fonts;
}

// Builds the request through the real parser, with `extra` after the output and the photo. The
// caller creates p.jpg first, unless a missing photo is what it tests.
RenderRequest photos_request(const TempFolder& folder, std::vector<std::string> extra = {}) {
  std::vector<std::string> arguments = {"-o", folder.file("out.pdf"), folder.file("p.jpg")};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return parse_render_arguments(arguments);
}

TEST(RenderJob, PhotosTakeTheWindowsDefaults) {
  TempFolder folder;
  touch(folder.file("p.jpg"));
  // Only an output and a photo are given, so each value below is a default, apart from the format,
  // which comes from ".pdf".
  const RenderJob job = build_render_job(photos_request(folder), test_fonts());
  EXPECT_EQ(job.project.paper, Paper::a4);
  EXPECT_EQ(job.project.layout, Layout::r6c4);
  EXPECT_EQ(job.project.image_fit_mode, FitMode::fit);
  EXPECT_TRUE(job.project.include_filename && job.project.include_datetime && job.project.include_page_number);
  EXPECT_EQ(job.project.font_path, "/fonts/Poppins-Regular.ttf");
  EXPECT_EQ(job.project.font_size, 26);
  EXPECT_EQ(job.format, ExportFormat::Pdf);
  const GridOptions options = job.grid_options();
  EXPECT_EQ(options.page.page_width_mm, 210);
  EXPECT_EQ(options.page.rows, 6);
  EXPECT_EQ(options.page.columns, 4);
  EXPECT_EQ(options.page.dpi, 300);
}

// A photo as a phone stores it: an orientation tag (0 for none) and a capture time (empty: none).
void write_phone_photo(const std::string& path, int orientation, const char* taken) {
  // black() gives plain bands; the copy relabels them as sRGB so that the file is saved as a
  // colour photo.
  vips::VImage image = vips::VImage::black(24, 16, vips::VImage::option()->set("bands", 3))
                           .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  // EXIF orientations run from 1 to 8, so 0 is free to mean that no tag is written.
  if (orientation != 0) image.set("orientation", orientation);
  // libvips keeps EXIF fields as metadata under such names and writes them into the JPEG. `taken`
  // is dereferenced, so pass an empty string for no time, not a null pointer.
  if (*taken) image.set("exif-ifd2-DateTimeOriginal", taken);
  image.write_to_file(path.c_str());
}

TEST(RenderJob, PhotosComeInUprightAndSortByDateTaken) {
  TempFolder folder;
  // Orientation 6 needs a quarter turn clockwise, 8 needs three, and 1 is already upright. By name
  // the order would be p, q, r, so sorting by capture time is visible in the result.
  write_phone_photo(folder.file("p.jpg"), 6, "2024:01:02 03:04:05");
  write_phone_photo(folder.file("q.jpg"), 8, "");
  write_phone_photo(folder.file("r.jpg"), 1, "2023:01:02 03:04:05");
  // Unlike photos_request(), this gives the whole folder as the input.
  const auto request = [&](std::vector<std::string> extra) {
    std::vector<std::string> arguments = {"-o", folder.file("out.pdf"), folder.path().string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return parse_render_arguments(arguments);
  };
  const RenderJob job = build_render_job(request({"--sort", "taken"}), test_fonts());
  // The 2023 photo comes before the 2024 one, and the photo without a capture time goes last.
  EXPECT_THAT(relative(job.project.image_paths, folder), ElementsAre("r.jpg", "p.jpg", "q.jpg"));
  using Entries = std::vector<std::pair<std::string, int>>;
  // Only photos that need turning get an entry, so r.jpg has none.
  EXPECT_EQ(Entries(job.project.image_rotations.begin(), job.project.image_rotations.end()),
            (Entries{{folder.file("p.jpg"), 90}, {folder.file("q.jpg"), 270}}));

  const RenderJob descending = build_render_job(request({"--sort", "taken", "--descending"}), test_fonts());
  // Descending turns round the dated photos only; q.jpg, without a date, still comes last.
  EXPECT_THAT(relative(descending.project.image_paths, folder), ElementsAre("p.jpg", "r.jpg", "q.jpg"));
  // The tags are still in the files, but with this option they set no rotation.
  EXPECT_TRUE(build_render_job(request({"--no-auto-rotate"}), test_fonts()).project.image_rotations.empty());
}

TEST(RenderJob, LandscapePaperOffersLandscapeLayoutsAndTakesAnyGrid) {
  TempFolder folder;
  touch(folder.file("p.jpg"));
  const RenderJob job = build_render_job(photos_request(folder, {"--paper", "a4-landscape"}), test_fonts());
  // No layout was asked for, so the default 6x4 is turned with the paper into 4x6.
  EXPECT_EQ(job.project.layout, Layout::r4c6);
  const GridOptions options = job.grid_options();
  EXPECT_EQ(options.page.page_width_mm, 297);
  EXPECT_EQ(options.page.rows, 4);
  EXPECT_EQ(options.page.columns, 6);
  EXPECT_EQ(
      build_render_job(photos_request(folder, {"--paper", "4r-landscape", "--layout", "3x3"}), test_fonts()).project.layout,
      Layout::r3c3);
  // A preset of the other orientation is a grid like any other.
  const RenderJob turned =
      build_render_job(photos_request(folder, {"--paper", "letter-landscape", "--layout", "6x4"}), test_fonts());
  // An explicit layout is taken literally and not turned with the paper. A project file differs:
  // there a layout of the other orientation is ignored.
  EXPECT_EQ(turned.grid_options().page.rows, 6);
  EXPECT_EQ(turned.grid_options().page.columns, 4);
  const RenderJob any = build_render_job(photos_request(folder, {"--layout", "5x7"}), test_fonts());
  // 5x7 is held in `page.grid`, which then decides the number of images per page: 5 * 7 = 35.
  EXPECT_EQ(any.project.page.grid, (GridLayout{5, 7}));
  EXPECT_EQ(images_per_page(any.project), 35);
}

TEST(RenderJob, RefusesMissingFontOutputFolderAndPhotos) {
  TempFolder folder;
  touch(folder.file("p.jpg"));
  // A bad font option is a UsageError, while a missing output folder or photo below is a
  // RenderJobError.
  EXPECT_THROW(build_render_job(photos_request(folder, {"--font", folder.file("none.ttf")}), test_fonts()),
               UsageError);
  // This file exists but is no font, so finding the path is not enough.
  EXPECT_THROW(build_render_job(photos_request(folder, {"--font", folder.file("p.jpg")}), test_fonts()), UsageError);
  EXPECT_THROW(
      build_render_job(parse_render_arguments({"-o", folder.file("no/out.pdf"), folder.file("p.jpg")}), test_fonts()),
      RenderJobError);
  // q.jpg was never created. One missing photo among others is a warning, but here no photo is
  // left to render.
  EXPECT_THROW(
      build_render_job(parse_render_arguments({"-o", folder.file("out.pdf"), folder.file("q.jpg")}), test_fonts()),
      RenderJobError);
}

// Holds a project that each test may change before calling build(), which writes it to a real file
// and builds the job from that. Changes made after build() do not reach the job.
class ProjectJob : public ::testing::Test {
 protected:
  void SetUp() override {
    touch(folder.file("a.jpg"));
    touch(folder.file("b.jpg"));
    // The order is not alphabetical and the middle file does not exist, so both the stored order
    // and the skipping can be seen.
    settings.image_paths = {folder.file("b.jpg"), folder.file("gone.jpg"), folder.file("a.jpg")};
    settings.include_datetime = false;
    // The folder is unlike any in test_fonts(); only the file name can lead back to a font.
    settings.font_path = "/elsewhere/Poppins-Regular.ttf";
    settings.font_size = 30;
    settings.image_rotations.set(folder.file("a.jpg"), 270);
    settings.paper = Paper::a4_landscape;
    settings.layout = Layout::r3c4;
    settings.export_format = ExportFormat::Png;
    settings.image_fit_mode = FitMode::fill_center;
    settings.image_fit_overrides.set(folder.file("b.jpg"), FitMode::fit);
  }
  // `edit` changes the record as written, for texts no project of ours holds.
  RenderJob build(const std::string& output = "out", const std::function<void(SettingsRecord&)>& edit = {}) {
    const std::string project = folder.file("trip.tabulon");
    // The record is made anew on each call, and `edit` runs before it is written, so its texts get
    // past the typed Project. An empty std::function tests false and is skipped.
    SettingsRecord record = make_settings_record(settings);
    if (edit) edit(record);
    write_project_file(QString::fromStdString(project), record);
    return build_render_job(parse_render_arguments({project, "-o", folder.file(output)}), test_fonts());
  }
  TempFolder folder;
  Project settings;
};

TEST_F(ProjectJob, AppliesTheRecordAsTheWindowDoes) {
  const RenderJob job = build();
  // Stored order, the missing image left out with a warning.
  EXPECT_THAT(relative(job.project.image_paths, folder), ElementsAre("b.jpg", "a.jpg"));
  EXPECT_THAT(job.warnings, ElementsAre(HasSubstr("gone.jpg")));
  EXPECT_EQ(job.project.paper, Paper::a4_landscape);
  EXPECT_EQ(job.project.layout, Layout::r3c4);
  EXPECT_EQ(job.project.image_fit_mode, FitMode::fill_center);
  // ASSERT stops the test here if the entry is missing, before the next line reads through the
  // pointer.
  ASSERT_NE(job.project.image_rotations.find(folder.file("a.jpg")), nullptr);
  EXPECT_EQ(*job.project.image_rotations.find(folder.file("a.jpg")), 270);
  EXPECT_EQ(*job.project.image_fit_overrides.find(folder.file("b.jpg")), FitMode::fit);
  EXPECT_FALSE(job.project.include_datetime);
  EXPECT_TRUE(job.project.include_filename);
  // The font is found again by its file name in the font map.
  EXPECT_EQ(job.project.font_path, "/fonts/Poppins-Regular.ttf");
  EXPECT_EQ(job.project.font_size, 30);
  // No extension on the output: the project's export format.
  EXPECT_EQ(job.format, ExportFormat::Png);
  // The extension of the output goes before the stored Png.
  EXPECT_EQ(build("out.tif").format, ExportFormat::Tiff);
}

TEST_F(ProjectJob, ALayoutOfTheOtherOrientationIsIgnored) {
  settings.paper = Paper::letter;
  settings.layout = Layout::r4c6;
  // Upright letter paper does not offer 4x6, so the default 6x4 remains.
  EXPECT_EQ(build().project.layout, Layout::r6c4);
  const RenderJob job = build("out", [](SettingsRecord& record) {
    // This text matches no known paper, so the default A4 stays, while the valid 2x2 layout beside
    // it is still applied.
    record["paper_size"] = "B5 (176×250 mm)";
    record["image_layout"] = KEY_LAYOUT_2x2;
  });
  EXPECT_EQ(job.project.paper, Paper::a4);
  EXPECT_EQ(job.project.layout, Layout::r2c2);
}

TEST_F(ProjectJob, UnreadableProjectsAreErrors) {
  EXPECT_THROW(
      build_render_job(parse_render_arguments({folder.file("none.tabulon"), "-o", folder.file("o.pdf")}), test_fonts()),
      RenderJobError);
  // The file exists but cannot be decompressed; that must surface as the same error type as a
  // missing project.
  testing::write_text(folder.file("broken.tabulon"), "not a zlib stream");
  EXPECT_THROW(build_render_job(parse_render_arguments({folder.file("broken.tabulon"), "-o", folder.file("o.pdf")}),
                                test_fonts()),
               RenderJobError);
  // With the only stored image gone, the warning of the first test becomes an error.
  settings.image_paths = {folder.file("gone.jpg")};
  EXPECT_THROW(build(), RenderJobError);
}

}  // namespace
}  // namespace tabulon
