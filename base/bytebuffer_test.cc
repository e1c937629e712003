#include "base/bytebuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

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
  EXPECT_EQ(b.capacity(), 0u);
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
      {"on the heap", ByteBuffer::kMapFrom, std::size_t{48} << 20},
      {"in a mapping", kMapFrom, std::size_t{1} << 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(GrowPastTheLimitAndExit(c.mapFrom, c.want), ::testing::ExitedWithCode(0), "out of memory unchanged=1");
  }
}

}  // namespace
}  // namespace base
