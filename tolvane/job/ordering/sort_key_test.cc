/*
 * Checks SortKey against known values. Order cases are decided by the first half, or by the second
 * half when the first halves are equal, and a set top bit counts as large. Chosen keys are checked
 * in their text and JSON forms and round-tripped through JSON. Malformed inputs either leave a key
 * unchanged or, for a bad digit, leave it partly overwritten.
 */
#include "tolvane/job/ordering/sort_key.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane::job::ordering {
namespace {

// All 64 bits set: the largest half, and a fill value that a successful decode must overwrite.
constexpr std::uint64_t kMax = ~std::uint64_t{0};

TEST(SortKey, Order) {
  struct Case {
    SortKey a, b;
    bool less;
  };
  const Case cases[] = {
      // The first halves decide alone.
      {SortKey::FromUint128(1, kMax), SortKey::FromUint128(2, 0), true},
      {SortKey::FromUint128(2, 0), SortKey::FromUint128(1, kMax), false},
      // Equal first halves: the second halves.
      {SortKey::FromUint128(5, 1), SortKey::FromUint128(5, 2), true},
      {SortKey::FromUint128(5, 2), SortKey::FromUint128(5, 1), false},
      // Unsigned: a set top bit is large.
      {SortKey::FromUint128(0x7fffffffffffffffULL, 0), SortKey::FromUint128(0x8000000000000000ULL, 0), true},
      {SortKey::FromUint128(0, 0x7fffffffffffffffULL), SortKey::FromUint128(0, 0x8000000000000000ULL), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a.Less(c.b), c.less) << c.a.String() << " < " << c.b.String();
    EXPECT_EQ(c.a.LessOrEqual(c.b), c.less);
    // Each key is also checked against itself: LessOrEqual holds and Less does not.
    EXPECT_TRUE(c.a.LessOrEqual(c.a));
    EXPECT_FALSE(c.a.Less(c.a));
  }
  EXPECT_TRUE(SortKey().IsZero());
  EXPECT_FALSE(SortKey::FromUint128(0, 1).IsZero());
  EXPECT_EQ(SortKey::FromUint128(0x0102030405060708ULL, 9).Hi(), 0x0102030405060708ULL);
  EXPECT_EQ(SortKey::FromUint128(0x0102030405060708ULL, 9).Lo(), 9u);
}

TEST(SortKey, TextAndJSONForms) {
  SortKey top;
  top.bytes[0] = 0x80;
  struct Case {
    SortKey key;
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {SortKey(), "0x0", "\"" + std::string(32, '0') + "\""},
      {SortKey::FromUint128(0, 1), "0x01", "\"" + std::string(31, '0') + "1\""},
      {SortKey::FromUint128(0, 0xabc), "0x0abc", "\"" + std::string(29, '0') + "abc\""},
      {top, "0x80" + std::string(30, '0'), "\"80" + std::string(30, '0') + "\""},
      {SortKey::FromUint128(0x0123456789abcdefULL, 0xfedcba9876543210ULL), "0x0123456789abcdeffedcba9876543210",
       "\"0123456789abcdeffedcba9876543210\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.key.String(), c.text);
    EXPECT_EQ(fmt::format("{}", c.key), c.text);
    std::string json;
    EXPECT_FALSE(c.key.MarshalJSON(&json));
    EXPECT_EQ(json, c.json);
    // Filled with all ones first, so a decode that missed any byte would show in the comparison.
    SortKey back = SortKey::FromUint128(kMax, kMax);
    ASSERT_FALSE(back.UnmarshalJSON(json));
    EXPECT_EQ(back, c.key);
  }
  SortKey upper;
  // Upper-case digits decode too, although MarshalJSON only writes lower case.
  ASSERT_FALSE(upper.UnmarshalJSON("\"0123456789ABCDEFFEDCBA9876543210\""));
  EXPECT_EQ(upper, SortKey::FromUint128(0x0123456789abcdefULL, 0xfedcba9876543210ULL));
}

TEST(SortKey, UnmarshalErrors) {
  const std::string shapes[] = {
      "null",
      "\"" + std::string(31, 'a') + "\"",
      "\"" + std::string(33, 'a') + "\"",
      std::string(34, 'a'),
      "\"" + std::string(33, 'a'),
      "\"\"",
      "",
  };
  for (const auto& raw : shapes) {
    SortKey k = SortKey::FromUint128(7, 7);
    // Each shape is refused before any byte is decoded, so the key keeps its value of 7 and 7.
    EXPECT_EQ(k.UnmarshalJSON(raw).Text(), "invalid SortKey: " + raw);
    EXPECT_EQ(k, SortKey::FromUint128(7, 7));
  }
  // A bad digit: the decoder's error, with the bytes before it already stored.
  SortKey k = SortKey::FromUint128(kMax, kMax);
  // The 'z' is digit 31, the low half of byte 15. Bytes 0 to 14 were already stored (0x01, 0x02,
  // then zeros), while byte 15 keeps its earlier 0xff.
  EXPECT_EQ(k.UnmarshalJSON("\"0102" + std::string(27, '0') + "z\"").Text(), "encoding/hex: invalid byte: U+007A 'z'");
  EXPECT_EQ(k.bytes[0], 1);
  EXPECT_EQ(k.bytes[1], 2);
  EXPECT_EQ(k.bytes[14], 0);
  EXPECT_EQ(k.bytes[15], 0xff);
}

}  // namespace
}  // namespace tolvane::job::ordering
