// Project files: JSON writer, zlib codec, strict decoding, record equality and the cleaning rules.
#include "core/project/project_file.h"

#include "core/angles.h"
#include "core/app_paths.h"
#include "core/constants.h"
#include "core/paths.h"
#include "core/project/caption_record.h"
#include "core/safe_open.h"
#include "core/strings/utf8.h"

#include <QDir>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <zlib.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tabulon {

// Converts projects to and from their stored form, zlib-compressed JSON, and moves that form to
// and from disk. Saving builds a record from the project, writes it as ASCII JSON text, compresses
// it and replaces the target only once all bytes are written. Opening runs the other way with a
// bound at each stage: limited read, limited inflation, UTF-8 check, then an event-driven parse
// with limited nesting. The resulting record can be cleaned of photos that no longer exist before
// it is read into typed settings, where unusable values count as absent. Failures surface as
// ProjectFileError.
const QString TEMP_PROJECT_PATH =
    QDir(QDir::tempPath()).filePath(QString::fromUtf8(TEMP_PROJECT_BASENAME) + QString::fromUtf8(PROJECT_EXT));

namespace {

using json = SettingsRecord;

// ---- Writer -------------------------------------------------------------------------------------

void append_u_escape(std::string& out, unsigned code) {
  static constexpr char hex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += hex[(code >> shift) & 0xF];
}

void write_string(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t pos = 0; pos < text.size();) {
    const auto [code, length, valid] = decode_utf8_char(text, pos);
    // `out` may already hold part of the text when this throws, so the caller has to discard it.
    if (!valid) throw ProjectFileError("text is not valid UTF-8");
    pos += length;
    switch (code) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Only printable ASCII goes out as it is. Other control characters, 0x7F and everything
        // beyond ASCII are escaped, so the written text is pure ASCII.
        if (code >= 0x20 && code <= 0x7E) {
          out += static_cast<char>(code);
        } else if (code > 0xFFFF) {
          // Splits a code point above 0xFFFF into a surrogate pair. For U+1F600, v is 0xF600: its
          // upper bits 0x3D give d83d and its low ten bits 0x200 give de00.
          const long v = code - 0x10000;
          append_u_escape(out, static_cast<unsigned>(0xD800 + (v >> 10)));
          append_u_escape(out, static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
        } else {
          append_u_escape(out, static_cast<unsigned>(code));
        }
    }
  }
  out += '"';
}

void write_value(std::string& out, const json& value) {
  // Recurses once per nesting level and keeps members in the record's own order, so the same
  // record gives the same text each time.
  switch (value.type()) {
    case json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.get_ref<const json::object_t&>()) {
        if (!first) out += ", ";
        first = false;
        write_string(out, key);
        out += ": ";
        write_value(out, member);
      }
      out += '}';
      break;
    }
    case json::value_t::array: {
      out += '[';
      bool first = true;
      for (const json& element : value) {
        if (!first) out += ", ";
        first = false;
        write_value(out, element);
      }
      out += ']';
      break;
    }
    case json::value_t::string:
      write_string(out, value.get_ref<const json::string_t&>());
      break;
    case json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case json::value_t::number_integer:
      out += std::to_string(value.get<std::int64_t>());
      break;
    // Kept apart from the signed case because a value above INT64_MAX would come out negative
    // there.
    case json::value_t::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      break;
    case json::value_t::number_float:
    case json::value_t::null:
      // The library's own number form is used for fractions; it writes NaN and infinities as null,
      // which JSON has no numbers for.
      out += value.dump();
      break;
    default:
      throw ProjectFileError("value cannot be written as JSON");
  }
}

// ---- Parser -------------------------------------------------------------------------------------

// Builds the record straight from parse events. The library's own DOM builder looks keys up
// linearly in ordered objects, which a file with a million keys would turn into a hang.
class RecordBuilder : public nlohmann::json_sax<json> {
 public:
  // Complete only when the parse has succeeded; after a refusal it holds whatever had been placed
  // until then.
  json root;

