// malloc and calloc, defined here, go to glibc's own and then advise large blocks to use huge
// pages. Every library in the process (libvips, libjpeg, Qt) allocates through these.
#include "core/image/large_blocks.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TABULON_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TABULON_SANITIZED 1
#endif

#if defined(__GLIBC__) && defined(__linux__) && !defined(TABULON_SANITIZED)
#include <sys/mman.h>
#include <unistd.h>

extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);

namespace {

std::atomic<bool> advising{false};
constexpr std::size_t kLargeBlock = std::size_t{32} << 20;

void advise(void* block, std::size_t size) {
  if (block == nullptr || size < kLargeBlock || !advising.load(std::memory_order_relaxed)) return;
  // madvise wants page-aligned bounds; the kernel backs the 2 MB-aligned stretches inside.
  constexpr std::uintptr_t kPage = 4096;
  const auto start = (reinterpret_cast<std::uintptr_t>(block) + kPage - 1) & ~(kPage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(kPage - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);  // advice only
}

}  // namespace

extern "C" void* malloc(std::size_t size) noexcept {
  void* block = __libc_malloc(size);
  advise(block, size);
  return block;
}

extern "C" void* calloc(std::size_t count, std::size_t size) noexcept {
  void* block = __libc_calloc(count, size);
  if (block != nullptr && size != 0 && count <= SIZE_MAX / size) advise(block, count * size);
  return block;
}

namespace tabulon {

bool advise_huge_pages_for_large_blocks() {
  advising = true;
  return true;
}

}  // namespace tabulon

#else

namespace tabulon {

bool advise_huge_pages_for_large_blocks() { return false; }

}  // namespace tabulon

#endif
