// The temporary-file-then-rename output used by every export writer.
#include "core/export/output_file.h"

#include "core/paths.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tabulon {

namespace {

std::string error_text(int error_number) { return std::generic_category().message(error_number); }

int seek_to(std::FILE* file, std::uint64_t offset, int whence) {
#ifdef _WIN32
  return _fseeki64(file, static_cast<__int64>(offset), whence);
#else
  return fseeko(file, static_cast<off_t>(offset), whence);
#endif
}

std::int64_t position_of(std::FILE* file) {
#ifdef _WIN32
  return _ftelli64(file);
#else
  return ftello(file);
#endif
}

// The longest file name most file systems take, in bytes.
constexpr std::size_t kMaxFileNameBytes = 255;

}  // namespace

std::string temporary_file_name(const std::string& target_name, const std::string& suffix) {
  const std::string tail = "." + suffix + ".part";
  std::string name = target_name;
  const std::size_t room = kMaxFileNameBytes - 1 - tail.size();
  if (name.size() > room) {
    std::size_t cut = room;
    // Never split a UTF-8 sequence: back up over continuation bytes to a character's start.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return "." + name + tail;
}

OutputFile::OutputFile(std::string target) : target_(std::move(target)) {
  namespace fs = std::filesystem;
  const fs::path target_path = path_from_utf8(target_);
  const fs::path folder = folder_of(target_path);
  // A hidden name beside the target keeps the final rename on one file system.
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    const fs::path candidate = folder / path_from_utf8(temporary_file_name(file_name_of(target_), suffix));
    // "x": fail rather than open a file that already exists; new files get the usual permissions.
    const std::string candidate_text = path_to_utf8(candidate);
    file_ = std::fopen(candidate_text.c_str(), "w+bx");
    if (file_ != nullptr) {
      temporary_ = candidate_text;
      std::error_code absolute_error;
      const fs::path absolute = fs::absolute(candidate, absolute_error);
      // A relative path would be wrong once the working folder changes.
      crash_cleanup_.hold(absolute_error ? candidate_text : path_to_utf8(absolute));
      return;
    }
    if (errno != EEXIST) fail("cannot create a file beside " + target_, errno);
  }
  fail("cannot create a file beside " + target_, EEXIST);
}

OutputFile::~OutputFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (!committed_ && !temporary_.empty()) std::remove(temporary_.c_str());
}

void OutputFile::fail(const std::string& what, int error_number) const {
  throw ExportError(what + ": " + error_text(error_number));
}

void OutputFile::write(const void* data, std::size_t size) {
  if (file_ == nullptr) throw ExportError("write after close: " + target_);
  if (byte_limit_) {
    const std::uint64_t end = tell() + size;
    if (end > *byte_limit_) fail("cannot write " + target_, ENOSPC);
  }
  if (size != 0 && std::fwrite(data, 1, size, file_) != size) fail("cannot write " + target_, errno);
}

void OutputFile::seek(std::uint64_t offset) {
  if (seek_to(file_, offset, SEEK_SET) != 0) fail("cannot seek in " + target_, errno);
}

std::uint64_t OutputFile::tell() {
  const std::int64_t position = position_of(file_);
  if (position < 0) fail("cannot tell position in " + target_, errno);
  return static_cast<std::uint64_t>(position);
}

std::uint64_t OutputFile::size() {
  const std::uint64_t here = tell();
  if (seek_to(file_, 0, SEEK_END) != 0) fail("cannot seek in " + target_, errno);
  const std::uint64_t end = tell();
  seek(here);
  return end;
}

std::size_t OutputFile::read(void* data, std::size_t size) {
  // A stream that was just written must be positioned before it is read.
  if (seek_to(file_, 0, SEEK_CUR) != 0) fail("cannot seek in " + target_, errno);
  const std::size_t got = std::fread(data, 1, size, file_);
  if (got < size && std::ferror(file_)) fail("cannot read " + target_, errno);
  return got;
}

void OutputFile::keep_mode_of_replaced_file() {
#ifndef _WIN32
  // As an editor saves: a file made private stays private, whatever the umask gives new files.
  struct stat replaced {};
  if (::stat(target_.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode))
    ::fchmod(fileno(file_), replaced.st_mode & 07777);
#endif
}

void OutputFile::commit() {
  if (file_ == nullptr) throw ExportError("commit after close: " + target_);
  keep_mode_of_replaced_file();
  std::FILE* file = file_;
  file_ = nullptr;
  // fclose flushes the last buffered bytes, so a full disk can surface only here.
  if (std::fclose(file) != 0) {
    const int error_number = errno;
    std::remove(temporary_.c_str());
    fail("cannot write " + target_, error_number);
  }
  std::error_code error;
  std::filesystem::rename(temporary_, target_, error);
  if (error) {
    std::remove(temporary_.c_str());
    throw ExportError("cannot replace " + target_ + ": " + error.message());
  }
  crash_cleanup_.release();
  committed_ = true;
}

}  // namespace tabulon
