/*
 * Tests parsing and printing of Duration against fixed noon reference moments, so that calendar
 * months and years have known lengths. Table tests run each input through ParseDurationUntil or
 * through a Formatter bound to a reference moment, and check exact nanosecond counts or exact
 * texts and error strings. Later tests check the truncating unit getters, saturating arithmetic,
 * round trips of the all-parts texts, and the JSON, text and YAML hooks, including that a failed
 * decode leaves the value unchanged. A last test feeds malformed, huge and many-part inputs to
 * ParseCount, ParseRate and ParseDurationUntil and compares only error prefixes.
 */
#include "cli/human/duration.h"

#include <gtest/gtest.h>

#include <limits>

#include "base/strconv.h"
#include "cli/human/yaml.h"
#include "encoding/json/errors.h"

namespace cli::human {
namespace {

// Reference moments, all at noon UTC. 2023 is a common year, 2024 a leap year.
const base::Time kMar15 = base::Time::Date(2023, 3, 15, 12, 0, 0, 0);
// The 31st cases make one month back land on a day February lacks, and the leap-year twins show
// the same text giving one day more.
const base::Time kMar31 = base::Time::Date(2023, 3, 31, 12, 0, 0, 0);
const base::Time kLeapMar15 = base::Time::Date(2024, 3, 15, 12, 0, 0, 0);
const base::Time kLeapMar31 = base::Time::Date(2024, 3, 31, 12, 0, 0, 0);

// The ends of the nanosecond range: texts of either end read "a while", and their calendar counts
// come to about 292 years.
constexpr std::int64_t kMaxNs = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinNs = std::numeric_limits<std::int64_t>::min();

// Each case parses against its own reference, which months and years need and other units ignore.
// Traces: "-1h +30m" is -60 + 30 = -30 minutes because an explicit sign stops the leading one;
// "1.5y" at kMar15 is 365 days back to 15 March 2022 plus 181 days back to 15 September 2021, 546
// days; "1mo 1d" is 28 + 1 = 29 days.
TEST(ParseDuration, Values) {
  struct Case {
    const char* text;
    const base::Time* now;
    Duration want;
  } cases[] = {
      {"0", &kMar15, Duration()},
      {"0s", &kMar15, Duration()},
      {"", &kMar15, Duration()},
      {"1h30m", &kMar15, 90 * Minute},
      {"1h 30m", &kMar15, 90 * Minute},
      {"1.5h", &kMar15, 90 * Minute},
      {"-5m", &kMar15, -5 * Minute},
      {"-1h30m", &kMar15, -90 * Minute},  // the leading sign covers the unsigned numbers after it
      {"-1h +30m", &kMar15, -30 * Minute},
      {"1h -30m", &kMar15, 30 * Minute},
      {"2 weeks 3 days", &kMar15, 17 * Day},
      {"2e3s", &kMar15, 2000 * Second},
      {"1W", &kMar15, Week},
      {"250ms", &kMar15, 250 * Millisecond},
      {"1us", &kMar15, Microsecond},
      {"1µs", &kMar15, Microsecond},
      {"7ns", &kMar15, 7 * Nanosecond},
      {"1mi", &kMar15, Minute},
      {"1mil", &kMar15, Millisecond},
      {"1mic", &kMar15, Microsecond},
      {"1n", &kMar15, Nanosecond},
      {"1 Hour 2 Minutes 3 Seconds", &kMar15, 3723 * Second},
      {"1.0000000005s", &kMar15, Second},  // truncated toward zero
      {"-1.5ns", &kMar15, -1 * Nanosecond},
      // calendar months and years go back from the reference moment
      {"1 month", &kMar15, 28 * Day},
      {"1 month", &kLeapMar15, 29 * Day},
      {"1mo", &kMar31, 28 * Day},      // back to "31 February", which is 3 March
      {"1mo", &kLeapMar31, 29 * Day},  // 2 March in a leap year
      {"1.5mo", &kMar15, 42 * Day},    // one month and 14 days
      {"-1mo", &kMar15, -31 * Day},    // forward to 15 April
      {"1y", &kMar15, 365 * Day},
      {"1y", &kLeapMar15, 366 * Day},
      {"1.5y", &kMar15, 546 * Day},  // one year and six months
      {"1mo 1d", &kMar15, 29 * Day},
  };
  for (const auto& c : cases) {
    auto [d, err] = ParseDurationUntil(c.text, *c.now);
    EXPECT_FALSE(err) << c.text << ": " << err.Text();
    EXPECT_EQ(d.Nanoseconds(), c.want.Nanoseconds()) << c.text;
  }
}

// All cases parse against kMar15. Exact short forms are case-sensitive, so "MS" fails even though
// unit words match in any case. A leading space reaches the number parser as an empty number. The
// range cases cover a single part past the 64-bit span (300 years exceeds about 292) and sums that
// overflow, which parsing rejects while operator+ would saturate.
TEST(ParseDuration, Errors) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"5x", R"(malformed duration: 5x: unkonwn time unit "x")"},
      {"5", R"(malformed duration: 5: unkonwn time unit "")"},
      {"5 ", R"(malformed duration: 5 : unkonwn time unit "")"},
      {"1h5", R"(malformed duration: 1h5: unkonwn time unit "")"},
      {"5 6s", R"(malformed duration: 5 6s: unkonwn time unit "6")"},
      {"5MS", R"(malformed duration: 5MS: unkonwn time unit "MS")"},
      {"5seconds2", R"(malformed duration: 5seconds2: unkonwn time unit "")"},
      {" 5s", R"(malformed duration:  5s: strconv.ParseFloat: parsing "": invalid syntax)"},
      {"h", R"(malformed duration: h: strconv.ParseFloat: parsing "": invalid syntax)"},
      {"--5s", R"(malformed duration: --5s: strconv.ParseFloat: parsing "--5": invalid syntax)"},
      {"1e400s", R"(malformed duration: 1e400s: strconv.ParseFloat: parsing "1e400": value out of range)"},
      {"1e10w", "malformed duration: 1e10w: value out of range"},
      {"300y", "malformed duration: 300y: value out of range"},
      {"1e9mo", "malformed duration: 1e9mo: value out of range"},
      {"-1e30y", "malformed duration: -1e30y: value out of range"},
      {"200y 200y", "malformed duration: 200y 200y: value out of range"},
      {"9223372036854775807ns 1ns", "malformed duration: 9223372036854775807ns 1ns: value out of range"},
  };
  for (const auto& c : cases) {
    auto [d, err] = ParseDurationUntil(c.text, kMar15);
    EXPECT_EQ(err.Text(), c.want) << c.text;
  }
  // A range failure must still be identifiable as base::ErrRange behind the message prefix, and a
  // number failure as a base::NumError.
  EXPECT_TRUE(ParseDurationUntil("1e10w", kMar15).err.Is(base::ErrRange()));
  EXPECT_NE(base::As<base::NumError>(ParseDurationUntil(" 5s", kMar15).err), nullptr);
}

