// Splitting one render job by page, so several machines (or a job array's tasks) each render a
// part and together give exactly the pages of a single run.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tabulon {

// Pages first to last, counted from 1 over the whole job. An empty range (last < first) is a
// shard that has nothing to do.
struct PageRange {
  int first = 1;
  int last = 0;

  int count() const { return last >= first ? last - first + 1 : 0; }
  bool empty() const { return count() == 0; }
  bool operator==(const PageRange&) const = default;
};

// What a command line asked for: explicit pages, the K-th of N shards, or the shard a job array
// engine names in the environment.
struct PageSelection {
  enum class Kind { pages, shard, automatic };
  Kind kind = Kind::pages;
  int first = 1;               // pages: "A-B", "A" or "A-"
  std::optional<int> last;     // pages: absent means to the end
  int shard = 1;               // shard: K, from 1
  int shards = 1;              // shard: N; automatic: 0 unless "auto/N" gave it
};

// "3-7", "3", "3-": throws UsageError.
PageSelection parse_page_range(std::string_view text);
// "2/5", "auto" or "auto/5": throws UsageError.
PageSelection parse_shard(std::string_view text);

// The environment as the job array engines set it; tests pass their own.
using Environment = std::map<std::string, std::string>;
Environment process_environment();

// Resolves "auto" to K/N from JOB_COMPLETION_INDEX (Kubernetes Indexed Job, from 0, with N from
// "auto/N"), SLURM_ARRAY_TASK_ID with SLURM_ARRAY_TASK_COUNT (from SLURM_ARRAY_TASK_MIN, else 0,
// in steps of SLURM_ARRAY_TASK_STEP, else 1) or AWS_BATCH_JOB_ARRAY_INDEX (from 0, with N from "auto/N"). Other kinds come back as they are.
// Throws UsageError when no engine is named or its values do not fit.
PageSelection resolve_automatic_shard(const PageSelection& selection, const Environment& environment);

// The pages of a job of `total_pages` a selection takes. Shard K of N takes the K-th of N
// consecutive ranges whose sizes differ by at most one (larger ones first); with fewer pages than
// shards, the shards after the last page are empty. Explicit pages are cut to the job's end.
PageRange select_pages(const PageSelection& selection, int total_pages);

// "prints.pdf" for pages 3 to 5 -> "prints.pages-3-5.pdf": a PDF or TIFF part of a job.
std::string page_range_path(std::string_view path, const PageRange& range);

}  // namespace tabulon
