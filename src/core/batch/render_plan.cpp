// Writing and reading a job's plan.
#include "core/batch/render_plan.h"

#include "core/batch/render_job.h"
#include "core/render/geometry.h"
#include "core/safe_open.h"
#include "core/strings/utf8.h"


namespace tabulon {

std::string photo_order_name(PhotoOrder order) {
  switch (order) {
    case PhotoOrder::natural:
      return "natural";
    case PhotoOrder::name:
      return "name";
    case PhotoOrder::date:
      return "date";
    case PhotoOrder::taken:
      return "taken";
    case PhotoOrder::given:
      return "none";
  }
  return "natural";
}

nlohmann::ordered_json make_plan(const RenderJob& job) {
  const int per_page = images_per_page(job.project);
  const PathList& paths = job.project.image_paths;
  nlohmann::ordered_json photos = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < paths.size(); ++i)
    photos.push_back({{"path", paths[i]}, {"page", static_cast<long long>(i / per_page) + 1}});
  nlohmann::ordered_json plan = {
      {"tabulon_plan", kPlanVersion},
      {"pages", page_count(paths.size(), per_page)},
      {"photos_per_page", per_page},
      {"order", job.order},
      {"photos", std::move(photos)},
      {"missing", job.missing},
  };
  try {
    // Checked here, where the cause is known, rather than when the caller prints it.
    static_cast<void>(plan.dump());
  } catch (const nlohmann::json::exception&) {
    throw RenderJobError("cannot make a plan: a photo's path is not UTF-8 text, which JSON cannot hold");
  }
  return plan;
}

void leave_out_paths_a_plan_cannot_hold(PathList& paths, PathList& missing, std::vector<std::string>& warnings) {
  for (PathList* list : {&paths, &missing}) {
    PathList kept;
    for (std::string& path : *list) {
      if (is_valid_utf8(path))
        kept.push_back(std::move(path));
      else
        warnings.push_back("a plan holds only UTF-8 text, left out: " + path);
    }
    *list = std::move(kept);
  }
}

PathList read_plan_photos(const std::string& plan_path, int photos_per_page, PathList& missing) {
  const auto fail = [&](const std::string& why) { return RenderJobError("cannot use the plan '" + plan_path + "': " + why); };
  std::string text;
  try {
    // A plan of ten million photos is about a gigabyte; anything larger is no plan.
    text = read_regular_file(plan_path, std::size_t{2} << 30);
  } catch (const std::exception& error) {
    throw fail(error.what());
  }
  nlohmann::json plan;
  try {
    plan = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception&) {
    throw fail("it is not JSON");
  }
  if (!plan.is_object() || !plan.contains("tabulon_plan") || !plan.contains("photos") || !plan["photos"].is_array())
    throw fail("it is no plan of tabulon-render");
  if (plan["tabulon_plan"] != kPlanVersion) throw fail("it is a plan of another version");
  if (!plan.contains("photos_per_page") || plan["photos_per_page"] != photos_per_page)
    throw fail("it was made for another number of photos per page than this job's " + std::to_string(photos_per_page));
  PathList photos;
  for (const auto& photo : plan["photos"]) {
    if (!photo.is_object() || !photo.contains("path") || !photo["path"].is_string())
      throw fail("a photo has no path");
    photos.push_back(photo["path"].get<std::string>());
    const long long expected = static_cast<long long>((photos.size() - 1) / photos_per_page) + 1;
    if (photo.contains("page") && photo["page"] != expected)
      throw fail("photo " + std::to_string(photos.size()) + " is not on page " + std::to_string(expected) +
                 " as its place says");
  }
  if (plan.contains("missing") && plan["missing"].is_array())
    for (const auto& path : plan["missing"])
      if (path.is_string()) missing.push_back(path.get<std::string>());
  return photos;
}

}  // namespace tabulon