// Every text uses a Formatter bound to kMar15, so months and years are fixed. The cases expect
// positive spans of a day or more to keep only their largest part by default. Shorter spans and
// negative ones keep up to three. With ".0", 400 days goes 365 days back to 15 March 2022, then 28
// days to 15 February, leaving 7 days: "1y1mo1w". Verbs outside the listed ones print the raw
// count in the "%!d(...)" form.
TEST(Duration, Texts) {
  struct Case {
    Duration d;
    const char* format;
    const char* want;
  } cases[] = {
      {3723 * Second, "{}", "1h2m3s"},
      {90 * Second, "{}", "1m30s"},
      {2500 * Millisecond, "{}", "2s500ms"},
      {3 * Day + 4 * Hour, "{}", "3d"},
      {10 * Day, "{}", "1w"},
      {7 * Day, "{}", "1w"},
      {6 * Day + 23 * Hour, "{}", "6d"},
      {Nanosecond, "{}", "1ns"},
      {Microsecond, "{}", "1µs"},
      {Duration(), "{}", "0s"},
      {Duration(kMaxNs), "{}", "a while"},
      {Duration(kMinNs), "{:+}", "a while"},
      {-90 * Second, "{}", "-1m30s"},
      {-(3 * Day + 4 * Hour), "{}", "-3d4h"},  // a negative span keeps the default of 3 parts
      {Hour + 1500 * Millisecond, "{}", "1h1s500ms"},
      {Hour + Millisecond + Nanosecond, "{}", "1h1ms1ns"},
      {45 * Day, "{}", "1mo"},
      {45 * Day, "{:.0}", "1mo2w3d"},
      {400 * Day, "{:.0}", "1y1mo1w"},
      {400 * Day + 3 * Hour + 7 * Second, "{:.0}", "1y1mo1w3h7s"},
      {31 * Day, "{:.0}", "1mo3d"},
      {30 * Day, "{:.0}", "4w2d"},
      // verbs
      {3723 * Second, "{:s}", "1h2m3s"},
      {3723 * Second, "{:+}", "1 hour"},
      {3723 * Second, "{:+v}", "1 hour"},
      {3723 * Second, "{:+.2}", "1 hour 2 minutes"},
      {3723 * Second, "{:+.0}", "1 hour 2 minutes 3 seconds"},
      {3723 * Second, "{:.1}", "1h"},
      {3723 * Second, "{:#}", "human.Duration(3723000000000)"},
      {-3723 * Second, "{:#v}", "human.Duration(-3723000000000)"},
      {3723 * Second, "{:d}", "%!d(human.Duration=3723000000000)"},
      {-Second, "{:x}", "%!x(human.Duration=-1000000000)"},
      {2 * Week, "{:+}", "2 weeks"},
      {Week, "{:+}", "1 week"},
      {Microsecond, "{:+}", "1 microsecond"},
      {Duration(), "{:+}", "0 seconds"},
      {400 * Day, "{:+.0}", "1 year 1 month 1 week"},
      {800 * Day, "{:+}", "2 years"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fmt::format(fmt::runtime(c.format), c.d.Formatter(kMar15)), c.want)
        << c.format << " " << c.d.Nanoseconds();
  }
  // Text is not the "+" verb: at kMar15 it gives all three parts of 3723 seconds where "{:+}"
  // gives one, yet 45 days still reads as a single month.
  EXPECT_EQ((3723 * Second).Text(kMar15), "1 hour 2 minutes 3 seconds");
  EXPECT_EQ((45 * Day).Text(kMar15), "1 month");
  EXPECT_EQ((90 * Second).String(), "1m30s");
  // A bare Duration is formatted against the current local time, which cannot matter here because
  // 90 seconds has no calendar part.
  EXPECT_EQ(fmt::format("{:+.2}", 90 * Second), "1 minute 30 seconds");
}

