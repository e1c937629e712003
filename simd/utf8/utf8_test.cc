#include "simd/utf8/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "simd/cpu/cpu.h"

namespace simd::utf8 {
namespace {

// Every sequence of one to four bytes that a validator could get wrong on its own
// terms: each lead byte with second bytes on both sides of its allowed range.
TEST(Utf8Test, EdgeSequences) {
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"caf\xc3\xa9", true},
      {"\xe4\xb8\x96\xe7\x95\x8c", true},
      {"\xf0\x9f\x98\x80", true},
      {"\xc0\xaf", false},  // overlong two bytes
      {"\xc1\xbf", false},
      {"\xe0\x9f\xbf", false},  // overlong three bytes
      {"\xe0\xa0\x80", true},
      {"\xed\x9f\xbf", true},
      {"\xed\xa0\x80", false},      // surrogate
      {"\xf0\x8f\xbf\xbf", false},  // overlong four bytes
      {"\xf4\x8f\xbf\xbf", true},   // U+10FFFF
      {"\xf4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xf5\x80\x80\x80", false},
      {"\xff", false},
      {"\x80", false},  // continuation alone
      {"\xc3", false},  // truncated
      {"\xe4\xb8", false},
      {"\xf0\x9f\x98", false},
      {"\xc3\xa9\xa9", false},  // one continuation too many
  };
  for (int forced = 0; forced < 2; ++forced) {
    cpu::ScopedFeatures guard(forced ? 0 : cpu::X86(), cpu::ARM(), cpu::ARM64());
    for (const auto& c : cases) {
      // Alone, and at every offset of a longer ASCII text (the vector path and its
      // block ends, and those of the runs of four blocks that it skips when they are
      // ASCII), followed by ASCII or ending the text.
      EXPECT_EQ(Valid(c.text), c.valid) << c.text;
      std::vector<std::size_t> offsets;
      for (std::size_t at = 0; at < 70; ++at) offsets.push_back(at);
      for (std::size_t at = 120; at < 136; ++at) offsets.push_back(at);
      for (std::size_t at = 250; at < 262; ++at) offsets.push_back(at);
      for (std::size_t at : offsets) {
        for (std::size_t after : {0, 1, 40, 300}) {
          std::string s = std::string(at, 'a') + c.text + std::string(after, 'b');
          ASSERT_EQ(Valid(s), c.valid) << forced << " " << at << " " << after << " " << c.text;
        }
      }
    }
  }
}

// Random texts made of valid characters, with a byte changed now and then; the scalar
// decoder is the reference.
TEST(Utf8Test, AgreesWithTheDecoder) {
  std::mt19937_64 rng(7);
  const std::string pieces[] = {"a",
                                "z~",
                                "\xc3\xa9",
                                "\xdf\xbf",
                                "\xe0\xa0\x80",
                                "\xe4\xb8\x96",
                                "\xed\x9f\xbf",
                                "\xef\xbf\xbf",
                                "\xf0\x90\x80\x80",
                                "\xf4\x8f\xbf\xbf",
                                "\n",
                                std::string(64, 'x')};
  const unsigned char noise[] = {0x80, 0xBF, 0xC0, 0xC2, 0xE0, 0xED, 0xF0, 0xF4, 0xF5, 0xFF, 0x00, 0x9F, 0xA0};
  for (int i = 0; i < 20000; ++i) {
    std::string s;
    const std::size_t n = rng() % (i % 4 == 0 ? 600 : 200);
    while (s.size() < n) s += pieces[rng() % std::size(pieces)];
    if (!s.empty() && rng() % 2) s[rng() % s.size()] = static_cast<char>(noise[rng() % std::size(noise)]);
    if (rng() % 4 == 0) s.resize(s.size() - std::min<std::size_t>(s.size(), rng() % 4));  // cut a character short
    const bool want = base::utf8::Valid(s);
    ASSERT_EQ(Valid(s), want) << i;
    {
      cpu::ScopedFeatures guard(0, cpu::ARM(), cpu::ARM64());
      ASSERT_EQ(Valid(s), want) << i;
    }
  }
}

}  // namespace
}  // namespace simd::utf8
