// Photos, fonts and project files that are not regular files: refused with a one-line reason
// before a byte is read, and never waited on.
#include "core/image/image_loader.h"
#include "core/project/project_file.h"
#include "core/safe_open.h"
#include "core/text/font.h"
#include "export_test_support.h"
#include "support/hostile_files.h"

#include <gtest/gtest.h>

#include <functional>

namespace tabulon {
namespace {

using testing::HostileFiles;
using testing::TempFolder;

// The message of whatever `read` throws, or "" when it throws nothing.
std::string failure_of(const std::function<void()>& read) {
  // Only exceptions derived from std::exception become text. Anything else passes through and
  // fails the calling test.
  try {
    read();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

TEST(NonRegularFiles, AreRefusedUnreadByEveryReader) {
  struct Reader {
    const char* name;
    const char* extension;
    std::function<void(const std::string&)> read;
  };
  const std::vector<Reader> readers = {
      {"photo", ".jpg", [](const std::string& path) { load_thumbnail(path, 100); }},
      {"font", ".ttf", [](const std::string& path) { Font::open(path, 20); }},
      {"project", ".tabulon", [](const std::string& path) { read_project_file(QString::fromStdString(path)); }},
      {"raw", ".bin", [](const std::string& path) { read_regular_file(path, 1024); }},
  };
  // The folder and the hostile files are made anew for each reader, because the files carry that
  // reader's extension.
  for (const Reader& reader : readers) {
    TempFolder folder;
    HostileFiles files(folder.path(), reader.extension);
    for (const auto& hostile : files.cases()) {
      // The reader's result is dropped. Only the refusal counts, and it must contain the reason
      // listed for that kind of file.
      const std::string failure = failure_of([&] { reader.read(hostile.path); });
      EXPECT_NE(failure.find(hostile.reason), std::string::npos)
          << reader.name << " from a " << hostile.what << ": \"" << failure << "\"";
      // A line break anywhere in the message breaks the one-line rule.
      EXPECT_EQ(failure.find('\n'), std::string::npos) << failure;
    }
    // Asked once the reader has been through every case, so one wait on any of them is enough to
    // fail it.
    EXPECT_FALSE(files.reader_blocked()) << "a " << reader.name << " reader waited on a FIFO";
  }
}

TEST(NonRegularFiles, RegularFilesReadWithinTheirBound) {
  TempFolder folder;
  testing::write_text(folder.file("ten"), "0123456789");
  // The bound is inclusive: ten bytes pass a limit of 10 and are refused at 9.
  EXPECT_EQ(read_regular_file(folder.file("ten"), 10), "0123456789");
  EXPECT_EQ(failure_of([&] { read_regular_file(folder.file("ten"), 9); }), "the file is too large");
  // Here the number is a length to take, not a limit to refuse by: a ten-byte file gives its first
  // four bytes.
  EXPECT_EQ(read_regular_file_start(folder.file("ten"), 4), "0123");
  EXPECT_EQ(failure_of([&] { read_regular_file(folder.file("none"), 9); }), "No such file or directory");
  EXPECT_TRUE(is_regular_file_path(folder.file("ten")));
  // A folder and a missing name both answer false, without an exception.
  EXPECT_FALSE(is_regular_file_path(folder.path().string()));
  EXPECT_FALSE(is_regular_file_path(folder.file("none")));
}

}  // namespace
}  // namespace tabulon