// Months and Years count whole calendar units back from the reference, or forward for negative
// spans. 28 days before 15 March 2023 is exactly 15 February, one month, and a nanosecond less
// makes none. 365 days before 15 March 2024 crosses 29 February and stops at 16 March 2023, so it
// gives 11 months and no year.
TEST(Duration, CalendarCounts) {
  struct Case {
    Duration d;
    const base::Time* now;
    std::int64_t months, years;
  } cases[] = {
      {Duration(), &kMar15, 0, 0},
      {28 * Day, &kMar15, 1, 0},
      {28 * Day - Nanosecond, &kMar15, 0, 0},
      {29 * Day, &kLeapMar15, 1, 0},
      {-31 * Day, &kMar15, -1, 0},  // forward: 15 March to 15 April
      {-30 * Day, &kMar15, 0, 0},
      {365 * Day, &kMar15, 12, 1},
      {366 * Day, &kLeapMar15, 12, 1},
      {365 * Day, &kLeapMar15, 11, 0},
      {Duration(kMaxNs), &kMar15, 3507, 292},
      {Duration(kMinNs), &kMar15, -3507, -292},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.d.Months(*c.now), c.months) << c.d.Nanoseconds();
    EXPECT_EQ(c.d.Years(*c.now), c.years) << c.d.Nanoseconds();
  }
  // The unit getters truncate toward zero: -90 minutes is -1 hour, and 13 days is 1 week.
  Duration d = -90 * Minute;
  EXPECT_EQ(d.Hours(), -1);
  EXPECT_EQ(d.Minutes(), -90);
  EXPECT_EQ((13 * Day).Weeks(), 1);
  EXPECT_EQ((1500 * Microsecond).Milliseconds(), 1);
  EXPECT_EQ(Duration(std::chrono::hours(2)), 2 * Hour);
  // One second past the maximum stays at the maximum, and a product whose true sign is negative
  // clamps to the minimum.
  EXPECT_EQ(Duration(kMaxNs) + Second, Duration(kMaxNs));
  EXPECT_EQ(kMaxNs * (-2 * Second), Duration(kMinNs));
}

// Each span is printed with all parts, in short and long names, at kMar15 and parsed back at the
// same moment. The moment must match, or the month and year parts would stand for other lengths.
TEST(Duration, TextRoundTrip) {
  Duration spans[] = {Nanosecond,          3723 * Second, Hour + Millisecond + Nanosecond, -(6 * Day + 5 * Microsecond),
                      17 * Day + 3 * Hour, 400 * Day};
  for (Duration d : spans) {
    for (const char* format : {"{:.0}", "{:+.0}"}) {
      std::string text = fmt::format(fmt::runtime(format), d.Formatter(kMar15));
      auto [back, err] = ParseDurationUntil(text, kMar15);
      EXPECT_FALSE(err) << text << ": " << err.Text();
      EXPECT_EQ(back, d) << text;
    }
  }
  // the text hooks use the long names and the current time
  std::string text;
  // MarshalText writes the long names with all parts, as the expected text shows.
  ASSERT_FALSE((3723 * Second).MarshalText(&text));
  EXPECT_EQ(text, "1 hour 2 minutes 3 seconds");
  Duration d;
  EXPECT_FALSE(d.UnmarshalText(text));
  EXPECT_EQ(d, 3723 * Second);
  // A failed UnmarshalText returns the parse error and leaves the previous value in place.
  EXPECT_EQ(d.UnmarshalText("5x").Text(), R"(malformed duration: 5x: unkonwn time unit "x")");
  EXPECT_EQ(d, 3723 * Second);
}

