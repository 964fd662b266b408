// A job's plan: its page count and which photo goes on which page, as JSON. Every machine that
// renders part of a job from the same plan agrees on the order, whatever happens to the folders
// the photos came from meanwhile.
#pragma once

#include "core/batch/render_command.h"
#include "core/project_types.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <vector>

namespace tabulon {

struct RenderJob;

// The plan format's version; a reader refuses plans of another.
inline constexpr int kPlanVersion = 1;

// "natural", "name", "date", "taken" or "none".
std::string photo_order_name(PhotoOrder order);

// {"tabulon_plan": 1, "pages": P, "photos_per_page": C, "order": "...", "photos": [{"path": ...,
// "page": n}, ...], "missing": [...]}. Throws RenderJobError when a path is not UTF-8 text.
nlohmann::ordered_json make_plan(const RenderJob& job);

// A plan is JSON text, which holds only UTF-8: photos whose path is not (a Linux file name may be
// any bytes) are taken out of `paths` and `missing`, each with a warning line, so the rest is
// planned.
void leave_out_paths_a_plan_cannot_hold(PathList& paths, PathList& missing, std::vector<std::string>& warnings);

// The photos of a plan file in its order; the photos it notes as missing are added to `missing`.
// Throws RenderJobError for a file that cannot be read, is no plan, or was made for a different
// number of photos per page (its pages would not be this job's).
PathList read_plan_photos(const std::string& plan_path, int photos_per_page, PathList& missing);

}  // namespace tabulon
