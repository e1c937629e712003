/*
 * Checks the number and boolean parsers and the float formatter against tables of inputs, expected
 * values and expected error kinds. Each parse case checks the value as well as the error, so a
 * failing parse must still return its defined value: the nearest bound on range errors and 0 on
 * syntax errors. Separate tests pin the exact error texts, check that shortest float output parses
 * back to the same double, and compare fixed notation with std::to_chars over many values.
 */
#include "base/strconv.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace base {
namespace {

// The outcome a case expects; ExpectErr maps each one to a check on the returned error.
enum Want { kOK, kSyntax, kRange };

// Matches by sentinel identity through Is, not by text, so wrapped NumErrors still match; the
// messages themselves are checked in ErrorTexts.
void ExpectErr(const Error& err, Want want, const std::string& in) {
  switch (want) {
    case kOK:
      EXPECT_FALSE(err) << in << ": " << err.Text();
      break;
    case kSyntax:
      EXPECT_TRUE(err.Is(ErrSyntax())) << in << ": " << err.Text();
      break;
    case kRange:
      EXPECT_TRUE(err.Is(ErrRange())) << in << ": " << err.Text();
      break;
  }
}

// On overflow the value is clamped to the bit size's bound, e.g. "300" with bits 8 gives 127 and
// "-129" gives -128; bits 0 acts as 64. In base 36, "zz" is 35*36+35 = 1295.
TEST(ParseInt, Table) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::string in;
    int base, bits;
    std::int64_t want;
    Want err;
  };
  const Case cases[] = {
      {"0", 0, 64, 0, kOK},
      {"-5", 0, 64, -5, kOK},
      {"+5", 0, 64, 5, kOK},
      {"0x10", 0, 64, 16, kOK},
      {"0XfF", 0, 64, 255, kOK},
      {"010", 0, 64, 8, kOK},
      {"0o17", 0, 64, 15, kOK},
      {"0O17", 0, 64, 15, kOK},
      {"0b101", 0, 64, 5, kOK},
      {"-0b101", 0, 64, -5, kOK},
      {"1_000", 0, 64, 1000, kOK},
      {"0x_1f", 0, 64, 31, kOK},
      {"0_7", 0, 64, 7, kOK},
      {"08", 0, 64, 0, kSyntax},
      {"0b2", 0, 64, 0, kSyntax},
      {"0x", 0, 64, 0, kSyntax},
      {"_1", 0, 64, 0, kSyntax},
      {"1__0", 0, 64, 0, kSyntax},
      {"1_", 0, 64, 0, kSyntax},
      {"-_1", 0, 64, 0, kSyntax},
      {"1_000", 10, 64, 0, kSyntax},  // underscores only with base 0
      {"", 0, 64, 0, kSyntax},
      {"-", 0, 64, 0, kSyntax},
      {"--5", 0, 64, 0, kSyntax},
      {" 1", 0, 64, 0, kSyntax},
      {"1.0", 0, 64, 0, kSyntax},
      {"ff", 16, 64, 255, kOK},
      {"zz", 36, 64, 35 * 36 + 35, kOK},
      {"9223372036854775807", 0, 64, kMax, kOK},
      {"9223372036854775808", 0, 64, kMax, kRange},
      {"-9223372036854775808", 0, 0, kMin, kOK},
      {"-9223372036854775809", 0, 64, kMin, kRange},
      {"99999999999999999999999", 0, 64, kMax, kRange},
      {"127", 0, 8, 127, kOK},
      {"128", 0, 8, 127, kRange},
      {"-128", 0, 8, -128, kOK},
      {"-129", 0, 8, -128, kRange},
      {"300", 0, 8, 127, kRange},
      {"40000", 0, 16, 32767, kRange},
      {"-2147483649", 0, 32, -2147483648LL, kRange},
  };
  for (const auto& c : cases) {
    // Result unpacks into the value and the error.
    auto [v, err] = ParseInt(c.in, c.base, c.bits);
    EXPECT_EQ(v, c.want) << c.in;
    ExpectErr(err, c.err, c.in);
  }
}

