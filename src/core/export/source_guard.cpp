// Comparing export files with the photos by device and inode.
#include "core/export/source_guard.h"

#include <map>
#include <utility>

#include <sys/stat.h>

namespace tabulon {

namespace {

using Identity = std::pair<dev_t, ino_t>;

}  // namespace

ExportWouldReplaceImage::ExportWouldReplaceImage(std::string output, std::string image)
    : ExportError(output + " is the photo " + image + ", which the export lays out; choose another name"),
      output_(std::move(output)),
      image_(std::move(image)) {}

std::vector<std::string> export_output_paths(ExportFormat format, std::string_view chosen_path, int pages) {
  const std::string path = with_export_extension(chosen_path, format);
  if (!writes_one_file_per_page(format) || pages <= 1) return {path};
  std::vector<std::string> paths;
  paths.reserve(static_cast<std::size_t>(pages));
  for (int number = 1; number <= pages; ++number) paths.push_back(numbered_page_path(path, number));
  return paths;
}

void check_outputs_spare_images(const PathList& image_paths, const std::vector<std::string>& outputs) {
  // The outputs are few and the photos may be millions: the outputs' identities are kept, and
  // each photo is looked at once against them.
  std::map<Identity, const std::string*> targets;
  for (const std::string& output : outputs) {
    if (output.find('\0') != std::string::npos) continue;
    // The file a link leads to, and the link itself: neither may be a photo.
    struct stat status {};
    for (const bool follow : {true, false})
      if ((follow ? ::stat(output.c_str(), &status) : ::lstat(output.c_str(), &status)) == 0)
        targets.emplace(Identity{status.st_dev, status.st_ino}, &output);
  }
  if (targets.empty()) return;
  for (const std::string& image : image_paths) {
    struct stat status {};
    if (image.find('\0') != std::string::npos || ::stat(image.c_str(), &status) != 0) continue;
    const auto found = targets.find(Identity{status.st_dev, status.st_ino});
    if (found != targets.end()) throw ExportWouldReplaceImage(*found->second, image);
  }
}

}  // namespace tabulon