  bool null() override { return add(json(nullptr)); }
  bool boolean(bool value) override { return add(json(value)); }
  bool number_integer(number_integer_t value) override { return add(json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return add(json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return add(json(value)); }
  bool string(string_t& value) override { return add(json(std::move(value))); }
  // JSON text has no binary values, so such an event is refused.
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return open(json::object()); }
  bool key(string_t& value) override {
    // The value arrives in a later event, so the key waits in the innermost frame until place()
    // uses it.
    frames_.back().pending_key = std::move(value);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_array() override { return close(); }

  // Returning false ends the parse without an exception from the library; parse_json_text then
  // raises its own error.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  // Tells a nesting refusal from a syntax error, since both make the parse return false.
  bool too_deep = false;

 private:
  struct Frame {
    // Points into the parent container's storage. It stays valid because values go only into the
    // innermost open container, so the parent cannot grow, and move its elements, until this frame
    // is closed.
    json* container;
    std::unordered_map<std::string, std::size_t> key_index;  // objects only
    std::string pending_key;
  };

  // Places a value in the open container (or as the root) and returns where it went.
  json* place(json&& value) {
    if (frames_.empty()) {
      root = std::move(value);
      return &root;
    }
    Frame& frame = frames_.back();
    if (frame.container->is_array()) {
      auto& array = frame.container->get_ref<json::array_t&>();
      array.push_back(std::move(value));
      return &array.back();
    }
    auto& object = frame.container->get_ref<json::object_t&>();
    // The object's size before the append is the index the new member will get. The key is copied
    // into the index here, which leaves pending_key free to be moved into the object below.
    auto [it, inserted] = frame.key_index.try_emplace(frame.pending_key, object.size());
    // A repeated key keeps its first position and takes its last value: {"a":1,"b":2,"a":3}
    // becomes {"a":3,"b":2}.
    if (!inserted) {
      json& existing = (object.begin() + static_cast<std::ptrdiff_t>(it->second))->second;
      existing = std::move(value);
      return &existing;
    }
    // ordered_map is a vector of pairs: appending directly skips its linear key search.
    object.emplace_back(std::move(frame.pending_key), std::move(value));
    return &object.back().second;
  }

  bool add(json&& value) {
    place(std::move(value));
    return true;
  }

  bool open(json&& container) {
    // Tested before the container is placed, so exactly MAX_PROJECT_JSON_DEPTH levels can be open.
    // The limit also bounds the recursion of write_value and values_equal over a parsed record.
    if (frames_.size() >= MAX_PROJECT_JSON_DEPTH) {
      too_deep = true;
      return false;
    }
    // Placing comes before the push: place() puts the value into the last frame, which must still
    // be the parent's.
    json* placed = place(std::move(container));
    frames_.push_back(Frame{placed, {}, {}});
    return true;
  }

  bool close() {
    frames_.pop_back();
    return true;
  }

  std::vector<Frame> frames_;
};

// ---- Lone surrogates ------------------------------------------------------------------------------

// The code unit of a \uXXXX escape starting at `pos`, or -1 when there is none there.
long escape_at(std::string_view text, std::size_t pos) {
  // An escape takes six characters, so one cut off by the end of the text is not read past it.
  if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return -1;
  const char* digits = text.data() + pos + 2;
  long unit = -1;
  const auto [end, error] = std::from_chars(digits, digits + 4, unit, 16);
  return error == std::errc() && end == digits + 4 && unit >= 0 ? unit : -1;
}

bool is_high_surrogate(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// JSON's grammar allows a \u escape of half a surrogate pair on its own, which names no character;
// the parser would refuse the whole text for it. Each becomes \ufffd (same length), so only the
// string holding it is affected.
std::string with_lone_surrogates_replaced(std::string_view text) {
  // Reads from `text` and edits the copy. As a replacement has the length of what it replaces, one
  // position serves both.
  std::string out(text);
  bool in_string = false;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (!in_string) {
      in_string = c == '"';
      continue;
    }
    if (c == '"') {
      in_string = false;
    } else if (c == '\\') {
      const long unit = escape_at(text, pos);
      if (unit < 0) {
        ++pos;  // a short escape: skip the escaped character
      } else if (is_high_surrogate(unit) && is_low_surrogate(escape_at(text, pos + 6))) {
        // Together with the loop's own step this passes the twelve characters of both escapes.
        pos += 11;  // a whole pair
      } else {
        if (is_high_surrogate(unit) || is_low_surrogate(unit)) out.replace(pos, 6, "\\ufffd");
        pos += 5;
      }
    }
  }
  return out;
}

// ---- Equality -----------------------------------------------------------------------------------

bool values_equal(const json& a, const json& b) {
  // Settles mixed kinds first, so below this line both values are arrays, both are objects, or
  // neither is a container.
  if (a.is_object() != b.is_object() || a.is_array() != b.is_array()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!values_equal(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    const auto& b_object = b.get_ref<const json::object_t&>();
    // Member order does not matter for equality. Looking keys up in the ordered object itself
    // would be a linear search for each member, quadratic for large records, so they are hashed
    // first.
    std::unordered_map<std::string_view, const json*> b_members;
    b_members.reserve(b_object.size());
    for (const auto& [key, value] : b_object) b_members.emplace(key, &value);
    for (const auto& [key, value] : a.get_ref<const json::object_t&>()) {
      // Equal sizes and unique keys make one direction enough: when each member of `a` has its
      // match in `b`, nothing can be left over in `b`.
      const auto it = b_members.find(key);
      if (it == b_members.end() || !values_equal(value, *it->second)) return false;
    }
    return true;
  }
  // The library compares numbers by value across their stored kinds, so 1 and 1.0 are equal.
  return a == b;
}

// ---- Record helpers -----------------------------------------------------------------------------

const json* member(const json& record, const char* key) {
  // Gives null both for a record that is no object and for an absent key. The pointer leads into
  // the record and must not be used after the record is changed.
  if (!record.is_object()) return nullptr;
  const auto it = record.find(key);
  return it == record.end() ? nullptr : &*it;
}

// A JSON integer (not a truth value, not a number with a fraction) reduced into 0..359.
std::optional<int> reduced_angle(const json& value) {
  // Past INT64_MAX an unsigned value would wrap to a negative one, so it is reduced first.
  if (value.is_number_unsigned()) return static_cast<int>(value.get<std::uint64_t>() % 360);
  // The library also counts unsigned values as integers, so this is reached only by negative or
  // signed ones because the unsigned test comes first.
  if (value.is_number_integer()) return normalized_degrees(value.get<std::int64_t>());
  return std::nullopt;
}

PathList string_list(const json* value) {
  PathList paths;
  // A missing or wrongly typed list reads as empty, and elements that are not texts are skipped.
  // Repeated paths stay; sanitize_settings_record is what removes them.
  if (value == nullptr || !value->is_array()) return paths;
  for (const json& element : *value)
    if (element.is_string()) paths.push_back(element.get<std::string>());
  return paths;
}

std::optional<std::string> text_member(const json& record, const char* key) {
  const json* value = member(record, key);
  // Absent and wrongly typed look the same to the caller, which then keeps the project's present
  // value.
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<bool> bool_member(const json& record, const char* key) {
  const json* value = member(record, key);
  // Only JSON's true and false count; 1 or "true" is treated as absent.
  if (value == nullptr || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

}  // namespace

// ---- Bytes --------------------------------------------------------------------------------------

std::string settings_to_json_text(const SettingsRecord& record) {
  std::string out;
  write_value(out, record);
  return out;
}

std::string zlib_compress(std::string_view data) {
  // compressBound gives the largest size the result can have, so one call suffices. compress2 then
  // sets `size` to the length used, and the buffer is cut to it.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  const int status = compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                               static_cast<uLong>(data.size()), 6);
  if (status != Z_OK) throw ProjectFileError("compression failed");
  out.resize(size);
  return out;
}

std::string zlib_inflate(std::string_view bytes, std::size_t max_output) {
  // The zeroed fields make zlib use its default allocators and start without input, as inflateInit
  // requires them to be set beforehand.
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) throw ProjectFileError("inflate could not start");
  // Frees zlib's state on every way out of the loop, the throws included.
  struct End {
    z_stream* s;
    ~End() { inflateEnd(s); }
  } end{&stream};

  std::string out;
  char chunk[64 * 1024];
  std::size_t offset = 0;
  for (;;) {
    // zlib counts in 32-bit lengths: feed the input in pieces.
    if (stream.avail_in == 0 && offset < bytes.size()) {
      // Pieces of at most 1 GiB fit avail_in; the next is handed over only when the previous one
      // is used up.
      const std::size_t piece = std::min<std::size_t>(bytes.size() - offset, std::size_t{1} << 30);
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + offset));
      stream.avail_in = static_cast<uInt>(piece);
      offset += piece;
    }
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    // When the input ends early, the last bytes still give Z_OK. The next round can make no
    // progress and gives Z_BUF_ERROR, which is where a cut stream is recognised.
    const int status = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = sizeof chunk - stream.avail_out;
    // Checked before appending, so the result never exceeds the bound and a small file that
    // expands enormously is stopped within one 64 KiB chunk of it.
    if (out.size() + produced > max_output) throw ProjectFileError("project file inflates beyond the size bound");
    out.append(chunk, produced);
    if (status == Z_STREAM_END) return out;
    if (status == Z_BUF_ERROR) {
      // Output room was given, so zlib wants more input than there is.
      if (stream.avail_in == 0 && offset >= bytes.size()) throw ProjectFileError("compressed stream is cut short");
      continue;
    }
    if (status != Z_OK) throw ProjectFileError("compressed stream is corrupt");
  }
}

SettingsRecord parse_json_text(std::string_view original) {
  // The library's parser would silently skip a byte order mark, so it has to be refused before
  // parsing.
  if (original.size() >= 3 && original.substr(0, 3) == "\xEF\xBB\xBF")
    throw ProjectFileError("JSON text starts with a BOM");
  // The parser takes a NUL byte for the end of the text and would ignore whatever follows it; a
  // NUL has no place anywhere in JSON text (inside strings it must be escaped).
  if (original.find('\0') != std::string_view::npos) throw ProjectFileError("not valid JSON");
  // Has to stay alive through the parse, which reads it by iterator.
  const std::string text = with_lone_surrogates_replaced(original);
  RecordBuilder builder;
  const bool ok = json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                  /*strict=*/true, /*ignore_comments=*/false);
  // Asked first because a nesting refusal makes `ok` false too and would otherwise be reported as
  // invalid JSON.
  if (builder.too_deep) throw ProjectFileError("JSON nesting is too deep");
  if (!ok) throw ProjectFileError("not valid JSON");
  // A member is not moved out by itself on return; without std::move the whole record would be
  // copied.
  return std::move(builder.root);
}

std::string encode_project_file(const SettingsRecord& record) { return zlib_compress(settings_to_json_text(record)); }

SettingsRecord decode_project_file(std::string_view bytes) {
  // The bound is on the inflated text, since the compressed size says little about it.
  const std::string text = zlib_inflate(bytes, MAX_PROJECT_JSON_BYTES);
  if (!is_valid_utf8(text)) throw ProjectFileError("project text is not valid UTF-8");
  return parse_json_text(text);
}

SettingsRecord read_project_file(const QString& path) {
  std::string bytes;
  try {
    bytes = read_regular_file_start(path.toStdString(), MAX_PROJECT_FILE_READ);
  } catch (const OpenError& error) {
    throw ProjectFileError(std::string("cannot read the project file: ") + error.what());
  }
  return decode_project_file(bytes);
}

void write_project_file(const QString& path, const SettingsRecord& record) {
  // Encoding comes before the file is opened, so a record that cannot be written leaves the
  // existing project untouched.
  const std::string bytes = encode_project_file(record);
  QSaveFile file(path);
  // Unbuffered: a buffered short write (disk full, size limit) is lost at flush and the cut file
  // would still be committed. Each write is checked here instead.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    throw ProjectFileError("cannot open the project file for writing");
  const qint64 total = static_cast<qint64>(bytes.size());
  for (qint64 done = 0; done < total;) {
    // May accept fewer bytes than offered, so `done` advances by what was actually written.
    const qint64 written = file.write(bytes.data() + done, total - done);
    if (written <= 0) {
      file.cancelWriting();
      throw ProjectFileError("cannot write the project file");
    }
    done += written;
  }
  // QSaveFile writes beside the target and puts the new content in its place only here; until then
  // the old project is still there in full.
  if (!file.commit()) throw ProjectFileError("cannot complete the project file");
}

#ifdef _WIN32
std::optional<SettingsRecord> read_temporary_project_file(const QString& path) {
  if (!is_regular_file_path(path.toStdString())) return std::nullopt;
  return read_project_file(path);
}

void write_temporary_project_file(const QString& path, const SettingsRecord& record) {
  write_project_file(path, record);
}
#else
std::optional<SettingsRecord> read_temporary_project_file(const QString& path) {
  const std::string name = path.toStdString();
  struct stat seen {};
  // lstat looks at the path itself, so a symbolic link is seen as a link and fails the
  // regular-file test below. An absent file is the ordinary case of nothing to restore, not an
  // error.
  if (::lstat(name.c_str(), &seen) != 0) {
    if (errno == ENOENT) return std::nullopt;
    throw ProjectFileError("cannot look at the temporary project");
  }
  const bool ours = seen.st_uid == ::geteuid();
  if (!S_ISREG(seen.st_mode) || !ours) {
    // Something of the user's own that is not a regular file, such as a link, is cleared away.
    // Entries of other users are left alone, and either way there is nothing to read.
    if (ours) ::unlink(name.c_str());
    return std::nullopt;
  }
  // O_NOFOLLOW and the identity check catch a swap between the look and the open.
  const FileDescriptor file(::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat opened {};
  // fstat describes the file actually held open, whatever the path names by now. Type and owner
  // are tested again on it, and device and inode number must match those seen by lstat.
  if (file.get() < 0 || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
      opened.st_uid != ::geteuid() || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino)
    return std::nullopt;
  std::string bytes;
  char chunk[64 * 1024];
  // At most MAX_PROJECT_FILE_READ bytes are taken. If the compressed stream does not end within
  // them, decoding reports it as cut short.
  while (bytes.size() < MAX_PROJECT_FILE_READ) {
    const ssize_t got = ::read(file.get(), chunk, std::min(sizeof chunk, MAX_PROJECT_FILE_READ - bytes.size()));
    // A signal interrupted the read before any byte arrived, so it is simply repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw ProjectFileError("cannot read the temporary project");
    if (got == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  return decode_project_file(bytes);
}

void write_temporary_project_file(const QString& path, const SettingsRecord& record) {
  // Encoded before any file is created, so a failure here leaves nothing behind to remove.
  const std::string bytes = encode_project_file(record);
  // Lies in the target's own directory, which keeps the final rename within one file system.
  // mkostemp replaces the X's in this string, so it afterwards holds the real name.
  std::string temporary = path.toStdString() + ".XXXXXX";
  // mkostemp creates the file exclusively (never through a link) with mode 0600.
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) throw ProjectFileError("cannot create the temporary project");
  const FileDescriptor file(fd);
  bool written = true;
  for (std::size_t done = 0; done < bytes.size() && written;) {
    const ssize_t put = ::write(file.get(), bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    // Zero bytes written counts as failure too; otherwise the loop could go round forever without
    // progress.
    written = put > 0;
    if (written) done += static_cast<std::size_t>(put);
  }
  // rename replaces whatever is at the path itself, a link included, and never what it points to.
  if (!written || ::fsync(file.get()) != 0 || ::rename(temporary.c_str(), path.toStdString().c_str()) != 0) {
    ::unlink(temporary.c_str());
    // Reached when writing, syncing or renaming failed. They are tried in that order and stop at
    // the first failure, so an incomplete or unsynced file is never renamed over the previous
    // project.
    throw ProjectFileError("cannot write the temporary project");
  }
}
#endif

bool records_equal(const SettingsRecord& a, const SettingsRecord& b) { return values_equal(a, b); }

std::string with_project_extension(const std::string& path) {
  return has_project_extension(path) ? path : path + PROJECT_EXT;
}

// ---- Records ------------------------------------------------------------------------------------

SettingsRecord make_settings_record(const Project& s) {
  json record = json::object();
  record["image_paths"] = s.image_paths;
  record["include_filename"] = s.include_filename;
  record["include_datetime"] = s.include_datetime;
  record["include_page_number"] = s.include_page_number;
  // Only the file name is stored, as the folder may differ on another machine. resolve_font_path
  // looks the name up again on opening.
  record["font_path"] = file_name_of(s.font_path);
  record["font_size"] = s.font_size;

  // Views into the project's own list, which does not change during the call. Settings of photos
  // outside the list are not written.
  const std::unordered_set<std::string_view> listed(s.image_paths.begin(), s.image_paths.end());
  if (!s.image_rotations.empty()) {
    // Map keys are unique, so members are appended without the object's linear key search.
    json rotations = json::object();
    auto& members = rotations.get_ref<json::object_t&>();
    for (const auto& [path, angle] : s.image_rotations) {
      // Angles are compared after reduction: 450 is stored as 90, while 360 becomes 0 and is left
      // out.
      const int reduced = normalized_degrees(angle);
      if (listed.count(path) != 0 && reduced != 0) members.emplace_back(path, reduced);
    }
    record["image_rotations"] = std::move(rotations);
  }
  record["paper_size"] = term(s.paper).stored;
  record["image_layout"] = term(s.layout).stored;
  record["export_type"] = term(s.export_format).stored;
  record["image_fit_mode"] = term(s.image_fit_mode).stored;
  if (!s.image_fit_overrides.empty()) {
    json overrides = json::object();
    // An override equal to the global mode says nothing and is skipped, so the stored object can
    // be empty even when the project's map is not.
    auto& members = overrides.get_ref<json::object_t&>();
    for (const auto& [path, mode] : s.image_fit_overrides)
      if (listed.count(path) != 0 && mode != s.image_fit_mode) members.emplace_back(path, term(mode).stored);
    record["image_fit_overrides"] = std::move(overrides);
  }
  write_page_setup(record, s);
  write_caption_setup(record, s.caption);
  return record;
}

bool sanitize_settings_record(SettingsRecord& record, const PathExistsFn& exists) {
  if (!record.is_object()) throw ProjectFileError("project record is not a JSON object");

  // 1. Image paths that still exist, in their order, each once (the first), as adding images
  // keeps them. Entries that are not texts are no paths. A repeat is not asked about again: a
  // small file can repeat one path millions of times.
  const json* stored_paths = member(record, "image_paths");
  PathList kept;
  std::unordered_set<std::string> kept_set;
  std::unordered_set<std::string_view> seen;
  bool missing = false;
  if (stored_paths && stored_paths->is_array()) {
    for (const json& element : *stored_paths) {
      // An entry that is not a text makes the result true just as a vanished photo does. With
      // ["a", "a", 7], where "a" exists, the list becomes ["a"] and the call returns true on
      // account of the 7.
      if (!element.is_string()) {
        missing = true;
        continue;
      }
      const std::string& path = element.get_ref<const std::string&>();
      // The path is noted before it is looked up, so a vanished photo is asked about once as well.
      // Repeats alone do not make the result true.
      if (!seen.insert(path).second) continue;
      if (exists(path)) {
        kept.push_back(path);
        kept_set.insert(path);
      } else {
        missing = true;
      }
    }
  }

  // 2. Rotations: integers of kept paths, reduced; a whole turn stays as 0 until applied.
  json rotations = json::object();
  if (const json* stored = member(record, "image_rotations"); stored && stored->is_object()) {
    auto& kept_rotations = rotations.get_ref<json::object_t&>();
    for (const auto& [path, value] : stored->get_ref<const json::object_t&>()) {
      const std::optional<int> angle = reduced_angle(value);
      // Relies on kept_set being complete, which is why the paths are settled first. Rotations of
      // dropped photos go with them.
      if (angle && kept_set.count(path) != 0) kept_rotations.emplace_back(path, *angle);
    }
  }

  // 3. An unknown fit mode becomes "Fit"; a missing one stays missing.
  if (const json* mode = member(record, "image_fit_mode");
      mode && !(mode->is_string() && fit_from_stored(mode->get_ref<const std::string&>())))
    record["image_fit_mode"] = KEY_IMAGE_FIT_FIT;

  // 4. Overrides: texts of kept paths.
  json overrides = json::object();
  if (const json* stored = member(record, "image_fit_overrides"); stored && stored->is_object()) {
    // The text itself is not checked here; read_settings_record ignores overrides that name no
    // known mode.
    auto& kept_overrides = overrides.get_ref<json::object_t&>();
    for (const auto& [path, value] : stored->get_ref<const json::object_t&>())
      if (value.is_string() && kept_set.count(path) != 0) kept_overrides.emplace_back(path, value);
  }

  // Written back only at the end: `seen` and `stored_paths` refer into the record, and replacing
  // the list frees the strings they lead to. All three keys are set even if the record lacked
  // them.
  record["image_paths"] = kept;
  record["image_rotations"] = std::move(rotations);
  record["image_fit_overrides"] = std::move(overrides);
  return missing;
}

LoadedSettings read_settings_record(const SettingsRecord& record) {
  LoadedSettings loaded;
  loaded.image_paths = string_list(member(record, "image_paths"));
  loaded.caption = read_caption_setup(record);
  // An unknown text gives no value, so the project keeps the paper it has. Layout and export
  // format work alike.
  if (const auto text = text_member(record, "paper_size")) loaded.paper = paper_from_stored(*text);
  if (const auto text = text_member(record, "image_layout")) loaded.layout = layout_from_stored(*text);
  if (const auto text = text_member(record, "export_type")) loaded.export_format = export_from_stored(*text);
  // Must be known before the overrides are read, as those equal to it are dropped.
  if (const auto text = text_member(record, "image_fit_mode"))
    loaded.image_fit_mode = fit_from_stored(*text).value_or(FitMode::fit);

  loaded.include_filename = bool_member(record, "include_filename");
  loaded.include_datetime = bool_member(record, "include_datetime");
  loaded.include_page_number = bool_member(record, "include_page_number");

  // Rotations follow the image order; whole turns are dropped.
  if (const json* stored = member(record, "image_rotations"); stored && stored->is_object()) {
    // Indexes the stored rotations by path once, so that walking the photos does not search the
    // whole object for each. The keys are views into the record.
    std::unordered_map<std::string_view, const json*> by_path;
    for (const auto& [path, value] : stored->get_ref<const json::object_t&>()) by_path.emplace(path, &value);
    for (const std::string& path : loaded.image_paths) {
      const auto it = by_path.find(path);
      if (it == by_path.end()) continue;
      const std::optional<int> angle = reduced_angle(*it->second);
      // OrderedMap entries are set while walking the photos, so their order comes from the list
      // and not from the record.
      if (angle && *angle != 0) loaded.image_rotations.set(path, *angle);
    }
  }

  // Overrides follow the record's order; only fit-mode keys that differ from the mode count.
  if (const json* stored = member(record, "image_fit_overrides"); stored && stored->is_object()) {
    const std::unordered_set<std::string_view> listed(loaded.image_paths.begin(), loaded.image_paths.end());
    for (const auto& [path, value] : stored->get_ref<const json::object_t&>()) {
      if (!value.is_string() || listed.count(path) == 0) continue;
      const std::optional<FitMode> fit = fit_from_stored(value.get_ref<const std::string&>());
      if (fit && *fit != loaded.image_fit_mode) loaded.image_fit_overrides.set(path, *fit);
    }
  }

  // A stored name with folders resolves by its last component; a folder is never a font.
  if (const std::optional<std::string> font = text_member(record, "font_path"); font && !font->empty()) {
    std::string name = file_name_of(*font);
    if (!name.empty()) loaded.font_file_name = std::move(name);
  }
  // Sizes far beyond what the dialog offers would only make the renderer choke.
  if (const json* size = member(record, "font_size"); size && size->is_number_integer()) {
    // The range is tested in 64 bits before narrowing: 5000000000 cut down to an int would be
    // 705032704. The unsigned branch checks just the upper end, and the lower end follows once the
    // value is an int.
    const bool in_range =
        size->is_number_unsigned()
            ? size->get<std::uint64_t>() <= static_cast<std::uint64_t>(MAX_LOADED_FONT_SIZE)
            : size->get<std::int64_t>() >= MIN_LOADED_FONT_SIZE && size->get<std::int64_t>() <= MAX_LOADED_FONT_SIZE;
    const int value = in_range ? size->get<int>() : 0;
    if (in_range && value >= MIN_LOADED_FONT_SIZE) loaded.font_size = value;
  }
  read_page_setup(record, loaded);
  return loaded;
}

std::string resolve_font_path(const OrderedMap<std::string, std::string>& font_map, const std::string& font_file_name) {
  // The first font in the map's order whose file name matches exactly, upper and lower case
  // included, wins. Only without a match is the name handed to load_font_path.
  for (const auto& [name, path] : font_map)
    if (file_name_of(path) == font_file_name) return path;
  return load_font_path(font_file_name);
}

}  // namespace tabulon
