#include "base/bytebuffer.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "base/addrspace_testing.h"

namespace base {
namespace {

char PatternAt(std::size_t i) { return static_cast<char>((i * 7 + i / 4093) & 0xFF); }

void Fill(ByteBuffer& b, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) b.data()[i] = PatternAt(i);
}

// The first n bytes still hold the pattern; the index of the first that does not, or n.
std::size_t Intact(const ByteBuffer& b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (b.data()[i] != PatternAt(i)) return i;
  }
  return n;
}

constexpr std::size_t kMapFrom = std::size_t{1} << 20;  // small, for mappings in small tests

// Through the heap sizes, across into a mapping and on within it: the bytes held stay.
TEST(ByteBuffer, GrowingKeepsTheBytesHeld) {
  ByteBuffer b(kMapFrom);
  std::size_t held = 0;
  while (b.capacity() < (std::size_t{8} << 20)) {
    std::size_t want = b.Grown();
    ASSERT_FALSE(b.Reserve(want, held));
    ASSERT_GE(b.capacity(), want);
    ASSERT_EQ(Intact(b, held), held) << "after growing to " << b.capacity();
    Fill(b, held, b.capacity());
    held = b.capacity();
  }
  EXPECT_FALSE(b.Reserve(10, held)) << "a smaller size is already there";
  EXPECT_EQ(Intact(b, held), held);

  ByteBuffer moved = std::move(b);
  EXPECT_EQ(b.capacity(), 0u);  // NOLINT(bugprone-use-after-move): the moved-from buffer is empty
  EXPECT_EQ(Intact(moved, held), held);
}

TEST(ByteBuffer, GrowthSlowsOnceMapped) {
  ByteBuffer b(kMapFrom);
  EXPECT_EQ(b.Grown(), 4096u);
  ASSERT_FALSE(b.Reserve(32768, 0));
  EXPECT_EQ(b.Grown(), 65536u);
  ASSERT_FALSE(b.Reserve(kMapFrom, 0));
  EXPECT_EQ(b.Grown(), kMapFrom + kMapFrom / 2);
}

// Room for more: nothing changes while it fits; otherwise the usual growth, or exactly
// what is asked where that is more; the bytes used stay; a size past the end of the
// address range is an error.
TEST(ByteBuffer, RoomGrowsAsNeeded) {
  ByteBuffer b(kMapFrom);
  ASSERT_FALSE(b.Room(0, 100));
  EXPECT_EQ(b.capacity(), 4096u);
  Fill(b, 0, 4000);
  ASSERT_FALSE(b.Room(4000, 96));
  EXPECT_EQ(b.capacity(), 4096u) << "it fits";
  ASSERT_FALSE(b.Room(4000, 97));
  EXPECT_EQ(b.capacity(), 8192u) << "the usual growth";
  ASSERT_FALSE(b.Room(4000, 100000));
  EXPECT_EQ(b.capacity(), 104000u) << "what is asked, being more";
  EXPECT_EQ(Intact(b, 4000), 4000u);
  EXPECT_EQ(b.Room(4000, SIZE_MAX - 10), ErrOutOfMemory());
  EXPECT_EQ(b.capacity(), 104000u);
  EXPECT_EQ(Intact(b, 4000), 4000u);
}

TEST(ByteBuffer, DiscardGivesBackOnlyTheRange) {
  ByteBuffer b(kMapFrom);
  const std::size_t n = std::size_t{4} << 20;
  ASSERT_FALSE(b.Reserve(n, 0));
  Fill(b, 0, n);
  const std::size_t from = 100, to = n / 2 + 100;  // neither on a page boundary
  b.Discard(from, to);
  for (std::size_t i = 0; i < n; ++i) {
    if (i >= from && i < to) continue;
    ASSERT_EQ(b.data()[i], PatternAt(i)) << i;
  }
}