// JSON carries the raw nanosecond count. A fraction, a string and a number beyond int64 each fail
// as a type mismatch against int64 and keep the earlier -42.
TEST(Duration, JSONAndYAML) {
  std::string json;
  EXPECT_FALSE((3723 * Second).MarshalJSON(&json));
  EXPECT_EQ(json, "3723000000000");
  Duration d;
  EXPECT_FALSE(d.UnmarshalJSON("-42"));
  EXPECT_EQ(d.Nanoseconds(), -42);
  for (const char* json : {"1.5", R"("1h")", "1e30"}) {
    base::Error err = d.UnmarshalJSON(json);
    auto* mismatch = base::As<encoding::json::UnmarshalTypeError>(err);
    ASSERT_NE(mismatch, nullptr) << json;
    EXPECT_EQ(mismatch->Type, "int64");
  }
  EXPECT_EQ(d.Nanoseconds(), -42);

  // YAML uses a different text: 1.5 seconds is "1.5s" rather than "1s500ms". Its decoder rejects
  // "1d", which ParseDurationUntil accepts, and again leaves the value unchanged.
  EXPECT_EQ(YAML::Node(3723 * Second).Scalar(), "1h2m3s");
  EXPECT_EQ(YAML::Node(1500 * Millisecond).Scalar(), "1.5s");
  EXPECT_FALSE(UnmarshalYAML(YAML::Load("90m"), &d));
  EXPECT_EQ(d, 90 * Minute);
  EXPECT_EQ(UnmarshalYAML(YAML::Load("1d"), &d).Text(), R"(time: unknown unit "d" in duration "1d")");
  EXPECT_EQ(d, 90 * Minute);
}

}  // namespace
}  // namespace cli::human

namespace cli::human {
namespace {

// The inputs are an invalid byte, an embedded NUL, 100000 digits, a 10001-character exponent and
// 10000 parts. Only error prefixes are compared because the full texts echo the huge inputs. Every
// case must fail as a count and as a rate, and the many-parts text is the only one that parses as
// a duration.
TEST(Parsers, HostileTexts) {
  std::string manyDigits(100000, '9');
  std::string manyParts;
  for (int i = 0; i < 10000; ++i) manyParts += "1s";
  struct Case {
    std::string text;
    const char* countPrefix;  // expected error prefixes; "" for success
    const char* durationPrefix;
  } cases[] = {
      {"\xff", R"(malformed count representation: "\xff": )", "malformed duration: \xff: strconv.ParseFloat"},
      {"1\xffK", R"(malformed count representation: "1\xffK")", "malformed duration: 1\xffK: unkonwn time unit"},
      {std::string("5\0s", 3), R"(malformed count representation: "5\x00s")", "malformed duration: 5"},
      {manyDigits + "K", R"(malformed count representation: ")", "malformed duration: "},
      {manyDigits, R"(malformed count representation: ")", "malformed duration: "},
      {"1" + std::string(10000, 'e'), R"(malformed count representation: ")", "malformed duration: "},
      {manyParts, R"(malformed count representation: ")", ""},
  };
  for (const auto& c : cases) {
    std::string_view text = c.text;
    EXPECT_EQ(ParseCount(text).err.Text().rfind(c.countPrefix, 0), 0u) << ParseCount(text).err.Text();
    EXPECT_TRUE(ParseRate(text).err) << text.substr(0, 20);
    auto [d, err] = ParseDurationUntil(text, base::Time::Date(2023, 3, 15, 12, 0, 0, 0));
    EXPECT_EQ(err.Text().rfind(c.durationPrefix, 0), 0u) << err.Text().substr(0, 80);
  }
  // A zero reference moment is enough because seconds never consult the calendar: 10000 parts of
  // "1s" sum to 10000 seconds.
  EXPECT_EQ(ParseDurationUntil(manyParts, base::Time()).value, 10000 * Second);
}

}  // namespace
}  // namespace cli::human
