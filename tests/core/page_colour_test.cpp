// Pages say they are sRGB, and other readers still take every file: exiftool reads the profile
// of JPEG and TIFF pages and PNG's sRGB chunk, pngcheck, tiffinfo, pdfinfo and qpdf find nothing
// wrong, and the PDF's catalogue carries an sRGB output intent.
#include "core/export/output_file.h"
#include "core/export/page_encoders.h"
#include "core/export/pdf_document.h"
#include "core/export/tiff_document.h"
#include "core/image/srgb_profile.h"
#include "export_test_support.h"

#include <lcms2.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tabulon {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::read_bytes;
using testing::run_command;
using testing::shell_quote;
using testing::TempFolder;

std::string exiftool(const std::string& path) {
  // With -a exiftool also lists tags that occur more than once, and -G1 puts the group before each
  // tag. The path is quoted because the command goes through a shell.
  const auto result = run_command("exiftool -a -G1 " + shell_quote(path));
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning a
  // string cannot do.
  EXPECT_EQ(result.status, 0) << result.output;
  return result.output;
}

TEST(PageColour, TheProfileIsACompactSrgbThatStaysTheSame) {
  const std::vector<std::uint8_t>& profile = srgb_icc_profile();
  // An ICC header alone takes 128 bytes, so a profile with any tags must be larger. The upper
  // bound keeps down what is embedded in the pages.
  EXPECT_GT(profile.size(), 128u);
  EXPECT_LT(profile.size(), 1024u);
  cmsHPROFILE opened = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  // Fatal, because the calls below need an open handle.
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(cmsGetColorSpace(opened), cmsSigRgbData);
  EXPECT_EQ(cmsGetDeviceClass(opened), cmsSigDisplayClass);
  cmsCloseProfile(opened);
  // Fixed creation date: 2024-01-01.
  EXPECT_EQ(profile[24], 0x07);
  // ICC numbers are big-endian and the creation year sits at bytes 24 and 25: 0x07E8 is 7 × 256 +
  // 232 = 2024. A profile stamped with the current time would fail here in other years.
  EXPECT_EQ(profile[25], 0xE8);
}

TEST(PageColour, JpegPngAndTiffPagesCarrySrgbAndStayReadable) {
  TempFolder folder;
  const RgbImage page = testing::patterned_page(120, 90, 4);
  const std::string jpeg = folder.file("page.jpg");
  const std::string png = folder.file("page.png");
  const std::string tiff = folder.file("pages.tiff");
  {
    // Each file is committed and its writer destroyed at the end of the block, before an outside
    // tool opens the path.
    OutputFile file(jpeg);
    write_jpeg(page, 300, file);
    file.commit();
  }
  {
    OutputFile file(png);
    write_png(page, 300, file);
    file.commit();
  }
  {
    TiffDocument document(std::make_unique<OutputFile>(tiff), 300);
    // The page size and the number of pages are given up front, and exactly that many pages follow
    // before the commit.
    document.begin(page.width, page.height, 2);
    document.add_page(page);
    document.add_page(page);
    document.commit();
  }

  const std::string jpeg_tags = exiftool(jpeg);
  EXPECT_THAT(jpeg_tags, HasSubstr("Color Space Data                : RGB"));
  EXPECT_THAT(jpeg_tags, HasSubstr("X Resolution                    : 300"));
  EXPECT_THAT(jpeg_tags, HasSubstr("sRGB"));
  // exiftool can report damaged metadata as a Warning line and still exit with 0, so the status
  // check alone is not enough.
  EXPECT_THAT(jpeg_tags, Not(HasSubstr("Warning")));
  // djpeg decodes the whole picture and the pixels are thrown away. This tests the image data,
  // where exiftool tests the tags.
  const auto djpeg = run_command("djpeg -outfile /dev/null " + shell_quote(jpeg));
  EXPECT_EQ(djpeg.status, 0) << djpeg.output;

  const auto checked = run_command("pngcheck -v " + shell_quote(png));
  EXPECT_EQ(checked.status, 0) << checked.output;
  EXPECT_THAT(checked.output, HasSubstr("sRGB"));
  // PNG stores its resolution per metre: 300 / 0.0254 = 11811 after rounding.
  EXPECT_THAT(checked.output, HasSubstr("11811 pixels/meter"));
  const std::string png_tags = exiftool(png);
  EXPECT_THAT(png_tags, HasSubstr("SRGB Rendering"));

  const auto info = run_command("tiffinfo " + shell_quote(tiff));
  EXPECT_EQ(info.status, 0) << info.output;
  std::size_t pages_with_profile = 0;
  // Counts the matches by searching again one character past the last one. Each TIFF page has its
  // own directory, so a profile on the first page alone would give 1 instead of 2.
  for (std::size_t at = info.output.find("ICC Profile: <present>"); at != std::string::npos;
       at = info.output.find("ICC Profile: <present>", at + 1))
    ++pages_with_profile;
  EXPECT_EQ(pages_with_profile, 2u) << info.output;
  const std::string tiff_tags = exiftool(tiff);
  EXPECT_THAT(tiff_tags, HasSubstr("Color Space Data                : RGB"));
}

TEST(PageColour, PdfCatalogueHasAnSrgbOutputIntentAndPassesQpdf) {
  TempFolder folder;
  const std::string pdf = folder.file("pages.pdf");
  {
    PdfDocument document(std::make_unique<OutputFile>(pdf), 300);
    document.begin(200, 300, 3);
    for (int i = 0; i < 3; ++i) document.add_page(testing::patterned_page(200, 300, i));
    document.commit();
  }
  const auto check = run_command("qpdf --check " + shell_quote(pdf));
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_THAT(check.output, HasSubstr("No syntax or stream encoding errors"));
  const auto info = run_command("pdfinfo " + shell_quote(pdf));
  EXPECT_EQ(info.status, 0) << info.output;
  EXPECT_THAT(info.output, HasSubstr("Pages:           3"));
  EXPECT_THAT(info.output, HasSubstr("Creator:         Tabulon"));
  // Points are 1/72 inch: 200 px at 300 dpi is 200 × 72 / 300 = 48, and 300 px is 72.
  EXPECT_THAT(info.output, HasSubstr("Page size:       48 x 72 pts"));

  // The catalogue as qpdf resolves it: its output intent and the profile stream it names.
  const auto catalogue = run_command("qpdf --show-object=trailer " + shell_quote(pdf) + " && qpdf --json " + shell_quote(pdf));
  // These checks search the trailer and the JSON dump as one text, so they show that the keys are
  // present, not which object holds them.
  EXPECT_THAT(catalogue.output, HasSubstr("/OutputIntents"));
  EXPECT_THAT(catalogue.output, HasSubstr("sRGB IEC61966-2.1"));
  EXPECT_THAT(catalogue.output, HasSubstr("/DestOutputProfile"));
  // In a trailer, /Prev gives the position of an earlier cross-reference section, as in a PDF with
  // an update appended.
  EXPECT_THAT(catalogue.output, HasSubstr("/Prev"));
  // Drawing the first page makes a second PDF reader decode it. The picture goes into the
  // temporary folder and only the exit status is checked.
  const auto pixels = run_command("pdftoppm -r 72 -f 1 -l 1 " + shell_quote(pdf) + " " + shell_quote(folder.file("p")));
  EXPECT_EQ(pixels.status, 0) << pixels.output;
}

}  // namespace
}  // namespace tabulon
