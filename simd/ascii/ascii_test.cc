/*
 * Tests the ASCII checks against byte-at-a-time reference loops: fixed edge cases on the
 * dispatching and scalar entry points, every length up to 300 with one bad byte at each position,
 * and random texts. The sweep runs twice, once with the detected x86 features and once with them
 * cleared, so the vector and scalar paths are both held to the references.
 */
#include "simd/ascii/ascii.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "simd/cpu/cpu.h"

namespace simd::ascii {
namespace {

// Reference definitions with no word or vector tricks; they decide what every fast path must
// answer.
bool RefValid(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}
bool RefPrint(std::string_view s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

TEST(AsciiTest, EdgeBytes) {
  const struct {
    std::string text;
    bool valid, print;
  } cases[] = {
      {"", true, true},
      {"plain text", true, true},
      {"tab\there", true, false},
      {"del\x7f", true, false},
      {"\x1f", true, false},
      {" ~", true, true},
      {"caf\xc3\xa9", false, false},
      {std::string(40, 'a') + "\x80", false, false},
      {std::string(40, 'a') + "\x7f", true, false},
  };
  // The 41-byte cases reach the 16-byte-and-up dispatch with the bad byte last, where on the AVX2
  // path only the overlapping final 16-byte test covers it.
  for (const auto& c : cases) {
    EXPECT_EQ(ValidString(c.text), c.valid) << c.text;
    EXPECT_EQ(ValidPrintString(c.text), c.print) << c.text;
    EXPECT_EQ(ValidStringScalar(c.text), c.valid) << c.text;
    EXPECT_EQ(ValidPrintStringScalar(c.text), c.print) << c.text;
  }
}

// Every length up to 300 with one bad byte at every position, on the vector path (when
// the processor has it) and with the features cleared; the reference decides.
TEST(AsciiTest, PathsAgreeOnEveryLengthAndPosition) {
  // Each of these fails ValidPrintString; only 0x80 and 0xFF also fail ValidString, so both
  // answers occur.
  const unsigned char bad[] = {0x00, 0x1F, 0x7F, 0x80, 0xFF, '\t'};
  for (int forced = 0; forced < 2; ++forced) {
    // Round 0 keeps the detected x86 features, round 1 passes zero for them; the ARM sets stay as
    // detected.
    cpu::ScopedFeatures guard(forced ? 0 : cpu::X86(), cpu::ARM(), cpu::ARM64());
    for (std::size_t n = 0; n <= 300; ++n) {
      std::string s(n, 'x');
      ASSERT_TRUE(ValidString(s) && ValidPrintString(s)) << n;
      for (std::size_t i = 0; i < n; ++i) {
        for (unsigned char b : bad) {
          s[i] = static_cast<char>(b);
          ASSERT_EQ(ValidString(s), RefValid(s)) << "n=" << n << " i=" << i << " b=" << int(b);
          ASSERT_EQ(ValidPrintString(s), RefPrint(s)) << "n=" << n << " i=" << i << " b=" << int(b);
        }
        // Restores the byte so each pass has exactly one bad byte.
        s[i] = 'x';
      }
    }
  }
}

TEST(AsciiTest, PathsAgreeOnRandomTexts) {
  // Fixed seed, so a failure repeats on the next run.
  std::mt19937 rng(7);
  for (int iter = 0; iter < 20000; ++iter) {
    // Lengths 0 to 599 cover the scalar-only sizes, every AVX2 block size and mixed tails.
    std::size_t n = rng() % 600;
    std::string s(n, ' ');
    // Mostly printable, with rare bytes outside the range so both answers occur.
    for (char& c : s) c = static_cast<char>(rng() % 1000 == 0 ? rng() % 256 : 0x20 + rng() % 95);
    bool v = ValidString(s), p = ValidPrintString(s);
    EXPECT_EQ(v, RefValid(s));
    EXPECT_EQ(p, RefPrint(s));
    EXPECT_EQ(ValidStringScalar(s), v);
    EXPECT_EQ(ValidPrintStringScalar(s), p);
  }
}

}  // namespace
}  // namespace simd::ascii
