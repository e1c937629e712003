/*
 * Tests the decoders through makeFieldDecoder, using table cases that compare the decoded value
 * and the error text. Three sample types exercise the hooks: a list with its own text hook, a
 * binary-only type, and a type with both hooks. The remaining tests cover integer syntax and
 * widths, bools, floats, durations, the time layouts, the one-value rule for scalars and
 * single-hook lists, element-wise list decoding, and compile-time support checks.
 */
#include "cli/decode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/duration.h"
#include "base/result.h"
#include "cli/function.h"

namespace sample {

// Reads "a:b" into its parts; "." leaves the list as it is.
struct flows : std::vector<std::string> {
  static constexpr std::string_view kTypeText = "main.flows";
  // Splits on ':' and keeps empty parts, so "a::b" gives {"a","","b"}. A lone "." returns before
  // clear(), which leaves the list untouched.
  base::Error UnmarshalText(std::string_view text) {
    if (text == ".") return {};
    clear();
    for (;;) {
      auto cut = text.find(':');
      emplace_back(text.substr(0, cut));
      // On the last part cut is npos and substr takes the rest of the text, so that part is stored
      // before the loop ends.
      if (cut == std::string_view::npos) return {};
      text.remove_prefix(cut + 1);
    }
  }
};

struct blob {
  std::string bytes;
  // Rejects empty input with its own error, which the tests expect to pass through unchanged.
  base::Error UnmarshalBinary(std::string_view b) {
    if (b.empty()) return base::New("empty blob");
    bytes = "bin:" + std::string(b);
    return {};
  }
};

// Both hooks: the text one wins.
struct both {
  std::string how;
  base::Error UnmarshalText(std::string_view) {
    how = "text";
    return {};
  }
  base::Error UnmarshalBinary(std::string_view) {
    how = "binary";
    return {};
  }
};

}  // namespace sample