// Every case parses with base 0; a sign of either kind is a syntax error. "0xFFFFFFFFFFFFFFFFF"
// has 17 hex digits (68 bits), so it overflows and clamps to the maximum.
TEST(ParseUint, Table) {
  struct Case {
    std::string in;
    int bits;
    std::uint64_t want;
    Want err;
  };
  const Case cases[] = {
      {"18446744073709551615", 64, ~std::uint64_t{0}, kOK},
      {"18446744073709551616", 64, ~std::uint64_t{0}, kRange},
      {"0xFFFFFFFFFFFFFFFFF", 64, ~std::uint64_t{0}, kRange},
      {"255", 8, 255, kOK},
      {"256", 8, 255, kRange},
      {"65536", 16, 65535, kRange},
      {"-5", 64, 0, kSyntax},
      {"+5", 64, 0, kSyntax},
      {"0b1_1", 64, 3, kOK},
  };
  for (const auto& c : cases) {
    auto [v, err] = ParseUint(c.in, 0, c.bits);
    EXPECT_EQ(v, c.want) << c.in;
    ExpectErr(err, c.err, c.in);
  }
}

// The function name, the input quoted with escapes ("x\n" keeps its backslash-n) and the cause
// form the text; an invalid base gets its own cause instead of a sentinel.
TEST(ParseNumbers, ErrorTexts) {
  EXPECT_EQ(ParseInt("08", 0, 64).err.Text(), R"(strconv.ParseInt: parsing "08": invalid syntax)");
  EXPECT_EQ(ParseInt("300", 0, 8).err.Text(), R"(strconv.ParseInt: parsing "300": value out of range)");
  EXPECT_EQ(ParseUint("-1", 0, 64).err.Text(), R"(strconv.ParseUint: parsing "-1": invalid syntax)");
  EXPECT_EQ(ParseFloat("x\n", 64).err.Text(), R"(strconv.ParseFloat: parsing "x\n": invalid syntax)");
  EXPECT_EQ(ParseBool("yes").err.Text(), R"(strconv.ParseBool: parsing "yes": invalid syntax)");
  EXPECT_EQ(ParseInt("1", 1, 64).err.Text(), R"(strconv.ParseInt: parsing "1": invalid base 1)");
  Error err = ParseInt("-x", 0, 64).err;
  // As recovers the concrete NumError so its fields can be read.
  auto* ne = As<NumError>(err);
  ASSERT_NE(ne, nullptr);
  EXPECT_EQ(ne->Func, "strconv.ParseInt");
  EXPECT_EQ(ne->Num, "-x");
}

// Only the listed spellings are accepted: mixed case such as "tRUE" and surrounding spaces are
// rejected.
TEST(ParseBool, Table) {
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) {
    auto [v, err] = ParseBool(t);
    EXPECT_TRUE(v && !err) << t;
  }
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"}) {
    auto [v, err] = ParseBool(f);
    EXPECT_TRUE(!v && !err) << f;
  }
  for (const char* bad : {"", "yes", "tRUE", "2", " true"}) EXPECT_TRUE(ParseBool(bad).err.Is(ErrSyntax())) << bad;
}

