/*
 * Tests both identifier types through their text forms, case-insensitive right-aligned parsing,
 * and error texts that leave the value unchanged. It also covers the binary forms against short
 * and long buffers, the big-endian number views with the carries of Next, and JSON through a
 * reflection-described holder. Expected values come from FromHex, which decodes full-width digits
 * straight into the bytes, so they do not depend on UnmarshalText.
 */
#include "tracing/id.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/hex.h"
#include "encoding/json/json.h"

namespace tracing {
namespace {

template <class ID>
ID FromHex(std::string_view digits) {
  ID id;
  EXPECT_EQ(base::hex::Decode(id.bytes.data(), digits).err, base::Error()) << digits;
  return id;
}

TEST(Identifier, TextForms) {
  struct Case {
    std::string bytes;  // 16 or 32 hexadecimal digits, every byte
    std::string text;
  };
  const std::vector<Case> spans = {
      {"0000000000000001", "1"},   {"1000000000000000", "1000000000000000"},
      {"0000000000000abc", "abc"}, {"0000000000000000", ""},
      {"00000000000000ff", "ff"},
  };
  for (const Case& c : spans) {
    SpanID id = FromHex<SpanID>(c.bytes);
    EXPECT_EQ(id.String(), c.text) << c.bytes;
    EXPECT_EQ(fmt::format("{}", id), c.text);
    EXPECT_EQ(fmt::format("{:#}", id), "SpanID(" + c.text + ")");
    // MarshalText appends, so the leading "x" must survive.
    std::string out = "x";
    EXPECT_FALSE(id.MarshalText(&out));
    EXPECT_EQ(out, "x" + c.text);
    // Starting from all 0xff bytes means UnmarshalText must also clear the bytes its text does not
    // reach: "1" has to zero the seven bytes before the last.
    SpanID back = FromHex<SpanID>("ffffffffffffffff");
    EXPECT_FALSE(back.UnmarshalText(c.text));
    EXPECT_EQ(back, id) << c.text;
  }
  const std::vector<Case> traces = {
      {"00000000000000000000000000000001", "1"},
      {"0102030405060708090a0b0c0d0e0f10", "102030405060708090a0b0c0d0e0f10"},
      {"ffffffffffffffffffffffffffffffff", "ffffffffffffffffffffffffffffffff"},
      {"00000000000000000000000000000000", ""},
  };
  for (const Case& c : traces) {
    TraceID id = FromHex<TraceID>(c.bytes);
    EXPECT_EQ(id.String(), c.text) << c.bytes;
    // GoString keeps only the part of the type text after the '.', so no namespace appears.
    EXPECT_EQ(id.GoString(), "TraceID(" + c.text + ")");
    TraceID back;
    EXPECT_FALSE(back.UnmarshalText(c.text));
    EXPECT_EQ(back, id) << c.text;
  }
}

TEST(Identifier, UnmarshalTextAcceptsEitherCaseRightAligned) {
  SpanID id;
  // "ABC" right-aligns into the last two bytes as 0x0a 0xbc and prints back in lower case.
  ASSERT_FALSE(id.UnmarshalText("ABC"));
  EXPECT_EQ(id, FromHex<SpanID>("0000000000000abc"));
  EXPECT_EQ(id.String(), "abc");
  TraceID t;
  ASSERT_FALSE(t.UnmarshalText("aBcDeF"));
  EXPECT_EQ(t, FromHex<TraceID>("00000000000000000000000000abcdef"));
}

TEST(Identifier, UnmarshalTextErrorsLeaveTheValue) {
  struct Case {
    std::string text;
    bool trace;
    std::string message;
  };
  // The overlong texts fail on length alone. "0x12" fails at the 'x' in its first pair. For the
  // odd-length "g1z", the pair "1z" is decoded before the lone 'g', so 'z' is reported, while
  // "g12" has valid pairs and fails at 'g'.
  const std::vector<Case> cases = {
      {std::string(33, 'a'), true,
       "cannot unmarshal trace id from a text value of length 33 (must be at most 32 characters)"},
      {std::string(17, 'a'), false,
       "cannot unmarshal span id from a text value of length 17 (must be at most 16 characters)"},
      {"0x12", true, "cannot unmarshal trace id from non-hex text string: encoding/hex: invalid byte: U+0078 'x'"},
      {"0x12", false, "cannot unmarshal span id from non-hex text string: encoding/hex: invalid byte: U+0078 'x'"},
      // Odd length: the pairs after the first character are decoded first.
      {"g12z", false, "cannot unmarshal span id from non-hex text string: encoding/hex: invalid byte: U+0067 'g'"},
      {"g1z", false, "cannot unmarshal span id from non-hex text string: encoding/hex: invalid byte: U+007A 'z'"},
      {"g12", false, "cannot unmarshal span id from non-hex text string: encoding/hex: invalid byte: U+0067 'g'"},
  };
  for (const Case& c : cases) {
    if (c.trace) {
      // A non-zero start value makes any clearing on error show up in the comparison.
      TraceID id = FromHex<TraceID>("0102030405060708090a0b0c0d0e0f10"), before = id;
      base::Error err = id.UnmarshalText(c.text);
      EXPECT_EQ(err.Text(), c.message) << c.text;
      EXPECT_EQ(id, before);
    } else {
      SpanID id = FromHex<SpanID>("0102030405060708"), before = id;
      base::Error err = id.UnmarshalText(c.text);
      EXPECT_EQ(err.Text(), c.message) << c.text;
      EXPECT_EQ(id, before);
    }
  }
  TraceID id;
  base::Error err = id.UnmarshalText("zz");
  // The message wraps the hex error rather than flattening it into text, so base::As still finds
  // it.
  EXPECT_NE(base::As<base::hex::InvalidByteError>(err), nullptr) << "the hex error stays reachable as the cause";
}

TEST(Identifier, BinaryForms) {
  TraceID t = FromHex<TraceID>("0102030405060708090a0b0c0d0e0f10");
  EXPECT_EQ(t.Size(), 16);
  EXPECT_EQ(t.Marshal(), std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10", 16));

  // The 15-byte buffer is one byte short: the count is 0 and no byte is written.
  std::vector<std::uint8_t> small(15, 0xaa);
  auto [n, err] = t.MarshalTo(small);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(err.Text(), "cannot marshal trace id into a byte slice of length 15");
  EXPECT_EQ(small, std::vector<std::uint8_t>(15, 0xaa));

  std::vector<std::uint8_t> big(20, 0xaa);
  auto [m, err2] = t.MarshalTo(big);
  EXPECT_EQ(m, 16);
  EXPECT_FALSE(err2);
  EXPECT_EQ(big[0], 1);
  EXPECT_EQ(big[15], 0x10);
  EXPECT_EQ(big[16], 0xaa) << "the rest of the buffer stays as it was";

  SpanID s;
  std::vector<std::uint8_t> seven(7);
  EXPECT_EQ(s.MarshalTo(seven).err.Text(), "cannot marshal span id into a byte slice of length 7");

  TraceID u = t;
  // Texts that are too short and too long are both refused, and u keeps its old bytes.
  EXPECT_EQ(u.Unmarshal(std::string_view()).Text(), "cannot unmarshal trace id from a byte slice of length 0");
  EXPECT_EQ(u.Unmarshal(std::string(17, 'a')).Text(), "cannot unmarshal trace id from a byte slice of length 17");
  EXPECT_EQ(u, t);
  EXPECT_EQ(s.Unmarshal(std::string(9, 'a')).Text(), "cannot unmarshal span id from a byte slice of length 9");
  // The explicit length of 8 is needed because the literal holds zero bytes that would otherwise
  // end it early.
  ASSERT_FALSE(s.Unmarshal(std::string("\x00\x00\x00\x00\x00\x00\x0a\xbc", 8)));
  EXPECT_EQ(s.String(), "abc");
  EXPECT_EQ(s.Bits(), 0xabcu);
}

TEST(TraceID, NumbersAndNext) {
  // High reads the first eight bytes and Low the last eight, each as a big-endian number.
  TraceID t = FromHex<TraceID>("0102030405060708ffeeddccbbaa9988");
  EXPECT_EQ(t.High(), 0x0102030405060708u);
  EXPECT_EQ(t.Low(), 0xffeeddccbbaa9988u);

  struct Case {
    std::string from, next;
  };
  // The cases carry from Low into High, carry within High from 0xff into the next byte, and wrap
  // the all-ones identifier to zero.
  const std::vector<Case> cases = {
      {"00000000000000000000000000000000", "00000000000000000000000000000001"},
      {"0000000000000000ffffffffffffffff", "00000000000000010000000000000000"},
      {"00000000000000ffffffffffffffffff", "00000000000001000000000000000000"},
      {"ffffffffffffffffffffffffffffffff", "00000000000000000000000000000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(FromHex<TraceID>(c.from).Next(), FromHex<TraceID>(c.next)) << c.from;
  TraceID all;
  ASSERT_FALSE(all.UnmarshalText(std::string(32, 'f')));
  EXPECT_TRUE(all.Next().IsZero());
  EXPECT_FALSE(all.IsZero());
  EXPECT_TRUE(all.Equal(FromHex<TraceID>(std::string(32, 'f'))));
}

struct Holder {
  TraceID T;
  SpanID S;
};
// T is written as "t" and S as "s" with omitempty; both go through the identifiers' text hooks.
REFL_DESCRIBE(Holder, "tracing.Holder", REFL_FIELD(T, .json = "t"), REFL_FIELD(S, .json = "s,omitempty"))

TEST(Identifier, JSONThroughTextHooks) {
  Holder h;
  ASSERT_FALSE(h.T.UnmarshalText("abc"));
  auto [text, err] = encoding::json::Marshal(h);
  ASSERT_FALSE(err);
  // S is the zero span id, whose text is "", and it is still written despite omitempty.
  EXPECT_EQ(text, R"({"t":"abc","s":""})") << "a fixed-size identifier is never empty";
  Holder back;
  // Upper-case "ABC" and the single digit "1" both parse through UnmarshalText on the way in.
  ASSERT_FALSE(encoding::json::Unmarshal(R"({"t":"ABC","s":"1"})", &back));
  EXPECT_EQ(back.T, h.T);
  EXPECT_EQ(back.S.Bits(), 1u);
}

}  // namespace
}  // namespace tracing
