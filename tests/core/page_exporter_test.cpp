// Writing an export page by page: file names, numbering, and what a failure leaves behind.
#include "core/export/page_exporter.h"
#include "core/export/output_file.h"
#include "core/export/source_guard.h"
#include "export_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vips/vips8>

#include <atomic>
#include <filesystem>
#include <sstream>

namespace tabulon {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::TempFolder;

RgbImage small_page(int seed) { return testing::patterned_page(40, 56, seed); }

// Options for quick renders: 600 x 400 px pages of `rows` x `columns` cells, no captions.
GridOptions small_grid(int rows, int columns, std::ostream& log) {
  GridOptions options;
  // 50.8 mm is 2 inches, so 600 px at 300 dpi. The height is 4/3 inch, so 400 px.
  options.page.page_width_mm = 50.8;
  options.page.page_height_mm = 33.866666666666667;
  options.page.rows = rows;
  options.page.columns = columns;
  options.include_filename = false;
  // The options hold a pointer to the caller's stream, which must outlive every render that uses
  // them.
  options.log = &log;
  return options;
}

TEST(PageExporter, NumbersJpgAndPngFilesOnlyWhenThereIsMoreThanOnePage) {
  struct Case {
    ExportFormat format;
    const char* chosen;
    int pages;
    std::vector<std::string> files;
  };
  // An extension that fits the format keeps its spelling, as prints.JPG becomes prints_1.JPG,
  // while .jpeg is written as .jpg and another format's extension is replaced. A bare ".jpg"
  // counts as a name without an extension, so its first page is .jpg_1.jpg. PDF and TIFF put all
  // pages into one file and are never numbered.
  const std::vector<Case> cases = {
      {ExportFormat::Jpg, "prints", 3, {"prints_1.jpg", "prints_2.jpg", "prints_3.jpg"}},
      {ExportFormat::Jpg, "prints", 1, {"prints.jpg"}},
      {ExportFormat::Jpg, "prints.JPG", 2, {"prints_1.JPG", "prints_2.JPG"}},
      {ExportFormat::Jpg, "prints.jpeg", 1, {"prints.jpg"}},
      {ExportFormat::Png, "prints.tif", 2, {"prints_1.png", "prints_2.png"}},
      {ExportFormat::Jpg, ".jpg", 2, {".jpg_1.jpg", ".jpg_2.jpg"}},
      {ExportFormat::Pdf, "prints.png", 3, {"prints.pdf"}},
      {ExportFormat::Tiff, "prints.tif", 2, {"prints.tiff"}},
      {ExportFormat::Tiff, "prints", 1, {"prints.tiff"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(export_format_key(c.format)) + " " + c.chosen + " x" + std::to_string(c.pages));
    TempFolder folder;
    // The page count is not passed in, yet the first file's name depends on it: a lone page is
    // prints.jpg, but with a second one to follow it is prints_1.jpg.
    PageExporter exporter(c.format, folder.file(c.chosen), 300);
    for (int i = 0; i < c.pages; ++i) exporter.add_page(small_page(i));
    const ExportSummary summary = exporter.finish();
    EXPECT_EQ(summary.pages, c.pages);
    std::vector<std::string> expected_paths;
    for (const std::string& name : c.files) expected_paths.push_back(folder.file(name));
    EXPECT_EQ(summary.files, expected_paths);
    // The guard against replacing photos checks exactly the names written.
    EXPECT_EQ(export_output_paths(c.format, folder.file(c.chosen), c.pages), expected_paths);
    // The listing comes back in name order, so the expected names are sorted too. Comparing the
    // whole listing also catches a leftover temporary file or an unnumbered first page.
    std::vector<std::string> sorted = c.files;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(folder.names(), sorted);
  }
}

TEST(PageExporter, NumberedFilesHoldTheirOwnPages) {
  TempFolder folder;
  PageExporter exporter(ExportFormat::Png, folder.file("p.png"), 300);
  // The red values 0, 50 and 100 tell the pages apart. PNG is lossless, so they can be compared
  // exactly after reading back.
  for (int i = 0; i < 3; ++i) exporter.add_page(testing::solid_page(10, 10, static_cast<std::uint8_t>(50 * i), 0, 0));
  exporter.finish();
  for (int i = 0; i < 3; ++i) {
    // File numbers start at 1 and the loop at 0, so p_1.png must hold the page with red 0.
    vips::VImage image = vips::VImage::new_from_file(folder.file("p_" + std::to_string(i + 1) + ".png").c_str());
    EXPECT_EQ(image.getpoint(5, 5)[0], 50 * i);
  }
}

TEST(PageExporter, NoPagesWritesNothing) {
  for (ExportFormat format : {ExportFormat::Jpg, ExportFormat::Png, ExportFormat::Pdf, ExportFormat::Tiff}) {
    TempFolder folder;
    PageExporter exporter(format, folder.file("prints"), 300);
    // Finishing without a page is not an error: the summary is empty, and no format leaves even an
    // empty document.
    const ExportSummary summary = exporter.finish();
    EXPECT_EQ(summary.pages, 0);
    EXPECT_TRUE(summary.files.empty());
    EXPECT_TRUE(folder.names().empty());
  }
}

// The third of five numbered files cannot be written: the first two stay, nothing else appears.
TEST(PageExporter, AFailedNumberedFileKeepsTheFilesBeforeIt) {
  for (ExportFormat format : {ExportFormat::Jpg, ExportFormat::Png}) {
    TempFolder folder;
    const std::string extension = format == ExportFormat::Jpg ? ".jpg" : ".png";
    // A folder already has the third page's name, and a file cannot take the place of a folder.
    // This makes just that page fail, even for a user whom file permissions do not stop.
    std::filesystem::create_directory(folder.file("prints_3" + extension));
    PageExporter exporter(format, folder.file("prints"), 300);
    EXPECT_THROW(
        {
          for (int i = 0; i < 5; ++i) exporter.add_page(small_page(i));
          exporter.finish();
        },
        ExportError);
    // The prints_3 in this list is the folder itself. There is no fourth or fifth page and no
    // temporary file.
    EXPECT_THAT(folder.names(), ElementsAre("prints_1" + extension, "prints_2" + extension, "prints_3" + extension));
    EXPECT_TRUE(std::filesystem::is_directory(folder.file("prints_3" + extension)));
  }
}

// A render that fails part way through a PDF or TIFF export leaves the file that stood there.
TEST(PageExporter, AnAbandonedDocumentLeavesTheOldFile) {
  for (ExportFormat format : {ExportFormat::Pdf, ExportFormat::Tiff}) {
    TempFolder folder;
    const std::string path = folder.file(format == ExportFormat::Pdf ? "prints.pdf" : "prints.tiff");
    testing::write_text(path, "the good old file");
    {
      // The block ends without finish(), so the exporter is destroyed with two pages added, as
      // happens when an exception unwinds through an export.
      PageExporter exporter(format, path, 300);
      exporter.add_page(small_page(1));
      exporter.add_page(small_page(2));
    }
    EXPECT_EQ(folder.names().size(), 1u);
    // "the good old file" is 17 bytes long.
    EXPECT_EQ(testing::read_bytes(path).size(), 17u);
  }
}

TEST(PageExporter, UnwritableFolderFailsWithoutWritingAnything) {
  TempFolder folder;
  for (ExportFormat format : {ExportFormat::Png, ExportFormat::Pdf}) {
    // The folder "gone" does not exist. The exporter is built outside EXPECT_THROW, so the
    // constructor must accept such a path and the error has to come from adding pages or
    // finishing.
    PageExporter exporter(format, folder.file("gone/prints"), 300);
    EXPECT_THROW(
        {
          exporter.add_page(small_page(1));
          exporter.add_page(small_page(2));
          exporter.finish();
        },
        ExportError);
  }
  // The missing parent folder must not have been created either.
  EXPECT_TRUE(folder.names().empty());
}

TEST(ExportGridPages, WritesOnePagePerRunOfCellsAndCountsThem) {
  TempFolder folder;
  PathList paths;
  // None of these photos exist. A photo that cannot be read must not stop the export: its page is
  // still made and counted.
  for (int i = 0; i < 5; ++i) paths.push_back(folder.file("missing" + std::to_string(i) + ".jpg"));
  GridOptions options;
  options.page.page_width_mm = 50.8;  // 600 x 400 px at 300 dpi keeps the test quick
  options.page.page_height_mm = 33.866666666666667;
  options.page.rows = 1;
  options.page.columns = 2;
  options.include_filename = false;
  std::ostringstream log;
  options.log = &log;
  LRUCache cache;
  std::vector<int> progress;
  const ExportSummary summary = export_grid_pages(paths, cache, options, ExportFormat::Pdf, folder.file("out"),
                                                  [&](int done) { progress.push_back(done); });
  // Five photos at two cells a page fill two pages and half of a third.
  EXPECT_EQ(summary.pages, 3);
  EXPECT_EQ(summary.path, folder.file("out.pdf"));
  // The callback gets the number of pages done so far, counted from 1, once for each page.
  EXPECT_THAT(progress, ElementsAre(1, 2, 3));
  const auto info = testing::run_command("pdfinfo " + testing::shell_quote(summary.path));
  EXPECT_THAT(info.output, ::testing::ContainsRegex("Pages: +3\n"));
  // 2 inches are 144 points and 4/3 inch is 96.
  EXPECT_THAT(info.output, HasSubstr("144 x 96 pts"));
  // None could be placed, and the summary says which, in page order.
  EXPECT_EQ(summary.images_placed, 0);
  EXPECT_EQ(summary.unplaced, paths);
  // Only the file name is kept from each path, whatever its folder.
  EXPECT_EQ(unplaced_names({folder.file("a/x.jpg"), folder.file("y.png")}), "x.jpg, y.png");
}

TEST(ExportGridPages, ACancelLeavesNoFileBehind) {
  for (const ExportFormat format : {ExportFormat::Pdf, ExportFormat::Tiff, ExportFormat::Jpg}) {
    TempFolder folder;
    // Six entries at two cells a page would make three pages, so a cancel after the first leaves
    // work undone.
    const PathList paths(6, folder.file("missing.jpg"));
    std::ostringstream log;
    GridOptions options = small_grid(1, 2, log);
    std::atomic<bool> cancel{false};
    // The options keep the flag's address, so setting it inside the progress callback is seen by
    // the export already running.
    options.cancel = &cancel;
    LRUCache cache;
    int pages = 0;
    EXPECT_THROW(export_grid_pages(paths, cache, options, format, folder.file("out"),
                                   [&](int done) {
                                     pages = done;
                                     if (done == 1) cancel = true;
                                   }),
                 RenderCancelled);
    // The callback stored 1 and was not called again, so no further page was reported after the
    // cancel.
    EXPECT_EQ(pages, 1);
    // Three pages are expected, so the first JPG is numbered at once and, like every numbered
    // page already written, stays; a PDF or TIFF leaves nothing, not even its temporary file.
    const std::vector<std::string> expected =
        format == ExportFormat::Jpg ? std::vector<std::string>{"out_1.jpg"} : std::vector<std::string>{};
    EXPECT_EQ(folder.names(), expected) << export_format_key(format);
  }
}

// `-o trip/IMG.jpg trip/` once replaced trip/IMG_1.jpg and trip/IMG_2.jpg with pages. No file an
// export writes may be one of its photos, however the name reaches it.
TEST(ExportGridPages, NeverReplacesOneOfItsPhotos) {
  struct Case {
    const char* what;
    ExportFormat format;
    const char* chosen;
    // The grid sets how many names are written for the six photos: 6 × 4 cells hold them all on
    // one page, 1 × 2 makes three pages and 1 × 1 makes six.
    int rows, columns;
  };
  // The names that clash are those the exporter would write, not always the one chosen. IMG.jpg
  // over three pages becomes IMG_1.jpg to IMG_3.jpg, all of them photos, while "scan" becomes
  // scan.pdf and scan.tif becomes scan.tiff.
  const std::vector<Case> cases = {
      {"its own name", ExportFormat::Jpg, "IMG_3.jpg", 6, 4},
      {"a numbered page", ExportFormat::Jpg, "IMG.jpg", 1, 2},
      {"a numbered PNG page", ExportFormat::Png, "IMG.png", 1, 1},
      {"through ..", ExportFormat::Jpg, "sub/../IMG_3.jpg", 6, 4},
      {"through a link", ExportFormat::Jpg, "link.jpg", 6, 4},
      {"a link to the folder", ExportFormat::Jpg, "folder-link/IMG.jpg", 1, 2},
      {"a hard link", ExportFormat::Jpg, "hard.jpg", 6, 4},
      {"a PDF named like a photo", ExportFormat::Pdf, "scan", 6, 4},
      {"a TIFF named like a photo", ExportFormat::Tiff, "scan.tif", 6, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    // The folder must exist for sub/../IMG_3.jpg to resolve on disk.
    std::filesystem::create_directory(folder.file("sub"));
    PathList photos;
    for (const char* name : {"IMG_1.jpg", "IMG_2.jpg", "IMG_3.jpg", "IMG_4.png", "scan.pdf", "scan.tiff"}) {
      testing::write_text(folder.file(name), std::string("original ") + name);
      photos.push_back(folder.file(name));
    }
    // The PNG photo is renamed to IMG_1.png, in the list and on disk, so that the first numbered
    // page of the PNG case lands on it.
    photos[3] = folder.file("IMG_1.png");
    std::filesystem::rename(folder.file("IMG_4.png"), photos[3]);
    std::filesystem::create_symlink(photos[2], folder.file("link.jpg"));
    std::filesystem::create_symlink(folder.path(), folder.file("folder-link"));
    // A hard link has no target to follow, so resolving paths cannot reveal it. Only the identity
    // of the file on disk shows that this is IMG_3.jpg.
    std::filesystem::create_hard_link(photos[2], folder.file("hard.jpg"));
    // Taken after the links are made, so the later comparison covers them as well.
    const std::vector<std::string> before = folder.names();

    std::ostringstream log;
    LRUCache cache;
    EXPECT_THROW(export_grid_pages(photos, cache, small_grid(c.rows, c.columns, log), c.format, folder.file(c.chosen)),
                 ExportWouldReplaceImage);
    EXPECT_EQ(log.str(), "");  // refused before anything was rendered
    EXPECT_EQ(folder.names(), before);
    for (const std::string& photo : photos) {
      const auto bytes = testing::read_bytes(photo);
      // rfind at position 0 tests how the text begins: each photo must still start with what was
      // written into it above.
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()).rfind("original ", 0), 0u) << photo;
    }
  }

  // A name that only looks like a photo's is no photo: IMG_1.jpg is not among the images here.
  TempFolder folder;
  testing::write_text(folder.file("IMG_1.jpg"), "someone else's");
  // Two photos at one cell a page give two pages, IMG_1.jpg and IMG_2.jpg. The first replaces the
  // file above, which is allowed because that file is not one of the photos.
  const PathList photos{folder.file("a.jpg"), folder.file("b.jpg")};
  std::ostringstream log;
  LRUCache cache;
  const ExportSummary summary =
      export_grid_pages(photos, cache, small_grid(1, 1, log), ExportFormat::Jpg, folder.file("IMG"));
  EXPECT_EQ(summary.files, (std::vector<std::string>{folder.file("IMG_1.jpg"), folder.file("IMG_2.jpg")}));
}

// A file made private stays private when an export replaces it, whatever the format.
// The memory an export is said to need: every page up to A0 at 300 dpi within a task's gigabyte,
// the largest custom page beyond it, and never less than the page itself.
TEST(PageExporter, MemoryNeedCoversThePageAndSaysWhereATasksGigabyteEnds) {
  // A0 is 841 × 1189 mm, and at 300 dpi 841 / 25.4 × 300 gives 9933 px.
  const std::pair<int, int> a0{9933, 14043};
  const std::pair<int, int> largest{14173, 14173};  // 1200 × 1200 mm
  // An A4 page at 300 dpi has about 26 MB of raw pixels, and the whole export must stay within 300
  // MiB.
  EXPECT_LE(export_memory_need(2480, 3508), std::size_t{300} << 20);
  EXPECT_LE(export_memory_need(a0.first, a0.second), kTaskMemoryBytes);
  EXPECT_GT(export_memory_need(largest.first, largest.second), kTaskMemoryBytes);
  // Three bytes for each pixel, about 603 million bytes for this page.
  EXPECT_GE(export_memory_need(largest.first, largest.second), std::size_t{14173} * 14173 * 3);
}

TEST(PageExporter, AReplacedFileKeepsItsPermissions) {
  for (const ExportFormat format : {ExportFormat::Pdf, ExportFormat::Tiff, ExportFormat::Jpg, ExportFormat::Png}) {
    for (const int pages : {1, 2}) {
      SCOPED_TRACE(std::string(export_format_key(format)) + " x" + std::to_string(pages));
      TempFolder folder;
      // Called twice with the same names: the first call creates the files, the second replaces
      // them after their modes have been changed.
      const auto write = [&] {
        PageExporter exporter(format, folder.file("out"), 300);
        for (int i = 0; i < pages; ++i) exporter.add_page(small_page(i));
        return exporter.finish().files;
      };
      const std::vector<std::string> files = write();
      // The modes are 0600 and 0640, taken in turn. With two numbered files each must keep the
      // mode of the file it replaced, so one mode applied to the whole export would fail. A PDF or
      // TIFF is a single file and gets only the first.
      const std::filesystem::perms modes[] = {std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                                  std::filesystem::perms::group_read};
      for (std::size_t i = 0; i < files.size(); ++i) std::filesystem::permissions(files[i], modes[i % 2]);
      // The second export must report the same paths, or the check below would look at files that
      // were never replaced.
      EXPECT_EQ(write(), files);
      for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(std::filesystem::status(files[i]).permissions(), modes[i % 2]) << files[i];
    }
  }
}

}  // namespace
}  // namespace tabulon
