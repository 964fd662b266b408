// Export formats, the extension rule and the names of numbered page files.
#include "core/export/export_naming.h"

#include "core/catalogue.h"
#include "core/strings/ascii.h"

namespace tabulon {

// Converts export formats to and from their stored keys, and works out output paths by splitting a
// path into stem and extension and rebuilding it. The extension includes its dot, so the parts
// join with nothing between them.
std::optional<ExportFormat> export_format_from_key(std::string_view key) { return export_from_stored(key); }

const char* export_format_key(ExportFormat format) { return term(format).stored; }

const char* export_format_extension(ExportFormat format) {
  switch (format) {
    case ExportFormat::Jpg:
      return ".jpg";
    case ExportFormat::Png:
      return ".png";
    case ExportFormat::Pdf:
      return ".pdf";
    case ExportFormat::Tiff:
      return ".tiff";
  }
  return "";
}

bool writes_one_file_per_page(ExportFormat format) {
  return format == ExportFormat::Jpg || format == ExportFormat::Png;
}

std::string with_export_extension(std::string_view path, ExportFormat format) {
  StemAndExtension parts = split_extension(path);
  const std::string wanted = export_format_extension(format);
  // Only the comparison is lower-cased: "a.JPG" comes back untouched for Jpg, while "a.tif"
  // becomes "a.tiff" for Tiff.
  if (ascii_lower(parts.extension) == wanted) return std::string(path);
  return parts.stem + wanted;
}

std::string numbered_page_path(std::string_view path, int number) {
  const StemAndExtension parts = split_extension(path);
  // The number is not padded, so "a_10.jpg" sorts before "a_2.jpg" by name.
  return parts.stem + "_" + std::to_string(number) + parts.extension;
}

}  // namespace tabulon
