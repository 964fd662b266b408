// PDFs whose captions and page numbers are text: found by pdftotext, drawn where the raster page
// draws them, with the photos as JPEG pictures under them.
// libvips before Qt: glib names a member "signals", which Qt defines as a keyword.
#include <vips/vips8>

#include "core/export_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tabulon {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using testing::run_command;
using testing::shell_quote;
using testing::TempFolder;

int render(const TempFolder& folder, const std::string& arguments) {
  return run_command("cd " + shell_quote(folder.path().string()) +
                     " && timeout -s KILL 300 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                     shell_quote(TABULON_RENDER_EXE) + " -q " + arguments)
      .status;
}

// Photos named in Latin and Japanese script (drawn with the fallback font), with EXIF-less dates.
const std::vector<std::string> kNames = {"harbour_07.jpg", "京都の夕焼け.jpg", "Zoë-party.jpg", "IMG_4711.jpg",
                                         "tram.png"};

void make_photos(const TempFolder& folder) {
  std::filesystem::create_directory(folder.file("photos"));
  int seed = 0;
  for (const std::string& name : kNames) {
    ++seed;
    vips::VImage::black(120, 90)
        .new_from_image({30.0 * seed, 220.0 - 30 * seed, 100.0})
        .cast(VIPS_FORMAT_UCHAR)
        .write_to_file(folder.file("photos/" + name).c_str());
  }
}

// Mean absolute difference over all samples, and the largest mean difference of any 16 x 16 block.
// The raster page halves captions drawn at twice the size, so its strokes are a little softer
// than the PDF's: the same page measures about 0.2 and 30; text one pixel off measures 0.44 and
// 59, two pixels 0.69 and 79.
std::pair<double, double> difference(const std::string& a, const std::string& b) {
  vips::VImage left = vips::VImage::new_from_file(a.c_str()).extract_band(0, vips::VImage::option()->set("n", 3));
  vips::VImage right = vips::VImage::new_from_file(b.c_str()).extract_band(0, vips::VImage::option()->set("n", 3));
  const vips::VImage diff = (left.cast(VIPS_FORMAT_SHORT) - right.cast(VIPS_FORMAT_SHORT)).abs();
  const double mean = diff.avg();
  const double local = diff.bandmean().shrink(16, 16).max();
  return {mean, local};
}

TEST(PdfText, CaptionsAndPageNumbersAreTextPlacedAsOnTheRasterPage) {
  TempFolder folder;
  make_photos(folder);
  const std::string options = "--paper 4r --layout 2x2 --no-timestamp photos";
  ASSERT_EQ(render(folder, options + " --pdf-text -o sheet.pdf"), 0);
  ASSERT_EQ(render(folder, options + " -o raster.png"), 0);

  const std::string text = run_command("pdftotext -layout " + shell_quote(folder.file("sheet.pdf")) + " -").output;
  for (const std::string& name : kNames) EXPECT_THAT(text, HasSubstr(name));
  EXPECT_THAT(text, ContainsRegex("\n *1\n\f"));  // each page's number, last on it
  EXPECT_THAT(text, ContainsRegex("\n *2\n\f$"));
  const std::string info = run_command("pdfinfo " + shell_quote(folder.file("sheet.pdf"))).output;
  EXPECT_THAT(info, ContainsRegex("Title: +sheet\n"));
  EXPECT_THAT(info, ContainsRegex("Creator: +Tabulon\n"));
  // Both faces embedded as subsets.
  const std::string fonts = run_command("pdffonts " + shell_quote(folder.file("sheet.pdf"))).output;
  EXPECT_THAT(fonts, ContainsRegex("Poppins.* yes +yes "));
  EXPECT_THAT(fonts, ContainsRegex("Mplus.* yes +yes "));

  ASSERT_EQ(run_command("pdftoppm -r 300 -png " + shell_quote(folder.file("sheet.pdf")) + " " +
                        shell_quote(folder.file("text")))
                .status,
            0);
  for (int page = 1; page <= 2; ++page) {
    const auto [mean, local] =
        difference(folder.file("text-" + std::to_string(page) + ".png"), folder.file("raster_" + std::to_string(page) + ".png"));
    RecordProperty("page" + std::to_string(page) + "_mean", std::to_string(mean));
    RecordProperty("page" + std::to_string(page) + "_local", std::to_string(local));
    EXPECT_LT(mean, 0.3) << "page " << page;
    EXPECT_LT(local, 42.0) << "page " << page;
  }
}

// A Linux file name may hold any bytes: the Title and a header made from it are escaped as
// captions are, rather than failing the whole export.
TEST(PdfText, NamesThatAreNotUtf8AreEscapedInTitleAndHeader) {
  TempFolder folder;
  make_photos(folder);
  const std::string header = "Trip\xff {page}";
  const std::string output = "odd\xff\x1b[31mname.pdf";
  ASSERT_EQ(render(folder, "--paper 4r --layout 2x2 photos --pdf-text --header " + shell_quote(header) + " -o " +
                               shell_quote(output)),
            0);
  const std::string info = run_command("pdfinfo " + shell_quote(folder.file(output))).output;
  EXPECT_THAT(info, ContainsRegex("Title: +odd\\\\xff\\\\x1b\\[31mname\n"));
  const std::string text = run_command("pdftotext " + shell_quote(folder.file(output)) + " -").output;
  EXPECT_THAT(text, HasSubstr("Trip\\xff 1"));
  EXPECT_THAT(text, HasSubstr("Trip\\xff 2"));
}

TEST(PdfText, JpegQualityAppliesToThePictures) {
  TempFolder folder;
  make_photos(folder);
  ASSERT_EQ(render(folder, "--paper 4r --layout 2x2 photos --pdf-text --jpeg-quality 30 -o low.pdf"), 0);
  ASSERT_EQ(render(folder, "--paper 4r --layout 2x2 photos --pdf-text -o high.pdf"), 0);
  EXPECT_LT(std::filesystem::file_size(folder.file("low.pdf")), std::filesystem::file_size(folder.file("high.pdf")));
  EXPECT_EQ(render(folder, "photos --jpeg-quality 0 -o x.pdf"), 2);
  EXPECT_EQ(render(folder, "photos --jpeg-quality 101 -o x.pdf"), 2);
}

}  // namespace
}  // namespace tabulon
