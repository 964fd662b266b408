// Project files: the exact bytes written, reading back hostile or broken files, record equality,
// and the rules that clean and apply a record read from a file.
#include "core/project/project_file.h"
#include "core/app_paths.h"
#include "core/constants.h"
#include "core/strings/utf8.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>

namespace tabulon {
namespace {

using json = SettingsRecord;

// Only the image paths and the font path are set here, so the tests below also rest on the
// defaults of Project: font size 26, A4 paper, JPG export and the Fit mode. A change to a default
// shows up in their expected values.
Project sample_settings() {
  Project s;
  s.image_paths = {"/photos/a.jpg", "/photos/b.jpg"};
  s.font_path = "/usr/share/tabulon/resources/fonts/Poppins-Regular.ttf";
  return s;
}

// The keys come back in the record's own iteration order, so comparing the result with a list
// checks the order of the members as well as their names.
std::vector<std::string> keys_of(const json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

// ---- Writing --------------------------------------------------------------------------------------

TEST(ProjectFileWriting, ExactJsonTextWithEscapes) {
  Project s = sample_settings();
  // Non-ASCII, an emoji above U+FFFF, a tab, a quote, a backslash, a slash, DEL and a control byte.
  const std::string odd = "/photos/Caf\xC3\xA9 \xF0\x9F\x98\x80\t\"q\"\\x\x7F\x01.jpg";
  s.image_paths = {"/photos/a.jpg", odd};
  s.include_page_number = false;
  // 450 degrees is a full turn plus 90, and the text below holds 90. The rotation set for a path
  // outside image_paths must not reach the text at all.
  s.image_rotations.set(odd, 450);
  s.image_rotations.set("/not/listed.jpg", 90);
  s.paper = Paper::a4_landscape;
  s.layout = Layout::r4c6;
  s.export_format = ExportFormat::Pdf;
  s.image_fit_overrides.set("/photos/a.jpg", FitMode::fill_center);
  s.image_fit_overrides.set(odd, FitMode::fit);  // equals the global mode: left out

  // Every byte counts here, including the space after each comma and colon. Characters outside
  // ASCII, and DEL, become lower-case hex escapes, and U+1F600 needs a pair: 0x1F600 - 0x10000 =
  // 0xF600, whose upper ten bits give d83d and lower ten give de00. The slash stays unescaped, and
  // the font's folder is dropped so that only its file name is stored.
  const std::string expected =
      R"j({"image_paths": ["/photos/a.jpg", "/photos/Caf\u00e9 \ud83d\ude00\t\"q\"\\x\u007f\u0001.jpg"], )j"
      R"j("include_filename": true, "include_datetime": true, "include_page_number": false, )j"
      R"j("font_path": "Poppins-Regular.ttf", "font_size": 26, )j"
      R"j("image_rotations": {"/photos/Caf\u00e9 \ud83d\ude00\t\"q\"\\x\u007f\u0001.jpg": 90}, )j"
      R"j("paper_size": "A4 Landscape (297\u00d7210 mm)", "image_layout": "4\u00d76", "export_type": "PDF", )j"
      R"j("image_fit_mode": "Fit", "image_fit_overrides": {"/photos/a.jpg": "Fill (center)"}})j";
  EXPECT_EQ(settings_to_json_text(make_settings_record(s)), expected);
}

TEST(ProjectFileWriting, KeyOrderAndOptionalMembers) {
  Project s = sample_settings();
  EXPECT_EQ(keys_of(make_settings_record(s)),
            (std::vector<std::string>{"image_paths", "include_filename", "include_datetime", "include_page_number",
                                      "font_path", "font_size", "paper_size", "image_layout", "export_type",
                                      "image_fit_mode"}));
  // The per-image maps appear only when they hold something.
  s.image_rotations.set("/photos/a.jpg", 90);
  // An override is written only when it differs from the global mode. Fill_end differs from the
  // default Fit, so both maps appear and the ten members above become twelve; with FitMode::fit
  // here there would be eleven.
  s.image_fit_overrides.set("/photos/b.jpg", FitMode::fill_end);
  EXPECT_EQ(make_settings_record(s).size(), 12u);
}

