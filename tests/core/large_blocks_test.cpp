// Large blocks from malloc and calloc are advised to use huge pages; small ones are left alone.
#include "core/image/large_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace tabulon {
namespace {

// The VmFlags of the mapping holding `address`, from /proc/self/smaps.
std::string mapping_flags(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> from >> dash >> to && dash == '-') {
      inside = from <= at && at < to;
      continue;
    }
    if (inside && line.rfind("VmFlags:", 0) == 0) return line;
  }
  return {};
}

bool advised(const void* block, std::size_t size) {
  // Past the first page: the advice starts at the first page boundary inside the block.
  return mapping_flags(static_cast<const char*>(block) + size / 2).find(" hg") != std::string::npos;
}

TEST(LargeBlocks, MallocAndCallocAdviseHugePagesForLargeBlocksOnly) {
  if (!advise_huge_pages_for_large_blocks()) GTEST_SKIP() << "the allocator is not glibc's, or a sanitizer's";
  std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  if (!std::getline(mode, modes) || modes.find("[never]") != std::string::npos)
    GTEST_SKIP() << "this kernel gives no huge pages";
  struct Case {
    const char* what;
    std::size_t size;
    bool zeroed;
    bool expect_advised;
  };
  for (const Case& c : {Case{"malloc 64 MB", std::size_t{64} << 20, false, true},
                        Case{"calloc 64 MB", std::size_t{64} << 20, true, true},
                        Case{"malloc 1 MB", std::size_t{1} << 20, false, false}}) {
    SCOPED_TRACE(c.what);
    // volatile: the compiler may not drop an allocation nothing reads.
    char* volatile block = static_cast<char*>(c.zeroed ? std::calloc(1, c.size) : std::malloc(c.size));
    ASSERT_NE(block, nullptr);
    block[c.size / 2] = 1;
    EXPECT_EQ(advised(block, c.size), c.expect_advised) << mapping_flags(block + c.size / 2);
    std::free(block);
  }
}

}  // namespace
}  // namespace tabulon