// Large buffers start on a huge-page boundary with huge pages advised, and their last
// part of a huge page is a whole one where that adds at most an eighth.
TEST(ByteBuffer, LargeMappingsAreLaidOutForHugePages) {
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  struct Case {
    std::size_t want, capacity;
  } cases[] = {
      {kHuge, kHuge},
      {5625178, 3 * kHuge},                       // 7% short of three huge pages
      {4300214, (4300214 + 4095) / 4096 * 4096},  // 40% short: whole small pages
      {kHuge + 1, kHuge + 4096},                  // a page over one: not rounded to two
      {8 * kHuge + 1, 9 * kHuge},                 // a page over eight: rounded to nine
  };
  const bool thp = std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled").good();
  for (const Case& c : cases) {
    ByteBuffer b;
    ASSERT_FALSE(b.Reserve(c.want, 0));
    EXPECT_EQ(b.capacity(), c.capacity) << c.want;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.data()) % kHuge, 0u) << c.want;
    Fill(b, 0, b.capacity());
    EXPECT_EQ(Intact(b, b.capacity()), b.capacity());
    if (thp) {
      EXPECT_NE(MappingFlags(b.data()).find(" hg"), std::string::npos) << MappingFlags(b.data());
    }
  }
  ByteBuffer small;
  ASSERT_FALSE(small.Reserve(kHuge - 4096, 0));
  EXPECT_EQ(small.capacity(), kHuge - 4096) << "below a huge page: on the heap";
  // Mapped below a huge page, then grown past one: advised from then on.
  ByteBuffer grown(std::size_t{1} << 20);
  ASSERT_FALSE(grown.Reserve(std::size_t{1} << 20, 0));
  Fill(grown, 0, grown.capacity());
  ASSERT_FALSE(grown.Reserve(3 * kHuge, grown.capacity()));
  EXPECT_EQ(Intact(grown, std::size_t{1} << 20), std::size_t{1} << 20);
  if (thp) {
    EXPECT_NE(MappingFlags(grown.data()).find(" hg"), std::string::npos) << MappingFlags(grown.data());
  }
}

// Values pushed one at a time, across the heap sizes into a mapping and on, are all
// kept, a value of the array itself included while the array grows under it; a moved
// array takes them along, a reset one holds none.
TEST(PodArray, KeepsWhatIsPushedAsItGrows) {
  struct Item {
    std::size_t key, size;
  };
  PodArray<Item> a;
  EXPECT_TRUE(a.empty());
  const std::size_t n = 3 * PodArray<Item>::kMapFrom / sizeof(Item);  // well into a mapping
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && (i & (i - 1)) == 0) {
      a.push_back(a[0]);  // at each power of two, often as the array grows
    } else {
      a.push_back(Item{i, i * 3});
    }
  }
  ASSERT_EQ(a.size(), n);
  for (std::size_t i = 0; i < n; ++i) {
    const bool copy = i > 0 && (i & (i - 1)) == 0;
    ASSERT_EQ(a[i].key, copy ? 0 : i) << i;
    ASSERT_EQ(a[i].size, copy ? 0 : i * 3) << i;
  }
  EXPECT_EQ(a.back().key, n - 1);

  PodArray<Item> moved = std::move(a);
  EXPECT_EQ(a.size(), 0u);  // NOLINT(bugprone-use-after-move): the moved-from array is empty
  EXPECT_EQ(moved.size(), n);
  EXPECT_EQ(moved[n - 1].size, (n - 1) * 3);
  moved.Reset();
  EXPECT_TRUE(moved.empty());
  moved.push_back(Item{7, 8});
  EXPECT_EQ(moved[0].key, 7u);
}

TEST(PodArray, ReserveMakesRoomOnce) {
  PodArray<std::uint64_t> a;
  a.reserve(100000);
  a.push_back(1);
  const std::uint64_t* at = a.data();
  for (std::uint64_t i = 1; i < 100000; ++i) a.push_back(i);
  EXPECT_EQ(a.data(), at) << "no growth within what was reserved";
  EXPECT_THROW(a.reserve(SIZE_MAX / 4), std::bad_alloc);
  EXPECT_EQ(a.size(), 100000u);
  EXPECT_EQ(a[99999], 99999u);
}

// Holds 2 MiB, then asks for `want` with 32 MiB of address space left.
void GrowPastTheLimitAndExit(std::size_t mapFrom, std::size_t want) {
  ByteBuffer b(mapFrom);
  const std::size_t held = std::size_t{2} << 20;
  if (b.Reserve(held, 0)) std::_Exit(4);
  Fill(b, 0, held);
  if (!LimitAddressSpaceGrowth(std::size_t{32} << 20)) std::_Exit(3);
  Error err = b.Reserve(want, held);
  bool unchanged = b.capacity() >= held && Intact(b, held) == held;
  std::fprintf(stderr, "%s unchanged=%d\n", err ? err.Text().c_str() : "no error", unchanged);
  std::_Exit(err.Is(ErrOutOfMemory()) && unchanged ? 0 : 1);
}

TEST(ByteBufferDeathTest, NoMemoryIsAnErrorAndKeepsTheBytes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  LetMallocFailInDeathTests();
  struct Case {
    const char* name;
    std::size_t mapFrom, want;
  } cases[] = {
      {"on the heap", std::size_t{64} << 20, std::size_t{48} << 20},
      {"in a mapping", kMapFrom, std::size_t{1} << 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(GrowPastTheLimitAndExit(c.mapFrom, c.want), ::testing::ExitedWithCode(0), "out of memory unchanged=1");
  }
}

}  // namespace
}  // namespace base