TEST(ProjectFileWriting, SameRecordGivesIdenticalBytesThatRoundTrip) {
  Project s = sample_settings();
  s.image_rotations.set("/photos/b.jpg", 270);
  // The record is built anew for each encoding, so the comparison covers both the building and the
  // compression; neither may bring in anything that varies between calls.
  const std::string first = encode_project_file(make_settings_record(s));
  const std::string second = encode_project_file(make_settings_record(s));
  EXPECT_EQ(first, second);
  ASSERT_GE(first.size(), 2u);
  // These two bytes are the usual zlib header for a 32 KiB window and the default compression
  // level, so a change of level or container format fails here even if the data still reads back.
  EXPECT_EQ(static_cast<unsigned char>(first[0]), 0x78);
  EXPECT_EQ(static_cast<unsigned char>(first[1]), 0x9C);

  const json back = decode_project_file(first);
  // Comparing the texts is stricter than records_equal, which ignores the order of keys: here a
  // reordered member would fail too.
  EXPECT_EQ(settings_to_json_text(back), settings_to_json_text(make_settings_record(s)));
  EXPECT_EQ(back["paper_size"], KEY_SIZE_A4);
}

TEST(ProjectFileWriting, InvalidUtf8InATextFailsTheWrite) {
  Project s = sample_settings();
  // The byte 0xFF occurs in no valid UTF-8 text. Building the record and encoding it both sit
  // inside the check, so the test does not settle which of the two throws.
  s.image_paths = {"/photos/\xFF.jpg"};
  EXPECT_THROW(encode_project_file(make_settings_record(s)), ProjectFileError);
}

// The first write leaves a good file whose bytes serve as the reference. A larger record is then
// written to the same path under a limit that stops it, and the file must still hold the reference
// bytes afterwards.
TEST(ProjectFileWriting, WritesAtomicallyAndAFailedWriteKeepsTheOldFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("work.tabulon");
  Project s = sample_settings();
  write_project_file(path, make_settings_record(s));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray old_bytes = file.readAll();
  file.close();

  // A file-size limit makes the write of a larger record fail part-way, as a full disk would.
  for (int i = 0; i < 200; ++i) s.image_paths.push_back("/photos/many/IMG_" + std::to_string(i * 7919) + ".jpg");
  // The limit belongs to the whole process, so the old value is kept to be put back before any
  // later test writes a file.
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going over the size limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write call returns an error instead, and that is what the writer has to handle.
  const auto saved_handler = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered. The hard limit stays as it was, because an unprivileged
  // process could not raise it again.
  struct rlimit tight = saved;
  // The old file would just fit. The record now has 200 more paths, whose numbers run from 0 to
  // 1575881 in steps of 7919, so its compressed form needs more room than that.
  tight.rlim_cur = static_cast<rlim_t>(old_bytes.size());
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  EXPECT_THROW(write_project_file(path, make_settings_record(s)), ProjectFileError);
  // EXPECT_THROW goes on after a failure, so the limit and the handler are restored either way. An
  // ASSERT in its place would leave the test early and keep the tight limit for the tests after
  // it.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, saved_handler);

  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), old_bytes);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"work.tabulon"});  // no stray temporary

  // Missing parent folders are not created on the way; the write fails with the same error type as
  // a full disk.
  EXPECT_THROW(write_project_file(dir.filePath("no/such/folder/x.tabulon"), make_settings_record(s)), ProjectFileError);
}

