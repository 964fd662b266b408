// An export must never replace a photo it lays out: every file it would write, under its final
// name, is compared with every photo as a file on disk, not as a path text, so links and ".."
// are seen through. (The temporary file of a PDF or TIFF is always created new, so it cannot be
// one of them.)
#pragma once

#include "core/export/export_naming.h"
#include "core/export/output_file.h"
#include "core/project_types.h"

#include <string>
#include <string_view>
#include <vector>

namespace tabulon {

// An export refused because `output` is the same file as the photo `image`.
class ExportWouldReplaceImage : public ExportError {
 public:
  ExportWouldReplaceImage(std::string output, std::string image);
  const std::string& output() const { return output_; }
  const std::string& image() const { return image_; }

 private:
  std::string output_;
  std::string image_;
};

// The names an export of `pages` pages to `chosen_path` gives its files: the chosen name with the
// format's extension, or the numbered names when JPG or PNG pages are more than one.
std::vector<std::string> export_output_paths(ExportFormat format, std::string_view chosen_path, int pages);

// Throws ExportWouldReplaceImage for the first output that is, or links to, one of the images.
void check_outputs_spare_images(const PathList& image_paths, const std::vector<std::string>& outputs);

}  // namespace tabulon
