// A file written in the open only when complete: bytes go to a temporary file beside the target,
// which takes the target's name on commit, so a failed export never leaves a truncated file
// where a good one stood.
#pragma once

#include "core/crash_cleanup.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

namespace tabulon {

// Every failure of an export writer: creating, writing or encoding a file.
class ExportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class OutputFile {
 public:
  // Creates a new temporary file in the target's folder; throws ExportError when it cannot.
  explicit OutputFile(std::string target);
  // Removes the temporary file unless it was committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& target() const { return target_; }
  const std::string& temporary_path() const { return temporary_; }

  // All of these throw ExportError on failure.
  void write(const void* data, std::size_t size);
  // Random access, for formats that patch what they wrote earlier.
  void seek(std::uint64_t offset);
  std::uint64_t tell();
  std::uint64_t size();
  std::size_t read(void* data, std::size_t size);

  // Closes the file and gives it the target's name, replacing any file there; a replaced file's
  // permission bits carry over to the new one.
  void commit();

 private:
  // Tests reach byte_limit_ through this to fill the disk on demand.
  friend struct OutputFileTestAccess;

  [[noreturn]] void fail(const std::string& what, int error_number) const;
  void keep_mode_of_replaced_file();

  std::string target_;
  std::string temporary_;
  std::FILE* file_ = nullptr;
  bool committed_ = false;
  // Every write that would take the file past this fails as a full disk does. Only tests set it.
  std::optional<std::uint64_t> byte_limit_;
  // The temporary file is removed even when a fault ends the program while it is written.
  CrashCleanupPath crash_cleanup_;
};

// The hidden temporary name for `target_name` (a file name, no folder) with `suffix` as its
// unique part: "." NAME "." SUFFIX ".part", the name shortened (on a character boundary) when
// the whole would pass the system's 255-byte limit on a file name.
std::string temporary_file_name(const std::string& target_name, const std::string& suffix);

}  // namespace tabulon
