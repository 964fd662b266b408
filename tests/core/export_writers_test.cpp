// The export writers, checked with readers other than the libraries that wrote the files:
// pdfinfo, pdfimages and pdftoppm for PDF, tiffinfo for TIFF, djpeg for JPEG, and the bytes
// themselves for the JFIF density and the PNG chunks.
#include "core/export/output_file.h"
#include "core/export/page_encoders.h"
#include "core/export/pdf_document.h"
#include "core/export/tiff_document.h"
#include "export_test_support.h"

#include <vips/vips8>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace tabulon {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::read_bytes;
using testing::run_command;
using testing::shell_quote;
using testing::TempFolder;

// Writes small known pages as JPEG, PNG, TIFF and PDF into a temporary folder, then reads the
// results back and compares sizes, density, colours and page order. The single-page encoders write
// into an OutputFile that the test commits itself, while the PDF and TIFF documents own theirs and
// go through begin, add_page and commit. Nothing stands at the final path before commit, and the
// later tests check what is left behind when a step fails, comes out of order or is abandoned. The
// command-line readers must be installed, since their exit status or printed text decides the
// outcome.
std::uint32_t big_endian32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) | (std::uint32_t{bytes[at + 2]} << 8) |
         bytes[at + 3];
}

// Reads a binary PPM as djpeg and pdftoppm write it.
RgbImage read_ppm(const std::string& path) {
  const std::vector<std::uint8_t> bytes = read_bytes(path);
  // Only the first 64 bytes are parsed as text, enough for the short header without copying the
  // pixels into a string.
  std::string header(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 64));
  std::istringstream in(header);
  std::string magic;
  int width = 0, height = 0, maximum = 0;
  in >> magic >> width >> height >> maximum;
  // One whitespace byte separates the maximum from the pixels, hence the extra 1. For "P6", "120
  // 90" and "255" on lines of their own, the stream stops at 13 and the pixels start at 14.
  const std::size_t start = static_cast<std::size_t>(in.tellg()) + 1;
  RgbImage image(width, height);
  // A wrong magic or too few pixel bytes gives an empty image, so callers must check the size
  // before they look at a pixel.
  if (magic != "P6" || bytes.size() < start + image.pixels.size()) return {};
  std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(start),
            bytes.begin() + static_cast<std::ptrdiff_t>(start + image.pixels.size()), image.pixels.begin());
  return image;
}

// Compares with a tolerance because JPEG is lossy and does not return the exact colour. The point
// must lie inside the image, as the row is indexed directly at three bytes per pixel.
void expect_colour_near(const RgbImage& image, int x, int y, int r, int g, int b, int tolerance = 6) {
  const std::uint8_t* p = image.row(y) + 3 * x;
  EXPECT_NEAR(p[0], r, tolerance);
  EXPECT_NEAR(p[1], g, tolerance);
  EXPECT_NEAR(p[2], b, tolerance);
}

TEST(JpegWriter, RecordsJfifDensityAndDecodesElsewhere) {
  TempFolder folder;
  const std::string path = folder.file("page.jpg");
  {
    // The inner scope closes the file object before the path is read back; commit is what puts the
    // file there.
    OutputFile file(path);
    write_jpeg(testing::solid_page(120, 90, 200, 40, 10), 300, file);
    file.commit();
  }
  const std::vector<std::uint8_t> bytes = read_bytes(path);
  // Guards the fixed offsets below, the highest of which is 17.
  ASSERT_GT(bytes.size(), 20u);
  // SOI, then the JFIF APP0 segment: units 1 (dots per inch), X and Y density 300.
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xD8);
  EXPECT_EQ(bytes[2], 0xFF);
  EXPECT_EQ(bytes[3], 0xE0);
  // The length is given explicitly because the identifier ends in a zero byte, which would
  // otherwise cut the string to four characters.
  EXPECT_EQ(std::string(bytes.begin() + 6, bytes.begin() + 11), std::string("JFIF\0", 5));
  EXPECT_EQ(bytes[13], 1);
  // The density is stored high byte first: 300 is 1 and 44, and 1 * 256 + 44 gives 300 again.
  EXPECT_EQ((bytes[14] << 8) | bytes[15], 300);
  EXPECT_EQ((bytes[16] << 8) | bytes[17], 300);

  const std::string ppm = folder.file("page.ppm");
  const auto decoded = run_command("djpeg -pnm -outfile " + shell_quote(ppm) + " " + shell_quote(path));
  ASSERT_EQ(decoded.status, 0) << decoded.output;
  const RgbImage image = read_ppm(ppm);
  // These must stop the test on failure, because an empty image from read_ppm has no pixel at (60,
  // 45).
  ASSERT_EQ(image.width, 120);
  ASSERT_EQ(image.height, 90);
  expect_colour_near(image, 60, 45, 200, 40, 10);
}

