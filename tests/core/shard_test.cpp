// Splitting a job by page: ranges, shards, the job array engines' variables and progress lines.
#include "core/batch/render_command.h"
#include "core/batch/shard.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tabulon {
namespace {

// Walks the shards in order and checks that each non-empty range starts where the last one
// stopped. Ten pages in three shards give 1-4, 5-7 and 8-10, so the next page ends at 11. With no
// pages every shard is empty and it stays at 1.
TEST(Shard, EveryPageFallsInExactlyOneShardAndSizesDifferByAtMostOne) {
  for (int pages = 0; pages <= 23; ++pages) {
    for (int shards = 1; shards <= 9; ++shards) {
      // Pages count from 1. The smallest size starts at its upper bound and the largest at zero,
      // so the first shard's count replaces both as needed.
      int next = 1, smallest = pages, largest = 0;
      for (int k = 1; k <= shards; ++k) {
        PageSelection selection;
        selection.kind = PageSelection::Kind::shard;
        selection.shard = k;
        selection.shards = shards;
        const PageRange range = select_pages(selection, pages);
        SCOPED_TRACE(std::to_string(k) + "/" + std::to_string(shards) + " of " + std::to_string(pages));
        // An empty range still carries bounds, such as 2 to 1, which must not move the next page.
        if (!range.empty()) {
          EXPECT_EQ(range.first, next);
          next = range.last + 1;
        }
        // Empty shards count as size zero here, so two pages in three shards must split 1, 1, 0
        // and never 2, 0, 0.
        smallest = std::min(smallest, range.count());
        largest = std::max(largest, range.count());
        // Shards past the last page are the empty ones, never one in the middle.
        EXPECT_EQ(range.empty(), k > pages);
      }
      EXPECT_EQ(next, pages + 1);
      EXPECT_LE(largest - smallest, 1);
    }
  }
}

TEST(Shard, RangesAndShardsAsWritten) {
  const struct {
    const char* pages;
    const char* shard;
    int total;
    // Both bounds are inclusive. A selection with nothing to render is expected with its last page
    // one below its first.
    PageRange expected;
  } cases[] = {
      {"3-7", nullptr, 12, {3, 7}},
      {"3-7", nullptr, 5, {3, 5}},  // cut to the job's end
      {"4", nullptr, 12, {4, 4}},
      {"10-", nullptr, 12, {10, 12}},
      {"13-", nullptr, 12, {13, 12}},  // past the end: nothing
      {nullptr, "1/3", 10, {1, 4}},
      {nullptr, "3/3", 10, {8, 10}},
      {nullptr, "2/2", 1, {2, 1}},
  };
  for (const auto& c : cases) {
    // Each row fills either the range or the shard and leaves the other null, which picks the
    // parser.
    const PageSelection selection = c.pages ? parse_page_range(c.pages) : parse_shard(c.shard);
    EXPECT_EQ(select_pages(selection, c.total), c.expected) << (c.pages ? c.pages : c.shard) << " of " << c.total;
  }
}

TEST(Shard, MalformedRangesAndShardsAreUsageErrors) {
  // An open end such as "10-" is allowed, but an open start such as "-3" is not, nor is a space
  // before the number.
  for (const char* text : {"", "0", "0-3", "5-3", "-3", "a-b", "3-x", "1-2-3", " 3"})
    EXPECT_THROW(parse_page_range(text), UsageError) << text;
  // "automatic" must not pass as "auto" on its first letters, and a shard number may not exceed
  // its count, as in "4/3".
  for (const char* text : {"", "3", "0/3", "4/3", "1/0", "1/", "/3", "auto/", "auto/0", "automatic", "-1/3"})
    EXPECT_THROW(parse_shard(text), UsageError) << text;
  EXPECT_EQ(parse_shard("auto").kind, PageSelection::Kind::automatic);
  EXPECT_EQ(parse_shard("auto/7").shards, 7);
}

// The completion and array indexes count from 0 but shards from 1, so index 3 under "auto/4" is
// shard 4. Without a lowest task, Slurm's numbering is taken to start at 0: task 2 of 3 is shard
// 3.
TEST(Shard, AutomaticShardFromEachEngine) {
  const struct {
    const char* shard;
    Environment environment;
    int k, n;
  } cases[] = {
      {"auto/4", {{"JOB_COMPLETION_INDEX", "0"}}, 1, 4},
      {"auto/4", {{"JOB_COMPLETION_INDEX", "3"}}, 4, 4},
      {"auto", {{"SLURM_ARRAY_TASK_ID", "2"}, {"SLURM_ARRAY_TASK_COUNT", "3"}}, 3, 3},
      // --array=1-3 counts from 1; the lowest task is the first shard.
      {"auto", {{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_COUNT", "3"}, {"SLURM_ARRAY_TASK_MIN", "1"}}, 1, 3},
      {"auto/2", {{"AWS_BATCH_JOB_ARRAY_INDEX", "1"}}, 2, 2},
  };
  for (const auto& c : cases) {
    const PageSelection resolved = resolve_automatic_shard(parse_shard(c.shard), c.environment);
    EXPECT_EQ(resolved.kind, PageSelection::Kind::shard);
    EXPECT_EQ(resolved.shard, c.k) << c.shard;
    EXPECT_EQ(resolved.shards, c.n) << c.shard;
  }
  // An explicit shard ignores the environment: a job never splits by surprise.
  const PageSelection explicit_shard =
      resolve_automatic_shard(parse_shard("1/2"), {{"JOB_COMPLETION_INDEX", "1"}});
  // The same index under "auto/2" would have given shard 2.
  EXPECT_EQ(explicit_shard.shard, 1);

  // Index 4 of four shards is already one too many, since the indexes run from 0 to 3. In the last
  // row the task lies below the array's lowest.
  const struct {
    const char* shard;
    Environment environment;
  } failures[] = {
      {"auto", {}},
      {"auto", {{"JOB_COMPLETION_INDEX", "0"}}},  // Kubernetes gives no count
      {"auto/4", {{"JOB_COMPLETION_INDEX", "4"}}},
      {"auto/4", {{"JOB_COMPLETION_INDEX", "-1"}}},
      {"auto/4", {{"JOB_COMPLETION_INDEX", "one"}}},
      {"auto", {{"SLURM_ARRAY_TASK_ID", "5"}}},
      {"auto", {{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_COUNT", "3"}, {"SLURM_ARRAY_TASK_MIN", "1"}}},
  };
  for (const auto& c : failures)
    EXPECT_THROW(resolve_automatic_shard(parse_shard(c.shard), c.environment), UsageError) << c.shard;
}

// Each refusal names what is wrong, not only that the text is no shard.
TEST(Shard, RefusalsNameWhatIsWrong) {
  const struct {
    const char* shard;
    Environment environment;
    // A part of the error's text, not the whole. The "0/0" and "+1/+2" rows have both numbers
    // wrong and expect the count to be named, so the count has to be checked before the shard
    // number.
    const char* message;
  } cases[] = {
      {"0/0", {}, "the count of shards counts from 1"},
      {"1/0", {}, "the count of shards counts from 1"},
      {"0/3", {}, "the shard number counts from 1"},
      {"1/2147483648", {}, "the count of shards '2147483648' is larger than 2147483647"},
      {"+1/+2", {}, "the count of shards '+2' is not a whole number (digits only)"},
      {"+1/2", {}, "the shard number '+1' is not a whole number (digits only)"},
      {"1/", {}, "has no count of shards after '/'"},
      {"auto", {{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_COUNT", "0"}},
       "SLURM_ARRAY_TASK_COUNT is 0: a job array has at least one task"},
      {"auto", {{"SLURM_ARRAY_TASK_ID", "3"}, {"SLURM_ARRAY_TASK_COUNT", "5"}, {"SLURM_ARRAY_TASK_STEP", "2"}},
       "task 3 is not one of the array's tasks from 0 in steps of 2"},
      {"auto", {{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_COUNT", "5"}, {"SLURM_ARRAY_TASK_STEP", "0"}},
       "SLURM_ARRAY_TASK_STEP is 0"},
  };
  for (const auto& c : cases) {
    try {
      // Either call may throw: malformed text fails in the parser, bad engine variables in the
      // resolver.
      resolve_automatic_shard(parse_shard(c.shard), c.environment);
      ADD_FAILURE() << c.shard << " was taken";
    } catch (const UsageError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.shard << ": " << error.what();
    }
  }
}

// --array=0-9:2 numbers its tasks 0, 2, 4, 6, 8; --array=3-11:4 numbers them 3, 7, 11.
TEST(Shard, SlurmArraysWithAStepTakeEveryShard) {
  // The shard is the task's distance from the lowest, divided by the step, plus one: task 11 from
  // 3 in steps of 4 is (11 - 3) / 4 + 1 = 3. The count is the number of tasks, not the highest
  // task number.
  const struct {
    const char* id;
    const char* min;
    const char* step;
    const char* count;
    int k;
  } cases[] = {
      {"0", "0", "2", "5", 1}, {"4", "0", "2", "5", 3}, {"8", "0", "2", "5", 5},
      {"3", "3", "4", "3", 1}, {"11", "3", "4", "3", 3},
  };
  for (const auto& c : cases) {
    const PageSelection resolved = resolve_automatic_shard(
        parse_shard("auto"), {{"SLURM_ARRAY_TASK_ID", c.id},
                              {"SLURM_ARRAY_TASK_MIN", c.min},
                              {"SLURM_ARRAY_TASK_STEP", c.step},
                              {"SLURM_ARRAY_TASK_COUNT", c.count}});
    EXPECT_EQ(resolved.shard, c.k) << "task " << c.id;
    EXPECT_EQ(resolved.shards, std::stoi(c.count)) << "task " << c.id;
  }
}

// The pages go before the file name's extension, whose case is kept. A dot in a folder name is
// left alone, and a single page is still written as a range.
TEST(Shard, RangeFileNames) {
  EXPECT_EQ(page_range_path("out/prints.pdf", {5, 8}), "out/prints.pages-5-8.pdf");
  EXPECT_EQ(page_range_path("a.b/prints.TIFF", {1, 1}), "a.b/prints.pages-1-1.TIFF");
}

TEST(Progress, JsonLinesCarryTheRunsState) {
  ProgressReport report;
  // The page's number is larger than the run's count of pages on purpose of the check: the two are
  // reported independently.
  report.page = 7;
  report.pages_done = 2;
  report.pages = 4;
  report.photos_done = 48;
  report.photos = 90;
  report.failures = 1;
  report.seconds = 3.0;
  const std::string text = progress_json_line(report);
  // A reader splits the progress by lines, so one report may not contain a line break.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  const nlohmann::json line = nlohmann::json::parse(text);
  EXPECT_EQ(line["event"], "page");
  EXPECT_EQ(line["page"], 7);
  EXPECT_EQ(line["pages"], 4);
  EXPECT_EQ(line["photos_done"], 48);
  EXPECT_EQ(line["failures"], 1);
  // The estimate goes by pages: 3 seconds for 2 pages is 1.5 each, and 2 are left. Going by photos
  // would give 3.0 * 42 / 48 = 2.625.
  EXPECT_DOUBLE_EQ(line["seconds_left"].get<double>(), 3.0);
  // With no page done there is no pace to estimate from, so the time left is null rather than a
  // number.
  report.pages_done = 0;
  EXPECT_TRUE(nlohmann::json::parse(progress_json_line(report))["seconds_left"].is_null());
}

}  // namespace
}  // namespace tabulon
