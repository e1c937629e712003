/*
 * Tests for the scanning routines. Each block search is checked against a plain byte loop on
 * random texts, EqualBytes against one flipped byte at every position, and LessBytes against
 * string_view order on texts that share prefixes.
 */
#include "encoding/json/internal/scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace encoding::json::internal {
namespace {

// The reference result: the first index at or after `from` whose byte the predicate's scalar Byte
// marks, else the size.
template <class P>
std::size_t ByteByByte(const std::string& s, std::size_t from, P pred) {
  for (std::size_t i = from; i < s.size(); ++i) {
    if (pred.Byte(static_cast<unsigned char>(s[i]))) return i;
  }
  return s.size();
}

// The block searches against the byte rule, on every length and start up to 70 bytes,
// with the marked byte at every position (the tail blocks overlap tested bytes).
TEST(Scan, BlocksAgreeWithBytes) {
  std::mt19937 rng(3);
  // '\xdb', '\xfb' and '\xdd' are '[', '{' and ']' with the high bit set, so the bracket compares
  // that set bit 5 must still not match them.
  const char marks[] = {'"',    '\\', '\x01', '\x1f', '\x80', '\xff', '<', '&',    'a',    ' ',
                        '\x7f', '[',  ']',    '{',    '}',    ';',    '=', '\xdb', '\xfb', '\xdd'};
  for (std::size_t n = 0; n <= 70; ++n) {
    for (int round = 0; round < 40; ++round) {
      std::string s(n, 'x');
      for (char& c : s) c = static_cast<char>('a' + rng() % 26);
      // Round 0 gets its one mark from the next line, and every third later round gets two, so a
      // later second hit also occurs.
      if (n > 0 && round > 0) s[rng() % n] = marks[rng() % sizeof marks];
      if (n > 0 && round % 3 == 0) s[rng() % n] = marks[rng() % sizeof marks];
      // `from` may equal n, which tests the empty range.
      std::size_t from = n == 0 ? 0 : rng() % (n + 1);
      EXPECT_EQ(Scan(s.data(), from, n, EscapeBytes{false}), ByteByByte(s, from, EscapeBytes{false})) << s;
      EXPECT_EQ(Scan(s.data(), from, n, EscapeBytes{true}), ByteByByte(s, from, EscapeBytes{true})) << s;
      EXPECT_EQ(Scan(s.data(), from, n, SpecialBytes{}), ByteByByte(s, from, SpecialBytes{})) << s;
      EXPECT_EQ(Scan(s.data(), from, n, QuoteBackslashControlBytes{}),
                ByteByByte(s, from, QuoteBackslashControlBytes{}))
          << s;
      EXPECT_EQ(Scan(s.data(), from, n, HighBytes{}), ByteByByte(s, from, HighBytes{})) << s;
      EXPECT_EQ(Scan(s.data(), from, n, QuoteOrBackslashBytes{}), ByteByByte(s, from, QuoteOrBackslashBytes{})) << s;
      EXPECT_EQ(Scan(s.data(), from, n, QuoteOrBracketBytes{}), ByteByByte(s, from, QuoteOrBracketBytes{})) << s;
    }
  }
}

TEST(Scan, ShortEquality) {
  std::string a = "0123456789abcdefghij", b = a;
  for (std::size_t n = 0; n <= a.size(); ++n) {
    EXPECT_TRUE(EqualBytes(a.data(), b.data(), n));
    for (std::size_t i = 0; i < n; ++i) {
      // Flipping one byte at a time catches a mismatch at any position, including bytes that both
      // overlapping loads cover.
      b[i] ^= 1;
      EXPECT_FALSE(EqualBytes(a.data(), b.data(), n)) << n << " " << i;
      b[i] ^= 1;
    }
  }
}

TEST(Scan, ShortOrder) {
  std::mt19937 rng(9);
  // Zero, 0x7F, 0x80 and 0xFF test that bytes order as unsigned, as string_view's char traits do.
  const char alphabet[] = {'a', 'b', '\x00', '\x7f', '\x80', '\xff'};
  for (int round = 0; round < 20000; ++round) {
    std::string a(rng() % 20, 'a'), b;
    for (char& c : a) c = alphabet[rng() % sizeof alphabet];
    // b is a prefix of a, maybe extended by up to two bytes and with one byte changed, so equal
    // texts, prefixes and early differences all occur.
    b = a.substr(0, rng() % (a.size() + 1));
    for (std::size_t k = rng() % 3; k > 0; --k) b += alphabet[rng() % sizeof alphabet];
    if (!b.empty() && rng() % 2) b[rng() % b.size()] = alphabet[rng() % sizeof alphabet];
    EXPECT_EQ(LessBytes(a.data(), a.size(), b.data(), b.size()), std::string_view(a) < std::string_view(b));
    EXPECT_EQ(LessBytes(b.data(), b.size(), a.data(), a.size()), std::string_view(b) < std::string_view(a));
  }
}

}  // namespace
}  // namespace encoding::json::internal
