// tabulon-render split over several runs, as job arrays run it: parts of a job, plans, progress
// for programs, and a real three-way split merged back into one document.
// libvips before Qt: glib names a member "signals", which Qt defines as a keyword.
#include <vips/vips8>

#include "render_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

namespace tabulon {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::Outcome;
using testing::read_bytes;
using testing::run_render;
using testing::shell_quote;
using testing::TempFolder;

// Runs the program without a display; `environment` is put before it ("NAME=value ...").
Outcome render(const TempFolder& folder, const std::vector<std::string>& arguments, const std::string& environment = "") {
  return run_render(folder, arguments, environment);
}

void write_photo(const std::string& path, int seed, int orientation = 0) {
  vips::VImage image = vips::VImage::black(90, 60)
                           .new_from_image({40.0 * (seed % 6), 200.0 - 15 * seed, 90.0 + 10 * seed})
                           .cast(VIPS_FORMAT_UCHAR)
                           .copy();
  if (orientation != 0) image.set("orientation", orientation);
  image.write_to_file(path.c_str());
}

// Photos for three 2x2 pages. The first has a name long enough to take more caption lines than
// any other: every page's cells are sized by it, so a part that sized its captions by its own
// photos only would lay its pages out differently. The last is stored on its side, as a phone
// stores it, and is turned upright in a part as in the whole job.
void make_photos(const TempFolder& folder, int count = 10) {
  std::filesystem::create_directory(folder.file("photos"));
  write_photo(folder.file("photos/a_long_name_that_takes_more_than_one_caption_line_under_its_photo.jpg"), 0);
  for (int i = 1; i < count; ++i) write_photo(folder.file("photos/p" + std::to_string(i) + ".jpg"), i, i == count - 1 ? 6 : 0);
}

const std::vector<std::string> kPageOptions = {"--paper", "4r", "--layout", "2x2"};

std::vector<std::string> with_options(std::vector<std::string> arguments) {
  arguments.insert(arguments.end(), kPageOptions.begin(), kPageOptions.end());
  return arguments;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ScaleOut, ShardsWriteTheSingleRunsPagesUnderTheirNumbers) {
  TempFolder folder;
  make_photos(folder);
  for (const char* sub : {"whole", "parts", "spare"}) std::filesystem::create_directory(folder.file(sub));
  ASSERT_EQ(render(folder, with_options({"photos", "-o", "whole/p.jpg", "-q"})).status, 0);
  for (int k = 1; k <= 3; ++k) {
    const Outcome run = render(folder, with_options({"photos", "--shard", std::to_string(k) + "/3", "-o", "parts/p.jpg"}));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string name = "p_" + std::to_string(k) + ".jpg";
    EXPECT_THAT(run.err, HasSubstr("Exported to parts/" + name + " successfully!"));
    // Page number, caption sizing and cell layout as in the single run, byte for byte.
    EXPECT_EQ(read_bytes(folder.file("parts/" + name)), read_bytes(folder.file("whole/" + name))) << name;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.file("parts")), {}), 3);

  // More tasks than pages: the spare ones succeed and write nothing.
  const Outcome spare = render(folder, with_options({"photos", "--shard", "5/5", "-o", "spare/p.jpg"}));
  EXPECT_EQ(spare.status, 0) << spare.err;
  EXPECT_THAT(spare.err, HasSubstr("shard 5/5 has no pages to render: the job has 3"));
  EXPECT_TRUE(std::filesystem::is_empty(folder.file("spare")));
  // A page the job does not have is a mistake.
  const Outcome past = render(folder, with_options({"photos", "--pages", "4-6", "-o", "spare/p.jpg"}));
  EXPECT_EQ(past.status, 1);
  EXPECT_THAT(past.err, HasSubstr("there is no page 4: the job has 3"));
  EXPECT_TRUE(std::filesystem::is_empty(folder.file("spare")));
}

