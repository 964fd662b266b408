// Writing an export page by page: file names, numbering, and what a failure leaves behind.
#include "core/export/page_exporter.h"
#include "core/export/output_file.h"
#include "export_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vips/vips8>

#include <sstream>

namespace tabulon {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::TempFolder;

RgbImage small_page(int seed) { return testing::patterned_page(40, 56, seed); }

TEST(PageExporter, NumbersJpgAndPngFilesOnlyWhenThereIsMoreThanOnePage) {
  struct Case {
    ExportFormat format;
    const char* chosen;
    int pages;
    std::vector<std::string> files;
  };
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
    PageExporter exporter(c.format, folder.file(c.chosen), 300);
    for (int i = 0; i < c.pages; ++i) exporter.add_page(small_page(i));
    const ExportSummary summary = exporter.finish();
    EXPECT_EQ(summary.pages, c.pages);
    std::vector<std::string> expected_paths;
    for (const std::string& name : c.files) expected_paths.push_back(folder.file(name));
    EXPECT_EQ(summary.files, expected_paths);
    std::vector<std::string> sorted = c.files;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(folder.names(), sorted);
  }
}

TEST(PageExporter, NumberedFilesHoldTheirOwnPages) {
  TempFolder folder;
  PageExporter exporter(ExportFormat::Png, folder.file("p.png"), 300);
  for (int i = 0; i < 3; ++i) exporter.add_page(testing::solid_page(10, 10, static_cast<std::uint8_t>(50 * i), 0, 0));
  exporter.finish();
  for (int i = 0; i < 3; ++i) {
    vips::VImage image = vips::VImage::new_from_file(folder.file("p_" + std::to_string(i + 1) + ".png").c_str());
    EXPECT_EQ(image.getpoint(5, 5)[0], 50 * i);
  }
}

TEST(PageExporter, NoPagesWritesNothing) {
  for (ExportFormat format : {ExportFormat::Jpg, ExportFormat::Png, ExportFormat::Pdf, ExportFormat::Tiff}) {
    TempFolder folder;
    PageExporter exporter(format, folder.file("prints"), 300);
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
    std::filesystem::create_directory(folder.file("prints_3" + extension));
    PageExporter exporter(format, folder.file("prints"), 300);
    EXPECT_THROW(
        {
          for (int i = 0; i < 5; ++i) exporter.add_page(small_page(i));
          exporter.finish();
        },
        ExportError);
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
      PageExporter exporter(format, path, 300);
      exporter.add_page(small_page(1));
      exporter.add_page(small_page(2));
    }
    EXPECT_EQ(folder.names().size(), 1u);
    EXPECT_EQ(testing::read_bytes(path).size(), 17u);
  }
}

TEST(PageExporter, UnwritableFolderFailsWithoutWritingAnything) {
  TempFolder folder;
  for (ExportFormat format : {ExportFormat::Png, ExportFormat::Pdf}) {
    PageExporter exporter(format, folder.file("gone/prints"), 300);
    EXPECT_THROW(
        {
          exporter.add_page(small_page(1));
          exporter.add_page(small_page(2));
          exporter.finish();
        },
        ExportError);
  }
  EXPECT_TRUE(folder.names().empty());
}

TEST(ExportGridPages, WritesOnePagePerRunOfCellsAndCountsThem) {
  EXPECT_EQ(page_count_for(0, 6, 4), 0);
  EXPECT_EQ(page_count_for(24, 6, 4), 1);
  EXPECT_EQ(page_count_for(25, 6, 4), 2);
  EXPECT_EQ(page_count_for(5, 0, 4), 0);

  TempFolder folder;
  PathList paths;
  for (int i = 0; i < 5; ++i) paths.push_back(folder.file("missing" + std::to_string(i) + ".jpg"));
  GridOptions options;
  options.page_width_mm = 50.8;  // 600 x 400 px at 300 dpi keeps the test quick
  options.page_height_mm = 33.866666666666667;
  options.rows = 1;
  options.columns = 2;
  options.include_filename = false;
  std::ostringstream log;
  options.log = &log;
  LRUCache cache;
  std::vector<int> progress;
  const ExportSummary summary = export_grid_pages(paths, cache, options, ExportFormat::Pdf, folder.file("out"),
                                                  [&](int done) { progress.push_back(done); });
  EXPECT_EQ(summary.pages, 3);
  EXPECT_EQ(summary.path, folder.file("out.pdf"));
  EXPECT_THAT(progress, ElementsAre(1, 2, 3));
  const auto info = testing::run_command("pdfinfo " + testing::shell_quote(summary.path));
  EXPECT_THAT(info.output, ::testing::ContainsRegex("Pages: +3\n"));
  EXPECT_THAT(info.output, HasSubstr("144 x 96 pts"));
}

}  // namespace
}  // namespace tabulon
