// Building tabulon-render's job from photos and options, or from a project file.
#include "core/batch/render_job.h"

#include "core/batch/render_plan.h"

#include "core/app_paths.h"
#include "core/constants.h"
#include "core/paths.h"
#include "core/project/image_ops.h"
#include "core/project/project_file.h"
#include "core/render/geometry.h"
#include "core/render/grid_generator.h"
#include "core/strings/ascii.h"
#include "core/text/font.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tabulon {

namespace fs = std::filesystem;

namespace {

bool is_photo_name(const fs::path& path) { return has_photo_extension(path_to_utf8(path)); }


#ifndef _WIN32
// An open folder, closed when it goes.
struct Folder {
  int fd = -1;
  DIR* listing = nullptr;
  ~Folder() {
    if (listing) ::closedir(listing);  // closes fd too
    else if (fd >= 0) ::close(fd);
  }
};

std::string errno_text(int error_number) { return std::generic_category().message(error_number); }

// Files first, then sub-folders, so a folder reads like the file browser shows it. Each folder is
// opened relative to its parent's descriptor, so a tree deeper than the system's longest path is
// walked all the same (its photos are then opened the same way); a folder that cannot be read is
// reported, never left out in silence.
void collect_folder_at(int parent, const std::string& name, const std::string& path, PathList& photos,
                       std::vector<std::string>& warnings) {
  Folder folder;
  folder.fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder.fd >= 0) folder.listing = ::fdopendir(folder.fd);
  if (!folder.listing) {
    warnings.push_back("cannot read the folder, left out: " + path + ": " + errno_text(errno));
    return;
  }
  const std::string prefix = !path.empty() && path.back() == '/' ? path : path + "/";
  PathList files;
  std::vector<std::string> folders;
  while (const dirent* entry = ::readdir(folder.listing)) {
    const std::string entry_name = entry->d_name;
    if (entry_name.empty() || entry_name[0] == '.') continue;  // hidden, "." and ".."
    struct stat link {};
    if (::fstatat(folder.fd, entry_name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) continue;
    struct stat target = link;
    // A link is followed to a file, never to a folder (that could loop).
    if (S_ISLNK(link.st_mode) && (::fstatat(folder.fd, entry_name.c_str(), &target, 0) != 0 || S_ISDIR(target.st_mode)))
      continue;
    const std::string entry_path = prefix + entry_name;
    if (S_ISDIR(target.st_mode))
      folders.push_back(entry_name);
    else if (S_ISREG(target.st_mode) && is_photo_name(path_from_utf8(entry_name)))
      files.push_back(entry_path);
  }
  natural_sort_paths(files);
  photos.insert(photos.end(), files.begin(), files.end());
  PathList folder_paths;
  for (const std::string& sub : folders) folder_paths.push_back(prefix + sub);
  natural_sort_paths(folder_paths);
  for (const std::string& sub : folder_paths)
    collect_folder_at(folder.fd, sub.substr(prefix.size()), sub, photos, warnings);
}

void collect_folder(const fs::path& folder, PathList& photos, std::vector<std::string>& warnings) {
  const std::string path = path_to_utf8(folder);
  collect_folder_at(AT_FDCWD, path, path, photos, warnings);
}
#else
bool is_hidden(const fs::path& path) {
  const std::string name = path_to_utf8(path.filename());
  return !name.empty() && name[0] == '.';
}

// Files first, then sub-folders, so a folder reads like the file browser shows it.
void collect_folder(const fs::path& folder, PathList& photos, std::vector<std::string>& warnings) {
  PathList files;
  std::vector<fs::path> folders;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) warnings.push_back("cannot read the folder, left out: " + path_to_utf8(folder) + ": " + error.message());
  for (fs::directory_iterator end; !error && it != end; it.increment(error)) {
    const fs::path& path = it->path();
    if (is_hidden(path)) continue;
    std::error_code kind_error;
    if (it->is_symlink(kind_error) && fs::is_directory(path, kind_error)) continue;
    if (it->is_directory(kind_error))
      folders.push_back(path);
    else if (it->is_regular_file(kind_error) && is_photo_name(path))
      files.push_back(path_to_utf8(path));
  }
  natural_sort_paths(files);
  photos.insert(photos.end(), files.begin(), files.end());
  PathList folder_names;
  for (const fs::path& sub : folders) folder_names.push_back(path_to_utf8(sub));
  natural_sort_paths(folder_names);
  for (const std::string& sub : folder_names) collect_folder(path_from_utf8(sub), photos, warnings);
}
#endif

std::string absolute_text(const std::string& input) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path_from_utf8(input), error);
  return error ? input : path_to_utf8(absolute.lexically_normal());
}

void check_output_folder(const std::string& output) {
  const fs::path path = path_from_utf8(output);
  const fs::path folder = folder_of(path);
  std::error_code error;
  if (!fs::is_directory(folder, error))
    throw RenderJobError("cannot write '" + output + "': there is no folder '" + path_to_utf8(folder) + "'");
}