TEST(PngWriter, StoresRowsUncompressedWithPhysInPixelsPerMetre) {
  TempFolder folder;
  const std::string path = folder.file("page.png");
  // A row takes 97 * 3 = 291 bytes, which is not a multiple of four, so padding at the end of rows
  // would show up in the comparison below.
  const RgbImage page = testing::patterned_page(97, 41, 5);
  {
    OutputFile file(path);
    write_png(page, 300, file);
    file.commit();
  }
  const std::vector<std::uint8_t> bytes = read_bytes(path);
  ASSERT_GT(bytes.size(), 8u);
  ASSERT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG");

  // Walk the chunks; gather IDAT.
  std::vector<std::uint8_t> zlib;
  bool saw_phys = false;
  // Starts after the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, the data and a
  // 4-byte checksum, and the length counts the data only. With the 13 bytes of IHDR, data is at 16
  // and the next chunk at 16 + 13 + 4 = 33.
  for (std::size_t at = 8; at + 8 <= bytes.size();) {
    const std::uint32_t length = big_endian32(bytes, at);
    const std::string type(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at + 8));
    const std::size_t data = at + 8;
    if (type == "IHDR") {
      EXPECT_EQ(big_endian32(bytes, data), 97u);
      EXPECT_EQ(big_endian32(bytes, data + 4), 41u);
      EXPECT_EQ(bytes[data + 8], 8);  // bits per sample
      EXPECT_EQ(bytes[data + 9], 2);  // RGB
    } else if (type == "pHYs") {
      saw_phys = true;
      // 300 dots per inch divided by 0.0254 metres per inch is 11811.02, stored as a whole number.
      EXPECT_EQ(big_endian32(bytes, data), 11811u);
      EXPECT_EQ(big_endian32(bytes, data + 4), 11811u);
      EXPECT_EQ(bytes[data + 8], 1);  // the unit is the metre
    } else if (type == "IDAT") {
      // The IDAT chunks together form one zlib stream that may be cut anywhere, so they are joined
      // in file order before being interpreted.
      zlib.insert(zlib.end(), bytes.begin() + static_cast<std::ptrdiff_t>(data),
                  bytes.begin() + static_cast<std::ptrdiff_t>(data + length));
    }
    at = data + length + 4;
  }
  EXPECT_TRUE(saw_phys);

  // Level 0: the zlib header says "fastest" and every deflate block is a stored block, so the
  // rows can be read straight out of the stream.
  ASSERT_GE(zlib.size(), 2u);
  EXPECT_EQ(zlib[0] & 0x0F, 8);  // deflate
  EXPECT_EQ(zlib[1] >> 6, 0);    // compression level: fastest
  std::vector<std::uint8_t> raw;
  // Skips the two header bytes checked above.
  std::size_t at = 2;
  for (bool final_block = false; !final_block;) {
    // A stored block opens with five bytes: one for the flags, two for the length and two for the
    // length's complement. They must be there before they are read.
    ASSERT_LT(at + 5, zlib.size());
    // The lowest bit marks the last block and ends the loop; the next two bits hold the block
    // type, where 0 means stored.
    final_block = (zlib[at] & 1) != 0;
    ASSERT_EQ((zlib[at] >> 1) & 3, 0) << "compressed block at " << at;
    // Deflate stores this length low byte first, unlike the big-endian numbers of the PNG chunks.
    // It cannot exceed 65535, so a larger page needs several blocks, and the loop joins them.
    const std::size_t length = zlib[at + 1] | (zlib[at + 2] << 8);
    raw.insert(raw.end(), zlib.begin() + static_cast<std::ptrdiff_t>(at + 5),
               zlib.begin() + static_cast<std::ptrdiff_t>(at + 5 + length));
    at += 5 + length;
  }
  // Each row is preceded by one filter byte, which makes 41 * 292 = 11972 bytes.
  ASSERT_EQ(raw.size(), static_cast<std::size_t>(41 * (1 + 97 * 3)));
  for (int y = 0; y < 41; ++y) {
    const std::uint8_t* row = raw.data() + static_cast<std::size_t>(y) * (1 + 97 * 3);
    // Filter 0 leaves the samples as they are; with another filter the row could not be compared
    // directly with the page.
    EXPECT_EQ(row[0], 0) << "filter of row " << y;
    EXPECT_TRUE(std::equal(row + 1, row + 1 + 97 * 3, page.row(y))) << "row " << y;
  }
}

