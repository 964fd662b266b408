// Reading a job's plan: every plan the renderer ever wrote still loads, the faults are named, and
// a plan is read as it streams by rather than held whole.
#include "core/batch/render_job.h"
#include "core/batch/render_plan.h"
#include "export_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace tabulon {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::TempFolder;

PathList read_plan_text(const TempFolder& folder, const std::string& text, int per_page, PathList& missing) {
  const std::string path = folder.file("plan.json");
  testing::write_text(path, text);
  return read_plan_photos(path, per_page, missing);
}

TEST(RenderPlan, PlansOfAnyKeyOrderAndNumberSpellingLoad) {
  TempFolder folder;
  struct Case {
    const char* plan;
    PathList photos;
    PathList missing;
  };
  const Case cases[] = {
      // As --plan writes it.
      {R"({"tabulon_plan": 1, "pages": 2, "photos_per_page": 2, "order": "natural",
          "photos": [{"path": "/a.jpg", "page": 1}, {"path": "/b.jpg", "page": 1}, {"path": "/c.jpg", "page": 2}],
          "missing": ["gone.jpg"]})",
       {"/a.jpg", "/b.jpg", "/c.jpg"},
       {"gone.jpg"}},
      // The photos before the header, numbers written as reals, pages left out, keys unknown here
      // holding nested values, and whatever is no text in the missing list.
      {R"({"photos": [{"page": 1.0, "path": "/a.jpg", "note": {"path": 5, "page": [9]}}, {"path": "/b.jpg"},
          {"path": "/c.jpg", "page": 2}], "extra": {"photos": 3}, "photos_per_page": 2.0, "tabulon_plan": 1.0,
          "missing": [1, "x.jpg", ["y.jpg"]]})",
       {"/a.jpg", "/b.jpg", "/c.jpg"},
       {"x.jpg"}},
      // A later "photos" replaces an earlier one, as a JSON object's last key does.
      {R"({"tabulon_plan": 1, "photos_per_page": 2, "photos": [{"path": "/old.jpg"}], "photos": [{"path": "/new.jpg"}]})",
       {"/new.jpg"},
       {}},
  };
  for (const Case& plan : cases) {
    PathList missing;
    EXPECT_EQ(read_plan_text(folder, plan.plan, 2, missing), plan.photos) << plan.plan;
    EXPECT_EQ(missing, plan.missing) << plan.plan;
  }
}

TEST(RenderPlan, FaultsAreNamedHeaderFirst) {
  TempFolder folder;
  const std::pair<const char*, const char*> cases[] = {
      {R"({"tabulon_plan": 1, "photos_per_page": 2, "photos": [)", "it is not JSON"},
      {R"({"tabulon_plan": 1, "photos_per_page": 2, "photos": []} trailing)", "it is not JSON"},
      {R"([{"tabulon_plan": 1, "photos_per_page": 2, "photos": []}])", "it is no plan of tabulon-render"},
      {R"({"photos_per_page": 2, "photos": []})", "it is no plan of tabulon-render"},
      {R"({"tabulon_plan": 1, "photos_per_page": 2, "photos": {"path": "/a.jpg"}})", "it is no plan of tabulon-render"},
      {R"({"tabulon_plan": 2, "photos_per_page": 2, "photos": [{"path": 1}]})", "it is a plan of another version"},
      {R"({"tabulon_plan": "1", "photos_per_page": 2, "photos": []})", "it is a plan of another version"},
      {R"({"tabulon_plan": 1, "photos": [{"path": "/a.jpg"}]})", "another number of photos per page"},
      {R"({"tabulon_plan": 1, "photos_per_page": 4, "photos": [{"path": "/a.jpg", "page": 7}]})",
       "another number of photos per page than this job's 2"},
      {R"({"tabulon_plan": 1, "photos_per_page": 2, "photos": [{"path": "/a.jpg"}, "/b.jpg"]})", "a photo has no path"},
      {R"({"tabulon_plan": 1, "photos_per_page": 2, "photos": [{"path": ["/a.jpg"]}]})", "a photo has no path"},
      {R"({"tabulon_plan": 1, "photos_per_page": 2, "photos": [{"path": "/a.jpg"}, {"path": "/b.jpg"},
          {"path": "/c.jpg", "page": 1}, {"page": 2}]})",
       "photo 3 is not on page 2 as its place says"},
      {R"({"tabulon_plan": 1, "photos_per_page": 2, "photos": [{"path": "/a.jpg", "page": {"n": 1}}]})",
       "photo 1 is not on page 1 as its place says"},
  };
  for (const auto& [plan, fault] : cases) {
    PathList missing;
    try {
      read_plan_text(folder, plan, 2, missing);
      ADD_FAILURE() << "accepted: " << plan;
    } catch (const RenderJobError& error) {
      EXPECT_THAT(error.what(), HasSubstr(fault)) << plan;
      EXPECT_THAT(error.what(), HasSubstr("cannot use the plan '" + folder.file("plan.json") + "'"));
    }
  }
  PathList missing;
  EXPECT_THROW(read_plan_photos(folder.file("none.json"), 2, missing), RenderJobError);
  EXPECT_THROW(read_plan_photos(folder.path().string(), 2, missing), RenderJobError);
}

// The bytes of address space this process has mapped.
long long mapped_bytes() {
  std::ifstream statm("/proc/self/statm");
  long long pages = 0;
  statm >> pages;
  return pages * sysconf(_SC_PAGESIZE);
}

// A plan is never held whole: reading one takes little more than its photos' paths, where reading
// it as a whole JSON document took several times the file's size.
TEST(RenderPlan, APlanIsReadWithinLittleMoreThanItsPaths) {
  TempFolder folder;
  constexpr int kPhotos = 100'000;
  const std::string name(400, 'n');
  const std::string path = folder.file("plan.json");
  {
    std::ofstream plan(path);
    plan << R"({"tabulon_plan": 1, "pages": )" << kPhotos << R"(, "photos_per_page": 1, "photos": [)";
    for (int i = 0; i < kPhotos; ++i)
      plan << (i ? ",\n" : "") << R"( {"path": "/photos/)" << name << i << R"(.jpg", "page": )" << i + 1 << '}';
    plan << "]}";
  }
  const long long file_bytes = static_cast<long long>(std::filesystem::file_size(path));
  ASSERT_GT(file_bytes, 40'000'000);
  // In a child whose address space may grow by twice the file's size: the paths themselves, plus
  // room to spare, but far from the text and a document of it.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlim_t limit = static_cast<rlim_t>(mapped_bytes() + 2 * file_bytes);
    const rlimit cap{limit, limit};
    if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(3);
    try {
      PathList missing;
      const PathList photos = read_plan_photos(path, 1, missing);
      _exit(photos.size() == kPhotos && photos.back() == "/photos/" + name + std::to_string(kPhotos - 1) + ".jpg" ? 0 : 2);
    } catch (...) {
      _exit(1);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: out of memory, 2: wrong photos, 3: no limit";
}

}  // namespace
}  // namespace tabulon