// Opened and drawn with once here, so a file that is no font, or a damaged one, fails the command
// line rather than every caption.
std::string checked_font(const std::string& path) {
  std::error_code error;
  if (!fs::exists(path_from_utf8(path), error)) throw UsageError("cannot find the font file '" + path + "'");
  try {
    check_font_draws(path);
  } catch (const FontError& failure) {
    throw UsageError("cannot use the font file '" + path + "': " + failure.what());
  }
  return absolute_text(path);
}

// Whether the captions have room at the project's caption size: past it the renderer has no
// caption block left and draws the page without them (only its page number grows on).
bool captions_fit(const Project& project) {
  try {
    const PageGeometry geometry = grid_page_geometry(project.image_paths, render_options(project));
    return geometry.max_lines == 0 || (geometry.cell_width > 0 && geometry.meta_height > 0 && geometry.img_cell_size > 0);
  } catch (const std::runtime_error&) {
    return false;
  }
}

// A --font-points the page has no room for is refused with the largest size that fits (found by
// halving: room only shrinks as the type grows). A page that has no room at any size is left for
// the render to explain.
void check_caption_points(Project project, const std::string& asked) {
  if (captions_fit(project)) return;
  int low = caption_points_to_pixels(MIN_CAPTION_POINTS), high = project.font_size;
  project.font_size = low;
  if (!captions_fit(project)) return;
  while (high - low > 1) {
    project.font_size = low + (high - low) / 2;
    (captions_fit(project) ? low : high) = project.font_size;
  }
  // The largest tenth of a point that still comes to `low` pixels or fewer.
  double points = std::floor((low + 0.5) * 72.0 / 300.0 * 10 - 1e-6) / 10;
  if (caption_points_to_pixels(points) > low) points -= 0.1;
  char most[32];
  std::snprintf(most, sizeof most, "%.1f", points);
  throw UsageError("font points '" + asked + "' are more than a caption has room for on this page: at most " + most +
                   " fit");
}

// Why a name gives nothing: one that cannot be a photo was meant as a folder.
std::string missing_text(const std::string& input) {
  std::error_code error;
  static_cast<void>(fs::status(path_from_utf8(input), error));
  if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
    return "cannot reach '" + input + "': " + error.message();
  const bool folder = !has_photo_extension(input) || input.back() == '/';
  return (folder ? "there is no such folder '" : "there is no such file or folder '") + input + "'";
}

RenderJob job_for_photos(const RenderRequest& request, const FontMap& font_map) {
  RenderJob job;
  Project& project = job.project;
  apply_page_preset_option(request.page_setup, project);
  if (request.paper || !request.page_setup.preset) set_paper(project, request.paper.value_or(Paper::a4));
  const bool landscape = term(project.paper).landscape;
  if (request.layout) {
    // A preset of the other orientation is a grid like any other.
    if (is_offered(*request.layout, landscape)) {
      project.layout = *request.layout;
      project.page.grid.reset();
    } else {
      project.page.grid = term(*request.layout).grid;
    }
  }
  apply_page_options(request.page_setup, project);
  project.image_fit_mode = request.fit.value_or(FitMode::fit);
  project.include_filename = request.include_filename.value_or(true);
  project.include_datetime = request.include_datetime.value_or(true);
  project.include_page_number = request.include_page_number.value_or(true);
  project.font_path = request.font_path ? checked_font(*request.font_path) : default_caption_font(font_map);
  if (request.font_size) project.font_size = *request.font_size;  // else the preset's, or the default
  request.caption.apply(project.caption);
  // A plan writes nothing; its format only matters to the project it describes.
  job.format = request.plan && request.output.empty() && !request.format
                   ? ExportFormat::Pdf
                   : choose_export_format(request.output, request.format);
  project.export_format = job.format;
  job.output = request.output;
  if (!request.plan) check_output_folder(job.output);
  if (request.from_plan) {
    project.image_paths = read_plan_photos(*request.from_plan, images_per_page(project), job.missing);
    job.order = "plan";
  } else {
    const PhotoOrder order = request.order.value_or(PhotoOrder::natural);
    project.image_paths = collect_photos(request.inputs, order, request.descending, job.warnings, &job.missing);
    job.order = photo_order_name(order);
    if (request.descending) job.order += " descending";
    if (request.plan) leave_out_paths_a_plan_cannot_hold(project.image_paths, job.missing, job.warnings);
  }
  if (project.image_paths.empty() && !request.from_plan && request.inputs.size() == 1 && job.missing.size() == 1)
    throw RenderJobError("no photos to render: " + missing_text(request.inputs.front()));
  if (project.image_paths.empty())
    throw RenderJobError("no photos to render: no JPEG, PNG, HEIF or WebP files were found");
  if (request.caption.points_text && !request.plan) check_caption_points(project, *request.caption.points_text);
  // Turning upright reads every photo's header; a part of a job reads only its own photos' (the
  // caller turns them), and a plan none.
  if (request.auto_rotate.value_or(true) && !request.plan) {
    if (request.pages)
      job.turn_part_upright = true;
    else
      rotate_added_photos_upright(project.image_rotations, project.image_paths);
  }
  return job;
}