// Underflow quietly gives 0, while overflow gives ±inf with ErrRange. A zero mantissa with a huge
// exponent is still 0. Hexadecimal needs a 'p' exponent, and in "0x1e3" the 'e' is a hex digit.
// With bits 32, "16777217" (2^24+1) lies halfway between two floats and rounds to the even one,
// 2^24.
TEST(ParseFloat, Table) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string in;
    int bits;
    double want;
    Want err;
  };
  const Case cases[] = {
      {"1.5", 64, 1.5, kOK},
      {"-1e6", 64, -1e6, kOK},
      {".5", 64, 0.5, kOK},
      {"5.", 64, 5, kOK},
      {"+1E-2", 64, 0.01, kOK},
      {"0x1p-2", 64, 0.25, kOK},
      {"0X1.8P+1", 64, 3, kOK},
      {"-0x.8p1", 64, -1, kOK},
      {"inf", 64, inf, kOK},
      {"+Inf", 64, inf, kOK},
      {"-infinity", 64, -inf, kOK},
      {"INFINITY", 64, inf, kOK},
      {"1_000.5", 64, 1000.5, kOK},
      {"0x_1p0", 64, 1, kOK},
      {"1e1_0", 64, 1e10, kOK},
      {"1e-400", 64, 0, kOK},  // underflow is not an error
      {"1e400", 64, inf, kRange},
      {"-1e400", 64, -inf, kRange},
      {"0x1p1024", 64, inf, kRange},
      {"0e99999999999999", 64, 0, kOK},
      {"1e99999999999999999999", 64, inf, kRange},
      // Halfway between the largest double and 2^1024 rounds up, out of range.
      {"179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096330286416"
       "692887910946555547851940402630657488671505820681908902000708383676273854845817711531764475730270069855571366959"
       "622842914819860834936475292719074168444365510704342711559699508093042880177904174497792",
       64, inf, kRange},
      {"infin", 64, 0, kSyntax},
      {"-nan", 64, 0, kSyntax},
      {"1__0", 64, 0, kSyntax},
      {"_1", 64, 0, kSyntax},
      {"1_", 64, 0, kSyntax},
      {"1e", 64, 0, kSyntax},
      {"1e+", 64, 0, kSyntax},
      {".", 64, 0, kSyntax},
      {"0x1", 64, 0, kSyntax},  // hexadecimal needs an exponent
      {"0x1e3", 64, 0, kSyntax},
      {"1.2.3", 64, 0, kSyntax},
      {"", 64, 0, kSyntax},
      {"1 ", 64, 0, kSyntax},
      {"0.1", 32, static_cast<double>(0.1f), kOK},
      {"16777217", 32, 16777216, kOK},
      {"3.4028235e38", 32, static_cast<double>(std::numeric_limits<float>::max()), kOK},
      {"1e39", 32, inf, kRange},
      {"1e-50", 32, 0, kOK},
  };
  for (const auto& c : cases) {
    auto [v, err] = ParseFloat(c.in, c.bits);
    EXPECT_EQ(v, c.want) << c.in;
    ExpectErr(err, c.err, c.in);
  }
  // NaN is checked with isnan, because NaN never compares equal.
  for (const char* nan : {"nan", "NaN", "NAN"}) {
    auto [v, err] = ParseFloat(nan, 64);
    EXPECT_TRUE(std::isnan(v) && !err) << nan;
  }
  // -0 equals 0 under ==, so only signbit shows the sign was kept.
  EXPECT_TRUE(std::signbit(ParseFloat("-0", 64).value));
}

// Shortest 'g' switches to exponent form for exponents of 6 and up or below -4, so 100000 stays
// fixed but 1e6 does not. A 'g' precision counts significant digits and drops trailing zeros. 'e'
// writes at least two exponent digits. Inf and NaN ignore fmt and prec.
TEST(FormatFloat, Table) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double v;
    char fmt;
    int prec, bits;
    std::string want;
  };
  const Case cases[] = {
      {1e6, 'g', -1, 64, "1e+06"},
      {100000, 'g', -1, 64, "100000"},
      {123456789, 'g', -1, 64, "1.23456789e+08"},
      {1e20, 'g', -1, 64, "1e+20"},
      {12, 'g', -1, 64, "12"},
      {1.5, 'g', -1, 64, "1.5"},
      {0.0001, 'g', -1, 64, "0.0001"},
      {0.00001, 'g', -1, 64, "1e-05"},
      {0, 'g', -1, 64, "0"},
      {-0.0, 'g', -1, 64, "-0"},
      {5e-324, 'g', -1, 64, "5e-324"},
      {1.7976931348623157e308, 'g', -1, 64, "1.7976931348623157e+308"},
      {1e6, 'G', -1, 64, "1E+06"},
      {0.1, 'g', -1, 32, "0.1"},
      {static_cast<double>(0.1f), 'g', -1, 64, "0.10000000149011612"},
      {100, 'g', 5, 64, "100"},
      {1, 'g', 3, 64, "1"},
      {123456, 'g', 3, 64, "1.23e+05"},
      {0.000012345, 'g', 2, 64, "1.2e-05"},
      {2.5, 'g', 0, 64, "2"},
      {3, 'e', -1, 64, "3e+00"},
      {0, 'e', -1, 64, "0e+00"},
      {1234.5678, 'e', 2, 64, "1.23e+03"},
      {1, 'e', 3, 64, "1.000e+00"},
      {1e100, 'e', -1, 64, "1e+100"},
      {1e-100, 'E', -1, 64, "1E-100"},
      {0.125, 'e', 1, 64, "1.2e-01"},  // halfway rounds to even
      {1.5, 'f', -1, 64, "1.5"},
      {1e21, 'f', -1, 64, "1000000000000000000000"},
      {1e-7, 'f', -1, 64, "0.0000001"},
      {0.125, 'f', 2, 64, "0.12"},
      {2.5, 'f', 0, 64, "2"},
      {1, 'f', 3, 64, "1.000"},
      {-0.0, 'f', 2, 64, "-0.00"},
      {std::nan(""), 'g', -1, 64, "NaN"},
      {inf, 'f', 2, 64, "+Inf"},
      {-inf, 'e', -1, 64, "-Inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatFloat(c.v, c.fmt, c.prec, c.bits), c.want) << c.v << " " << c.fmt << " " << c.prec;
  }
  // Very long requests pad with zeros instead of overrunning a buffer.
  EXPECT_EQ(FormatFloat(1, 'f', 1200, 64).size(), 1202u);
  // 5e-324 is exactly 4.940656...e-324, so its long 'e' expansion begins with these digits.
  EXPECT_EQ(FormatFloat(5e-324, 'e', 1000, 64).substr(0, 8), "4.940656");
}