namespace cli {
namespace {

// The static_assert turns an unsupported T into a compile error instead of a null decoder call.
// The result pairs the value with the error text, which is empty on success.
template <class T>
std::pair<T, std::string> decodeOne(std::vector<std::string> values) {
  T v{};
  static_assert(isSupportedFieldType<T>());
  decodeFunc d = makeFieldDecoder<T>();
  base::Error err = d(&v, values);
  return {v, err ? err.Text() : std::string()};
}

// want is checked only when err is empty, so failing cases can put any placeholder there.
template <class T>
struct Case {
  std::string in;
  T want;
  std::string err;
};

// Each case is decoded as a one-element argument list.
template <class T>
void runTable(const std::vector<Case<T>>& cases) {
  for (const auto& c : cases) {
    auto [got, err] = decodeOne<T>({c.in});
    EXPECT_EQ(err, c.err) << c.in;
    if (c.err.empty()) {
      EXPECT_EQ(got, c.want) << c.in;
    }
  }
}

// "08" fails because a leading 0 selects octal. Underscores are accepted only between digits or
// right after a prefix ("0x_10"), so "1__0" fails. The last two cases bracket the 64-bit signed
// maximum.
TEST(DecodeInt, Syntax) {
  runTable<base::Int>({
      {"42", 42, ""},
      {"-5", -5, ""},
      {"+7", 7, ""},
      {"0x10", 16, ""},
      {"0X1f", 31, ""},
      {"010", 8, ""},
      {"0o17", 15, ""},
      {"0b101", 5, ""},
      {"1_000", 1000, ""},
      {"0x_10", 16, ""},
      {"08", 0, "strconv.ParseInt: parsing \"08\": invalid syntax"},
      {"1__0", 0, "strconv.ParseInt: parsing \"1__0\": invalid syntax"},
      {"", 0, "strconv.ParseInt: parsing \"\": invalid syntax"},
      {"12a", 0, "strconv.ParseInt: parsing \"12a\": invalid syntax"},
      {"9223372036854775807", 9223372036854775807LL, ""},
      {"9223372036854775808", 0, "strconv.ParseInt: parsing \"9223372036854775808\": value out of range"},
  });
}

// The width comes from sizeof(T), so the same text can succeed for one type and fail for a
// narrower one.
TEST(DecodeInt, WidthsLimitTheRange) {
  runTable<std::int8_t>({
      {"127", 127, ""},
      {"-128", -128, ""},
      {"128", 0, "strconv.ParseInt: parsing \"128\": value out of range"},
  });
  runTable<std::int32_t>({{"-2147483649", 0, "strconv.ParseInt: parsing \"-2147483649\": value out of range"}});
  runTable<std::uint8_t>({
      {"255", 255, ""},
      {"256", 0, "strconv.ParseUint: parsing \"256\": value out of range"},
      {"-1", 0, "strconv.ParseUint: parsing \"-1\": invalid syntax"},
  });
  // The largest 64-bit unsigned value parses, which checks that unsigned parsing does not go
  // through a signed path.
  runTable<base::Uint>({{"0xffffffffffffffff", ~0ULL, ""}});
  // 0b1 followed by sixteen zeros is 65536, one more than the 16-bit maximum of 65535.
  runTable<std::uint16_t>(
      {{"0b1_0000_0000_0000_0000", 0, "strconv.ParseUint: parsing \"0b1_0000_0000_0000_0000\": value out of range"}});
}

// Only the listed spellings are accepted; the mixed-case "tRUE" is rejected.
TEST(DecodeBool, AcceptedTexts) {
  for (std::string t : {"1", "t", "T", "TRUE", "true", "True"}) runTable<bool>({{t, true, ""}});
  for (std::string f : {"0", "f", "F", "FALSE", "false", "False"}) runTable<bool>({{f, false, ""}});
  runTable<bool>({
      {"yes", false, "strconv.ParseBool: parsing \"yes\": invalid syntax"},
      {"tRUE", false, "strconv.ParseBool: parsing \"tRUE\": invalid syntax"},
      {"", false, "strconv.ParseBool: parsing \"\": invalid syntax"},
  });
}

// 0x1p-2 is 1 × 2^-2 = 0.25, and 1e400 exceeds the double range.
TEST(DecodeFloat, FormsAndWidths) {
  runTable<double>({
      {"1.5", 1.5, ""},
      {"-2e3", -2000, ""},
      {"0x1p-2", 0.25, ""},
      {"abc", 0, "strconv.ParseFloat: parsing \"abc\": invalid syntax"},
      {"1e400", 0, "strconv.ParseFloat: parsing \"1e400\": value out of range"},
  });
  runTable<float>({
      {"0.1", 0.1f, ""},
      {"1e39", 0, "strconv.ParseFloat: parsing \"1e39\": value out of range"},
  });
  // Infinity and NaN are checked by classification because NaN never compares equal, even to
  // itself.
  auto [inf, err] = decodeOne<double>({"-Inf"});
  EXPECT_EQ(err, "");
  EXPECT_TRUE(std::isinf(inf) && inf < 0);
  auto [nan, err2] = decodeOne<float>({"nan"});
  EXPECT_EQ(err2, "");
  EXPECT_TRUE(std::isnan(nan));
}

// For example, "1.5h" is 90 minutes and "2h45m" is 165 minutes. "9999999999h" is about 3.6e22 ns,
// beyond the 64-bit nanosecond range, so it is reported as invalid.
TEST(DecodeDuration, Syntax) {
  using namespace std::chrono_literals;
  runTable<std::chrono::nanoseconds>({
      {"0", 0ns, ""},
      {"300ms", 300ms, ""},
      {"1.5h", 90min, ""},
      {"2h45m", 165min, ""},
      {"-1.5s", -1500ms, ""},
      {"1us", 1us, ""},
      {"1µs", 1us, ""},
      {"1", 0ns, "time: missing unit in duration \"1\""},
      {"1d", 0ns, "time: unknown unit \"d\" in duration \"1d\""},
      {"", 0ns, "time: invalid duration \"\""},
      {"9999999999h", 0ns, "time: invalid duration \"9999999999h\""},
  });
}

// Each input matches one layout in the list's order. Named zones such as MST report their name,
// while numeric offsets report an empty zone name.
TEST(DecodeTime, FifteenFormsInOrder) {
  struct TimeCase {
    std::string in;
    std::string want;  // RFC 3339 with fraction
    std::string zone;
  };
  const std::vector<TimeCase> cases = {
      {"Mon Jan  2 15:04:05 2006", "2006-01-02T15:04:05Z", ""},
      {"Mon Jan  2 15:04:05 MST 2006", "2006-01-02T15:04:05Z", "MST"},
      {"Mon Jan 02 15:04:05 -0700 2006", "2006-01-02T15:04:05-07:00", ""},
      {"02 Jan 06 15:04 MST", "2006-01-02T15:04:00Z", "MST"},
      {"02 Jan 06 15:04 +0130", "2006-01-02T15:04:00+01:30", ""},
      {"Monday, 02-Jan-06 15:04:05 MST", "2006-01-02T15:04:05Z", "MST"},
      {"Mon, 02 Jan 2006 15:04:05 MST", "2006-01-02T15:04:05Z", "MST"},
      {"Mon, 02 Jan 2006 15:04:05 -0700", "2006-01-02T15:04:05-07:00", ""},
      {"2006-01-02T15:04:05Z", "2006-01-02T15:04:05Z", ""},
      {"2006-01-02T15:04:05.123456789+02:00", "2006-01-02T15:04:05.123456789+02:00", ""},
      {"3:04PM", "0000-01-01T15:04:00Z", ""},
      {"Jan  2 15:04:05", "0000-01-02T15:04:05Z", ""},
      {"Jan  2 15:04:05.123", "0000-01-02T15:04:05.123Z", ""},
      {"Jan  2 15:04:05.123456", "0000-01-02T15:04:05.123456Z", ""},
      {"Jan  2 15:04:05.123456789", "0000-01-02T15:04:05.123456789Z", ""},
  };
  for (const auto& c : cases) {
    auto [t, err] = decodeOne<base::Time>({c.in});
    EXPECT_EQ(err, "") << c.in;
    EXPECT_EQ(t.FormatRFC3339Nano(), c.want) << c.in;
    EXPECT_EQ(t.Zone(), c.zone) << c.in;
  }
  // A date alone matches no layout, and "13:04PM" exceeds the 12-hour clock.
  for (std::string bad : {"yesterday", "", "2006-01-02", "13:04PM"}) {
    EXPECT_EQ(decodeOne<base::Time>({bad}).second, "malformed time value: " + std::string("\"") + bad + "\"");
  }
}

// The count error arrives as a Usage with a null Cmd, ready for withCommand to fill in.
TEST(DecodeValue, ScalarsTakeExactlyOneValue) {
  for (auto [values, want] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{}, "not enough arguments, expected 1 but got 0"},
           {{"a", "b"}, "too many arguments, expected 1 but got 2"},
       }) {
    std::string s;
    base::Error err = makeValueDecoder<std::string>()(&s, values);
    ASSERT_NE(base::Exactly<Usage>(err), nullptr);
    EXPECT_EQ(base::Exactly<Usage>(err)->Err.Text(), want);
    EXPECT_EQ(base::Exactly<Usage>(err)->Cmd, nullptr);
  }
}