RenderJob job_for_project(const RenderRequest& request, const FontMap& font_map) {
  const std::string& project_path = request.inputs.front();
  set_page_project_name(file_name_of(project_path));  // {project} in headers and footers
  RenderJob job;
  SettingsRecord record;
  try {
    record = read_project_file(QString::fromStdString(project_path));
  } catch (const std::exception& error) {
    std::error_code ignored;
    if (!fs::exists(path_from_utf8(project_path), ignored))
      throw RenderJobError("cannot read the project '" + project_path + "': there is no such file");
    throw RenderJobError("cannot read the project '" + project_path + "': " + error.what());
  }
  if (record.is_object() && record.contains("image_paths") && record["image_paths"].is_array()) {
    std::set<std::string> warned;
    for (const auto& path : record["image_paths"])
      if (path.is_string() && !is_regular_file_path(path.get<std::string>()) &&
          warned.insert(path.get<std::string>()).second) {
        job.warnings.push_back("image not found, left out: " + path.get<std::string>());
        job.missing.push_back(path.get<std::string>());
      }
  }
  LoadedSettings loaded;
  try {
    sanitize_settings_record(record);
    loaded = read_settings_record(record);
  } catch (const std::exception& error) {
    throw RenderJobError("cannot read the project '" + project_path + "': " + error.what());
  }
  // As a freshly opened window applies a record.
  job.project.font_path = default_caption_font(font_map);
  apply_loaded_settings(job.project, loaded,
                        [&](const std::string& name) { return resolve_font_path(font_map, name); });
  if (request.from_plan) {
    job.missing.clear();
    job.project.image_paths = read_plan_photos(*request.from_plan, images_per_page(job.project), job.missing);
    job.order = "plan";
  }
  job.format = request.plan && request.output.empty() && !request.format
                   ? loaded.export_format.value_or(ExportFormat::Pdf)
                   : choose_export_format(request.output, request.format, loaded.export_format);
  job.output = request.output;
  if (!request.plan) check_output_folder(job.output);
  if (job.project.image_paths.empty())
    throw RenderJobError("the project '" + project_path + "' has no images to render");
  return job;
}

}  // namespace

bool has_photo_extension(const std::string& path) {
  const std::string extension = ascii_lower(path_to_utf8(path_from_utf8(path).extension()));
  return extension == ".jpg" || extension == ".jpeg" || extension == ".png" || extension == ".heic" ||
         extension == ".heif" || extension == ".webp";
}

PathList collect_photos(const std::vector<std::string>& inputs, PhotoOrder order, bool descending,
                        std::vector<std::string>& warnings, PathList* missing) {
  PathList photos;
  for (const std::string& input : inputs) {
    const fs::path path = path_from_utf8(input);
    std::error_code error;
    if (fs::is_directory(path, error)) {
      PathList found;
      collect_folder(path_from_utf8(absolute_text(input)), found, warnings);
      if (found.empty()) warnings.push_back("no JPEG, PNG, HEIF or WebP files in folder: " + input);
      photos.insert(photos.end(), found.begin(), found.end());
    } else if (fs::exists(path, error)) {
      photos.push_back(absolute_text(input));
    } else {
      // A link that loops, a folder that may not be searched: not the same as nothing there.
      if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
        warnings.push_back("cannot reach, left out: " + input + ": " + error.message());
      else if (!has_photo_extension(input) || input.back() == '/')
        warnings.push_back("no such folder, left out: " + input);
      else
        warnings.push_back("no such file or folder, left out: " + input);
      if (missing) missing->push_back(input);
    }
  }
  if (order == PhotoOrder::given) {
    PathList unique;
    std::set<std::string> seen;
    for (const std::string& photo : photos)
      if (seen.insert(photo).second) unique.push_back(photo);
    return unique;
  }
  photos = merge_image_paths({}, photos, true);
  if (order == PhotoOrder::name) sort_paths_by_filename(photos, descending);
  if (order == PhotoOrder::date && !sort_paths_by_date(photos, descending))
    throw RenderJobError("cannot sort by date: a photo's modification time cannot be read");
  if (order == PhotoOrder::taken) sort_paths_by_date_taken(photos, descending);
  return photos;
}

RenderJob build_render_job(const RenderRequest& request, const FontMap& font_map) {
  if (request.inputs.size() == 1 && is_project_path(request.inputs.front())) return job_for_project(request, font_map);
  return job_for_photos(request, font_map);
}

}  // namespace tabulon
