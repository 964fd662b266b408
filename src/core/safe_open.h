// Opening input files that come from anywhere: only regular files are read, and asking never
// blocks, so a FIFO, device or socket named like a photo, font or project cannot hang the program.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace tabulon {

// Why a file could not be opened or read, in one line: the system's text ("No such file or
// directory"), "is a directory", "not a regular file" or "the file is too large".
class OpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An open file descriptor, closed when it goes.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  // Hands the descriptor over; this object then owns nothing.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// Opens the UTF-8 `path` read-only when, links followed, it names a regular file. Anything else
// is refused before it is opened, and checked again on the opened descriptor, so nothing that
// could block or has side effects on open is ever read. The descriptor reads normally (blocking
// mode restored) and is not inherited by child processes. Throws OpenError.
FileDescriptor open_regular_file(const std::string& path);

// The whole file through open_regular_file; throws OpenError("the file is too large") when it
// holds more than `max_bytes`.
std::string read_regular_file(const std::string& path, std::size_t max_bytes);

// At most `max_bytes` from the start of the file, without complaint when there are more.
std::string read_regular_file_start(const std::string& path, std::size_t max_bytes);

// Whether the path (links followed) names a regular file; false for anything that cannot be asked.
bool is_regular_file_path(const std::string& path);

}  // namespace tabulon
