#include "tolvane/internal/strcache/cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace tolvane::internal::strcache {
namespace {

// Whether key is cached: a LoadOrStore whose make did not run. A key that is not
// cached gets stored by the probe.
bool Cached(Cache& c, std::string_view key) {
  bool made = false;
  auto [v, found] = c.LoadOrStore(key, [&] {
    made = true;
    return String(key);
  });
  return found && !made;
}

TEST(Cache, Defaults) {
  struct Case {
    std::int64_t capacity, maxKey, maxValue;
    std::int64_t wantCapacity, wantKey, wantValue;
  };
  const Case cases[] = {
      {0, 0, 0, 1000, 256, 256},
      {-5, -1, -9, 1000, 256, 256},
      {2, 3, 4, 2, 3, 4},
  };
  for (const auto& c : cases) {
    Cache cache(c.capacity, c.maxKey, c.maxValue);
    EXPECT_EQ(cache.capacity(), c.wantCapacity);
    EXPECT_EQ(cache.maxKeyLen(), c.wantKey);
    EXPECT_EQ(cache.maxValueLen(), c.wantValue);
  }
  EXPECT_EQ(Shared().capacity(), 10000);
  EXPECT_EQ(Shared().maxKeyLen(), 256);
  EXPECT_EQ(Shared().maxValueLen(), 256);
}

TEST(Cache, StoreLimits) {
  struct Case {
    std::size_t keyLen, valueLen;
    bool cached;
  };
  const Case cases[] = {
      {4, 4, true},   // exactly the limits
      {5, 1, false},  // key too long
      {1, 5, false},  // value too long
  };
  for (const auto& c : cases) {
    Cache cache(10, 4, 4);
    std::string key(c.keyLen, 'k'), value(c.valueLen, 'v');
    auto [v, found] = cache.Store(key, value);
    EXPECT_FALSE(found);
    EXPECT_EQ(v, value);
    EXPECT_EQ(cache.Len(), c.cached ? 1u : 0u) << c.keyLen << " " << c.valueLen;
  }
}

TEST(Cache, StoreKeepsTheFirstValue) {
  Cache cache;
  auto [first, found1] = cache.Store("k", "one");
  EXPECT_FALSE(found1);
  auto [again, found2] = cache.Store("k", "two");
  EXPECT_TRUE(found2);
  EXPECT_EQ(again, "one");
  EXPECT_TRUE(again.SharesBytesWith(first));
  auto [looked, found3] = cache.LoadOrStore("k", [] { return String("three"); });
  EXPECT_TRUE(found3);
  EXPECT_EQ(looked, "one");
}

TEST(Cache, EmptyKeyIsNeverCached) {
  Cache cache;
  bool made = false;
  auto [v, found] = cache.LoadOrStore("", [&] {
    made = true;
    return String("x");
  });
  EXPECT_TRUE(found);
  EXPECT_TRUE(v.empty());
  EXPECT_FALSE(made);
  EXPECT_EQ(cache.Len(), 0u);
  EXPECT_TRUE(cache.Load("").empty());
  EXPECT_EQ(cache.Len(), 0u);
}

TEST(Cache, EvictsInInsertionOrder) {
  Cache cache(2);
  cache.Load("a");
  cache.Load("b");
  EXPECT_TRUE(Cached(cache, "a"));  // a lookup does not refresh a's place
  cache.Load("c");                  // evicts a, the oldest
  EXPECT_EQ(cache.Len(), 2u);
  EXPECT_TRUE(Cached(cache, "b"));
  EXPECT_TRUE(Cached(cache, "c"));
  cache.Load("a");  // evicts b
  EXPECT_TRUE(Cached(cache, "c"));
  EXPECT_TRUE(Cached(cache, "a"));
  EXPECT_FALSE(Cached(cache, "b"));  // the last probe: it stores b again
}

TEST(Cache, LoadInternsAPrivateCopy) {
  Cache cache;
  std::string buffer = "fetch-orders";
  String first = cache.Load(buffer);
  EXPECT_NE(static_cast<const void*>(first.data()), static_cast<const void*>(buffer.data()));
  buffer.assign(buffer.size(), '#');  // the caller's storage is not kept
  EXPECT_EQ(first, "fetch-orders");
  String second = cache.Load("fetch-orders");
  EXPECT_TRUE(second.SharesBytesWith(first));
  EXPECT_EQ(cache.Len(), 1u);
}

TEST(Cache, MakeValueDiffersFromKey) {
  Cache cache;
  std::string key = "k";
  auto [v, found] = cache.LoadOrStore(key, [] { return String("value"); });
  EXPECT_FALSE(found);
  key[0] = 'z';  // the stored key is a copy
  auto [hit, found2] = cache.LoadOrStore("k", [] { return String("other"); });
  EXPECT_TRUE(found2);
  EXPECT_TRUE(hit.SharesBytesWith(v));
}

TEST(Cache, SharedCacheLongTexts) {
  struct Case {
    std::size_t len;
    bool shared;
  };
  const Case cases[] = {{256, true}, {257, false}};
  for (const auto& c : cases) {
    std::string text(c.len, static_cast<char>('a' + c.len % 7));
    text[0] = 'L';
    std::size_t before = Shared().Len();
    String a = Load(text), b = Load(text);
    EXPECT_EQ(a, text);
    EXPECT_EQ(b, text);
    EXPECT_EQ(a.SharesBytesWith(b), c.shared) << c.len;
    EXPECT_EQ(Shared().Len() > before, c.shared) << c.len;
  }
}

// Eight threads load overlapping texts through a small cache that keeps evicting: every
// result is the text asked for, and the cache stays within its bound.
TEST(Cache, ConcurrentLoadsWithEviction) {
  Cache cache(64);
  constexpr int kThreads = 8, kRounds = 3000, kKeys = 200;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; i++) {
        std::string key = "key-" + std::to_string((i * 7 + t * 13) % kKeys);
        if (cache.Load(key) != key) wrong++;
        // Each store in progress may hold its own new entry and the oldest one it has
        // taken from the queue but not yet deleted.
        if (cache.Len() > 64 + 2 * kThreads) wrong++;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_LE(cache.Len(), 64u);
}

// Racing makes of one key: whichever store comes first wins, and every caller is given
// that one value.
TEST(Cache, ConcurrentMakesFirstStoreWins) {
  constexpr int kThreads = 8;
  for (int round = 0; round < 20; round++) {
    Cache cache;
    std::atomic<int> ready{0};
    std::vector<String> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
      threads.emplace_back([&, t] {
        ready++;
        while (ready.load() < kThreads) std::this_thread::yield();
        got[t] = cache.LoadOrStore("k", [t] { return String("value-" + std::to_string(t)); }).first;
      });
    }
    for (auto& th : threads) th.join();
    for (int t = 1; t < kThreads; t++) EXPECT_TRUE(got[t].SharesBytesWith(got[0])) << got[t].view();
    EXPECT_EQ(cache.Len(), 1u);
  }
}

}  // namespace
}  // namespace tolvane::internal::strcache