TEST(ScaleOut, DocumentPartsAreNamedForTheirPagesAndAutoShardReadsOnlyWhenAsked) {
  TempFolder folder;
  make_photos(folder);
  const Outcome range = render(folder, with_options({"photos", "--pages", "2-", "-o", "doc.pdf"}));
  ASSERT_EQ(range.status, 0) << range.err;
  EXPECT_THAT(testing::run_command("pdfinfo " + shell_quote(folder.file("doc.pages-2-3.pdf"))).output,
              ::testing::ContainsRegex("Pages: +2\n"));

  const std::string slurm = "SLURM_ARRAY_TASK_ID=1 SLURM_ARRAY_TASK_COUNT=3";
  const Outcome task = render(folder, with_options({"photos", "--shard", "auto", "-o", "doc.tiff"}), slurm);
  ASSERT_EQ(task.status, 0) << task.err;
  EXPECT_TRUE(std::filesystem::exists(folder.file("doc.pages-2-2.tiff")));
  // Without --shard auto the same variables change nothing.
  const Outcome whole = render(folder, with_options({"photos", "-o", "doc.tiff", "-q"}), slurm);
  ASSERT_EQ(whole.status, 0) << whole.err;
  EXPECT_THAT(testing::run_command("tiffinfo " + shell_quote(folder.file("doc.tiff")) + " | grep -c 'Image Width'").output,
              HasSubstr("3"));
  const Outcome no_engine = render(folder, with_options({"photos", "--shard", "auto", "-o", "x.pdf"}));
  EXPECT_EQ(no_engine.status, 2);
  EXPECT_THAT(no_engine.err, HasSubstr("no job array task is set"));
}

TEST(ScaleOut, APlanKeepsItsOrderWhenTheFolderChanges) {
  TempFolder folder;
  make_photos(folder, 5);
  std::filesystem::create_directory(folder.file("before"));
  std::filesystem::create_directory(folder.file("after"));
  const Outcome planned = render(folder, with_options({"--plan", "photos", "gone.jpg"}));
  ASSERT_EQ(planned.status, 0) << planned.err;
  testing::write_text(folder.file("plan.json"), planned.out);
  const nlohmann::json plan = nlohmann::json::parse(planned.out);
  EXPECT_EQ(plan["pages"], 2);
  EXPECT_EQ(plan["photos_per_page"], 4);
  EXPECT_EQ(plan["order"], "natural");
  ASSERT_EQ(plan["photos"].size(), 5U);
  EXPECT_THAT(plan["photos"][0]["path"].get<std::string>(),
              ::testing::EndsWith("/photos/a_long_name_that_takes_more_than_one_caption_line_under_its_photo.jpg"));
  EXPECT_EQ(plan["photos"][3]["page"], 1);
  EXPECT_EQ(plan["photos"][4]["page"], 2);
  EXPECT_EQ(plan["missing"], nlohmann::json::array({"gone.jpg"}));
  ASSERT_EQ(render(folder, with_options({"photos", "-o", "before/p.png", "-q"})).status, 0);

  // A photo that sorts first arrives; the plan's pages do not move.
  write_photo(folder.file("photos/0_new.jpg"), 9);
  const Outcome replayed = render(folder, with_options({"--from-plan", "plan.json", "-o", "after/p.png", "-q"}));
  ASSERT_EQ(replayed.status, 0) << replayed.err;
  for (const char* name : {"p_1.png", "p_2.png"})
    EXPECT_EQ(read_bytes(folder.file(std::string("after/") + name)), read_bytes(folder.file(std::string("before/") + name)))
        << name;

  // A plan made for another grid would put photos on other pages than it says.
  const Outcome other_grid =
      render(folder, {"--from-plan", "plan.json", "--paper", "4r", "--layout", "3x3", "-o", "after/q.pdf"});
  EXPECT_EQ(other_grid.status, 1);
  EXPECT_THAT(other_grid.err, HasSubstr("another number of photos per page than this job's 9"));
  testing::write_text(folder.file("bad.json"), "{\"photos\": 3}");
  EXPECT_EQ(render(folder, with_options({"--from-plan", "bad.json", "-o", "after/q.pdf"})).status, 1);
  EXPECT_EQ(render(folder, with_options({"--from-plan", "plan.json", "photos", "-o", "after/q.pdf"})).status, 2);
}

// A Linux file name may be any bytes, which JSON cannot hold: the plan leaves that photo out with
// a line naming it, and plans the rest.
TEST(ScaleOut, APlanLeavesOutANameThatIsNotUtf8AndPlansTheRest) {
  TempFolder folder;
  make_photos(folder, 3);
  write_photo(folder.file("photos/bad\xff.jpg"), 9);
  const Outcome planned = render(folder, with_options({"--plan", "photos", "gone\xfe.jpg"}));
  ASSERT_EQ(planned.status, 0) << planned.err;
  EXPECT_THAT(planned.err, HasSubstr("a plan holds only UTF-8 text, left out: " + folder.file("photos/bad\\xff.jpg") + "\n"));
  EXPECT_THAT(planned.err, HasSubstr("a plan holds only UTF-8 text, left out: gone\\xfe.jpg\n"));
  const nlohmann::json plan = nlohmann::json::parse(planned.out);
  EXPECT_EQ(plan["photos"].size(), 3U);
  EXPECT_EQ(plan["pages"], 1);
  EXPECT_EQ(plan["missing"], nlohmann::json::array());
}

