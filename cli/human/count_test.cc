/*
 * Tests Count's formatting, parsing and encodings, and the shared scanning helpers, against fixed
 * cases. The appending path is also checked against referenceCount, an independent model built on
 * std::to_chars, over hand-picked edge values and tens of thousands of seeded random ones. The
 * error tests compare full message texts and also check that wrapped causes stay reachable through
 * As and Is.
 */
#include "cli/human/count.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "base/strconv.h"
#include "cli/human/scan.h"
#include "cli/human/yaml.h"
#include "encoding/json/codec_errors.h"
#include "encoding/json/errors.h"

namespace cli::human {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ftoa divides by scale and keeps fewer decimals as the quotient grows: 12345/1000 = 12.345 keeps
// one decimal, "12.3"; 99.99 keeps one and rounds to "100"; 0.0001 rounds to "0".
TEST(Ftoa, ScalesAndTrims) {
  struct Case {
    double value, scale;
    const char* want;
  } cases[] = {
      {0, 1, "0"},           {1500, 1, "1500"},      {5.5, 1, "5.5"},       {0.25, 1, "0.25"}, {0.0001, 1, "0"},
      {12345, 1000, "12.3"}, {1234567, 1e6, "1.23"}, {99.99, 1, "100"},     {-0.5, 1, "-0.5"}, {10.04, 1, "10"},
      {0.1256, 1000, "0"},   {kInf, 1000, "+Inf"},   {-kInf, 1e15, "-Inf"}, {kNaN, 1, "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(ftoa(c.value, c.scale), c.want) << c.value << " / " << c.scale;
}

// ftoa as std::to_chars gives the fixed digits, apart from the code under test.
std::string referenceFtoa(double value, double scale) {
  // value == 0 also holds for -0.0, so negative zero prints "0".
  if (value == 0) return "0";
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  if (value < 0) return "-" + referenceFtoa(-value, scale);
  const double q = value / scale;
  // Decimals: none from 100 up, one from 10 up, otherwise two for a scaled value and three for an
  // unscaled one. 1234567/1e6 = 1.234567 gives "1.23"; 5.5 at scale 1 gives "5.500", which is
  // trimmed to "5.5".
  const int prec = q >= 100 ? 0 : q >= 10 ? 1 : scale > 1 ? 2 : 3;
  char buf[400];
  // A 400-character buffer holds the fixed digits of even the largest double.
  std::string s(buf, std::to_chars(buf, buf + sizeof buf, q, std::chars_format::fixed, prec).ptr);
  // Trailing zeros are trimmed only after a point, so "100" keeps its zeros, while "0.000" trims
  // to "0".
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

std::string referenceCount(double v) {
  if (!std::isfinite(v)) return referenceFtoa(v, 1);
  const double m = std::fabs(v);
  if (m >= 1e15) return referenceFtoa(v, 1e15) + "P";
  if (m >= 1e12) return referenceFtoa(v, 1e12) + "T";
  if (m >= 1e9) return referenceFtoa(v, 1e9) + "G";
  if (m >= 1e6) return referenceFtoa(v, 1e6) + "M";
  // Mirrors the suffix table: K starts at 10000 but is scaled by 1000.
  if (m >= 10000) return referenceFtoa(v, 1000) + "K";
  return referenceFtoa(v, 1);
}

// Edge values of the appending path: zeros, signs, the ends of int64 and double,
// rounding boundaries of each precision and suffix, non-finite values; then random
// values of every magnitude and random whole counts. Appended after text that has a
// point of its own, which the trimming must leave alone.
TEST(Count, AppendTextAgainstReference) {
  std::vector<double> values = {0,
                                -0.0,
                                1,
                                -1,
                                0.0005,
                                0.0015,
                                0.00049,
                                9.9995,
                                9.9994,
                                99.995,
                                99.949,
                                99.95,
                                999.95,
                                999.5,
                                9999,
                                9999.4,
                                9999.5,
                                10000,
                                10049.99,
                                10050,
                                99950,
                                99949,
                                999499,
                                999500,
                                999999,
                                1e6,
                                1e6 - 1,
                                9.995e6,
                                1e9 - 1,
                                1e12 - 1,
                                1e15 - 1,
                                1e15,
                                9.9995e14,
                                1e18,
                                1e21,
                                1e300,
                                static_cast<double>(std::numeric_limits<std::int64_t>::max()),
                                static_cast<double>(std::numeric_limits<std::int64_t>::min()),
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::lowest(),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::denorm_min(),
                                kInf,
                                -kInf,
                                kNaN};
  // A fixed seed keeps the random values the same on every run.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    const double mantissa = std::uniform_real_distribution<double>(-10, 10)(rng);
    // Mantissas in [-10, 10) scaled by 2^-20 to 2^70 cover every suffix band as well as fractions
    // below one.
    values.push_back(std::ldexp(mantissa, std::uniform_int_distribution<int>(-20, 70)(rng)));
    // Shifting a random 64-bit word right by a random amount gives whole counts of every bit
    // length.
    values.push_back(static_cast<double>(static_cast<std::int64_t>(rng() >> (rng() % 64))));
  }
  for (double v : values) {
    // The prefix has a point of its own, so trimming that reached past the appended digits would
    // show.
    std::string out = "x.5 ";
    Count(v).AppendText(out);
    ASSERT_EQ(out, "x.5 " + referenceCount(v)) << v;
    ASSERT_EQ(Count(v).String(), referenceCount(v)) << v;
    // The prefix ends in a point with no digits after it, which is where trimming back over the
    // existing text would remove it.
    std::string f = "1.";
    appendFtoa(f, v, 1);
    ASSERT_EQ(f, "1." + referenceFtoa(v, 1)) << v;
  }
}

TEST(Count, String) {
  struct Case {
    double value;
    const char* want;
  } cases[] = {
      {0, "0"},         {9999, "9999"},    {10000, "10K"},  {10049, "10K"},     {10051, "10.1K"}, {12345, "12.3K"},
      {123456, "123K"}, {999999, "1000K"}, {1e6, "1M"},     {1234567, "1.23M"}, {2000500, "2M"},  {1.5e9, "1.5G"},
      {2.5e12, "2.5T"}, {1e15, "1P"},      {1e18, "1000P"}, {-12345, "-12.3K"}, {-9999, "-9999"}, {-2000500, "-2M"},
      {1500, "1500"},   {0.25, "0.25"},    {-0.5, "-0.5"},  {kInf, "+Inf"},     {-kInf, "-Inf"},  {kNaN, "NaN"},
  };
  // 10049 is 10.049 thousand, one decimal "10.0", trimmed to "10K"; 2000500 is 2.0005 million,
  // "2.00", trimmed to "2M"; 1e18 has no suffix beyond P, so it prints "1000P".
  for (const auto& c : cases) {
    EXPECT_EQ(Count(c.value).String(), c.want) << c.value;
    EXPECT_EQ(fmt::format("{}", Count(c.value)), c.want) << c.value;
  }
}

TEST(Count, Verbs) {
  struct Case {
    const char* format;
    double value;
    const char* want;
  } cases[] = {
      {"{:d}", 12345, "12345"},
      {"{:d}", 12345.6, "12346"},
      {"{:d}", -2.5, "-3"},
      {"{:d}", 0.4, "0"},
      {"{:d}", kInf, "+Inf"},
      {"{:s}", 12345, "12.3K"},
      {"{:v}", 12345, "12.3K"},
      {"{:#v}", 12345, "human.Count(12345)"},
      {"{:#}", 1e21, "human.Count(1e+21)"},
      {"{:x}", 12345, "%!x(human.Count=12345)"},
      {"{:x}", 1500, "%!x(human.Count=1500)"},
      {"{:e}", 1500, "1.5e+03"},
      {"{:f}", 1500, "1500"},
      {"{:g}", 0.1, "0.1"},
      {"{:E}", 1, "%!E(human.Count=1)"},
      // width, precision, alignment and other flags change nothing
      {"{:10d}", 12345, "12345"},
      {"{:>8}", 12345, "12.3K"},
      {"{:*<8.2}", 12345, "12.3K"},
      {"{:+v}", 12345, "12.3K"},
  };
  // In these cases the empty verb behaves as v, and width, precision, fill and the + flag leave
  // the text unchanged; 'd' rounds half away from zero.
  for (const auto& c : cases) {
    EXPECT_EQ(fmt::format(fmt::runtime(c.format), Count(c.value)), c.want) << c.format << " " << c.value;
  }
  // Two verb letters are rejected at parse time.
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:dd}"), Count(1)), fmt::format_error);
}

TEST(ParseCount, Values) {
  struct Case {
    const char* text;
    double want;
  } cases[] = {
      {"1.5K", 1500}, {"10 K", 10000}, {"2k", 2000}, {"1e3", 1000}, {"-5", -5},    {"12.3K", 12300}, {"1M", 1e6},
      {"3 p", 3e15},  {"7G", 7e9},     {"2t", 2e12}, {"0", 0},      {"inf", kInf}, {"10\tK", 10000}, {"0.5m", 500000},
  };
  // "inf" is all letters and parses whole; "10\tK" shows that any trailing space before the unit
  // is trimmed; "0.5m" shows that lower-case m means mega.
  for (const auto& c : cases) {
    auto [v, err] = ParseCount(c.text);
    EXPECT_FALSE(err) << c.text << ": " << err.Text();
    EXPECT_EQ(v.Float(), c.want) << c.text;
  }
}

TEST(ParseCount, Errors) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"K", R"(malformed count representation: "K": strconv.ParseFloat: parsing "K": invalid syntax)"},
      {"", R"(malformed count representation: "": strconv.ParseFloat: parsing "": invalid syntax)"},
      {"1Ki", R"(malformed count representation: "1Ki")"},
      {"1x", R"(malformed count representation: "1x")"},
      {"1é", R"(malformed count representation: "1é")"},
      {"1.2.3", R"(malformed count representation: "1.2.3": strconv.ParseFloat: parsing "1.2.3": invalid syntax)"},
      {"1e400", R"(malformed count representation: "1e400": strconv.ParseFloat: parsing "1e400": value out of range)"},
      {" 5", R"(malformed count representation: " 5": strconv.ParseFloat: parsing " 5": invalid syntax)"},
      {"1e308K", R"(malformed count representation: "1e308K": value out of range)"},
  };
  // Only space between number and unit is trimmed, so " 5" fails in the number parser; "1é" has a
  // letter unit that is no suffix and fails without the parser's text; "1e308K" parses but
  // overflows when scaled.
  for (const auto& c : cases) {
    auto [v, err] = ParseCount(c.text);
    EXPECT_EQ(err.Text(), c.want) << c.text;
  }
  // the number parser's error and the range sentinel stay reachable
  EXPECT_NE(base::As<base::NumError>(ParseCount("K").err), nullptr);
  EXPECT_TRUE(ParseCount("1e308K").err.Is(base::ErrRange()));
}

