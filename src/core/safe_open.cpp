// Non-blocking, regular-files-only opening of input files.
#include "core/safe_open.h"

#include "core/paths.h"

#include <cerrno>
#include <climits>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef _WIN32
#include <filesystem>
#include <io.h>
#endif

namespace tabulon {

namespace {

[[noreturn]] void fail_with_errno(int error_number) {
  throw OpenError(std::generic_category().message(error_number));
}

#ifndef _WIN32
void check_kind(mode_t mode) {
  if (S_ISDIR(mode)) throw OpenError("is a directory");
  if (!S_ISREG(mode)) throw OpenError("not a regular file");
}
#endif

// Reads until `max_bytes` or the end; one byte more than asked tells whether there was more.
std::string read_up_to(const FileDescriptor& file, std::size_t max_bytes, bool& more) {
  std::string bytes;
  char chunk[64 * 1024];
  more = false;
  for (;;) {
    const std::size_t room = max_bytes - bytes.size();
    const std::size_t want = room < sizeof chunk ? room + 1 : sizeof chunk;
    const auto got = ::read(file.get(), chunk, static_cast<unsigned>(want));
    if (got < 0) {
      if (errno == EINTR) continue;
      fail_with_errno(errno);
    }
    if (got == 0) return bytes;
    if (static_cast<std::size_t>(got) > room) {
      bytes.append(chunk, room);
      more = true;
      return bytes;
    }
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
}

#ifndef _WIN32
// The folder holding `path`, opened one name at a time from the root or the working folder, so
// no single call meets the system's limit on a path's length; `leaf` gets the last name.
FileDescriptor open_parent_folder(const std::string& path, std::string& leaf) {
  const std::size_t last = path.find_last_of('/');
  if (last == std::string::npos) fail_with_errno(ENAMETOOLONG);
  leaf = path.substr(last + 1);
  FileDescriptor folder(::open(path[0] == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) fail_with_errno(errno);
  std::size_t start = path[0] == '/' ? 1 : 0;
  while (start < last) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos || end > last) end = last;
    const std::string name = path.substr(start, end - start);
    start = end + 1;
    if (name.empty() || name == ".") continue;
    FileDescriptor next(::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (next.get() < 0) fail_with_errno(errno);
    folder = std::move(next);
  }
  return folder;
}
#endif

}  // namespace

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

FileDescriptor open_regular_file(const std::string& path) {
  // A NUL would cut the text short at the system call and open some other file.
  if (path.empty() || path.find('\0') != std::string::npos) fail_with_errno(ENOENT);
#ifdef _WIN32
  std::error_code error;
  const std::filesystem::file_status kind = std::filesystem::status(path_from_utf8(path), error);
  if (error) throw OpenError(error.message());
  if (std::filesystem::is_directory(kind)) throw OpenError("is a directory");
  if (!std::filesystem::is_regular_file(kind)) throw OpenError("not a regular file");
  FileDescriptor file(::_wopen(path_from_utf8(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT));
  if (file.get() < 0) fail_with_errno(errno);
#else
  // A path longer than the system takes is reached folder by folder.
  std::string leaf = path;
  FileDescriptor folder;
  int at = AT_FDCWD;
  if (path.size() >= PATH_MAX) {
    folder = open_parent_folder(path, leaf);
    at = folder.get();
  }
  // Looked at before opening, so a device is never opened at all.
  struct stat status {};
  if (::fstatat(at, leaf.c_str(), &status, 0) != 0) fail_with_errno(errno);
  check_kind(status.st_mode);
  // The path may have been swapped since the look: O_NONBLOCK keeps a FIFO from blocking the open,
  // O_NOCTTY keeps a terminal from becoming ours, and fstat checks what was really opened.
  FileDescriptor file(::openat(at, leaf.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) fail_with_errno(errno);
  if (::fstat(file.get(), &status) != 0) fail_with_errno(errno);
  check_kind(status.st_mode);
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) fail_with_errno(errno);
#endif
  return file;
}

std::string read_regular_file(const std::string& path, std::size_t max_bytes) {
  const FileDescriptor file = open_regular_file(path);
  bool more = false;
  std::string bytes = read_up_to(file, max_bytes, more);
  if (more) throw OpenError("the file is too large");
  return bytes;
}

std::string read_regular_file_start(const std::string& path, std::size_t max_bytes) {
  const FileDescriptor file = open_regular_file(path);
  bool more = false;
  return read_up_to(file, max_bytes, more);
}

bool is_regular_file_path(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
#ifdef _WIN32
  std::error_code error;
  return std::filesystem::is_regular_file(path_from_utf8(path), error);
#else
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
#endif
}

}  // namespace tabulon
