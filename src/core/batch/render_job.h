// What tabulon-render renders, built from a command line: the photos in their order and every
// option the renderer takes, chosen exactly as the window would choose them.
#pragma once

#include "core/batch/render_command.h"
#include "core/export/export_naming.h"
#include "core/fonts/font_map.h"
#include "core/project/project.h"
#include "core/project_types.h"
#include "core/render/grid_options.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace tabulon {

// A job that cannot be built: a missing or unreadable project, font or output folder, no photos.
class RenderJobError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct RenderJob {
  Project project;
  ExportFormat format = ExportFormat::Pdf;
  std::string output;                 // as given; writing applies the extension rule
  std::vector<std::string> warnings;  // one line each: photos left out, images not found
  PathList missing;                   // photos named but not found, left out of the pages
  std::string order = "project";      // the order applied: a project's own, or the sort's name
  // A part of a job from photos: the photos it renders are still to be turned upright from their
  // EXIF orientation (rotate_added_photos_upright), as the whole job's would be.
  bool turn_part_upright = false;

  GridOptions grid_options() const { return render_options(project); }
};

// True for the names a folder search takes: .jpg, .jpeg, .png, .heic, .heif, .webp in any case.
bool has_photo_extension(const std::string& path);

// The photos named on a command line, in `order`. A folder gives its JPEG and PNG files (by
// extension, in any case) and those of its sub-folders, in file-browser order, skipping hidden
// entries and not following links to folders. A name that is neither file nor folder is left out
// with a warning. Each path appears once, made absolute.
PathList collect_photos(const std::vector<std::string>& inputs, PhotoOrder order, bool descending,
                        std::vector<std::string>& warnings, PathList* missing = nullptr);

// Builds the job of a parsed command line: from its project file when it names one, else from
// its photos and page options. Throws RenderJobError, or UsageError for options that contradict
// each other (a layout of the other orientation).
RenderJob build_render_job(const RenderRequest& request, const FontMap& font_map);

}  // namespace tabulon