// With --progress json every line on standard error parses: the pages, and every message.
TEST(ScaleOut, JsonProgressLinesParse) {
  TempFolder folder;
  make_photos(folder, 6);
  testing::write_text(folder.file("photos/broken.jpg"), "not a photo");
  const Outcome run =
      render(folder, with_options({"photos", "gone.jpg", "--progress", "json", "--shard", "2/2", "-o", "p.pdf"}));
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<nlohmann::json> progress;
  std::vector<nlohmann::json> messages;
  for (const std::string& line : lines_of(run.err)) {
    const nlohmann::json object = nlohmann::json::parse(line);
    (object["event"] == "page" ? progress : messages).push_back(object);
  }
  ASSERT_EQ(messages.size(), 2U) << run.err;
  EXPECT_EQ(messages[0], (nlohmann::json{{"event", "warning"}, {"message", "no such file or folder, left out: gone.jpg"}}));
  EXPECT_EQ(messages[1]["event"], "message");
  EXPECT_THAT(messages[1]["message"].get<std::string>(), ::testing::StartsWith("Exported to p.pages-2-2.pdf"));
  // 7 photos, 2x2: the job has 2 pages and this shard the second; broken.jpg is on the first.
  ASSERT_EQ(progress.size(), 1U) << run.err;
  EXPECT_EQ(progress[0]["page"], 2);
  EXPECT_EQ(progress[0]["pages_done"], 1);
  EXPECT_EQ(progress[0]["pages"], 1);
  EXPECT_EQ(progress[0]["photos_done"], 3);
  EXPECT_EQ(progress[0]["photos"], 3);
  EXPECT_EQ(progress[0]["failures"], 0);
  EXPECT_EQ(progress[0]["seconds_left"], 0.0);

  const Outcome whole = render(folder, with_options({"photos", "--progress", "json", "-o", "w.pdf"}));
  ASSERT_EQ(whole.status, 0) << whole.err;
  std::vector<long long> failures;
  for (const std::string& line : lines_of(whole.err))
    if (const nlohmann::json object = nlohmann::json::parse(line); object["event"] == "page")
      failures.push_back(object["failures"]);
  EXPECT_THAT(failures, ElementsAre(1, 1));
  // Even a command line that cannot be run says so in JSON.
  const Outcome refused = render(folder, {"--progress", "json", "--shard", "0/0", "photos", "-o", "x.pdf"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(nlohmann::json::parse(refused.err)["event"], "error") << refused.err;
}

// A real split: GNU parallel runs three shards at once, qpdf joins their files, and every page of
// the joined document rasterises exactly as the single run's.
TEST(ScaleOut, ThreeShardsWithParallelMergeIntoTheSingleRunsDocument) {
  for (const char* tool : {"parallel", "qpdf", "pdftoppm"})
    if (testing::run_command(std::string("command -v ") + tool).status != 0) GTEST_SKIP() << tool << " is not installed";
  TempFolder folder;
  make_photos(folder);
  std::filesystem::create_directory(folder.file("parts"));
  ASSERT_EQ(render(folder, with_options({"photos", "-o", "single.pdf", "-q"})).status, 0);

  std::string options;
  for (const std::string& option : kPageOptions) options += " " + option;
  const std::string script = "cd " + shell_quote(folder.path().string()) + " && parallel --will-cite --halt now,fail=1 -j 3 " +
                             shell_quote(TABULON_RENDER_EXE) + options +
                             " -q --shard {}/3 -o parts/doc.pdf photos ::: 1 2 3"
                             " && qpdf --empty --pages $(ls -v parts/doc.pages-*.pdf) -- merged.pdf"
                             " && pdftoppm -r 40 single.pdf single && pdftoppm -r 40 merged.pdf merged";
  const auto result = testing::run_command(script);
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_THAT(folder.names(), ::testing::IsSupersetOf({"parts", "merged.pdf"}));
  EXPECT_THAT(testing::run_command("ls " + shell_quote(folder.file("parts"))).output,
              HasSubstr("doc.pages-1-1.pdf\ndoc.pages-2-2.pdf\ndoc.pages-3-3.pdf\n"));
  for (int page = 1; page <= 3; ++page) {
    const std::string suffix = "-" + std::to_string(page) + ".ppm";
    const auto single = read_bytes(folder.file("single" + suffix));
    ASSERT_FALSE(single.empty()) << page;
    EXPECT_EQ(read_bytes(folder.file("merged" + suffix)), single) << "page " << page;
  }
  EXPECT_FALSE(std::filesystem::exists(folder.file("merged-4.ppm")));
}

}  // namespace
}  // namespace tabulon