TEST(ProjectFileWriting, ProjectExtensionRule) {
  // Only the end of the name counts, and its letter case does not: an extension in any of these
  // spellings is kept as typed. An extension followed by something else, as in album.tabulon.bak,
  // gets a new one appended.
  const std::pair<std::string, std::string> cases[] = {
      {"/w/album", "/w/album.tabulon"},
      {"/w/album.tabulon", "/w/album.tabulon"},
      {"/w/album.TABULON", "/w/album.TABULON"},
      {"/w/album.Tabulon", "/w/album.Tabulon"},
      {"/w/album.tabulon.bak", "/w/album.tabulon.bak.tabulon"},
      {"/w/album.tab", "/w/album.tab.tabulon"},
      {"/w/\xC3\xA9t\xC3\xA9", "/w/\xC3\xA9t\xC3\xA9.tabulon"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(with_project_extension(in), out) << in;
}

TEST(ProjectFileWriting, TemporaryProjectLivesInTheSystemTemporaryFolder) {
  EXPECT_EQ(TEMP_PROJECT_PATH, QDir(QDir::tempPath()).filePath("tabulon_temp.tabulon"));
}

// ---- Reading --------------------------------------------------------------------------------------

TEST(ProjectFileReading, BytesAfterTheStreamAreIgnoredACutStreamFails) {
  const std::string bytes = encode_project_file(make_settings_record(sample_settings()));
  // The extra bytes end in 0x78 0x9C, the start of another stream, which must not be read as a
  // continuation of the first.
  EXPECT_EQ(decode_project_file(bytes + "trailing garbage\x78\x9C")["font_size"], 26);
  // The cuts leave nothing, half the header, the header alone, half the stream, and all but the
  // last byte. That last byte belongs to the checksum at the end of a zlib stream, so the final
  // case fails although all the JSON text could already be inflated.
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{2}, bytes.size() / 2, bytes.size() - 1})
    EXPECT_THROW(decode_project_file(bytes.substr(0, cut)), ProjectFileError) << "cut at " << cut;
  EXPECT_THROW(decode_project_file("{\"image_paths\": []}"), ProjectFileError);  // plain JSON, no stream
  std::string corrupt = bytes;
  // XOR with a value other than zero is sure to change the byte. The damage shows either as
  // invalid compressed data or as a wrong checksum at the end.
  corrupt[bytes.size() / 2] = static_cast<char>(corrupt[bytes.size() / 2] ^ 0x55);
  EXPECT_THROW(decode_project_file(corrupt), ProjectFileError);
}

TEST(ProjectFileReading, InflatedSizeIsBounded) {
  // The bound is inclusive: 1000 bytes pass a limit of 1000 and fail a limit of 999.
  const std::string text(1000, ' ');
  EXPECT_EQ(zlib_inflate(zlib_compress(text), 1000), text);
  EXPECT_THROW(zlib_inflate(zlib_compress(text), 999), ProjectFileError);

  // A few kilobytes that would inflate beyond the bound fail cleanly.
  const std::string bomb = zlib_compress(std::string(MAX_PROJECT_JSON_BYTES + 1, ' '));
  // This keeps the input small, so that the size of the compressed data cannot be the reason for
  // the failure.
  ASSERT_LT(bomb.size(), std::size_t{100000});
  EXPECT_THROW(decode_project_file(bomb), ProjectFileError);
}

