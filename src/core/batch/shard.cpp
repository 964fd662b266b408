// Page ranges and shards of a render job.
#include "core/batch/shard.h"

#include "core/batch/render_command.h"
#include "core/paths.h"

#include <algorithm>
#include <charconv>
#include <limits>

// Turns the text of a page or shard option into a PageSelection, and that into the PageRange one
// machine renders. parse_page_range and parse_shard look only at the text, so an "auto" selection
// must pass through resolve_automatic_shard, which takes its numbers from an Environment map,
// before select_pages can divide the job. The page total is needed only in that last step. Input
// that does not fit ends in a UsageError carrying the offending value.
extern char** environ;

namespace tabulon {

namespace {

// std::from_chars takes no leading space or plus sign and reports empty or overflowing text as an
// error; comparing `end` refuses leftovers such as the "x" of "3x".
std::optional<int> positive(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
  return value;
}

// An unset or empty variable gives nullopt, which lets the caller try the next engine or a
// default, while a malformed one throws. Zero is accepted because task indexes may start there.
std::optional<long long> whole(const Environment& environment, const char* name) {
  const auto it = environment.find(name);
  if (it == environment.end() || it->second.empty()) return std::nullopt;
  long long value = 0;
  const std::string& text = it->second;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0)
    throw UsageError("--shard auto: " + std::string(name) + " is '" + text + "', not a whole number");
  return value;
}

}  // namespace

PageSelection parse_page_range(std::string_view text) {
  const auto bad = [&] {
    return UsageError("pages '" + std::string(text) + "' are no range: use FIRST-LAST (3-7), FIRST- or one page");
  };
  PageSelection selection;
  selection.kind = PageSelection::Kind::pages;
  // Without a dash, substr(0, npos) is the whole text. "-5" leaves an empty first part and is
  // refused.
  const std::size_t dash = text.find('-');
  const auto first = positive(text.substr(0, dash));
  if (!first) throw bad();
  selection.first = *first;
  if (dash == std::string_view::npos) {
    selection.last = *first;
  } else if (dash + 1 < text.size()) {
    // "3-" never gets here and leaves `last` absent, which select_pages reads as the job's end.
    selection.last = positive(text.substr(dash + 1));
    if (!selection.last || *selection.last < *first) throw bad();
  }
  return selection;
}

PageSelection parse_shard(std::string_view text) {
  PageSelection selection;
  const std::size_t slash = text.find('/');
  const std::string_view head = text.substr(0, slash);
  // Says what is wrong with K or N, rather than only that the whole is no shard.
  const auto side = [&](std::string_view part, const char* what) {
    if (part.empty()) throw UsageError("shard '" + std::string(text) + "' has no " + what + " after '/'");
    if (part.find_first_not_of("0123456789") != std::string_view::npos)
      throw UsageError("shard '" + std::string(text) + "': the " + what + " '" + std::string(part) +
                       "' is not a whole number (digits only)");
    // Only digits are left at this point, so a failure means zero or overflow: "00" gets the first
    // message below, "2147483648" the second.
    const std::optional<int> value = positive(part);
    if (!value && part.find_first_not_of('0') == std::string_view::npos)
      throw UsageError("shard '" + std::string(text) + "': the " + what + " counts from 1");
    if (!value)
      throw UsageError("shard '" + std::string(text) + "': the " + what + " '" + std::string(part) +
                       "' is larger than " + std::to_string(std::numeric_limits<int>::max()));
    return *value;
  };
  int count = 0;  // 0: no "/N"
  // Checked before the head, so "auto/0" fails here and a count of 0 further down can only mean
  // that no slash was given.
  if (slash != std::string_view::npos) count = side(text.substr(slash + 1), "count of shards");
  if (head == "auto") {
    selection.kind = PageSelection::Kind::automatic;
    selection.shards = count;
    return selection;
  }
  if (head.empty() || count == 0)
    throw UsageError("shard '" + std::string(text) + "' is not K/N (such as 2/5) or auto");
  const int index = side(head, "shard number");
  if (index > count) throw UsageError("shard " + std::string(text) + " does not exist: K counts from 1 to N");
  selection.kind = PageSelection::Kind::shard;
  selection.shard = index;
  selection.shards = count;
  return selection;
}

Environment process_environment() {
  Environment environment;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    const std::size_t equals = text.find('=');
    // emplace keeps the first entry when a name occurs twice.
    if (equals != std::string_view::npos)
      environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return environment;
}