TEST(Count, TextRoundTrip) {
  // These values have compact texts that read back to exactly the same double.
  for (double v : {0.0, 1500.0, 12300.0, -12300.0, 2e6, 1.23e9, 0.25, 4e15}) {
    std::string text;
    ASSERT_FALSE(Count(v).MarshalText(&text));
    Count back;
    EXPECT_FALSE(back.UnmarshalText(text)) << text;
    EXPECT_EQ(back.Float(), v) << text;
  }
  // A failed parse leaves the receiver unchanged.
  Count c(7);
  EXPECT_EQ(c.UnmarshalText("1Ki").Text(), R"(malformed count representation: "1Ki")");
  EXPECT_EQ(c.Float(), 7);
}

TEST(Count, JSON) {
  struct Case {
    double value;
    const char* want;
  } cases[] = {{1500, "1500"},  {1.5, "1.5"},   {-0.25, "-0.25"},
               {1e21, "1e+21"}, {1e-7, "1e-7"}, {123456789, "123456789"}};
  for (const auto& c : cases) {
    // MarshalJSON appends, keeping what out already held.
    std::string out = "x";
    EXPECT_FALSE(Count(c.value).MarshalJSON(&out));
    EXPECT_EQ(out, std::string("x") + c.want);
  }
  std::string out;
  base::Error err = Count(kNaN).MarshalJSON(&out);
  EXPECT_EQ(err.Text(), "json: unsupported value: NaN");
  EXPECT_NE(base::As<encoding::json::UnsupportedValueError>(err), nullptr);

  Count c(3);
  EXPECT_FALSE(c.UnmarshalJSON(" 12.5 "));
  EXPECT_EQ(c.Float(), 12.5);
  // "null" is accepted and leaves the value as it was.
  EXPECT_FALSE(c.UnmarshalJSON("null"));
  EXPECT_EQ(c.Float(), 12.5);
  // A JSON string is a type mismatch for the float64 target, while a bare 12K is a syntax error;
  // neither one changes the value.
  err = c.UnmarshalJSON(R"("12K")");
  auto* mismatch = base::As<encoding::json::UnmarshalTypeError>(err);
  ASSERT_NE(mismatch, nullptr);
  EXPECT_EQ(mismatch->Type, "float64");
  EXPECT_NE(base::As<encoding::json::SyntaxError>(c.UnmarshalJSON("12K")), nullptr);
  EXPECT_EQ(c.Float(), 12.5);
}