TEST(ProjectFileReading, StrictUtf8) {
  // Besides malformed sequences, the list holds well-formed bit patterns for values that UTF-8
  // forbids. F4 90 80 80, for example, works out to 0x110000, one above the highest code point.
  const std::pair<std::string, bool> cases[] = {
      {"plain", true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
      {"\xC0\x80", false},          // overlong NUL
      {"\xE0\x80\xAF", false},      // overlong slash
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\x80", false},              // stray continuation byte
      {"\xE2\x82", false},          // cut sequence
      {"\xF5\x80\x80\x80", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(is_valid_utf8(text), valid);
  // The compressed stream and the JSON quotes and braces are intact; only the lone lead byte 0xC3
  // is wrong, so the decoder has to check the encoding of the text too.
  EXPECT_THROW(decode_project_file(zlib_compress("{\"font_path\": \"\xC3\"}")), ProjectFileError);
}

TEST(ProjectFileReading, JsonKeepsOrderAndTellsIntegersFromFractions) {
  // The split between 90 and 90.0 matters further on: rotations and font sizes are taken from
  // integers only, so a fraction must not be turned into an integer while parsing.
  const json record = parse_json_text(R"j({"z": 90, "a": 90.0, "m": -90, "z2": "90", "dup": 1, "b": true, "dup": 2})j");
  EXPECT_EQ(keys_of(record), (std::vector<std::string>{"z", "a", "m", "z2", "dup", "b"}));
  EXPECT_TRUE(record["z"].is_number_integer());
  EXPECT_TRUE(record["a"].is_number_float());
  EXPECT_TRUE(record["m"].is_number_integer());
  EXPECT_EQ(record["dup"], 2);  // a repeated key keeps its first place and its last value
  EXPECT_EQ(parse_json_text("[1, 2]").size(), 2u);
}

TEST(ProjectFileReading, RejectsWhatIsNotStandardJson) {
  // An empty text is an error rather than an empty record, and a UTF-8 byte order mark in front
  // counts as a stray character.
  for (const char* text : {"", "{", "{} x", "{\"a\": 1,}", "// c\n{}", "{\"a\": NaN}", "\xEF\xBB\xBF{}", "{'a': 1}"})
    EXPECT_THROW(parse_json_text(text), ProjectFileError) << text;
}

// JSON text ends where the decompressed data ends, white space aside; a NUL does not end it early.
TEST(ProjectFileReading, NothingButWhiteSpaceMayFollowTheJson) {
  using namespace std::string_literals;
  // The s suffix keeps the length of each literal. As plain C strings, the tails that begin with a
  // NUL would turn out empty and test nothing.
  for (const std::string& tail : {"\0"s, "\0garbage"s, " \0 "s, "\0{}"s, " x"s})
    EXPECT_THROW(decode_project_file(zlib_compress("{\"font_size\": 30}"s + tail)), ProjectFileError)
        << ::testing::PrintToString(tail);
  // The tail holds all four characters that JSON counts as white space: space, carriage return,
  // line feed and tab.
  EXPECT_EQ(decode_project_file(zlib_compress("{\"font_size\": 30} \r\n\t"))["font_size"], 30);
  // Inside a string a raw NUL was never allowed either.
  EXPECT_THROW(parse_json_text("[\"a\0b\"]"s), ProjectFileError);
}

// Half a surrogate pair as an escape is legal JSON grammar but no character: it reads as U+FFFD
// in that string alone, and real pairs and other escapes stay as they are.
TEST(ProjectFileReading, LoneSurrogateEscapesReadAsReplacementCharacters) {
  struct Case {
    const char* json;
    const char* text;
  };
  const Case cases[] = {
      {R"(["\ud800"])", "\xEF\xBF\xBD"},
      {R"(["a\udc00b"])", "a\xEF\xBF\xBD" "b"},
      {R"(["\ud800\ud800\udc00"])", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
      {R"(["\udbff\u0041"])", "\xEF\xBF\xBD" "A"},
      {R"(["\ud83d\ude00"])", "\xF0\x9F\x98\x80"},
      {R"(["\\ud800"])", "\\ud800"},  // an escaped backslash, no escape
      {R"(["\"\ud800"])", "\"\xEF\xBF\xBD"},
      {R"(["\ud800"]  )", "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_json_text(c.json).at(0), c.text) << c.json;
  // As a key, and in a file with other paths, which stay readable.
  const json record = decode_project_file(zlib_compress(R"({"image_paths": ["/a/\ud800.jpg", "/b.jpg"], "k\udfff": 1})"));
  EXPECT_EQ(record["image_paths"], json::array({"/a/\xEF\xBF\xBD.jpg", "/b.jpg"}));
  // Keys are repaired like values, so the member has to be looked up under its replaced name.
  EXPECT_EQ(record["k\xEF\xBF\xBD"], 1);
  EXPECT_THROW(parse_json_text(R"(["\ud800)"), ProjectFileError);  // still cut short
}

TEST(ProjectFileReading, NestingDepthIsBounded) {
  // Depth counts open brackets: a depth of 3 gives [[[]]]. The text is balanced, so one level
  // above the maximum can fail only because of its depth.
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_NO_THROW(parse_json_text(nested(MAX_PROJECT_JSON_DEPTH)));
  EXPECT_THROW(parse_json_text(nested(MAX_PROJECT_JSON_DEPTH + 1)), ProjectFileError);
  // Far deeper than any stack would take, and cut short: still a clean failure.
  EXPECT_THROW(decode_project_file(zlib_compress(std::string(1000000, '['))), ProjectFileError);
}

TEST(ProjectFileReading, ObjectWithVeryManyKeys) {
  std::string text = "{";
  // This builds "k0": 0, "k1": 1 and so on. Searching all earlier keys for each new one would take
  // about 20 billion comparisons, so both parsing and records_equal need a faster lookup to finish
  // in reasonable time.
  for (int i = 0; i < 200000; ++i) text += (i ? ", \"k" : "\"k") + std::to_string(i) + "\": " + std::to_string(i);
  // The repeated k7 replaces the earlier value without adding a member, so the size stays at
  // 200000.
  text += ", \"k7\": -1}";
  const json record = parse_json_text(text);
  EXPECT_EQ(record.size(), 200000u);
  EXPECT_EQ(record.front(), 0);
  EXPECT_EQ(record["k7"], -1);
  EXPECT_TRUE(records_equal(record, record));
}

TEST(ProjectFileReading, ReadFailures) {
  QTemporaryDir dir;
  EXPECT_THROW(read_project_file(dir.filePath("missing.tabulon")), ProjectFileError);
  EXPECT_THROW(read_project_file(dir.path()), ProjectFileError);  // a folder
  const QString path = dir.filePath("ok.tabulon");
  write_project_file(path, make_settings_record(sample_settings()));
  EXPECT_EQ(read_project_file(path)["export_type"], "JPG");
}

// ---- Equality -------------------------------------------------------------------------------------

TEST(ProjectRecordEquality, ObjectsIgnoreKeyOrderArraysDoNot) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // The fourth pair has equally many members under different names, so comparing sizes is not
  // enough. The seventh shows that key order is ignored inside arrays too, and the last that an
  // empty object and an empty array differ.
  const Case cases[] = {
      {R"j({"a": 1, "b": {"x": 90, "y": 180}})j", R"j({"b": {"y": 180, "x": 90}, "a": 1})j", true},
      {R"j({"p": ["1", "2"]})j", R"j({"p": ["2", "1"]})j", false},
      {R"j({"a": 1})j", R"j({"a": 1, "b": 2})j", false},
      {R"j({"a": 1, "b": 2})j", R"j({"a": 1, "c": 2})j", false},
      {R"j({"a": {"x": 90}})j", R"j({"a": {"x": 270}})j", false},
      {R"j({"a": "JPG"})j", R"j({"a": "PNG"})j", false},
      {R"j({"a": [{"k": 1, "l": 2}]})j", R"j({"a": [{"l": 2, "k": 1}]})j", true},
      {R"j({"a": {}})j", R"j({"a": []})j", false},
  };
  for (const Case& c : cases) EXPECT_EQ(records_equal(parse_json_text(c.a), parse_json_text(c.b)), c.equal) << c.a;
}

// ---- Cleaning -------------------------------------------------------------------------------------

bool listed_paths_exist(const std::string& path) { return path.rfind("/here/", 0) == 0; }

TEST(ProjectRecordCleaning, RotationValues) {
  // The largest unsigned value is reduced as unsigned (15), never wrapped to -1 first (359).
  json record = parse_json_text(R"j({"image_paths": ["/here/a", "/here/b", "/here/c", "/here/d", "/here/e",
      "/here/f", "/here/g", "/here/h", "/here/i", "/here/j"],
      "image_rotations": {"/here/a": 450, "/here/b": -90, "/here/c": 360, "/here/d": 0, "/here/e": 90.0,
                          "/here/f": "90", "/here/g": true, "/gone/x": 90, "/here/h": 180,
                          "/here/i": 18446744073709551615, "/here/j": -9223372036854775808}})j");
  // The result tells whether listed images are missing, not whether anything was cleaned. All ten
  // images exist here, so it is false although four rotations are dropped: the fraction, the
  // string, the boolean and the one for an unlisted path.
  EXPECT_FALSE(sanitize_settings_record(record, listed_paths_exist));
  // Values are reduced to 0 to 359: -90 becomes 270. The smallest 64-bit integer leaves a
  // remainder of -8 and so gives 352; negating it before the division would overflow.
  EXPECT_TRUE(records_equal(record["image_rotations"],
                            parse_json_text(R"j({"/here/a": 90, "/here/b": 270, "/here/c": 0, "/here/d": 0,
                                                "/here/h": 180, "/here/i": 15, "/here/j": 352})j")));
  const LoadedSettings loaded = read_settings_record(record);
  RotationMap expected;
  expected.set("/here/a", 90);
  expected.set("/here/b", 270);
  expected.set("/here/h", 180);
  expected.set("/here/i", 15);
  expected.set("/here/j", 352);
  EXPECT_TRUE(loaded.image_rotations == expected);  // 360 and 0 give no rotation
}

TEST(ProjectRecordCleaning, MissingImagesAndWrongTypes) {
  json record = parse_json_text(R"j({"image_paths": ["/here/a", "/gone/b", 7, "/here/c"],
      "image_rotations": [90], "image_fit_mode": "Stretch",
      "image_fit_overrides": {"/here/a": "Fill (center)", "/gone/b": "Fit", "/here/c": 3}, "extra": [1]})j");
  // Each bad member is repaired on its own: a wrong container becomes an empty one, an unknown
  // mode becomes Fit, and single bad entries are dropped. Members the program does not know, such
  // as extra, stay untouched.
  EXPECT_TRUE(sanitize_settings_record(record, listed_paths_exist));
  EXPECT_EQ(record["image_paths"], json({"/here/a", "/here/c"}));
  EXPECT_EQ(record["image_rotations"], json::object());
  EXPECT_EQ(record["image_fit_mode"], "Fit");
  // The doubled braces make an object with one member, while the single pair used for image_paths
  // makes an array.
  EXPECT_EQ(record["image_fit_overrides"], json({{"/here/a", "Fill (center)"}}));
  EXPECT_EQ(record["extra"], json({1}));

  // The three containers are added when absent, so later code can rely on them. Plain settings
  // such as the font size are not filled in.
  json bare = json::object();
  EXPECT_FALSE(sanitize_settings_record(bare, listed_paths_exist));
  EXPECT_EQ(keys_of(bare), (std::vector<std::string>{"image_paths", "image_rotations", "image_fit_overrides"}));

  // Only a top level that is not an object makes cleaning throw. A wrong type inside it, like the
  // text for image_paths below, is replaced by an empty container and reports no missing image.
  json not_object = json::array();
  EXPECT_THROW(sanitize_settings_record(not_object, listed_paths_exist), ProjectFileError);
  json paths_text = parse_json_text(R"j({"image_paths": "/here/a"})j");
  EXPECT_FALSE(sanitize_settings_record(paths_text, listed_paths_exist));
  EXPECT_EQ(paths_text["image_paths"], json::array());
}

TEST(ProjectRecordCleaning, PathsWithANulNeverExist) {
  // The length of 15 covers the 13 characters of the path, the NUL and the x. A C file call would
  // stop at the NUL and test /etc/hostname, a different path from the one in the record.
  EXPECT_FALSE(is_regular_file_path(std::string("/etc/hostname\0x", 15)));
  EXPECT_FALSE(is_regular_file_path(""));
}

// Three million entries of "/" fit in a dozen kilobytes: what is not a regular file counts as
// missing, and each path is kept once, at its first place.
TEST(ProjectRecordCleaning, OnlyRegularFilesOnceEach) {
  QTemporaryDir dir;
  const std::string a = dir.filePath("a.jpg").toStdString(), b = dir.filePath("b.jpg").toStdString();
  for (const std::string& path : {a, b}) std::ofstream(path) << "x";
  const std::string fifo = dir.filePath("fifo.jpg").toStdString();
  // A FIFO exists on disk, but opening one to read can block until a writer comes, so a check for
  // mere existence would not do.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  json record = json::object();
  // With no predicate given, the real file system is asked. The root, the folder, the FIFO and the
  // device are all dropped, and b stays ahead of a because it was listed first.
  record["image_paths"] = json::array({b, "/", a, b, fifo, dir.path().toStdString(), "/dev/null", a});
  record["image_rotations"] = json{{a, 90}};
  EXPECT_TRUE(sanitize_settings_record(record));
  EXPECT_EQ(record["image_paths"], json::array({b, a}));
  EXPECT_EQ(record["image_rotations"], json({{a, 90}}));

  json repeated = json::object();
  repeated["image_paths"] = json::array();
  // Odd steps add the real file and even steps the root folder, 50000 of each, and a single entry
  // must remain.
  for (int i = 0; i < 100000; ++i) repeated["image_paths"].push_back(i % 2 ? a : "/");
  EXPECT_TRUE(sanitize_settings_record(repeated));
  EXPECT_EQ(repeated["image_paths"], json::array({a}));

  json duplicates_only = json::object();
  duplicates_only["image_paths"] = json::array({a, a, b});
  EXPECT_FALSE(sanitize_settings_record(duplicates_only));  // nothing missing: no warning
  EXPECT_EQ(duplicates_only["image_paths"], json::array({a, b}));
}

TEST(ProjectRecordApplying, ValuesTakenAndLeftAlone) {
  // The record goes in without being cleaned first, so this reader has to cope with wrong types
  // itself. The paths need not exist, as they are kept without a look at the disk.
  const LoadedSettings loaded = read_settings_record(parse_json_text(R"j({
      "image_paths": ["/p/b", "/p/a"], "include_filename": false, "include_datetime": 1,
      "font_path": "C:/Windows/Fonts/arial.ttf", "font_size": 40, "paper_size": "A4 (210×297 mm)",
      "image_layout": 5, "export_type": "PNG", "image_fit_mode": "Fill (center)",
      "image_rotations": {"/p/a": 90, "/p/b": 180},
      "image_fit_overrides": {"/p/a": "Fill (center)", "/p/b": "Fit", "/p/x": "Fit", "/p/c": "Odd"}})j"));
  EXPECT_EQ(loaded.image_paths, (PathList{"/p/b", "/p/a"}));
  EXPECT_EQ(loaded.include_filename, std::optional<bool>(false));
  // No value means that the file gives nothing usable for this setting. The number 1 is not read
  // as true.
  EXPECT_EQ(loaded.include_datetime, std::nullopt);
  EXPECT_EQ(loaded.include_page_number, std::nullopt);
  EXPECT_EQ(loaded.font_file_name, std::optional<std::string>("arial.ttf"));
  EXPECT_EQ(loaded.font_size, std::optional<int>(40));
  EXPECT_EQ(loaded.paper, std::optional<Paper>(Paper::a4));
  EXPECT_EQ(loaded.layout, std::nullopt);
  EXPECT_EQ(loaded.export_format, std::optional<ExportFormat>(ExportFormat::Png));
  EXPECT_EQ(loaded.image_fit_mode, FitMode::fill_center);
  // Rotations by image order; the override equal to the mode and the unknown key are dropped.
  EXPECT_EQ(loaded.image_rotations.begin()->first, "/p/b");
  ASSERT_EQ(loaded.image_fit_overrides.size(), 1u);
  // Fit survives for /p/b because the record's global mode is Fill (center). The same mode would
  // be dropped as redundant if the global mode were Fit.
  EXPECT_EQ(*loaded.image_fit_overrides.find("/p/b"), FitMode::fit);

  const LoadedSettings empty = read_settings_record(json::object());
  // The fit mode is the exception among the settings: it is a plain value that falls back to Fit,
  // where the others stay without a value.
  EXPECT_EQ(empty.image_fit_mode, FitMode::fit);
  EXPECT_TRUE(empty.image_paths.empty());
  EXPECT_EQ(empty.font_file_name, std::nullopt);
}

TEST(ProjectRecordApplying, FontSizeAndFontNameBounds) {
  // A size out of range is refused, not clamped: 1000 is taken and 1001 gives no value. The
  // largest unsigned integer has to be checked before it is narrowed to int, where it could wrap
  // to -1 or some other wrong number.
  const std::pair<const char*, std::optional<int>> sizes[] = {{"26", 26},
                                                              {"6", 6},
                                                              {"1000", 1000},
                                                              {"1001", std::nullopt},
                                                              {"0", std::nullopt},
                                                              {"-5", std::nullopt},
                                                              {"26.0", std::nullopt},
                                                              {"\"26\"", std::nullopt},
                                                              {"18446744073709551615", std::nullopt}};
  for (const auto& [text, expected] : sizes)
    EXPECT_EQ(read_settings_record(parse_json_text(std::string("{\"font_size\": ") + text + "}")).font_size, expected)
        << text;
  // Only the part after the last slash is kept, with its letter case. A path that ends in a slash
  // has no such part and counts as no font, like an empty text.
  const std::pair<const char*, std::optional<std::string>> fonts[] = {
      {"\"Poppins-Regular.ttf\"", "Poppins-Regular.ttf"},
      {"\"\"", std::nullopt},
      {"\"fonts/\"", std::nullopt},
      {"12", std::nullopt},
      {"\"/a/b/Sample.TTF\"", "Sample.TTF"}};
  for (const auto& [text, expected] : fonts)
    EXPECT_EQ(read_settings_record(parse_json_text(std::string("{\"font_path\": ") + text + "}")).font_file_name,
              expected)
        << text;
}

TEST(ProjectRecordApplying, FontNameResolvesByFileNameInMapOrder) {
  OrderedMap<std::string, std::string> fonts;
  fonts.set("MPLUSRounded1c-Medium", "/app/resources/fonts/MPLUSRounded1c-Medium.ttf");
  fonts.set("Poppins-Regular", "/app/resources/fonts/Poppins-Regular.ttf");
  // Two entries share one file name, so insertion order decides: the copy in folder a is found
  // first.
  fonts.set("DejaVuSans", "/usr/share/fonts/a/DejaVuSans.ttf");
  fonts.set("DejaVuSans-copy", "/usr/share/fonts/b/DejaVuSans.ttf");
  EXPECT_EQ(resolve_font_path(fonts, "Poppins-Regular.ttf"), "/app/resources/fonts/Poppins-Regular.ttf");
  EXPECT_EQ(resolve_font_path(fonts, "DejaVuSans.ttf"), "/usr/share/fonts/a/DejaVuSans.ttf");
  // The match respects letter case, so the lower-case name finds no entry and goes to
  // load_font_path, just like a name that is not in the map.
  EXPECT_EQ(resolve_font_path(fonts, "dejavusans.ttf"), load_font_path("dejavusans.ttf"));
  EXPECT_EQ(resolve_font_path(fonts, "Nowhere.ttf"), load_font_path("Nowhere.ttf"));
}

}  // namespace
}  // namespace tabulon