PageSelection resolve_automatic_shard(const PageSelection& selection, const Environment& environment) {
  if (selection.kind != PageSelection::Kind::automatic) return selection;
  PageSelection resolved;
  resolved.kind = PageSelection::Kind::shard;
  long long index = 0;  // from 0
  long long count = selection.shards;
  const auto needs_count = [&](const char* engine) {
    if (count < 1) throw UsageError(std::string("--shard auto: ") + engine + " does not say how many tasks there are; give --shard auto/N");
  };
  // The first engine found wins, so the order of these branches matters when several variables are
  // set.
  if (const auto k8s = whole(environment, "JOB_COMPLETION_INDEX")) {
    needs_count("JOB_COMPLETION_INDEX (Kubernetes)");
    index = *k8s;
  } else if (const auto slurm = whole(environment, "SLURM_ARRAY_TASK_ID")) {
    const auto slurm_count = whole(environment, "SLURM_ARRAY_TASK_COUNT");
    if (slurm_count == 0LL) throw UsageError("--shard auto: SLURM_ARRAY_TASK_COUNT is 0: a job array has at least one task");
    // Slurm's own count replaces the N of "auto/N", which serves only when the variable is unset.
    if (slurm_count) count = *slurm_count;
    needs_count("SLURM_ARRAY_TASK_COUNT is not set and Slurm");
    // --array=0-9:2 numbers its tasks 0, 2, 4, 6, 8: the task's place is its distance from the
    // first in steps.
    const long long first = whole(environment, "SLURM_ARRAY_TASK_MIN").value_or(0);
    const long long step = whole(environment, "SLURM_ARRAY_TASK_STEP").value_or(1);
    if (step < 1) throw UsageError("--shard auto: SLURM_ARRAY_TASK_STEP is 0, not a step between tasks");
    // With a first task of 1 and a step of 2, task 5 gives (5 - 1) / 2 = 2, the third shard; task
    // 4 leaves a remainder and is refused.
    if (*slurm < first || (*slurm - first) % step != 0)
      throw UsageError("--shard auto: task " + std::to_string(*slurm) + " is not one of the array's tasks from " +
                       std::to_string(first) + " in steps of " + std::to_string(step));
    index = (*slurm - first) / step;
  } else if (const auto aws = whole(environment, "AWS_BATCH_JOB_ARRAY_INDEX")) {
    needs_count("AWS_BATCH_JOB_ARRAY_INDEX (AWS Batch)");
    index = *aws;
  } else {
    throw UsageError(
        "--shard auto: no job array task is set (JOB_COMPLETION_INDEX, SLURM_ARRAY_TASK_ID or "
        "AWS_BATCH_JOB_ARRAY_INDEX)");
  }
  // The upper limit also keeps both casts to int below, and the + 1, from overflowing.
  if (index < 0 || index >= count || count > 1'000'000'000)
    throw UsageError("--shard auto: task " + std::to_string(index) + " is outside the " + std::to_string(count) +
                     " tasks of the job");
  resolved.shard = static_cast<int>(index) + 1;
  resolved.shards = static_cast<int>(count);
  return resolved;
}

PageRange select_pages(const PageSelection& selection, int total_pages) {
  const int total = std::max(0, total_pages);
  if (selection.kind == PageSelection::Kind::pages) {
    // `first` is not cut: pages 8-12 of a 5-page job give {8, 5}, which counts as empty.
    const int last = std::min(total, selection.last.value_or(total));
    return {selection.first, last};
  }
  // Ten pages in four shards give base 2 and extra 2, so sizes 3, 3, 2, 2; the third shard (k = 2)
  // starts at 2 * 2 + 2 + 1 = 7 and ends at 8. Two pages in five shards give the fourth {3, 2}, an
  // empty range. A bare "auto" left unresolved would count as one shard and take the whole job.
  const long long n = std::max(1, selection.shards);
  const long long k = std::clamp<long long>(selection.shard, 1, n) - 1;
  const long long base = total / n, extra = total % n;
  const long long first = k * base + std::min(k, extra) + 1;
  const long long size = base + (k < extra ? 1 : 0);
  return {static_cast<int>(first), static_cast<int>(first + size - 1)};
}

std::string page_range_path(std::string_view path, const PageRange& range) {
  const StemAndExtension parts = split_extension(path);
  return parts.stem + ".pages-" + std::to_string(range.first) + "-" + std::to_string(range.last) + parts.extension;
}

}  // namespace tabulon
