/*
 * Tests Rate printing per period, its verbs, ParseRate, and the text, JSON and YAML hooks.
 * Printing is checked against fixed texts and also, over edge values and 5000 seeded random
 * magnitudes, against Count's text of the rate times the period in seconds plus the period's
 * label. Parse cases trace as count divided by the unit length in seconds, and failure cases check
 * the exact messages. Decoding failures must leave the previous rate in place.
 */
#include "cli/human/rate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "base/strconv.h"
#include "cli/human/yaml.h"
#include "encoding/json/codec_errors.h"
#include "encoding/json/errors.h"

namespace cli::human {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Count's rounding shows in these texts: 15 per hour is 54000, "54K/h"; 15 per day is 1296000,
// "1.3M/d"; 15 per microsecond is 0.000015, which prints as "0/µs". A zero period falls to the
// nanosecond label with an amount of 0.
TEST(Rate, TextPerPeriod) {
  struct Case {
    double rate;
    Duration period;
    const char* want;
  } cases[] = {
      {15, Second, "15/s"},
      {15, Minute, "900/m"},
      {15, Hour, "54K/h"},
      {15, Day, "1.3M/d"},
      {15, Week, "9.07M/w"},
      {15, Millisecond, "0.015/ms"},
      {15, Microsecond, "0/µs"},
      {15e9, Nanosecond, "15/ns"},
      {0.5, Second, "0.5/s"},
      {15000, Second, "15K/s"},
      {-15, Second, "-15/s"},
      {0, Second, "0/s"},
      // the amount is per period; the label is the largest unit the period reaches
      {15, 2 * Minute, "1800/m"},
      {15, Duration(std::chrono::milliseconds(1500)), "22.5/s"},
      {15, Duration(), "0/ns"},
      // non-finite amounts carry no unit
      {kInf, Minute, "+Inf"},
      {-kInf, Second, "-Inf"},
      {std::numeric_limits<double>::quiet_NaN(), Second, "NaN"},
      {1e308, Week, "+Inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Rate(c.rate).Text(c.period), c.want) << c.rate << " per " << c.period.Nanoseconds();
    // The formatter bound to the same period must print the same text.
    EXPECT_EQ(fmt::format("{}", Rate(c.rate).Formatter(c.period)), c.want);
  }
  EXPECT_EQ(Rate(15000).String(), "15K/s");
}

// AppendText after other text against Count's text of the amount and the period's
// label, for edge rates, periods of every unit and rates of every magnitude.
TEST(Rate, AppendTextAgainstCount) {
  // Each period pairs its length with its length in seconds and the label the printer should
  // choose; 1.5 seconds still takes "/s".
  struct Period {
    Duration length;
    double seconds;
    const char* label;
  } periods[] = {
      {Second, 1, "/s"},
      {Minute, 60, "/m"},
      {Week, 604800, "/w"},
      {Millisecond, 1e-3, "/ms"},
      {Duration(std::chrono::milliseconds(1500)), 1.5, "/s"},
      {Nanosecond, 1e-9, "/ns"},
  };
  std::vector<double> rates = {0,    -0.0,  1,     -1,     0.5,  999.95, 9999.5,
                               1e15, -1e15, 1e308, -1e308, kInf, -kInf,  std::numeric_limits<double>::quiet_NaN()};
  // The fixed seed keeps the random rates the same on every run. Mantissas in [-10, 10) scaled by
  // 2^-40 to 2^70 range from tiny values to ones that overflow when multiplied by a week.
  std::mt19937_64 rng(11);
  for (int i = 0; i < 5000; ++i) {
    rates.push_back(std::ldexp(std::uniform_real_distribution<double>(-10, 10)(rng),
                               std::uniform_int_distribution<int>(-40, 70)(rng)));
  }
  for (const Period& p : periods) {
    for (double r : rates) {
      const double amount = r * p.seconds;
      std::string want = "a.b" + Count(amount).String();
      // The label appears only when both the rate and the amount are finite, matching the two
      // checks in AppendText.
      if (std::isfinite(amount) && std::isfinite(r)) want += p.label;
      // The prefix checks that AppendText appends rather than replaces.
      std::string out = "a.b";
      Rate(r).AppendText(out, p.length);
      ASSERT_EQ(out, want) << r << " per " << p.length.Nanoseconds();
      ASSERT_EQ(Rate(r).Text(p.length), want.substr(3));
    }
  }
  // Without a period, AppendText uses one second, the same as String.
  std::string out;
  Rate(15000).AppendText(out);
  EXPECT_EQ(out, Rate(15000).String());
}

// The float verbs show the per-second value. The last case expects width and precision to leave
// the rate text unchanged.
TEST(Rate, Verbs) {
  struct Case {
    const char* format;
    double value;
    const char* want;
  } cases[] = {
      {"{}", 15, "15/s"},
      {"{:s}", 15, "15/s"},
      {"{:#v}", 15, "human.Rate(15)"},
      {"{:#}", 0.5, "human.Rate(0.5)"},
      {"{:d}", 15, "%!d(human.Rate=15)"},
      {"{:x}", 1.5, "%!x(human.Rate=1.5)"},
      {"{:e}", 15, "1.5e+01"},
      {"{:f}", 0.125, "0.125"},
      {"{:g}", 1e21, "1e+21"},
      {"{:12.3}", 15000, "15K/s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fmt::format(fmt::runtime(c.format), Rate(c.value)), c.want) << c.format;
  }
  // the plain number is per second whatever the period
  EXPECT_EQ(fmt::format("{:e}", Rate(15).Formatter(Minute)), "1.5e+01");
  EXPECT_EQ(fmt::format("{:#v}", Rate(15).Formatter(Minute)), "human.Rate(15)");
  EXPECT_EQ(fmt::format("{:s}", Rate(15).Formatter(Hour)), "54K/h");
}

// Each value is the count divided by the unit in seconds: "7/w" is 7/604800 = 1/86400, and "15/mi"
// is 15/60 = 0.25. The inexact divisions need EXPECT_DOUBLE_EQ.
TEST(ParseRate, Values) {
  struct Case {
    const char* text;
    double want;
  } cases[] = {
      {"15K/s", 15000},
      {"900/m", 15},
      {"15", 15},
      {"2/ms", 2000},
      {"3/µs", 3e6},
      {"15 /s", 15},
      {" 15/s ", 15},
      {"15/second", 15},
      {"15/S", 15},
      {"60/h", 60.0 / 3600},
      {"60/HOUR", 60.0 / 3600},
      {"7/w", 1.0 / 86400},
      {"86400/d", 1},
      {"15/mi", 0.25},
      {"2/mil", 2000},
      {"4/us", 4e6},
      {"5/ns", 5e9},
      {"5/nano", 5e9},
      {"1K/microsecond", 1e9},
  };
  for (const auto& c : cases) {
    auto [r, err] = ParseRate(c.text);
    EXPECT_FALSE(err) << c.text << ": " << err.Text();
    EXPECT_DOUBLE_EQ(r.Float(), c.want) << c.text;
  }
}

// Unit words must be prefixes of the singular names, so "seconds" and "weeks" fail. A space after
// the slash is not trimmed, and the exact short forms are case-sensitive.
TEST(ParseRate, Errors) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"15/seconds", R"(malformed unit representation: "15/seconds")"},
      {"15/ s", R"(malformed unit representation: "15/ s")"},
      {"15/mo", R"(malformed unit representation: "15/mo")"},
      {"15/MS", R"(malformed unit representation: "15/MS")"},
      {"15/weeks", R"(malformed unit representation: "15/weeks")"},
      {"x/s", R"(malformed rate representation: "x/s")"},
      {"1Ki/s", R"(malformed rate representation: "1Ki/s")"},
      {"/s", R"(malformed rate representation: "/s")"},
      {"1e300/ns", R"(malformed rate representation: "1e300/ns": value out of range)"},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseRate(c.text).err.Text(), c.want) << c.text;
}

