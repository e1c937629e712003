#include "base/decimal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace base::decimal {
namespace {

TEST(Decimal, Write) {
  const struct {
    std::int64_t v;
    std::string text;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {42, "42"},
      {100, "100"},
      {-5, "-5"},
      {9999999999, "9999999999"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
  };
  for (const auto& c : cases) {
    std::string buf = "x";
    AppendInt(buf, c.v);
    EXPECT_EQ(buf, "x" + c.text);
  }
  std::string max;
  AppendUint(max, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(max, "18446744073709551615");
  EXPECT_EQ(max.size(), kMaxLength);
  // Every length, and random values of either sign.
  std::mt19937_64 rng(9);
  for (int i = 0; i < 20000; ++i) {
    std::int64_t v = static_cast<std::int64_t>(rng() >> (rng() % 64));
    if (i % 2) v = -v;
    std::string buf;
    AppendInt(buf, v);
    ASSERT_EQ(buf, std::to_string(v));
    std::uint64_t u = rng() >> (i % 64);
    buf.clear();
    AppendUint(buf, u);
    ASSERT_EQ(buf, std::to_string(u));
    ASSERT_EQ(Length(u), static_cast<int>(buf.size()));
  }
}

// Both sides of every power of ten and of two, where the digit count and the word
// splits change.
TEST(Decimal, WriteAtLengthEdges) {
  std::vector<std::uint64_t> edges{0, 1};
  for (std::uint64_t p = 10;; p *= 10) {
    edges.insert(edges.end(), {p - 1, p, p + 1});
    if (p > std::numeric_limits<std::uint64_t>::max() / 10) break;
  }
  for (int b = 1; b < 64; ++b) edges.insert(edges.end(), {(std::uint64_t{1} << b) - 1, std::uint64_t{1} << b});
  edges.push_back(std::numeric_limits<std::uint64_t>::max());
  for (std::uint64_t u : edges) {
    std::string buf = "x";
    AppendUint(buf, u);
    EXPECT_EQ(buf, "x" + std::to_string(u));
    EXPECT_EQ(Length(u), static_cast<int>(std::to_string(u).size())) << u;
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      buf = "x";
      AppendInt(buf, -static_cast<std::int64_t>(u));
      EXPECT_EQ(buf, "x" + std::to_string(-static_cast<std::int64_t>(u)));
    }
    // Exactly Length bytes are written.
    char room[kMaxLength + 2];
    std::memset(room, '#', sizeof room);
    char* end = WriteUint(room + 1, u);
    EXPECT_EQ(end - (room + 1), Length(u));
    EXPECT_EQ(room[0], '#');
    EXPECT_EQ(*end, '#');
  }
}

// The reader against a byte loop: every digit run length from 0 to 24 at every offset of
// a buffer, ended by the end of input or by a non-digit (also ones next to '0'..'9' in
// byte order), under limits that cut runs short.
TEST(Decimal, ReadDigits) {
  const char stops[] = {'/', ':', '.', 'e', ' ', '\x80', '\0'};
  std::mt19937 rng(4);
  for (std::size_t run = 0; run <= 24; ++run) {
    for (std::size_t offset = 0; offset < 9; ++offset) {
      for (char stop : stops) {
        for (std::size_t limit :
             {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{18}, std::size_t{19}}) {
          std::string s(offset, 'x');
          for (std::size_t k = 0; k < run; ++k) s.push_back(static_cast<char>('0' + rng() % 10));
          if (stop != '\0') s.push_back(stop);
          std::size_t want = offset;
          std::uint64_t value = 0;
          while (want < s.size() && want - offset < limit && s[want] >= '0' && s[want] <= '9') {
            value = value * 10 + static_cast<unsigned>(s[want++] - '0');
          }
          std::size_t i = offset;
          std::uint64_t v = ReadDigits(s.data(), i, s.size(), limit);
          ASSERT_EQ(i, want) << s << " limit " << limit;
          ASSERT_EQ(v, value) << s << " limit " << limit;
        }
      }
    }
  }
}

}  // namespace
}  // namespace base::decimal
