// Identifiers, timestamps and durations checked from the outside: every text, byte
// vector and message through the public operations only.
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/hex.h"
#include "encoding/json/json.h"
#include "encoding/proto/prototest/bytes.h"
#include "tracing/id.h"
#include "tracing/time.h"
#include "tracing/tracing.h"

namespace tracing {
namespace {

using encoding::proto::prototest::Bytes;
using encoding::proto::prototest::Hex;

// Converts spaced hex text into an id of the chosen type; a byte count that differs from the id's
// size marks the test as failed.
template <class ID>
ID FromHex(std::string_view hex) {
  std::string b = Bytes(hex);
  ID id;
  EXPECT_EQ(b.size(), id.bytes.size());
  std::copy(b.begin(), b.end(), id.bytes.begin());
  return id;
}

TraceID T(std::string_view hex) { return FromHex<TraceID>(hex); }
SpanID S(std::string_view hex) { return FromHex<SpanID>(hex); }

// Gives an id's bytes in the same spaced hex form as the test tables, so expectations compare as
// strings.
std::string HexOf(const auto& id) {
  return Hex(std::string_view(reinterpret_cast<const char*>(id.bytes.data()), id.bytes.size()));
}

// Sixteen distinct bytes, so a shifted or lost byte changes the text.
const char* const kTraceA = "01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10";

TEST(ConformanceIDText, Forms) {
  struct Case {
    std::string bytes, text;
  };
  // The text form is lowercase hex with leading zero digits dropped, not only whole zero bytes
  // ("0f 00..." gives fifteen characters), and an all-zero id gives "". GoString and the "{:#}"
  // format wrap it as SpanID(...).
  for (const Case& c : std::vector<Case>{
           {"00 00 00 00 00 00 00 01", "1"},
           {"10 00 00 00 00 00 00 00", "1000000000000000"},
           {"00 00 00 00 00 00 0a bc", "abc"},
           {"00 00 00 00 00 00 00 00", ""},
           {"ff ff ff ff ff ff ff ff", "ffffffffffffffff"},
           {"0f 00 00 00 00 00 00 00", "f00000000000000"},
       }) {
    SpanID id = S(c.bytes);
    EXPECT_EQ(id.String(), c.text) << c.bytes;
    std::string mt;
    EXPECT_FALSE(id.MarshalText(&mt));
    EXPECT_EQ(mt, c.text);
    EXPECT_EQ(id.GoString(), "SpanID(" + c.text + ")");
    EXPECT_EQ(fmt::format("{}", id), c.text);
    EXPECT_EQ(fmt::format("{:#}", id), "SpanID(" + c.text + ")");
    // Starting from all ee bytes shows that decoding overwrites every byte, so "" decodes back to
    // all zeros.
    SpanID back = S("ee ee ee ee ee ee ee ee");
    EXPECT_FALSE(back.UnmarshalText(c.text));
    EXPECT_EQ(HexOf(back), c.bytes) << "round trip of " << c.text;
  }
  // kTraceA's text has 31 characters because its first digit is zero.
  for (const Case& c : std::vector<Case>{
           {"00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01", "1"},
           {"00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", ""},
           {kTraceA, "102030405060708090a0b0c0d0e0f10"},
           {"ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff", std::string(32, 'f')},
       }) {
    TraceID id = T(c.bytes);
    EXPECT_EQ(id.String(), c.text);
    EXPECT_EQ(id.GoString(), "TraceID(" + c.text + ")");
    EXPECT_EQ(fmt::format("{:#}", id), "TraceID(" + c.text + ")");
    TraceID back = T(kTraceA);
    EXPECT_FALSE(back.UnmarshalText(c.text));
    EXPECT_EQ(HexOf(back), c.bytes);
  }
}

TEST(ConformanceIDText, Decoding) {
  struct Case {
    std::string text, span;  // expected bytes; empty: an error
    std::string message;     // the whole message, or its prefix for non-hex texts
    char bad = 0;            // the character the hex decoder names
  };
  const std::string nonhex = "cannot unmarshal span id from non-hex text string: ";
  // Up to 16 characters in either case decode right-aligned; "" and "0" both give zero, while 17
  // characters fail on length even when their value would fit.
  for (const Case& c : std::vector<Case>{
           {"1", "00 00 00 00 00 00 00 01", ""},
           {"ABC", "00 00 00 00 00 00 0a bc", ""},
           {"aBc", "00 00 00 00 00 00 0a bc", ""},
           {"", "00 00 00 00 00 00 00 00", ""},
           {"0", "00 00 00 00 00 00 00 00", ""},
           {"00000000000000001", "",
            "cannot unmarshal span id from a text value of length 17 (must be at most 16 characters)"},
           {"0x12", "", nonhex, 'x'},
           {"1x", "", nonhex, 'x'},
           {"xy", "", nonhex, 'x'},
           // An odd count: the pairs after the first character are read first.
           {"x1y", "", nonhex, 'y'},
           {"g12", "", nonhex, 'g'},
           {" 1", "", nonhex, ' '},
       }) {
    // The id starts as 11 22 ... 88 so a failed decode that writes any byte is visible.
    SpanID id = S("11 22 33 44 55 66 77 88");
    base::Error err = id.UnmarshalText(c.text);
    if (!c.span.empty()) {
      EXPECT_FALSE(err) << c.text << ": " << err.Text();
      EXPECT_EQ(HexOf(id), c.span) << c.text;
      continue;
    }
    ASSERT_TRUE(err) << c.text;
    EXPECT_EQ(HexOf(id), "11 22 33 44 55 66 77 88") << "changed by a failed decode of " << c.text;
    if (c.bad == 0) {
      EXPECT_EQ(err.Text(), c.message);
      continue;
    }
    ASSERT_TRUE(err.Unwrap()) << "the hex decoder's error is kept as the cause";
    // The message is the fixed prefix followed by the hex decoder's own text.
    EXPECT_EQ(err.Text(), c.message + err.Unwrap().Text());
    const auto* bad = base::As<base::hex::InvalidByteError>(err);
    ASSERT_NE(bad, nullptr) << err.Text();
    // The decoder names the offending character, for example 'x' in "0x12".
    EXPECT_EQ(bad->byte, static_cast<unsigned char>(c.bad)) << c.text << ": " << err.Text();
  }

  TraceID id = T(kTraceA);
  // Trace ids follow the same rules with a 32-character limit, and a failure leaves the bytes of
  // kTraceA in place.
  base::Error err = id.UnmarshalText(std::string(33, '1'));
  EXPECT_EQ(err.Text(), "cannot unmarshal trace id from a text value of length 33 (must be at most 32 characters)");
  EXPECT_EQ(HexOf(id), kTraceA);
  err = id.UnmarshalText("12345z");
  EXPECT_TRUE(err.Text().starts_with("cannot unmarshal trace id from non-hex text string: ")) << err.Text();
  EXPECT_EQ(HexOf(id), kTraceA);
  // Right-aligned in the receiver, which is zeroed first.
  ASSERT_FALSE(id.UnmarshalText("abc"));
  EXPECT_EQ(HexOf(id), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 0a bc");
  ASSERT_FALSE(id.UnmarshalText(std::string(32, 'f')));
  EXPECT_EQ(HexOf(id), "ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff");
  // Next on an all-ff id wraps round to zero.
  EXPECT_TRUE(id.Next().IsZero());
}

TEST(ConformanceIDBinary, MarshalToAndUnmarshal) {
  TraceID id = T(kTraceA);
  std::array<std::uint8_t, 15> small;
  small.fill(0xee);
  // A too-small buffer returns 0 with an error naming its length and leaves every byte of the
  // buffer as it was.
  auto r = id.MarshalTo(std::span<std::uint8_t>(small));
  EXPECT_EQ(r.value, 0);
  EXPECT_EQ(r.err.Text(), "cannot marshal trace id into a byte slice of length 15");
  for (auto b : small) EXPECT_EQ(b, 0xee);

  std::array<std::uint8_t, 20> big;
  big.fill(0xee);
  // A larger buffer gets the 16 id bytes at its front, the call returns 16, and the bytes after
  // them are left alone.
  r = id.MarshalTo(std::span<std::uint8_t>(big));
  EXPECT_FALSE(r.err);
  EXPECT_EQ(r.value, 16);
  EXPECT_EQ(Hex(std::string_view(reinterpret_cast<const char*>(big.data()), big.size())),
            std::string(kTraceA) + " ee ee ee ee");

  SpanID sid = S("01 02 03 04 05 06 07 08");
  std::array<char, 7> s7{};
  // MarshalTo also takes a char span, with the same length rule.
  auto rs = sid.MarshalTo(std::span<char>(s7));
  EXPECT_EQ(rs.value, 0);
  EXPECT_EQ(rs.err.Text(), "cannot marshal span id into a byte slice of length 7");
  std::array<char, 8> s8{};
  rs = sid.MarshalTo(std::span<char>(s8));
  EXPECT_EQ(rs.value, 8);
  EXPECT_EQ(Hex(std::string_view(s8.data(), 8)), "01 02 03 04 05 06 07 08");

  EXPECT_EQ(Hex(id.Marshal()), kTraceA);
  EXPECT_EQ(Hex(sid.Marshal()), "01 02 03 04 05 06 07 08");
  // Marshal returns the full width even for a zero id.
  EXPECT_EQ(TraceID{}.Marshal().size(), 16u);
  EXPECT_EQ(TraceID::Size(), 16);
  EXPECT_EQ(SpanID::Size(), 8);
  EXPECT_EQ(id.Size(), 16);
  EXPECT_EQ(sid.Size(), 8);

  struct Case {
    std::size_t length;
    bool trace;
    std::string message;
  };
  // Unmarshal needs exactly the id's size: both shorter and longer input fail, the message gives
  // the length, and the receiver is left unchanged.
  for (const Case& c : std::vector<Case>{
           {0, true, "cannot unmarshal trace id from a byte slice of length 0"},
           {15, true, "cannot unmarshal trace id from a byte slice of length 15"},
           {17, true, "cannot unmarshal trace id from a byte slice of length 17"},
           {0, false, "cannot unmarshal span id from a byte slice of length 0"},
           {7, false, "cannot unmarshal span id from a byte slice of length 7"},
           {16, false, "cannot unmarshal span id from a byte slice of length 16"},
       }) {
    // The 0x5a filler would show up if a failed call copied any byte.
    std::string data(c.length, '\x5a');
    if (c.trace) {
      TraceID t = T(kTraceA);
      EXPECT_EQ(t.Unmarshal(data).Text(), c.message);
      EXPECT_EQ(HexOf(t), kTraceA);
    } else {
      SpanID s = sid;
      EXPECT_EQ(s.Unmarshal(data).Text(), c.message);
      EXPECT_EQ(HexOf(s), "01 02 03 04 05 06 07 08");
    }
  }
  TraceID t;
  ASSERT_FALSE(t.Unmarshal(Bytes(kTraceA)));
  EXPECT_EQ(HexOf(t), kTraceA);
  SpanID s;
  std::string eight = Bytes("ff 00 00 00 00 00 00 01");
  // Unmarshal also takes a span of uint8_t.
  ASSERT_FALSE(s.Unmarshal(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(eight.data()), 8)));
  // Bits reads the span id as a big-endian number, so ff 00 ... 01 is 0xff00000000000001.
  EXPECT_EQ(s.Bits(), 0xff00000000000001u);
}

TEST(ConformanceIDNumbers, HighLowNextBits) {
  TraceID a = T("01 02 03 04 05 06 07 08 ff ff ff ff ff ff ff ff");
  // High is the first eight bytes read big-endian and Low the last eight.
  EXPECT_EQ(a.High(), 0x0102030405060708u);
  EXPECT_EQ(a.Low(), 0xffffffffffffffffu);
  EXPECT_EQ(T("01 02 03 04 05 06 07 08 00 00 00 00 00 00 00 00").High(), 0x0102030405060708u);
  EXPECT_EQ(T(kTraceA).Low(), 0x090a0b0c0d0e0f10u);

  struct Case {
    std::string in, next;
  };
  // Next adds one to the 128-bit big-endian value, carrying from the low half into the high half;
  // ff... ff wraps to zero.
  for (const Case& c : std::vector<Case>{
           {"00 00 00 00 00 00 00 00 ff ff ff ff ff ff ff ff", "00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00"},
           {"ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
           {"00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01"},
           {"00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ff", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00"},
           {"00 ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff", "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
       }) {
    TraceID in = T(c.in);
    EXPECT_EQ(HexOf(in.Next()), c.next) << c.in;
    // Next returns a new id and leaves its receiver unchanged.
    EXPECT_EQ(HexOf(in), c.in) << "Next changed its receiver";
  }

  EXPECT_TRUE(TraceID{}.IsZero());
  EXPECT_TRUE(SpanID{}.IsZero());
  EXPECT_FALSE(T("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01").IsZero());
  // A single set bit in the top byte already makes an id nonzero.
  EXPECT_FALSE(S("80 00 00 00 00 00 00 00").IsZero());
  EXPECT_TRUE(T(kTraceA).Equal(T(kTraceA)));
  EXPECT_FALSE(T(kTraceA).Equal(TraceID{}));
  EXPECT_EQ(S("80 00 00 00 00 00 00 00").Bits(), 0x8000000000000000u);
}

// The extremes of the int64 nanosecond count, used to check wrapping and the ends of the range.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(ConformanceTimestamp, Text) {
  struct Case {
    std::int64_t ns;
    std::string text;
  };
  // Text is RFC 3339 in UTC with a trailing 'Z', and the fraction loses trailing zeros (1.12 s,
  // not 1.120) or disappears when zero. Negative counts lie before the epoch, so -1 ns is
  // 23:59:59.999999999 of the previous day.
  for (const Case& c : std::vector<Case>{
           {0, "1970-01-01T00:00:00Z"},
           {1'500'000'000, "1970-01-01T00:00:01.5Z"},
           {-1, "1969-12-31T23:59:59.999999999Z"},
           {1, "1970-01-01T00:00:00.000000001Z"},
           {1'000'000'000, "1970-01-01T00:00:01Z"},
           {1'120'000'000, "1970-01-01T00:00:01.12Z"},
           {951'782'400'000'000'000, "2000-02-29T00:00:00Z"},
           {kMax, "2262-04-11T23:47:16.854775807Z"},
           {kMin, "1677-09-21T00:12:43.145224192Z"},
       }) {
    Timestamp t(c.ns);
    EXPECT_EQ(t.String(), c.text);
    // 30 characters is the longest form, for example "2262-04-11T23:47:16.854775807Z".
    EXPECT_LE(t.String().size(), 30u);
    std::string mt, mj;
    EXPECT_FALSE(t.MarshalText(&mt));
    EXPECT_FALSE(t.MarshalJSON(&mj));
    EXPECT_EQ(mt, c.text);
    EXPECT_EQ(mj, "\"" + c.text + "\"");
    EXPECT_EQ(fmt::format("{}", t), c.text);

    auto [parsed, err] = ParseTime(c.text);
    EXPECT_FALSE(err) << c.text << ": " << err.Text();
    EXPECT_EQ(parsed.Nanos(), c.ns) << c.text;
    // Starting at 42 shows that a successful decode replaces the value.
    Timestamp u(42);
    EXPECT_FALSE(u.UnmarshalText(c.text));
    EXPECT_EQ(u.Nanos(), c.ns);
    Timestamp j(42);
    EXPECT_FALSE(j.UnmarshalJSON(mj));
    EXPECT_EQ(j.Nanos(), c.ns);

    // Time() keeps the nanosecond count and reports a zero offset.
    base::Time tm = t.Time();
    EXPECT_EQ(tm.UnixNanos(), c.ns);
    EXPECT_EQ(tm.Offset(), 0);
  }
  // Other offsets name the same instant.
  auto [t, err] = ParseTime("1970-01-01T01:00:00.25+01:00");
  // 01:00:00.25 at +01:00 is 00:00:00.25 UTC, that is 250,000,000 ns.
  EXPECT_FALSE(err);
  EXPECT_EQ(t.Nanos(), 250'000'000);
}

TEST(ConformanceTimestamp, DecodeErrorsLeaveTheValue) {
  // Each text fails: empty, a word, a date without a time, one nanosecond past either end of the
  // int64 range, and years far outside it.
  for (std::string text : {"", "yesterday", "1970-01-01", "2262-04-11T23:47:16.854775808Z",
                           "1677-09-21T00:12:43.145224191Z", "9999-12-31T23:59:59Z", "0001-01-01T00:00:00Z"}) {
    auto [_, perr] = ParseTime(text);
    EXPECT_TRUE(perr) << "ParseTime(" << text << ")";
    Timestamp t(42);
    base::Error err = t.UnmarshalText(text);
    EXPECT_TRUE(err) << text;
    EXPECT_EQ(t.Nanos(), 42) << text;
    Timestamp j(42);
    err = j.UnmarshalJSON("\"" + text + "\"");
    EXPECT_TRUE(err) << text;
    // A quoted text is passed to the time parser, so its error is the parser's and not
    // ErrInvalidJSONTimestamp.
    EXPECT_FALSE(err.Is(ErrInvalidJSONTimestamp())) << text << " reaches the parser";
    EXPECT_EQ(j.Nanos(), 42);
  }
  // The empty JSON string reaches the parser with the empty text.
  Timestamp t(42);
  EXPECT_EQ(t.UnmarshalJSON("\"\"").Text(), ParseTime("").err.Text());

  // JSON input must start and end with a double quote; null, numbers, bare text, unbalanced quotes
  // and single quotes give ErrInvalidJSONTimestamp with its fixed text and leave the value at 42.
  for (std::string json : {"null", "", "\"", "0", "1500000000", "\"1970-01-01T00:00:00Z", "1970-01-01T00:00:00Z\"",
                           "{}", "'1970-01-01T00:00:00Z'"}) {
    Timestamp j(42);
    base::Error err = j.UnmarshalJSON(json);
    EXPECT_TRUE(err.Is(ErrInvalidJSONTimestamp())) << json << ": " << err.Text();
    EXPECT_EQ(err.Text(), "invalid JSON timestamp");
    EXPECT_EQ(j.Nanos(), 42);
  }
  // Nothing is unescaped between the quotes.
  Timestamp e(42);
  EXPECT_TRUE(e.UnmarshalJSON("\"1970-01-01T00:00:00\\u005a\""));
  EXPECT_EQ(e.Nanos(), 42);
}

TEST(ConformanceTimestamp, AddWraps) {
  // Add wraps in two's complement: kMax plus 1 ns gives kMin, and kMin minus 1 ns gives kMax.
  EXPECT_EQ(Timestamp(kMax).Add(Duration(1)).Nanos(), kMin);
  EXPECT_EQ(Timestamp(kMin).Add(Duration(-1)).Nanos(), kMax);
  EXPECT_EQ(Timestamp(10).Add(Duration(-25)).Nanos(), -15);
}

TEST(ConformanceDuration, Text) {
  struct Case {
    std::int64_t ns;
    std::string text;
  };
  // Below a second the text uses ns, µs or ms; from a second up it uses s, with m and h added and
  // their zero parts kept ("1m0s"). 9,900,500,000,000 ns is 9900.5 s, which is 2h (7200 s), 45m
  // (2700 s) and 0.5s. kMax is 2562047h47m16.854775807s because 2562047 × 3600 + 47 × 60 + 16 =
  // 9223372036 s.
  for (const Case& c : std::vector<Case>{
           {0, "0s"},
           {1, "1ns"},
           {999, "999ns"},
           {1000, "1µs"},
           {1500, "1.5µs"},
           {999'999, "999.999µs"},
           {1'000'000, "1ms"},
           {250'000'000, "250ms"},
           {1'500'000'000, "1.5s"},
           {1'000'000'001, "1.000000001s"},
           {60'000'000'000, "1m0s"},
           {90'000'000'000, "1m30s"},
           {3'600'000'000'000, "1h0m0s"},
           {9'900'500'000'000, "2h45m0.5s"},
           {-1, "-1ns"},
           {-1'500'000'000, "-1.5s"},
           {-3'600'000'000'000, "-1h0m0s"},
           {kMax, "2562047h47m16.854775807s"},
           {kMin, "-2562047h47m16.854775808s"},
       }) {
    Duration d(c.ns);
    EXPECT_EQ(d.String(), c.text);
    std::string mt, mj;
    EXPECT_FALSE(d.MarshalText(&mt));
    EXPECT_FALSE(d.MarshalJSON(&mj));
    EXPECT_EQ(mt, c.text);
    EXPECT_EQ(mj, "\"" + c.text + "\"");
    EXPECT_EQ(fmt::format("{}", d), c.text);
    Duration back(42);
    EXPECT_FALSE(back.UnmarshalText(c.text)) << c.text;
    EXPECT_EQ(back.Nanos(), c.ns) << c.text;
    Duration j(42);
    EXPECT_FALSE(j.UnmarshalJSON(mj)) << mj;
    EXPECT_EQ(j.Nanos(), c.ns);
  }
}

TEST(ConformanceDuration, Decoding) {
  struct Case {
    std::string text;
    std::int64_t ns;
    bool ok;
  };
  // Units are ns, us, µs (U+00B5), μs (U+03BC), ms, s, m and h, each allowing a fraction ("1.5h"
  // is 90 minutes). A sign is allowed only at the front, and a unit-less number is accepted only
  // as a single "0". Spaces, days and values past int64 fail; "2562048h" is just above kMax.
  for (const Case& c : std::vector<Case>{
           {"1h30m", 5'400'000'000'000, true},
           {"1.5s", 1'500'000'000, true},
           {"-250ms", -250'000'000, true},
           {"+250ms", 250'000'000, true},
           {"0", 0, true},
           {"+0", 0, true},
           {"-0", 0, true},
           {"1ns", 1, true},
           {"1us", 1000, true},
           {"1\u00b5s", 1000, true},
           {"1\u03bcs", 1000, true},
           {"2ms", 2'000'000, true},
           {"1.5h", 5'400'000'000'000, true},
           {"1h1m1s1ms1us1ns", 3'661'001'001'001, true},
           {"9223372036854775807ns", kMax, true},
           {"-9223372036854775808ns", kMin, true},
           {"", 0, false},
           {"1", 0, false},
           {"s", 0, false},
           {"1x", 0, false},
           {"1d", 0, false},
           {"- 1s", 0, false},
           {"1s ", 0, false},
           {"1h-30m", 0, false},
           {"9223372036854775808ns", 0, false},
           {"2562048h", 0, false},
           {"-9223372036854775809ns", 0, false},
           {"00", 0, false},
       }) {
    Duration d(42);
    base::Error err = d.UnmarshalText(c.text);
    if (c.ok) {
      EXPECT_FALSE(err) << c.text << ": " << err.Text();
      EXPECT_EQ(d.Nanos(), c.ns) << c.text;
    } else {
      EXPECT_TRUE(err) << c.text;
      // A failed decode leaves the value at 42.
      EXPECT_EQ(d.Nanos(), 42) << c.text;
      Duration j(42);
      base::Error jerr = j.UnmarshalJSON("\"" + c.text + "\"");
      // The JSON string's content goes to the same text parser and fails with the same message.
      EXPECT_EQ(jerr.Text(), err.Text()) << "the JSON string's content goes to the text parser";
      EXPECT_EQ(j.Nanos(), 42);
    }
  }
  // Input that is not a complete JSON string, including "\"1s" with no closing quote, fails with a
  // fixed prefix followed by the raw input.
  for (std::string json : {"1500000000", "null", "{}", "\"", "", "1.5", "[\"1s\"]", "\"1s"}) {
    Duration d(42);
    EXPECT_EQ(d.UnmarshalJSON(json).Text(), "cannot parse duration from non-string json value: " + json);
    EXPECT_EQ(d.Nanos(), 42);
  }
}

TEST(ConformanceValuesJSON, ThroughTheCodec) {
  // The JSON codec uses the types' own hooks: a duration and a timestamp become their quoted text,
  // and a trace id its short hex text.
  auto [d, err] = encoding::json::Marshal(Duration(1'500'000'000));
  EXPECT_FALSE(err);
  EXPECT_EQ(d, "\"1.5s\"");
  auto [t, terr] = encoding::json::Marshal(Timestamp(1'500'000'000));
  EXPECT_FALSE(terr);
  EXPECT_EQ(t, "\"1970-01-01T00:00:01.5Z\"");
  auto [id, ierr] = encoding::json::Marshal(T("00 00 00 00 00 00 00 00 00 00 00 00 00 00 0a bc"));
  EXPECT_FALSE(ierr);
  EXPECT_EQ(id, "\"abc\"");

  Duration back;
  EXPECT_FALSE(encoding::json::Unmarshal("\"250ms\"", &back));
  EXPECT_EQ(back.Nanos(), 250'000'000);
  base::Error nerr = encoding::json::Unmarshal("1500000000", &back);
  // The codec may wrap the hook's error, so only the hook's message is searched for inside the
  // codec's text.
  EXPECT_NE(nerr.Text().find("cannot parse duration from non-string json value: 1500000000"), std::string::npos)
      << nerr.Text();
  Timestamp tb;
  base::Error nul = encoding::json::Unmarshal("null", &tb);
  (void)nul;  // the codec may treat null itself; the hook's own answer is checked above
  SpanID sid;
  // A span id decodes from a JSON string right-aligned, the same way UnmarshalText does.
  EXPECT_FALSE(encoding::json::Unmarshal("\"abc\"", &sid));
  EXPECT_EQ(HexOf(sid), "00 00 00 00 00 00 0a bc");
}

TEST(ConformanceStartup, RandomValues) {
  // Init runs before StartupRandom is read; its third value is the bitwise complement of its
  // first.
  Init();
  const auto& v = StartupRandom();
  EXPECT_EQ(v[2], ~v[0]);
  EXPECT_TRUE(ErrInvalidJSONTimestamp());
  // The error values carry fixed texts, which tests compare against directly.
  EXPECT_EQ(ErrInvalidJSONTimestamp().Text(), "invalid JSON timestamp");
  EXPECT_EQ(ErrFrameTooLarge().Text(), "frame exceeds the size limit");
}

}  // namespace
}  // namespace tracing
