// The fault handler's table of unfinished files, written so that the handler needs no lock and
// no allocation: fixed slots, each claimed and published through atomics.
#include "core/crash_cleanup.h"

#include <array>
#include <atomic>
#include <cstring>

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#endif

namespace tabulon {

namespace {

constexpr int kSlots = 16;
constexpr std::size_t kPathBytes = 4096;

struct Slot {
  std::atomic<bool> claimed{false};
  std::atomic<bool> ready{false};  // the path below is complete and its file may be removed
  char path[kPathBytes];
};

std::array<Slot, kSlots> slots;

#ifndef _WIN32
constexpr std::array<int, 4> kFaultSignals{SIGSEGV, SIGBUS, SIGFPE, SIGABRT};

extern "C" void on_fault_signal(int signal_number) {
  for (Slot& slot : slots)
    if (slot.ready.load()) ::unlink(slot.path);
  // The default action again, and the same signal: the process ends as it would have without
  // this handler. For a real fault the instruction runs again on return and faults anew.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
  ::raise(signal_number);
}
#endif

}  // namespace

void install_crash_cleanup() {
#ifndef _WIN32
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  static_assert(std::atomic<bool>::is_always_lock_free, "the fault handler reads these flags");
  struct sigaction action {};
  action.sa_handler = on_fault_signal;
  sigemptyset(&action.sa_mask);
  // A fault inside the handler ends the program with the default action instead of looping.
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (const int signal_number : kFaultSignals) ::sigaction(signal_number, &action, nullptr);
#endif
}

CrashCleanupPath::CrashCleanupPath(const std::string& path) { hold(path); }

void CrashCleanupPath::hold(const std::string& path) {
  release();
  if (path.empty() || path.size() >= kPathBytes) return;
  for (int i = 0; i < kSlots; ++i) {
    Slot& slot = slots[static_cast<std::size_t>(i)];
    if (slot.claimed.exchange(true)) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.ready.store(true);
    slot_ = i;
    return;
  }
}

CrashCleanupPath::~CrashCleanupPath() { release(); }

void CrashCleanupPath::release() {
  if (slot_ < 0) return;
  Slot& slot = slots[static_cast<std::size_t>(slot_)];
  slot.ready.store(false);
  slot.claimed.store(false);
  slot_ = -1;
}

}  // namespace tabulon
