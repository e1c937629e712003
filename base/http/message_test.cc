/*
 * Tests ReadAll: a patterned reader checks that every byte arrives in order for sizes below, at
 * and past the read and piece sizes, and that an end error other than ErrEOF comes back with the
 * text; a death test caps address space growth and checks that reading without end gives an
 * out-of-memory error and no text.
 */
#include "base/http/message.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/addrspace_testing.h"
#include "base/bytebuffer.h"

namespace base::http {
namespace {

// Hands out `size` bytes that tell their place, in reads of up to 10000 bytes, then
// `end`; with size 0 it never ends.
class PatternReader : public Reader {
 public:
  PatternReader(std::size_t size, Error end) : size_(size), end_(std::move(end)) {}
  Result<std::size_t> Read(char* buf, std::size_t n) override {
    if (size_ > 0 && pos_ == size_) return {0, end_};
    std::size_t k = std::min<std::size_t>(n, 10000);
    if (size_ > 0) k = std::min(k, size_ - pos_);
    for (std::size_t i = 0; i < k; ++i) buf[i] = At(pos_ + i);
    pos_ += k;
    return k;
  }
  // Each byte depends on its index, so a dropped, repeated or misplaced chunk shows as a mismatch
  // at a known place.
  static char At(std::size_t i) { return static_cast<char>('a' + (i * 7 + i / 4099) % 26); }

 private:
  std::size_t size_, pos_ = 0;
  Error end_;
};

TEST(ReadAll, EveryByteThenTheEnd) {
  const Error broken = New("connection reset");
  struct Case {
    std::size_t size;
    const Error* end;
  } cases[] = {{1, &ErrEOF()}, {16384, &ErrEOF()}, {(std::size_t{3} << 20) + 5, &ErrEOF()}, {70000, &broken}};
  for (const auto& c : cases) {
    PatternReader r(c.size, *c.end);
    auto [text, err] = ReadAll(r);
    ASSERT_EQ(text.size(), c.size);
    for (std::size_t i = 0; i < text.size(); ++i) ASSERT_EQ(text[i], PatternReader::At(i)) << c.size << " at " << i;
    EXPECT_TRUE(c.end == &broken ? err == broken : !err) << err.Text();
  }
  StringReader empty("");
  auto [text, err] = ReadAll(empty);
  EXPECT_EQ(text, "");
  EXPECT_FALSE(err);
}

void ReadPastTheMemoryAndExit() {
  // Exit code 3 marks a limit that could not be set, distinct from 1 for a wrong error; the
  // expected output also requires a text size of 0 and at least seven digits of bytes read.
  if (!LimitAddressSpaceGrowth(std::size_t{48} << 20)) std::_Exit(3);
  PatternReader endless(0, {});
  auto [text, err] = ReadAll(endless);
  std::fprintf(stderr, "%zu: %s\n", text.size(), err.Text().c_str());
  std::_Exit(err.Is(ErrOutOfMemory()) ? 0 : 1);
}

TEST(ReadAllDeathTest, TextTooLargeForMemoryIsAnError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  LetMallocFailInDeathTests();
  EXPECT_EXIT(ReadPastTheMemoryAndExit(), ::testing::ExitedWithCode(0),
              "^0: reading more than [1-9][0-9]{6,} bytes: out of memory\n");
}

}  // namespace
}  // namespace base::http
