/*
 * Tests U128's text, debug, binary and JSON forms, and checks that each failed decode leaves the
 * value as it was. Cases run against Counting(), whose bytes are distinct.
 */
#include "tolvane/internal/pbtypes/u128.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoding/json/json.h"

namespace tolvane::internal::pbtypes {
namespace {

// Bytes 0 to 15 in order, so each printed pair of digits is its own index.
U128 Counting() {
  U128 v;
  for (int i = 0; i < 16; i++) v.bytes[i] = static_cast<std::uint8_t>(i);
  return v;
}

TEST(U128, TextForms) {
  EXPECT_EQ(Counting().String(), "000102030405060708090a0b0c0d0e0f");
  EXPECT_EQ(U128().String(), std::string(32, '0'));
  EXPECT_EQ(Counting().GoString(), "U128(000102030405060708090a0b0c0d0e0f)");
  // {} prints String() and {:#} the GoString form, here shown on the zero value.
  EXPECT_EQ(fmt::format("{} {:#}", U128(), U128()), std::string(32, '0') + " U128(" + std::string(32, '0') + ")");
}

TEST(U128, BinaryForm) {
  U128 v = Counting();
  EXPECT_EQ(v.Size(), 16);
  EXPECT_EQ(v.Marshal().data(), v.bytes.data());  // its own storage

  std::vector<std::uint8_t> eight(8, 0xee), twenty(20, 0xee);
  // An 8-byte buffer takes the first 8 bytes; a 20-byte one takes 16 and keeps 0xee past them.
  EXPECT_EQ(v.MarshalTo(eight).value, 8);
  EXPECT_EQ(eight[7], 7);
  EXPECT_EQ(v.MarshalTo(twenty).value, 16);
  EXPECT_EQ(twenty[15], 15);
  EXPECT_EQ(twenty[16], 0xee);

  struct Case {
    std::size_t len;
    std::string err;
  };
  const Case cases[] = {
      {16, ""},
      {15, "cannot decode a U128 from a byte sequence of length 15"},
      {17, "cannot decode a U128 from a byte sequence of length 17"},
      {0, "cannot decode a U128 from a byte sequence of length 0"},
  };
  for (const auto& c : cases) {
    U128 got = Counting();
    // 0x5a bytes differ from Counting()'s, so a success shows in bytes[0], and a failure must
    // leave the value equal to Counting().
    std::string data(c.len, '\x5a');
    EXPECT_EQ(got.Unmarshal(data).Text(), c.err);
    if (c.err.empty()) {
      EXPECT_EQ(got.bytes[0], 0x5a);
    } else {
      EXPECT_EQ(got, Counting());  // unchanged
    }
  }
}

TEST(U128, JSON) {
  std::string out;
  ASSERT_FALSE(Counting().MarshalJSON(&out));
  EXPECT_EQ(out, R"("000102030405060708090a0b0c0d0e0f")");
  // Encoding through the JSON codec must give the same text as calling the hook directly.
  auto [viaCodec, err] = encoding::json::Marshal(Counting());
  ASSERT_FALSE(err);
  EXPECT_EQ(viaCodec, out);

  struct Case {
    std::string json;
    std::string err;  // empty: decodes to Counting()
  };
  // Lengths are reported as half the digit count: 30 or 31 digits give 15 and null gives 4/2 = 2.
  // 33 digits pass that check and fail in the hex decoder instead.
  const Case cases[] = {
      {R"("000102030405060708090a0b0c0d0e0f")", ""},
      {R"("000102030405060708090A0B0C0D0E0F")", ""},
      {"000102030405060708090a0b0c0d0e0f", ""},  // the digits without quotes
      {'"' + std::string(30, '0') + '"', "cannot decode a U128 from a string of length 15"},
      {'"' + std::string(31, '0') + '"', "cannot decode a U128 from a string of length 15"},
      {'"' + std::string(34, '0') + '"', "cannot decode a U128 from a string of length 17"},
      {"null", "cannot decode a U128 from a string of length 2"},
      {R"("")", "cannot decode a U128 from a string of length 0"},
      {'"' + std::string(33, '0') + '"', "encoding/hex: odd length hex string"},
      {'"' + std::string(32, '0') + "g\"", "encoding/hex: invalid byte: U+0067 'g'"},
      {'"' + std::string(31, '0') + "x\"", "encoding/hex: invalid byte: U+0078 'x'"},
  };
  for (const auto& c : cases) {
    // bytes[0] = 0x99 marks the starting value, so a failed decode must leave it equal to before.
    U128 v = U128();
    v.bytes[0] = 0x99;
    const U128 before = v;
    EXPECT_EQ(v.UnmarshalJSON(c.json).Text(), c.err) << c.json;
    EXPECT_EQ(v, c.err.empty() ? Counting() : before) << c.json;
  }

  // Through the JSON codec, null reaches the hook and fails too.
  U128 viaNull;
  EXPECT_EQ(encoding::json::Unmarshal("null", &viaNull).Text(), "cannot decode a U128 from a string of length 2");
  U128 back;
  // The marshalled text decodes back to the same bytes.
  ASSERT_FALSE(encoding::json::Unmarshal(out, &back));
  EXPECT_EQ(back, Counting());
}

}  // namespace
}  // namespace tolvane::internal::pbtypes
