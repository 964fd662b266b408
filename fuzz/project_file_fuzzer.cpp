// Fuzzes the project file loader: the bytes as a whole file, or (first byte odd) as JSON text, so
// the parser is reached without first finding a valid zlib stream. Whatever parses must clean,
// apply and write without failing, and its written text must parse back to an equal record.
#include "core/project/project_file.h"
#include "core/strings/utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace tabulon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool as_json_text = (data[0] & 1) != 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  SettingsRecord record;
  try {
    if (as_json_text) {
      if (!is_valid_utf8(bytes)) return 0;
      record = parse_json_text(bytes);
    } else {
      record = decode_project_file(bytes);
    }
  } catch (const ProjectFileError&) {
    return 0;
  }

  const std::string text = settings_to_json_text(record);
  if (!records_equal(parse_json_text(text), record)) std::abort();

  if (!record.is_object()) {
    try {
      sanitize_settings_record(record);
      std::abort();  // a record that is not an object must be refused
    } catch (const ProjectFileError&) {
      return 0;
    }
  }
  sanitize_settings_record(record, [](const std::string& path) { return path.size() % 3 != 0; });
  const LoadedSettings loaded = read_settings_record(record);

  ProjectSettings settings;
  settings.image_paths = loaded.image_paths;
  settings.image_rotations = loaded.image_rotations;
  settings.image_fit_overrides = loaded.image_fit_overrides;
  settings.image_fit_mode = loaded.image_fit_mode;
  settings.font_path = loaded.font_file_name.value_or("Poppins-Regular.ttf");
  settings.font_size = loaded.font_size.value_or(26);
  settings.paper_size = loaded.paper_size;
  settings.image_layout = loaded.image_layout;
  settings.export_type = loaded.export_type.value_or("JPG");
  const std::string file = encode_project_file(make_settings_record(settings));
  if (!records_equal(decode_project_file(file), make_settings_record(settings))) std::abort();
  return 0;
}