TEST(DecodeValue, Hooks) {
  auto [b, err] = decodeOne<sample::blob>({"xyz"});
  EXPECT_EQ(err, "");
  EXPECT_EQ(b.bytes, "bin:xyz");
  EXPECT_EQ(decodeOne<sample::blob>({""}).second, "empty blob");  // the hook's own error, unchanged
  // The type with both hooks is decoded through the text hook.
  EXPECT_EQ(decodeOne<sample::both>({"x"}).first.how, "text");
}

TEST(DecodeSlice, ElementByElement) {
  auto [ints, err] = decodeOne<std::vector<base::Int>>({"1", "0x2", "-3"});
  EXPECT_EQ(err, "");
  EXPECT_EQ(ints, (std::vector<base::Int>{1, 2, -3}));
  // Decoding stops at the first bad element and returns that element's error.
  EXPECT_EQ((decodeOne<std::vector<base::Int>>({"1", "x", "3"}).second),
            "strconv.ParseInt: parsing \"x\": invalid syntax");
  auto [bools, err2] = decodeOne<std::vector<bool>>({"t", "0"});
  EXPECT_EQ(err2, "");
  EXPECT_EQ(bools, (std::vector<bool>{true, false}));

  // decodeSlice appends and never clears, so zero values leave the existing contents in place.
  std::vector<std::string> kept = {"old"};
  EXPECT_FALSE(makeSliceDecoder<std::vector<std::string>>()(&kept, {}));
  EXPECT_EQ(kept, (std::vector<std::string>{"old"}));
}

TEST(DecodeSlice, ListWithOwnHookReadsOneValue) {
  // The whole list is read as one value through its hook, so the element-wise path is bypassed.
  auto [f, err] = decodeOne<sample::flows>({"a::b"});
  EXPECT_EQ(err, "");
  EXPECT_EQ(f, (std::vector<std::string>{"a", "", "b"}));
  for (auto [values, want] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"a", "b"}, "too many arguments, expected 1 but got 2"},
           {{}, "not enough arguments, expected 1 but got 0"},
       }) {
    sample::flows list;
    // A list with its own hook takes exactly one value, just like a scalar.
    base::Error err = makeSliceDecoder<sample::flows>()(&list, values);
    ASSERT_NE(base::Exactly<Usage>(err), nullptr);
    EXPECT_EQ(base::Exactly<Usage>(err)->Err.Text(), want);
  }
}

TEST(DecodeValue, SupportedTypes) {
  // A list of hook types is supported through the element kind, while lists of lists, maps,
  // pointers, long double and char have no matching kind.
  static_assert(isSupportedFieldType<std::vector<sample::flows>>());  // a list of a hook type
  static_assert(!isSupportedFieldType<std::vector<std::vector<std::string>>>());
  static_assert(!isSupportedFieldType<std::map<std::string, std::string>>());
  static_assert(!isSupportedFieldType<int*>());
  static_assert(!isSupportedFieldType<long double>());
  static_assert(!isSupportedFieldType<char>());
}

}  // namespace
}  // namespace cli