namespace tabulon {
namespace {

// Hostile and broken files, including inputs the fuzzer once found: each loads or fails cleanly.
TEST(ProjectFileFixtures, HostileFilesLoadOrFailCleanly) {
  const QDir folder(TABULON_TEST_DATA_DIR "/project_files/hostile");
  const QStringList names = folder.entryList(QDir::Files, QDir::Name);
  // A missing or empty folder gives an empty list, and the loop would then pass without checking a
  // single file.
  ASSERT_GE(names.size(), 6);
  const std::set<QString> must_fail = {"inflates_to_17_mib.tabulon", "nested_a_million_deep.tabulon",
                                       "cut_inside_stream.tabulon", "array_not_object.tabulon", "latin1_text.tabulon"};
  for (const QString& name : names) {
    bool failed = false;
    try {
      SettingsRecord record = read_project_file(folder.filePath(name));
      // Every path is said to exist, so the outcome depends on the file's contents and not on the
      // images of the machine running the test.
      sanitize_settings_record(record, [](const std::string&) { return true; });
      const LoadedSettings loaded = read_settings_record(record);
      // Values of the wrong type must not fail the load; each setting is left without a value or
      // at its default.
      if (name == "wrong_types_everywhere.tabulon") {
        EXPECT_TRUE(loaded.image_paths.empty());
        EXPECT_EQ(loaded.image_fit_mode, FitMode::fit);
        EXPECT_EQ(loaded.include_filename, std::nullopt);
        EXPECT_EQ(loaded.font_size, std::nullopt);
        EXPECT_EQ(loaded.font_file_name, std::nullopt);
        EXPECT_EQ(loaded.paper, std::nullopt);
      }
    } catch (const ProjectFileError&) {
      // Reading, cleaning and applying may each end here. Any other exception type is not caught
      // and fails the test, so ProjectFileError is the only failure allowed.
      failed = true;
    }
    // Only the names in must_fail have a fixed outcome. For the other files, both loading and a
    // ProjectFileError are accepted.
    if (must_fail.count(name) != 0) {
      EXPECT_TRUE(failed) << name.toStdString();
    }
  }
}

}  // namespace
}  // namespace tabulon
