// Removing unfinished files when the program dies of a fault (SIGSEGV, SIGBUS, SIGFPE, SIGABRT).
//
// A hidden temporary file of an export is normally removed by its owner, but a crash skips every
// destructor and would leave hundreds of megabytes behind. Writers register the file's path here
// before writing to it; the handler unlinks every registered path and then lets the signal take
// its usual course (a core dump, the same exit status), so nothing else about a crash changes.
#pragma once

#include <string>

namespace tabulon {

// Installs the handler for the fault signals; once per process, from the main thread, before
// any writer runs. Idempotent.
void install_crash_cleanup();

// A registered path, removed by the handler when a fault ends the program while it is held.
// Registration fails quietly (the file is then just not cleaned up after a crash) when every
// slot is taken or the path is too long to keep.
class CrashCleanupPath {
 public:
  CrashCleanupPath() = default;
  explicit CrashCleanupPath(const std::string& path);
  ~CrashCleanupPath();
  CrashCleanupPath(const CrashCleanupPath&) = delete;
  CrashCleanupPath& operator=(const CrashCleanupPath&) = delete;

  // Holds `path` instead of what was held before.
  void hold(const std::string& path);
  void release();

 private:
  int slot_ = -1;
};

}  // namespace tabulon
