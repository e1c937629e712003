/*
 * Tests the random-byte reader with fake sources: it retries short reads and EINTR until the
 * buffer is full, and reports a failing or zero-byte source with fixed texts; a failing source at
 * startup ends the process.
 */
#include "tracing/tracing.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace tracing {
namespace {

// A source that gives at most 5 bytes a call, counting up, and is interrupted once.
int calls = 0;
// calls and next are never reset, so the counts below hold only for the first read through
// Trickle.
std::uint8_t next = 0;
ssize_t Trickle(void* buf, std::size_t len, unsigned) {
  if (calls++ == 1) {
    errno = EINTR;
    return -1;
  }
  std::size_t n = std::min<std::size_t>(len, 5);
  for (std::size_t i = 0; i < n; i++) static_cast<std::uint8_t*>(buf)[i] = next++;
  return static_cast<ssize_t>(n);
}

ssize_t Broken(void*, std::size_t, unsigned) {
  errno = ENOSYS;
  return -1;
}

ssize_t Empty(void*, std::size_t, unsigned) { return 0; }

TEST(Random, ReadsUntilEveryByteArrived) {
  std::array<std::uint8_t, 16> b{};
  ASSERT_FALSE(ReadRandom(b, Trickle));
  for (int i = 0; i < 16; i++) EXPECT_EQ(b[i], i);
  // 16 bytes at up to 5 a call take 5 + 5 + 5 + 1, four reads, plus the interrupted one.
  EXPECT_EQ(calls, 5) << "four reads of up to 5 bytes and one interrupted call";

  EXPECT_EQ(ReadRandom(b, Broken).Text(),
            std::string("reading secure random bytes: getrandom: ") + std::strerror(ENOSYS));
  EXPECT_EQ(ReadRandom(b, Empty).Text(), "reading secure random bytes: getrandom gave no bytes");
}

TEST(Random, StartupValues) {
  const auto& v = StartupRandom();
  // The third value is always the complement of the first.
  EXPECT_EQ(v[2], ~v[0]);
  EXPECT_FALSE(v[0] == 0 && v[1] == 0) << "16 random bytes are all zero with chance 2^-128";
}

TEST(RandomDeathTest, FailingSourceStopsTheProcess) {
  EXPECT_EXIT(detail::StartRandom(Broken), testing::ExitedWithCode(2), "getrandom");
}

TEST(Package, ErrorValues) {
  Init();
  EXPECT_EQ(ErrFrameTooLarge().Text(), "frame exceeds the size limit");
  EXPECT_EQ(ErrFrameTooLarge(), ErrFrameTooLarge());
}

}  // namespace
}  // namespace tracing