TEST(Count, YAML) {
  YAML::Node n(Count(12345));
  EXPECT_EQ(n.Scalar(), "12.3K");
  Count c;
  // The YAML scalar is read as compact text, as the ParseCount error text below shows.
  EXPECT_FALSE(UnmarshalYAML(YAML::Load("1.5K"), &c));
  EXPECT_EQ(c.Float(), 1500);
  EXPECT_EQ(YAML::Load("2M").as<Count>().Float(), 2e6);
  // A sequence fails as not a string, and a malformed scalar leaves c at 1500.
  EXPECT_EQ(UnmarshalYAML(YAML::Load("[1]"), &c).Text(), "yaml: cannot unmarshal !!seq into string");
  EXPECT_EQ(UnmarshalYAML(YAML::Load("1Ki"), &c).Text(), R"(malformed count representation: "1Ki")");
  EXPECT_EQ(c.Float(), 1500);
}

TEST(Scan, NumbersAndTokens) {
  struct Case {
    const char* text;
    bool token;  // parseNextToken instead of parseNextNumber
    const char* head;
    const char* rest;
  } cases[] = {
      {"12", false, "12", ""},
      {"-1.5e+3x", false, "-1.5e+3", "x"},
      {"+-3  s", false, "+-3", "s"},
      {"1.5.3", false, "1.5", ".3"},
      {"abc", false, "", "abc"},
      {"1e", false, "1e", ""},
      {"\u0663\u0664s", false, "\u0663\u0664", "s"},
      {"", true, "", ""},
      {"h30m", true, "h", "30m"},
      {"weeks \t3 days", true, "weeks", "3 days"},
      {"5s", true, "5", "s"},
      {"word", true, "word", ""},
      {"\u00b5s", true, "\u00b5s", ""},
      {"s\u00a0x", true, "s", "x"},
  };
  for (const auto& c : cases) {
    // As these cases expect, parseNextNumber takes the longest number-like run, stopping at a
    // second point, and skips space before the rest; parseNextToken takes a run of letters or of
    // digits, where digits of other scripts count and non-breaking space counts as space.
    Scanned s = c.token ? parseNextToken(c.text) : parseNextNumber(c.text);
    EXPECT_EQ(s.token, c.head) << c.text;
    EXPECT_EQ(s.rest, c.rest) << c.text;
  }
  ScannedFloat f = parseFloat("2.5e1 h");
  EXPECT_EQ(f.value, 25);
  EXPECT_EQ(f.rest, "h");
  EXPECT_FALSE(f.err);
  // On "x" no number is scanned, so the parse error quotes the empty text.
  EXPECT_EQ(parseFloat("x").err.Text(), R"(strconv.ParseFloat: parsing "": invalid syntax)");
}

}  // namespace
}  // namespace cli::human
