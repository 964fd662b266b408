// Export formats and the rules that turn the name a user chose into the files an export writes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tabulon {

enum class ExportFormat { Jpg, Png, Pdf, Tiff };

// "JPG", "PNG", "PDF" or "TIFF" (the export-format keys); anything else has no format.
std::optional<ExportFormat> export_format_from_key(std::string_view key);
const char* export_format_key(ExportFormat format);

// ".jpg", ".png", ".pdf" or ".tiff".
const char* export_format_extension(ExportFormat format);

// JPG and PNG write one file per page; PDF and TIFF hold every page in one file.
bool writes_one_file_per_page(ExportFormat format);

struct StemAndExtension {
  std::string stem;
  std::string extension;  // from the last dot on, or empty
};

// The extension is the last path component from its last dot on. Dots at the very start of the
// component do not count, so ".jpg" and "..jpg" have no extension. stem + extension == path.
StemAndExtension split_extension(std::string_view path);

// The path with the format's extension: kept when its extension matches apart from letter case,
// otherwise the stem followed by the format's extension ("prints.jpeg" -> "prints.jpg").
std::string with_export_extension(std::string_view path, ExportFormat format);

// Page `number` (from 1) of a numbered export: stem + "_" + number + extension.
std::string numbered_page_path(std::string_view path, int number);

}  // namespace tabulon