TEST(PngWriter, DensityFollowsTheResolution) {
  EXPECT_EQ(pixels_per_metre(300), 11811u);
  // 72 / 0.0254 is 2834.65, so this case shows rounding to the nearest number where cutting off
  // would give 2834.
  EXPECT_EQ(pixels_per_metre(72), 2835u);
}

// tiffinfo's description of each directory, in file order.
std::vector<std::string> tiff_directories(const std::string& path) {
  const auto info = run_command("tiffinfo " + shell_quote(path));
  // An EXPECT, because the fatal ASSERT macros can only be used in functions that return void.
  EXPECT_EQ(info.status, 0) << info.output;
  std::vector<std::string> directories;
  std::size_t at = info.output.find("TIFF Directory");
  while (at != std::string::npos) {
    const std::size_t next = info.output.find("TIFF Directory", at + 1);
    // Each piece runs from one heading up to the next, and the last to the end of the output.
    // Without a heading the result is empty, so its size is the number of directories.
    directories.push_back(info.output.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return directories;
}

TEST(TiffWriter, EveryPageIsADeflateDirectoryAt300DpiInOrder) {
  TempFolder folder;
  const std::string path = folder.file("pages.tiff");
  // The sizes and seeds all differ, so a swapped or repeated page fails both the size check and
  // the pixel check.
  const std::vector<RgbImage> pages = {testing::patterned_page(70, 100, 1), testing::patterned_page(100, 70, 2),
                                       testing::patterned_page(33, 33, 3)};
  TiffDocument document(std::make_unique<OutputFile>(path), 300);
  document.begin(pages[0].width, pages[0].height, 3);
  for (const RgbImage& page : pages) document.add_page(page);
  // All pages have been added by now, so only commit is left to make the path appear.
  EXPECT_FALSE(std::filesystem::exists(path)) << "visible before it is complete";
  document.commit();

  const std::vector<std::string> directories = tiff_directories(path);
  ASSERT_EQ(directories.size(), 3u);
  const char* sizes[] = {"Image Width: 70 Image Length: 100", "Image Width: 100 Image Length: 70",
                         "Image Width: 33 Image Length: 33"};
  for (std::size_t i = 0; i < directories.size(); ++i) {
    EXPECT_THAT(directories[i], HasSubstr(sizes[i]));
    EXPECT_THAT(directories[i], HasSubstr("Resolution: 300, 300 pixels/inch"));
    EXPECT_THAT(directories[i], HasSubstr("Compression Scheme: AdobeDeflate"));
    EXPECT_THAT(directories[i], HasSubstr("Photometric Interpretation: RGB color"));
  }
  // The pixels come back exactly (through libvips' TIFF reader, which the program itself keeps
  // blocked: it opens only JPEG and PNG files).
  vips_operation_block_set("VipsForeignLoadTiff", FALSE);
  // Restores the block in a destructor, so that it also happens when an ASSERT in the loop leaves
  // the test early and later tests in the process find the reader blocked again.
  struct Reblock {
    ~Reblock() { vips_operation_block_set("VipsForeignLoadTiff", TRUE); }
  } reblock;
  for (int i = 0; i < 3; ++i) {
    // The page option picks the directory, counted from 0.
    vips::VImage image = vips::VImage::new_from_file(path.c_str(), vips::VImage::option()->set("page", i));
    ASSERT_EQ(image.width(), pages[i].width);
    ASSERT_EQ(image.bands(), 3);
    std::size_t size = 0;
    void* memory = image.write_to_memory(&size);
    // The size is compared first, so std::equal does not read past the decoded buffer when the
    // sizes differ.
    EXPECT_TRUE(size == pages[i].pixels.size() &&
                std::equal(pages[i].pixels.begin(), pages[i].pixels.end(), static_cast<const std::uint8_t*>(memory)))
        << "page " << i;
    // The buffer from write_to_memory belongs to the caller and is released with GLib's g_free.
    g_free(memory);
  }
}

TEST(TiffWriter, OnePageGivesAOnePageFile) {
  TempFolder folder;
  const std::string path = folder.file("one.tiff");
  TiffDocument document(std::make_unique<OutputFile>(path), 300);
  // A count of 0 does not keep pages from being added afterwards.
  document.begin(20, 30, 0);
  document.add_page(testing::solid_page(20, 30, 1, 2, 3));
  document.commit();
  EXPECT_EQ(tiff_directories(path).size(), 1u);
}

TEST(TiffWriter, BigTiffOnlyWhenPagesCouldPassFourGibibytes) {
  // A page is 2480 * 3508 * 3 = 26,099,520 bytes raw. 150 of them make 3,914,928,000 bytes, below
  // the limit of 4,294,967,296, while 170 make 4,436,918,400 and pass it.
  EXPECT_FALSE(needs_big_tiff(2480, 3508, 1));
  EXPECT_FALSE(needs_big_tiff(2480, 3508, 150));  // 3.9 GB raw
  EXPECT_TRUE(needs_big_tiff(2480, 3508, 170));
  TempFolder folder;
  const std::string path = folder.file("big.tiff");
  // The last argument asks for BigTIFF outright, so an 8 by 8 page is enough to check the format
  // without writing gigabytes.
  TiffDocument document(std::make_unique<OutputFile>(path), 300, true);
  document.begin(8, 8, 1);
  document.add_page(testing::solid_page(8, 8, 9, 9, 9));
  document.commit();
  const auto info = run_command("tiffdump " + shell_quote(path));
  EXPECT_THAT(info.output, HasSubstr("BigTIFF"));
}

// "595.2 x 841.92 pts" from pdfinfo's "Page    1 size:  595.2 x 841.92 pts (A4)".
std::string pdfinfo_page_size(const std::string& output, int page) {
  std::smatch match;
  // The page number must be followed directly by " size", so page 1 does not match the line of
  // page 11. The paper name in brackets stays outside the captured group.
  const std::regex line("Page +" + std::to_string(page) + " size: +([0-9.]+ x [0-9.]+ pts)");
  // The fallback text lets a missing line show up as a readable mismatch in the caller's
  // comparison.
  return std::regex_search(output, match, line) ? match[1].str() : std::string("(no size)");
}

struct PdfPageSize {
  int width_px;
  int height_px;
  const char* points;
};

TEST(PdfWriter, PagesMeasureTheirPixelsAt300DpiExactlyInOrder) {
  TempFolder folder;
  const std::string path = folder.file("pages.pdf");
  // A4, Letter and 4R Landscape; each page its own colour so the order shows.
  const std::vector<PdfPageSize> sizes = {
      {2480, 3508, "595.2 x 841.92 pts"}, {2551, 3295, "612.24 x 790.8 pts"}, {1800, 1200, "432 x 288 pts"}};
  const int colours[3][3] = {{220, 30, 30}, {30, 200, 30}, {30, 30, 220}};
  {
    PdfDocument document(std::make_unique<OutputFile>(path), 300);
    document.begin(sizes[0].width_px, sizes[0].height_px, 3);
    for (int i = 0; i < 3; ++i)
      document.add_page(
          testing::solid_page(sizes[i].width_px, sizes[i].height_px, colours[i][0], colours[i][1], colours[i][2]));
    EXPECT_FALSE(std::filesystem::exists(path)) << "visible before it is complete";
    document.commit();
  }
  const auto info = run_command("pdfinfo -f 1 -l 3 " + shell_quote(path));
  ASSERT_EQ(info.status, 0) << info.output;
  EXPECT_THAT(info.output, ::testing::ContainsRegex("Pages: +3\n"));
  // pdfinfo counts pages from 1, the table from 0.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pdfinfo_page_size(info.output, i + 1), sizes[i].points);

  // One JPEG image per page, at the page's pixel size: the page was embedded as encoded.
  const auto images = run_command("pdfimages -list " + shell_quote(path));
  ASSERT_EQ(images.status, 0) << images.output;
  for (int i = 0; i < 3; ++i) {
    // The columns are page, image number, type, width, height, colour, components, bits and
    // encoding. Anchoring the pattern at a line break keeps the page number from matching digits
    // in another column.
    const std::regex row("\\n\\s*" + std::to_string(i + 1) + "\\s+\\d+\\s+image\\s+" +
                         std::to_string(sizes[i].width_px) + "\\s+" + std::to_string(sizes[i].height_px) +
                         "\\s+rgb\\s+3\\s+8\\s+jpeg");
    EXPECT_TRUE(std::regex_search(images.output, row)) << images.output;
  }
  for (int i = 0; i < 3; ++i) {
    const std::string prefix = folder.file("render" + std::to_string(i));
    const std::string page = std::to_string(i + 1);
    // At 10 dpi a page shrinks to a thirtieth, about 83 pixels across for A4, which is plenty for
    // one flat colour. With -singlefile no page number is added to the name, so the output is the
    // prefix plus ".ppm".
    const auto rendered = run_command("pdftoppm -r 10 -singlefile -f " + page + " -l " + page + " " +
                                      shell_quote(path) + " " + shell_quote(prefix));
    ASSERT_EQ(rendered.status, 0) << rendered.output;
    const RgbImage small = read_ppm(prefix + ".ppm");
    ASSERT_FALSE(small.empty());
    // The middle of the page stays clear of blending at the edges.
    expect_colour_near(small, small.width / 2, small.height / 2, colours[i][0], colours[i][1], colours[i][2], 10);
  }
}

TEST(OutputFile, NothingAppearsUntilCommitAndAFailureLeavesTheOldFile) {
  TempFolder folder;
  const std::string path = folder.file("prints.pdf");
  testing::write_text(path, "the good old file");
  {
    // Goes out of scope without a commit, so its destructor has to remove the temporary file.
    OutputFile file(path);
    file.write("new", 3);
    EXPECT_EQ(folder.names().size(), 2u);  // the old file and the hidden temporary one
  }
  EXPECT_THAT(folder.names(), ElementsAre("prints.pdf"));
  // The old text is 17 bytes long; the three new ones would give a different size.
  EXPECT_EQ(read_bytes(path).size(), 17u);

  OutputFile file(path);
  // The limit is inclusive: the first ten bytes fill it exactly and must succeed, and the eleventh
  // fails.
  OutputFileTestAccess::fail_after_bytes(file, 10);
  file.write("0123456789", 10);
  // The failure carries the system's reason, which the window and tabulon-render both show.
  try {
    file.write("x", 1);
    // Reached only if the write did not throw, which would otherwise let the test pass.
    ADD_FAILURE() << "a full disk went unnoticed";
  } catch (const ExportError& error) {
    EXPECT_THAT(error.what(), HasSubstr("No space left on device"));
  }
}

TEST(OutputFile, CannotCreateInAFolderThatIsNotThere) {
  TempFolder folder;
  // The constructor itself throws, before anything is written, both when the parent folder is
  // missing and when the parent is a plain file.
  EXPECT_THROW(OutputFile(folder.file("missing/prints.pdf")), ExportError);
  testing::write_text(folder.file("plain"), "x");
  EXPECT_THROW(OutputFile(folder.file("plain/prints.pdf")), ExportError);
}

TEST(OutputFile, CommitOntoAFolderFailsAndCleansUp) {
  TempFolder folder;
  std::filesystem::create_directory(folder.file("taken.png"));
  // The target folder is not even empty, so commit cannot put a file in its place.
  std::filesystem::create_directory(folder.file("taken.png/inside"));
  OutputFile file(folder.file("taken.png"));
  file.write("x", 1);
  EXPECT_THROW(file.commit(), ExportError);
  // The file object is still alive here, so the failed commit must have removed the temporary file
  // itself, without waiting for the destructor.
  EXPECT_THAT(folder.names(), ElementsAre("taken.png"));
}

// A full disk part way through: the document fails and the good file that stood there stays.
TEST(MultiPageWriters, AFullDiskLeavesTheEarlierFileUntouched) {
  for (const bool pdf : {true, false}) {
    SCOPED_TRACE(pdf ? "PDF" : "TIFF");
    TempFolder folder;
    const std::string path = folder.file(pdf ? "prints.pdf" : "prints.tiff");
    testing::write_text(path, "the good old file");
    auto file = std::make_unique<OutputFile>(path);
    // Set before the file is moved into the document, which then owns it. One noise page is 300 *
    // 200 * 3 = 180,000 bytes raw and hardly shrinks, so five of them go well past 30,000.
    OutputFileTestAccess::fail_after_bytes(*file, 30000);
    const RgbImage page = testing::noise_page(300, 200);
    std::unique_ptr<MultiPageWriter> document;
    if (pdf)
      document = std::make_unique<PdfDocument>(std::move(file), 300);
    else
      document = std::make_unique<TiffDocument>(std::move(file), 300);
    // The whole sequence is wrapped because the test does not fix which step reports the full
    // disk, only that one of them does.
    EXPECT_THROW(
        {
          document->begin(page.width, page.height, 5);
          for (int i = 0; i < 5; ++i) document->add_page(page);
          document->commit();
        },
        ExportError);
    // Destroys the document, and the file it owns, before the folder is listed.
    document.reset();
    EXPECT_THAT(folder.names(), ElementsAre(pdf ? "prints.pdf" : "prints.tiff"));
    EXPECT_EQ(read_bytes(path).size(), 17u);
  }
}

// Returns either document behind the common interface, so the same steps can be run on both
// formats.
std::unique_ptr<MultiPageWriter> open_writer(bool pdf, const std::string& path) {
  if (pdf) return std::make_unique<PdfDocument>(std::make_unique<OutputFile>(path), 300);
  return std::make_unique<TiffDocument>(std::make_unique<OutputFile>(path), 300);
}

// Steps out of order are refused, and an abandoned document leaves not even its temporary file.
TEST(MultiPageWriters, KeepTheOrderOfStepsAndAbandonWithoutTrace) {
  const RgbImage page = testing::solid_page(16, 12, 5, 6, 7);
  for (const bool pdf : {true, false}) {
    SCOPED_TRACE(pdf ? "PDF" : "TIFF");
    TempFolder folder;
    const std::string path = folder.file(pdf ? "a.pdf" : "a.tiff");

    // Neither a page nor a commit is accepted before begin.
    auto unstarted = open_writer(pdf, path);
    EXPECT_THROW(unstarted->add_page(page), ExportError);
    EXPECT_THROW(unstarted->commit(), ExportError);
    unstarted.reset();

    auto empty = open_writer(pdf, path);
    empty->begin(16, 12, 0);
    // A document can be begun only once, and an image without pixels is no page, so the commit
    // below still finds no pages and is refused.
    EXPECT_THROW(empty->begin(16, 12, 0), ExportError);
    EXPECT_THROW(empty->add_page(RgbImage()), ExportError);
    EXPECT_THROW(empty->commit(), ExportError);
    empty.reset();
    EXPECT_TRUE(folder.names().empty());

    auto abandoned = open_writer(pdf, path);
    abandoned->begin(16, 12, 2);
    abandoned->add_page(page);
    abandoned->abandon();
    // The document still exists at this point, so abandon must remove the temporary file at once;
    // the object then refuses further pages and a commit.
    EXPECT_TRUE(folder.names().empty());
    EXPECT_THROW(abandoned->add_page(page), ExportError);
    EXPECT_THROW(abandoned->commit(), ExportError);

    auto done = open_writer(pdf, path);
    done->begin(16, 12, 1);
    done->add_page(page);
    done->commit();
    EXPECT_EQ(done->page_count(), 1);
    // A committed document is closed as well: it takes no more pages and cannot be committed
    // twice.
    EXPECT_THROW(done->add_page(page), ExportError);
    EXPECT_THROW(done->commit(), ExportError);
    done->abandon();  // too late to undo: the file stays
    EXPECT_THAT(folder.names(), ElementsAre(pdf ? "a.pdf" : "a.tiff"));
  }
}

}  // namespace
}  // namespace tabulon
