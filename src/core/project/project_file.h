// Project files: the exact bytes of a settings record on disk, reading a file back safely, and the
// rules that clean a record read from a file and turn it into plain values. No widgets here: the
// window and the command-line renderer both build on these functions.
#pragma once

#include "core/constants.h"
#include "core/ordered_map.h"
#include "core/project/project.h"
#include "core/project_types.h"
#include "core/safe_open.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tabulon {

// The project settings record: member order is what the file stores.
using SettingsRecord = nlohmann::ordered_json;

// Every failure to encode, write, read, inflate, decode or parse a project file.
class ProjectFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Project files come from anywhere. A record this program writes is a few kilobytes per hundred
// images; these bounds keep a hostile file from exhausting memory or the stack.
inline constexpr std::size_t MAX_PROJECT_JSON_BYTES = std::size_t{16} << 20;
inline constexpr std::size_t MAX_PROJECT_JSON_DEPTH = 64;
// Enough for any zlib stream that inflates to at most MAX_PROJECT_JSON_BYTES (stored blocks add
// five bytes per 64 KiB); a stream that has not ended by then is over the bound anyway.
inline constexpr std::size_t MAX_PROJECT_FILE_READ = MAX_PROJECT_JSON_BYTES + (MAX_PROJECT_JSON_BYTES >> 10) + 4096;
// Font sizes a loaded record may set; the font dialog itself offers 6 to 72.
inline constexpr int MIN_LOADED_FONT_SIZE = 1;
inline constexpr int MAX_LOADED_FONT_SIZE = 1000;

// The temporary project file that carries the work across a language switch: the system's
// temporary folder joined with "tabulon_temp.tabulon", fixed when the program starts.
extern const QString TEMP_PROJECT_PATH;

// ---- Bytes --------------------------------------------------------------------------------------

// One line of JSON: ", " and ": " separators, members in record order, pure ASCII (every character
// outside U+0020..U+007E as a lower-case \u escape, surrogate pairs above U+FFFF, except the short
// escapes \b \f \n \r \t, \" and \\; the slash unescaped), integers without fraction.
// Throws ProjectFileError when a string is not valid UTF-8.
std::string settings_to_json_text(const SettingsRecord& record);

// One zlib (RFC 1950) stream at compression level 6.
std::string zlib_compress(std::string_view data);

// Inflates the zlib stream at the start of `bytes`; bytes after its end are ignored. Throws
// ProjectFileError when the stream is corrupt, cut short, or inflates to more than `max_output`.
std::string zlib_inflate(std::string_view bytes, std::size_t max_output = MAX_PROJECT_JSON_BYTES);

// Standard JSON (no comments, no byte-order mark), member order kept, integers told apart from
// numbers with a fraction; a repeated key keeps its first place and its last value. Throws
// ProjectFileError on invalid JSON or nesting deeper than MAX_PROJECT_JSON_DEPTH.
SettingsRecord parse_json_text(std::string_view text);

// The whole file: JSON text compressed. Writing the same record twice gives identical bytes.
std::string encode_project_file(const SettingsRecord& record);
// The whole file back: inflate (bounded), strict UTF-8, parse. Any JSON value, not only objects.
SettingsRecord decode_project_file(std::string_view bytes);

// Reads at most MAX_PROJECT_FILE_READ bytes of the file and decodes them.
SettingsRecord read_project_file(const QString& path);
// Writes through a temporary file in the same folder that replaces the target only when complete,
// so a failed write leaves the previous file as it was. Throws ProjectFileError.
void write_project_file(const QString& path, const SettingsRecord& record);

// The temporary project lives in a folder every user can write to, so whatever is at its path may
// have been put there by someone else. It is read only when it is a regular file owned by this
// user, never through a link and never waiting on a FIFO. Anything else there is ignored, and
// removed when it is this user's. No value when there is nothing to read; throws
// ProjectFileError when the file is ours but cannot be read or decoded.
std::optional<SettingsRecord> read_temporary_project_file(const QString& path);
// Writes a new file, created exclusively with owner-only permissions, and renames it over the
// path: a link, FIFO or other file there is replaced, never followed or opened. Throws
// ProjectFileError.
void write_temporary_project_file(const QString& path, const SettingsRecord& record);

// Equal keys with equal values; object members compare whatever their order, arrays in order.
bool records_equal(const SettingsRecord& a, const SettingsRecord& b);

// The path with ".tabulon" appended unless, lower-cased, it already ends with it.
std::string with_project_extension(const std::string& path);

// ---- Records ------------------------------------------------------------------------------------

// The record in the order files store it. Rotations and overrides appear only when their maps are
// not empty, filtered to listed paths, whole turns dropped and angles reduced, overrides kept only
// for fit-mode keys other than the global mode.
SettingsRecord make_settings_record(const Project& project);

using PathExistsFn = std::function<bool(const std::string& path)>;

// Cleans a record read from a file in place: keeps the image paths that exist (in order, each
// once; by default a path exists when it names a regular file, so folders, FIFOs and devices
// count as missing), keeps
// integer rotations of kept paths reduced into 0..359, resets an unknown fit mode to "Fit", keeps
// string overrides of kept paths, and makes sure image_paths, image_rotations and
// image_fit_overrides are present. Returns true when stored image paths were not found.
// Throws ProjectFileError when the record is not a JSON object.
bool sanitize_settings_record(SettingsRecord& record, const PathExistsFn& exists = is_regular_file_path);

// What applying a record sets (see apply_loaded_settings). Texts that name no known paper, layout,
// fit mode or format count as absent.
LoadedSettings read_settings_record(const SettingsRecord& record);

// The path of the first font of the map (in its order) whose file name equals `font_file_name`
// exactly, else that name in the program's fonts folder, whether or not the file exists.
std::string resolve_font_path(const OrderedMap<std::string, std::string>& font_map, const std::string& font_file_name);

}  // namespace tabulon
