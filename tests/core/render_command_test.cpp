// tabulon-render's command line: options, short names, the format choice and progress texts.
#include "core/batch/render_command.h"
#include "core/constants.h"

#include <gtest/gtest.h>

namespace tabulon {
namespace {

// Takes a vector by value so that the tests can pass a braced list straight in.
RenderRequest parse(std::vector<std::string> arguments) { return parse_render_arguments(arguments); }

TEST(RenderCommand, ReadsPhotosOutputAndPageOptions) {
  // Mixes the accepted forms: a value after a space or after "=", options before, between and
  // after the inputs, and a format name in capitals. After "--" nothing is read as an option.
  const RenderRequest request = parse({"-o",
                                       "out.pdf",
                                       "a.jpg",
                                       "--paper=letter-landscape",
                                       "--layout",
                                       "3x4",
                                       "--fit",
                                       "fill-end",
                                       "folder",
                                       "--sort",
                                       "date",
                                       "--descending",
                                       "--no-filename",
                                       "--timestamp",
                                       "--no-page-numbers",
                                       "--font",
                                       "f.ttf",
                                       "--font-size=30",
                                       "-q",
                                       "--format",
                                       "TIFF",
                                       "--",
                                       "--odd-name.jpg"});
  // Inputs keep their command-line order, and the last one counts as a file despite its leading
  // dashes.
  EXPECT_EQ(request.inputs, (std::vector<std::string>{"a.jpg", "folder", "--odd-name.jpg"}));
  EXPECT_EQ(request.output, "out.pdf");
  // The named format is stored as asked, although the output ends in ".pdf";
  // choose_export_format() settles which one wins.
  EXPECT_EQ(request.format, ExportFormat::Tiff);
  EXPECT_EQ(request.paper, Paper::letter_landscape);
  EXPECT_EQ(request.layout, Layout::r3c4);
  EXPECT_EQ(request.fit, FitMode::fill_end);
  EXPECT_EQ(request.order, PhotoOrder::date);
  EXPECT_TRUE(request.descending);
  EXPECT_EQ(request.include_filename, false);
  EXPECT_EQ(request.include_datetime, true);
  EXPECT_EQ(request.include_page_number, false);
  EXPECT_EQ(request.font_path, "f.ttf");
  EXPECT_EQ(request.font_size, 30);
  EXPECT_TRUE(request.quiet);
}

// An option not given has to stay distinguishable from one given with its default value, because a
// project file refuses page options on the command line. Inputs and output do not count as page
// options.
TEST(RenderCommand, LeavesUnsetOptionsToTheWindowsDefaults) {
  const RenderRequest request = parse({"photos", "-o", "out.pdf"});
  EXPECT_FALSE(request.has_page_options());
  EXPECT_FALSE(request.format.has_value());
  EXPECT_FALSE(request.quiet);
}

// Either flag lifts the demand for an input and an output, without which parsing throws, as the
// next test shows.
TEST(RenderCommand, HelpAndVersionNeedNothingElse) {
  EXPECT_TRUE(parse({"--help"}).help);
  EXPECT_TRUE(parse({"--version"}).version);
}

TEST(RenderCommand, RefusesWhatCannotBeRun) {
  // From the unknown option on, each row also has an output and an input, so the marked mistake is
  // the only reason left to refuse it. Keep that when adding rows, or a row may pass for another
  // reason.
  const std::vector<std::vector<std::string>> bad = {
      {},                                             // nothing at all
      {"photos"},                                     // no output
      {"-o"},                                         // option without its value
      {"-o", "", "photos"},                           // empty output name
      {"-o", "out/", "photos"},                       // a folder, not a file name
      {"-o", "/", "photos"},
      {"-o", "prints/..", "photos"},
      {"--bogus", "-o", "x.pdf", "photos"},           // unknown option
      {"--format", "gif", "-o", "x", "photos"},       // unknown format
      {"--paper", "a6", "-o", "x.pdf", "photos"},     // unknown paper
      {"--layout", "21x5", "-o", "x.pdf", "photos"},  // more rows than a grid takes
      {"--layout", "0x3", "-o", "x.pdf", "photos"},   // no rows
      {"--fit", "stretch", "-o", "x.pdf", "photos"},  // unknown fit
      {"--sort", "size", "-o", "x.pdf", "photos"},    // unknown order
      {"--font-size", "12pt", "-o", "x.pdf", "p"},    // not a number
      {"--font-size", "0", "-o", "x.pdf", "p"},       // out of range
      {"--quiet=yes", "-o", "x.pdf", "p"},            // a flag with a value
      {"--descending", "-o", "x.pdf", "p"},           // descending without a sort to turn round
      {"-o", "x.pdf", "a.tabulon", "b.jpg"},          // a project with photos
      {"-o", "x.pdf", "a.TABULON", "--paper", "a4"},  // a project with page options
  };
  for (const auto& arguments : bad) {
    // The joined arguments are printed on failure, as the rows have no names.
    std::string line;
    for (const auto& a : arguments) line += a + " ";
    EXPECT_THROW(parse(arguments), UsageError) << line;
  }
  // The "a6" row above already proves the throw; this block compares the wording, which lists the
  // short names a user may type.
  try {
    parse({"--paper", "a6", "-o", "x.pdf", "p"});
  } catch (const UsageError& error) {
    EXPECT_EQ(std::string(error.what()),
              "unknown paper 'a6': use a4, letter, 4r, 5r, a3, a5, b5, legal, tabloid or 8x10, each also with "
              "-landscape");
  }
}

TEST(RenderCommand, ShortNamesForCatalogueEntries) {
  // Short names match in any letter case, while the full catalogue text, such as the 4R constant
  // below, must match exactly.
  EXPECT_EQ(paper_for_name("A4"), Paper::a4);
  EXPECT_EQ(paper_for_name("5r-landscape"), Paper::r5_landscape);
  EXPECT_EQ(paper_for_name(KEY_SIZE_4R), Paper::r4);
  EXPECT_FALSE(paper_for_name("a4 (210×297 mm)").has_value());  // a stored text is exact
  EXPECT_EQ(layout_for_name("6x4"), Layout::r6c4);
  // Rows come first: "4X6" is 4 rows of 6 columns.
  EXPECT_EQ(layout_for_name("4X6"), Layout::r4c6);
  EXPECT_EQ(layout_for_name("3×3"), Layout::r3c3);
  // Both numbers are needed; a missing column count gives no layout, not a default one.
  EXPECT_FALSE(layout_for_name("6x").has_value());
  EXPECT_EQ(fit_for_name("fill-top"), FitMode::fill_start);
  EXPECT_EQ(fit_for_name("FILL-END"), FitMode::fill_end);
  EXPECT_EQ(fit_for_name("Fill (center)"), FitMode::fill_center);
  // Start, center and end are separate fill modes, so "fill" alone does not choose one.
  EXPECT_FALSE(fit_for_name("fill").has_value());
  EXPECT_TRUE(is_project_path("/a/trip.Tabulon"));
  // A bare ".tabulon" is a name without an extension, and in the next line only the last extension
  // counts.
  EXPECT_FALSE(is_project_path(".tabulon"));
  EXPECT_FALSE(is_project_path("trip.tabulon.jpg"));
}

TEST(RenderCommand, FormatFromRequestThenExtensionThenProject) {
  // The explicit request wins over the ".pdf" in the name.
  EXPECT_EQ(choose_export_format("out.pdf", ExportFormat::Png), ExportFormat::Png);
  EXPECT_EQ(choose_export_format("out.JPEG", std::nullopt), ExportFormat::Jpg);
  EXPECT_EQ(choose_export_format("out.tif", std::nullopt), ExportFormat::Tiff);
  // The dot belongs to the folder "a.b", so the file has no extension and the project's Png is
  // used.
  EXPECT_EQ(choose_export_format("/a.b/out", std::nullopt, ExportFormat::Png), ExportFormat::Png);
  EXPECT_EQ(choose_export_format("out.pdf", std::nullopt, ExportFormat::Png), ExportFormat::Pdf);
  // An extension that is present but unknown is an error.
  EXPECT_THROW(choose_export_format("out.gif", std::nullopt), UsageError);
  // With no request, extension or project format there is nothing to choose from.
  EXPECT_THROW(choose_export_format("out", std::nullopt, std::nullopt), UsageError);
}

TEST(RenderCommand, ProgressTexts) {
  EXPECT_EQ(format_duration(0), "0:00");
  // Whole seconds only: 65.4 s is one minute and 5 s.
  EXPECT_EQ(format_duration(65.4), "1:05");
  // 3723 s is 3600 + 120 + 3, and the hours appear only once there are some.
  EXPECT_EQ(format_duration(3723), "1:02:03");
  EXPECT_EQ(progress_line(3, 12), "page 3/12");
  // The arguments are pages done, pages in all, seconds elapsed and line width. The bar takes what
  // the text leaves: 30 less 2 brackets, 2 spaces and 9 characters of count gives 17. With no page
  // done there is no rate, hence no time.
  EXPECT_EQ(progress_bar(0, 4, 0, 30), "[-----------------]  0/4 pages");
  // Two pages in 10 s leave two more: 10 s left.
  EXPECT_EQ(progress_bar(2, 4, 10, 40), "[########--------]  2/4 pages  0:10 left");
  // When all pages are done the elapsed time replaces the estimate, and the bar grows into the
  // space of "left".
  EXPECT_EQ(progress_bar(4, 4, 20, 40), "[#####################]  4/4 pages  0:20");
  // 7 pages in 100 s leave 83 pages, about 20 minutes: the longer texts must still fit the width.
  EXPECT_LE(progress_bar(7, 90, 100, 40).size(), 40u);
}

}  // namespace
}  // namespace tabulon