TEST(Rate, TextRoundTripAndHooks) {
  // The one-second text of each value must parse back to exactly the same number.
  for (double v : {0.0, 0.5, 15.0, 15000.0, -2e6}) {
    std::string text;
    ASSERT_FALSE(Rate(v).MarshalText(&text));
    Rate back;
    EXPECT_FALSE(back.UnmarshalText(text)) << text;
    EXPECT_EQ(back.Float(), v) << text;
  }
  std::string json;
  EXPECT_FALSE(Rate(15000).MarshalJSON(&json));
  EXPECT_EQ(json, "15000");
  Rate r;
  EXPECT_FALSE(r.UnmarshalJSON("2.5"));
  EXPECT_EQ(r.Float(), 2.5);
  // A JSON bool fails as a float64 mismatch and keeps 2.5.
  base::Error err = r.UnmarshalJSON("true");
  auto* mismatch = base::As<encoding::json::UnmarshalTypeError>(err);
  ASSERT_NE(mismatch, nullptr);
  EXPECT_EQ(mismatch->Type, "float64");
  EXPECT_EQ(r.Float(), 2.5);
  // Infinity cannot be written as JSON. The failed marshal adds nothing, so the buffer still holds
  // the earlier "15000".
  err = Rate(kInf).MarshalJSON(&json);
  EXPECT_NE(base::As<encoding::json::UnsupportedValueError>(err), nullptr);
  EXPECT_EQ(json, "15000");

  // YAML uses the one-second text in both directions and reports ParseRate's error.
  EXPECT_EQ(YAML::Node(Rate(15000)).Scalar(), "15K/s");
  EXPECT_FALSE(UnmarshalYAML(YAML::Load("900/m"), &r));
  EXPECT_EQ(r.Float(), 15);
  EXPECT_EQ(UnmarshalYAML(YAML::Load("x/s"), &r).Text(), R"(malformed rate representation: "x/s")");
}

}  // namespace
}  // namespace cli::human
