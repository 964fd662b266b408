// The decode memory budget: shares granted in turn while they fit, one too large alone refused.
#include "core/image/decode_budget.h"
#include "core/image/image_loader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace tabulon {
namespace {

// The budget is process-wide: put it back, so tests run in one process (as under the sanitizers)
// decode with the default.
struct BudgetForThisTest {
  explicit BudgetForThisTest(std::size_t bytes) : before(decode_memory_budget()) { set_decode_memory_budget(bytes); }
  ~BudgetForThisTest() { set_decode_memory_budget(before); }
  std::size_t before;
};

TEST(DecodeMemory, ALargeShareWaitsForRoomAndSmallerOnesWaitTheirTurn) {
  const BudgetForThisTest budget(100);
  std::optional<DecodeMemory> first(std::in_place, 60);
  std::atomic<int> order{0};
  std::atomic<int> large_at{0};
  std::atomic<int> small_at{0};
  std::thread large([&] {
    const DecodeMemory share(90);
    large_at = ++order;
  });
  const auto wait_for_queue = [](std::size_t length) {
    while (decodes_waiting_for_memory() != length) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  // The large one queues first; the small one would fit now, but must not overtake it.
  wait_for_queue(1);
  std::thread small([&] {
    const DecodeMemory share(30);
    small_at = ++order;
  });
  wait_for_queue(2);
  EXPECT_EQ(large_at, 0);
  EXPECT_EQ(small_at, 0);
  first.reset();
  large.join();
  small.join();
  EXPECT_EQ(large_at, 1);
  EXPECT_EQ(small_at, 2);
  EXPECT_EQ(decode_memory_in_use(), 0u);
  EXPECT_THROW(DecodeMemory(101), ImageLoadError);
}

// Below the budget, the share bounds what runs side by side: a decode past it waits for the others
// to end, and one larger than the share but within the budget still runs, alone.
TEST(DecodeMemory, TheShareMakesLargeDecodesTakeTurnsWithoutRefusingThem) {
  const BudgetForThisTest budget(200);
  const std::size_t share_before = decode_memory_share();
  set_decode_memory_share(100);
  std::optional<DecodeMemory> first(std::in_place, 60);
  std::atomic<bool> second_admitted{false};
  std::thread second([&] {
    const DecodeMemory share(60);
    second_admitted = true;
  });
  while (decodes_waiting_for_memory() != 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(second_admitted);
  first.reset();
  second.join();
  EXPECT_TRUE(second_admitted);
  EXPECT_NO_THROW(DecodeMemory(150));
  EXPECT_THROW(DecodeMemory(201), ImageLoadError);
  set_decode_memory_share(share_before);
}

// A decode waiting for room gives up its turn once told to stop (a cancelled render), and the
// turns behind it go on as if it had never asked.
TEST(DecodeMemory, AStopReachesADecodeWaitingForRoom) {
  BudgetForThisTest budget(100);
  std::optional<DecodeMemory> first(std::in_place, 80);
  std::atomic<bool> stop{false};
  std::atomic<bool> stopped{false};
  std::thread waiting([&] {
    try {
      const DecodeMemory share(50, [&] { return stop.load(); });
    } catch (const DecodeStopped&) {
      stopped = true;
    }
  });
  while (decodes_waiting_for_memory() != 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::atomic<bool> later_admitted{false};
  std::thread later([&] {
    const DecodeMemory share(20);
    later_admitted = true;
  });
  while (decodes_waiting_for_memory() != 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  stop = true;
  waiting.join();
  EXPECT_TRUE(stopped);
  // The one behind it fits beside the first share and no longer waits for the stopped one.
  later.join();
  EXPECT_TRUE(later_admitted);
  EXPECT_EQ(decodes_waiting_for_memory(), 0u);
  first.reset();
  EXPECT_EQ(decode_memory_in_use(), 0u);
}

}  // namespace
}  // namespace tabulon