// For each value, the shortest text in every notation must parse back to exactly the same double.
TEST(FormatFloat, ShortestReadsBack) {
  for (double v : {0.1, 1.0 / 3, 2.0 / 3 * 1e-300, 123456.789e10, 9007199254740993.0}) {
    for (char f : {'e', 'f', 'g'}) {
      auto [back, err] = ParseFloat(FormatFloat(v, f, -1, 64), 64);
      EXPECT_FALSE(err);
      EXPECT_EQ(back, v) << FormatFloat(v, f, -1, 64);
    }
  }
}

// Fixed notation with a short fraction has a fast path; its digits must be those of
// the exact conversion, halfway points and the edges of its range included.
TEST(FormatFloat, FixedDigitsAgreeWithTheExactConversion) {
  // std::to_chars with a precision gives the correctly rounded digits. 400 bytes hold the largest
  // double in fixed form (309 digits), the point and 10 fraction digits.
  auto exact = [](double v, int prec) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, prec);
    return std::string(buf, r.ptr);
  };
  std::vector<double> values = {0,
                                0.5,
                                1.5,
                                2.5,
                                0.125,
                                0.375,
                                99.995,
                                99.9949999,
                                9999.5,
                                0.0005,
                                0.00049999,
                                1e-9,
                                123456.5,
                                4503599627370495.5,
                                9007199254740991.0,
                                9007199254740992.0,
                                1e16,
                                1e300,
                                5e-324,
                                std::numeric_limits<double>::min()};
  // A fixed seed makes every failure reproducible.
  std::mt19937_64 rng(42);
  for (int i = 0; i < 20000; ++i) {
    // Values spread over many magnitudes, and values a few units away from a halfway
    // point of each fraction length.
    double mag = std::ldexp(1.0, static_cast<int>(rng() % 80) - 30);
    // The top 53 random bits times 2^-53 give a fraction in [0, 1), scaled here by 2^-30 to 2^49.
    values.push_back(static_cast<double>(rng() >> 11) * 0x1p-53 * mag);
    int p = static_cast<int>(rng() % 10);
    // An integer plus 0.5 over 10^p is a decimal halfway point at p fraction digits, e.g. p 2 and
    // 12345 give 123.455. The double stored for it lies just to one side of that point.
    double half = (static_cast<double>(rng() % 1000000) + 0.5) / std::pow(10.0, p);
    // One step toward 0 or toward 1e30 lands on the other side of the halfway point, or further
    // from it.
    values.push_back(std::nextafter(half, static_cast<double>(rng() % 2 ? 0 : 1e30)));
    values.push_back(half);
  }
  for (double v : values) {
    for (int prec = 0; prec <= 10; ++prec) {
      // Precisions 0 to 10 cover the short fractions the fast path handles.
      ASSERT_EQ(FormatFloat(v, 'f', prec, 64), exact(v, prec)) << v << " prec " << prec;
      // A negated value must give the same digits with a leading "-"; for 0 this checks "-0"
      // output, as in the table.
      ASSERT_EQ(FormatFloat(-v, 'f', prec, 64), "-" + exact(v, prec)) << -v << " prec " << prec;
    }
  }
}

}  // namespace
}  // namespace base
