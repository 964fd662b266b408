// Fuzzes the project file loader: the bytes as a whole file, or (first byte odd) as JSON text, so
// the parser is reached without first finding a valid zlib stream. Whatever parses must clean,
// apply and write without failing, its written text must parse back to an equal record, and a
// project opened from what it wrote must write the same record again: page setup, captions and
// crop points included, nothing is lost or changed by a save.
#include "core/project/project.h"
#include "core/project/project_file.h"
#include "core/strings/utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace tabulon;

namespace {

// A project opened from a record, fonts named as they are stored.
Project opened(SettingsRecord record) {
  sanitize_settings_record(record, [](const std::string& path) { return path.size() % 3 != 0; });
  Project project;
  apply_loaded_settings(project, read_settings_record(record), [](const std::string& name) { return name; });
  return project;
}

}  // namespace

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
  const Project project = opened(record);
  const SettingsRecord written = make_settings_record(project);
  const std::string file = encode_project_file(written);
  const SettingsRecord reread = decode_project_file(file);
  if (!records_equal(reread, written)) std::abort();
  // Every path the first open kept passes the same test again, so the second open keeps them all.
  if (!records_equal(make_settings_record(opened(reread)), written)) std::abort();
  return 0;
}
