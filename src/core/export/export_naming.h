// Export formats and the rules that turn the name a user chose into the files an export writes.
#pragma once

#include "core/paths.h"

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

// The path with the format's extension: kept when its extension matches apart from letter case,
// otherwise the stem followed by the format's extension ("prints.jpeg" -> "prints.jpg").
std::string with_export_extension(std::string_view path, ExportFormat format);

// Page `number` (from 1) of a numbered export: stem + "_" + number + extension.
std::string numbered_page_path(std::string_view path, int number);

}  // namespace tabulon
