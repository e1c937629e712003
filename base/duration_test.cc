/*
 * Checks the duration text form and its parser against tables of cases: the text each value
 * formats to, the value each valid input parses to, the exact error text for each invalid input,
 * and that formatting then parsing gives back the same value. Both ends of the 64-bit nanosecond
 * range are covered in every direction, because the most negative value has no positive
 * counterpart.
 */
#include "base/duration.h"

#include <gtest/gtest.h>

#include <limits>

namespace base {
namespace {

using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// The two ends of the range differ by one in magnitude, so kMin formats with a fraction ending in
// 808 where kMax ends in 807.
constexpr auto kMin = nanoseconds(std::numeric_limits<std::int64_t>::min());
constexpr auto kMax = nanoseconds(std::numeric_limits<std::int64_t>::max());

TEST(Duration, Format) {
  struct Case {
    Duration d;
    std::string want;
  };
  // Values under a minute drop the hour and minute fields, while any value of a minute or more
  // writes all lower fields, so one hour negated gives "-1h0m0s".
  const Case cases[] = {
      {nanoseconds(0), "0s"},
      {nanoseconds(1), "1ns"},
      {nanoseconds(999), "999ns"},
      {nanoseconds(1500), "1.5\xc2\xb5s"},
      {microseconds(1), "1\xc2\xb5s"},
      {milliseconds(250), "250ms"},
      {nanoseconds(1100000), "1.1ms"},
      {milliseconds(1500), "1.5s"},
      {seconds(1), "1s"},
      {minutes(1), "1m0s"},
      {hours(1) + minutes(2) + seconds(3), "1h2m3s"},
      {hours(72) + minutes(3) + milliseconds(500), "72h3m0.5s"},
      {-hours(1), "-1h0m0s"},
      {-nanoseconds(1), "-1ns"},
      {seconds(1) + nanoseconds(1), "1.000000001s"},
      {kMax, "2562047h47m16.854775807s"},
      {kMin, "-2562047h47m16.854775808s"},
  };
  // The raw count is streamed on failure so that a mismatch names the exact nanosecond value.
  for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.d), c.want) << c.d.count();
  // The fmt formatter specialization passes through FormatDuration, so "{}" must give the same
  // text.
  EXPECT_EQ(fmt::format("{}", Duration(milliseconds(250))), "250ms");
}

TEST(Duration, Parse) {
  struct Case {
    std::string in;
    Duration want;
  };
  // Inputs include explicit signs, a bare leading or trailing decimal point, each unit spelling
  // and a sequence of parts that are summed: "1.5h" is 1.5 × 60 = 90 minutes, and "2h45m" is 165
  // minutes.
  const Case cases[] = {
      {"0", nanoseconds(0)},
      {"-0", nanoseconds(0)},
      {"0s", nanoseconds(0)},
      {"300ms", milliseconds(300)},
      {"1.5h", minutes(90)},
      {"2h45m", hours(2) + minutes(45)},
      {"-1.5s", -milliseconds(1500)},
      {"+5s", seconds(5)},
      {".5s", milliseconds(500)},
      {"5.s", seconds(5)},
      {"1us", microseconds(1)},
      {"1\xc2\xb5s", microseconds(1)},
      {"1\xce\xbcs", microseconds(1)},
      {"1h1m1s1ms1us1ns", hours(1) + minutes(1) + seconds(1) + milliseconds(1) + microseconds(1) + nanoseconds(1)},
      {"0.3333333333333333333h", seconds(1200)},
      {"1.00000000000000000000000000001s", seconds(1)},  // excess fraction digits are dropped
      {"9223372036854775807ns", kMax},
      {"-9223372036854775808ns", kMin},
      {"2562047h47m16.854775807s", kMax},
  };
  for (const auto& c : cases) {
    auto [d, err] = ParseDuration(c.in);
    // err.Text() is empty on success, so the streamed message only has content when a parse fails.
    EXPECT_FALSE(err) << c.in << ": " << err.Text();
    EXPECT_EQ(d.count(), c.want.count()) << c.in;
  }
}

TEST(Duration, ParseErrors) {
  struct Case {
    std::string in, want;
  };
  // Each overflow is refused as a whole, since the sign covers the summed magnitude.
  // "-9223372036854775808ns" alone parses to kMin, but adding "1ns" makes the magnitude
  // 9223372036854775809, one past what a negative value can hold.
  const Case cases[] = {
      {"", R"(time: invalid duration "")"},
      {"-", R"(time: invalid duration "-")"},
      {"s", R"(time: invalid duration "s")"},
      {".s", R"(time: invalid duration ".s")"},
      {"1", R"(time: missing unit in duration "1")"},
      {"1s2", R"(time: missing unit in duration "1s2")"},
      {"1d", R"(time: unknown unit "d" in duration "1d")"},
      {"1 s", R"(time: unknown unit " s" in duration "1 s")"},
      {"3\xc3\xa9", R"(time: unknown unit "\xc3\xa9" in duration "3\xc3\xa9")"},
      {"--1s", R"(time: invalid duration "--1s")"},
      // Beyond the 64-bit nanosecond range: an error, never a wrapped value.
      {"9223372036854775808ns", R"(time: invalid duration "9223372036854775808ns")"},
      {"2562047h47m16.854775808s", R"(time: invalid duration "2562047h47m16.854775808s")"},
      {"-9223372036854775809ns", R"(time: invalid duration "-9223372036854775809ns")"},
      {"3000000h", R"(time: invalid duration "3000000h")"},
      {"99999999999999999999s", R"(time: invalid duration "99999999999999999999s")"},
      {"9223372036854775808ns9223372036854775808ns",
       R"(time: invalid duration "9223372036854775808ns9223372036854775808ns")"},
      {"-9223372036854775808ns1ns", R"(time: invalid duration "-9223372036854775808ns1ns")"},
  };
  for (const auto& c : cases) {
    auto [d, err] = ParseDuration(c.in);
    EXPECT_EQ(err.Text(), c.want) << c.in;
    // A failed parse must also return a zero duration, never a partial sum of the parts read so
    // far.
    EXPECT_EQ(d.count(), 0) << c.in;
  }
}

TEST(Duration, RoundTrip) {
  // The values need every unit, a negative sign, a large hour count and both ends of the range.
  for (Duration d : std::initializer_list<Duration>{nanoseconds(1), nanoseconds(123456789), -minutes(61),
                                                    hours(100000) + nanoseconds(7), kMax, kMin}) {
    auto [back, err] = ParseDuration(FormatDuration(d));
    EXPECT_FALSE(err) << FormatDuration(d);
    // Comparing the values rather than their text shows that no fraction digit is lost on the way
    // through.
    EXPECT_EQ(back, d);
  }
}

}  // namespace
}  // namespace base
