// The thumbnail cache's order of use: lookups and stores refresh, everything else leaves it alone.
#include "core/render/lru_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tabulon {
namespace {

std::vector<std::string> order_of(const LRUCache& cache) {
  std::vector<std::string> keys;
  for (const auto& [path, entry] : cache) keys.push_back(path);
  return keys;
}

CacheEntry entry_with_timestamp(std::string text) {
  CacheEntry entry;
  entry.thumbnail = RgbImage(2, 1);
  entry.timestamp = std::move(text);
  return entry;
}

TEST(LRUCache, EvictsTheLeastRecentlyUsedPastCapacity) {
  LRUCache plain(100);
  EXPECT_EQ(plain.capacity(), 100u);
  for (int i = 0; i < 101; ++i) plain.put("p" + std::to_string(i), {});
  EXPECT_EQ(plain.size(), 100u);
  EXPECT_FALSE(plain.contains("p0"));
  EXPECT_TRUE(plain.contains("p1"));

  LRUCache looked_up(100);
  for (int i = 0; i < 100; ++i) looked_up.put("p" + std::to_string(i), {});
  looked_up.get("p0");  // saves p0; p1 is now the least recently used
  looked_up.put("p100", {});
  EXPECT_TRUE(looked_up.contains("p0"));
  EXPECT_FALSE(looked_up.contains("p1"));
  EXPECT_EQ(order_of(looked_up).front(), "p2");
  EXPECT_EQ(order_of(looked_up).back(), "p100");
}

CacheEntry entry_of_bytes(std::size_t pixels) {
  CacheEntry entry;
  entry.thumbnail = RgbImage(static_cast<int>(pixels / 3), 1);
  return entry;
}

// The bound is what the thumbnails weigh: many small ones or a few large ones, and one larger
// than the whole bound still stays while it is the newest.
TEST(LRUCache, BoundedByTheBytesItsThumbnailsHold) {
  const std::size_t unit = 30000 + sizeof(CacheEntry);
  LRUCache cache(LRUCache::kUnbounded, 10 * unit);
  for (int i = 0; i < 25; ++i) cache.put("small" + std::to_string(i), entry_of_bytes(30000));
  EXPECT_EQ(cache.size(), 10u);
  EXPECT_EQ(cache.bytes(), 10 * unit);
  EXPECT_TRUE(cache.contains("small24") && cache.contains("small15") && !cache.contains("small14"));

  cache.put("large", entry_of_bytes(4 * 30000));  // weighs about four small ones
  EXPECT_EQ(cache.size(), 7u);
  EXPECT_LE(cache.bytes(), 10 * unit);
  cache.put("large", entry_of_bytes(30000));  // replaced by a small one: the weight follows
  EXPECT_EQ(cache.bytes(), 7 * unit);
  cache.remove("large");
  EXPECT_EQ(cache.bytes(), 6 * unit);

  cache.put("huge", entry_of_bytes(100 * 30000));
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_TRUE(cache.contains("huge"));
  EXPECT_EQ(LRUCache().max_bytes(), LRUCache::kDefaultMaxBytes);
}

TEST(LRUCache, StoringAPresentPathRefreshesAndReplacesIt) {
  LRUCache cache(3);
  cache.put("a", entry_with_timestamp("old"));
  cache.put("b", {});
  cache.put("c", {});
  cache.put("a", entry_with_timestamp("new"));
  EXPECT_EQ(order_of(cache), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(cache.get("a").timestamp, "new");
  cache.put("d", {});
  EXPECT_EQ(order_of(cache), (std::vector<std::string>{"c", "a", "d"}));
}

TEST(LRUCache, MembershipIterationAndRemovalKeepTheOrder) {
  LRUCache cache(3);
  cache.put("a", {});
  cache.put("b", {});
  cache.put("c", {});
  EXPECT_TRUE(cache.contains("a"));
  EXPECT_FALSE(cache.contains("z"));
  (void)order_of(cache);
  EXPECT_EQ(order_of(cache), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(cache.remove("b"));
  EXPECT_FALSE(cache.remove("b"));
  EXPECT_EQ(order_of(cache), (std::vector<std::string>{"a", "c"}));
  // A removed entry frees its place: two more stores evict only "a".
  cache.put("d", {});
  cache.put("e", {});
  EXPECT_EQ(order_of(cache), (std::vector<std::string>{"c", "d", "e"}));
}

TEST(LRUCache, CopiesAreIndependent) {
  LRUCache original(2);
  original.put("a", {});
  original.put("b", {});
  LRUCache copy = original;
  copy.get("a");
  copy.put("c", {});
  EXPECT_EQ(order_of(copy), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(order_of(original), (std::vector<std::string>{"a", "b"}));
  original = copy;
  original.put("d", {});
  EXPECT_EQ(order_of(original), (std::vector<std::string>{"c", "d"}));
  EXPECT_EQ(order_of(copy), (std::vector<std::string>{"a", "c"}));
}

TEST(LRUCache, LookingUpAMissingPathIsAnError) {
  LRUCache cache;
  EXPECT_THROW(cache.get("nowhere"), std::out_of_range);
  EXPECT_EQ(cache.size(), 0u);
}

}  // namespace
}  // namespace tabulon
