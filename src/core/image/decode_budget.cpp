// The process-wide decode memory budget: a first-come, first-served byte semaphore.
#include "core/image/decode_budget.h"

#include "core/image/image_loader.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>

namespace tabulon {

namespace {

struct Budget {
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t limit = std::size_t{512} << 20;
  std::size_t share = static_cast<std::size_t>(-1);
  std::size_t in_use = 0;
  std::uint64_t next_ticket = 0;  // handed to the next decode that asks
  std::uint64_t serving = 0;      // the only ticket that may be admitted now
  std::set<std::uint64_t> given_up;  // tickets of stopped decodes, skipped when their turn comes

  // Moves the turn on, past tickets whose decodes stopped waiting.
  void advance() {
    ++serving;
    while (given_up.erase(serving) != 0) ++serving;
  }
};

Budget& budget() {
  static Budget instance;
  return instance;
}

std::string megabytes(std::size_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB"; }

}  // namespace

void set_decode_memory_budget(std::size_t bytes) {
  Budget& b = budget();
  {
    std::lock_guard lock(b.mutex);
    b.limit = bytes;
  }
  b.changed.notify_all();
}

void set_decode_memory_share(std::size_t bytes) {
  Budget& b = budget();
  {
    std::lock_guard lock(b.mutex);
    b.share = bytes;
  }
  b.changed.notify_all();
}

std::size_t decode_memory_share() {
  Budget& b = budget();
  std::lock_guard lock(b.mutex);
  return b.share;
}

std::size_t decode_memory_budget() {
  Budget& b = budget();
  std::lock_guard lock(b.mutex);
  return b.limit;
}

std::size_t decodes_waiting_for_memory() {
  Budget& b = budget();
  std::lock_guard lock(b.mutex);
  return static_cast<std::size_t>(b.next_ticket - b.serving) - b.given_up.size();
}

std::size_t decode_memory_in_use() {
  Budget& b = budget();
  std::lock_guard lock(b.mutex);
  return b.in_use;
}

DecodeMemory::DecodeMemory(std::size_t bytes) : DecodeMemory(bytes, {}) {}

DecodeMemory::DecodeMemory(std::size_t bytes, const std::function<bool()>& stopped) : bytes_(bytes) {
  Budget& b = budget();
  std::unique_lock lock(b.mutex);
  if (bytes > b.limit) {
    throw ImageLoadError("decoding it would take about " + megabytes(bytes) + " of memory, more than the " +
                         megabytes(b.limit) + " allowed");
  }
  // In turn, so that a large decode waiting for room is not overtaken forever by small ones.
  const std::uint64_t ticket = b.next_ticket++;
  const auto admitted = [&] {
    return b.serving == ticket && (b.in_use + bytes <= std::min(b.limit, b.share) || b.in_use == 0);
  };
  if (!stopped) {
    b.changed.wait(lock, admitted);
  } else {
    // A stop is a flag (a signal handler may raise it), so it is looked at rather than awaited.
    while (!b.changed.wait_for(lock, std::chrono::milliseconds(20), admitted)) {
      if (!stopped()) continue;
      if (b.serving == ticket)
        b.advance();
      else
        b.given_up.insert(ticket);
      lock.unlock();
      b.changed.notify_all();
      throw DecodeStopped();
    }
  }
  b.in_use += bytes;
  b.advance();
  lock.unlock();
  b.changed.notify_all();
}

DecodeMemory::~DecodeMemory() {
  Budget& b = budget();
  {
    std::lock_guard lock(b.mutex);
    b.in_use -= bytes_;
  }
  b.changed.notify_all();
}

}  // namespace tabulon
