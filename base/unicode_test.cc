/*
 * Checks the UTF-8 helpers (decoding from either end, counting, validity, encoding) and the
 * Unicode layer built on them. That layer covers class predicates, simple case mapping, trimming,
 * lower-casing text, and whether the committed tables match a fresh run of the generator. Across
 * these tests a malformed sequence yields kRuneError and takes exactly one byte, so the next call
 * resumes at the following byte.
 */
#include "base/unicode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "base/unicode_tables.h"
#include "base/utf8.h"

namespace base {
namespace {

TEST(Utf8, Decode) {
  struct Case {
    std::string in;
    char32_t rune;
    std::size_t size;
  };
  // Every malformed case takes one byte, and empty input takes none. A real U+FFFD decodes with
  // size 3, which tells it apart from the error.
  const Case cases[] = {
      {"", utf8::kRuneError, 0},
      {"a", 'a', 1},
      {"\xc2\xb5x", 0xB5, 2},
      {"\xe4\xb8\x96", 0x4E16, 3},
      {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4},
      {"\xf4\x90\x80\x80", utf8::kRuneError, 1},  // above U+10FFFF
      {"\xed\xa0\x80", utf8::kRuneError, 1},      // surrogate
      {"\xe0\x80\xaf", utf8::kRuneError, 1},      // overlong
      {"\xc1\xbf", utf8::kRuneError, 1},
      {"\xe4\xb8", utf8::kRuneError, 1},  // truncated
      {"\x80", utf8::kRuneError, 1},
      {"\xef\xbf\xbd", 0xFFFD, 3},
  };
  for (const auto& c : cases) {
    auto d = utf8::DecodeRune(c.in);
    EXPECT_EQ(d.rune, c.rune) << c.in;
    EXPECT_EQ(d.size, c.size) << c.in;
  }
}

TEST(Utf8, DecodeLastAndCount) {
  // DecodeLastRune walks back from the end to the lead byte of the last sequence.
  auto d = utf8::DecodeLastRune("a\xe4\xb8\x96");
  EXPECT_EQ(d.rune, 0x4E16u);
  EXPECT_EQ(d.size, 3u);
  // A lead byte without enough continuation bytes makes the final byte count as one invalid byte.
  d = utf8::DecodeLastRune("a\xe4\xb8");  // dangling lead: one invalid byte
  EXPECT_EQ(d.rune, utf8::kRuneError);
  EXPECT_EQ(d.size, 1u);
  // After a run of continuation bytes with no lead byte, only the last byte is taken.
  d = utf8::DecodeLastRune("\x80\x80\x80\x80\x80");
  EXPECT_EQ(d.size, 1u);
  // 'a' is 1, the three-byte sequence 1, "\xff" 1, and each byte of the cut-off pair 1, so 5 in
  // all.
  EXPECT_EQ(utf8::RuneCount("a\xe4\xb8\x96\xff\xe4\xb8"), 5u);
  // Whole ASCII words, and characters that straddle a word's end.
  EXPECT_EQ(utf8::RuneCount("abcdefghijklmnop"), 16u);
  // 7 ASCII + one 2-byte character + 8 ASCII + one 3-byte character + "p" + one invalid byte = 19.
  EXPECT_EQ(utf8::RuneCount("abcdefg\xc3\xa9hijklmno\xe4\xb8\x96p\xff"), 19u);
  EXPECT_TRUE(utf8::Valid("héllo"));
  EXPECT_FALSE(utf8::Valid("h\xe9llo"));
  EXPECT_FALSE(utf8::FullRune("\xe4\xb8"));
  // FullRune is true once the bytes cannot start a valid sequence, since more bytes would not
  // change that. It is false only for a valid but incomplete start, or empty input.
  EXPECT_TRUE(utf8::FullRune("\xe4\x41"));  // already known to be invalid
  EXPECT_TRUE(utf8::FullRune("\xff"));
  EXPECT_FALSE(utf8::FullRune(""));
}

TEST(Utf8, EncodeRoundTrip) {
  // These are the bounds of each encoded length: 1 byte up to 0x7F, 2 up to 0x7FF, 3 up to 0xFFFF,
  // 4 up to 0x10FFFF.
  for (char32_t r : {char32_t{0}, char32_t{0x7F}, char32_t{0x80}, char32_t{0x7FF}, char32_t{0x800}, char32_t{0xFFFF},
                     char32_t{0x10000}, char32_t{0x10FFFF}}) {
    std::string s;
    utf8::AppendRune(s, r);
    EXPECT_EQ(s.size(), utf8::RuneLen(r));
    auto d = utf8::DecodeRune(s);
    EXPECT_EQ(d.rune, r);
    EXPECT_EQ(d.size, s.size());
  }
  // A surrogate or a value past U+10FFFF is written as the replacement character.
  for (char32_t bad : {char32_t{0xD800}, char32_t{0x110000}}) {
    std::string s;
    utf8::AppendRune(s, bad);
    EXPECT_EQ(s, "\xef\xbf\xbd");
  }
}

TEST(Unicode, Classes) {
  using namespace unicode;
  struct Case {
    char32_t r;
    bool letter, digit, upper, lower, space, print, graphic;
  };
  // The columns are letter, digit, upper, lower, space, print, graphic. Tab and U+2028 are space
  // but neither printable nor graphic. U+3000 is space and graphic but not printable.
  const Case cases[] = {
      {'a', 1, 0, 0, 1, 0, 1, 1},      {'Z', 1, 0, 1, 0, 0, 1, 1},    {'7', 0, 1, 0, 0, 0, 1, 1},
      {' ', 0, 0, 0, 0, 1, 1, 1},      {'\t', 0, 0, 0, 0, 1, 0, 0},   {0x7F, 0, 0, 0, 0, 0, 0, 0},
      {0xA0, 0, 0, 0, 0, 1, 0, 1},    // no-break space: graphic (Zs) but not printable
      {0xB5, 1, 0, 0, 1, 0, 1, 1},    // micro sign
      {0x1C5, 1, 0, 0, 0, 0, 1, 1},   // titlecase Dz
      {0x0661, 0, 1, 0, 0, 0, 1, 1},  // Arabic-Indic one
      {0x2163, 0, 0, 0, 0, 0, 1, 1},  // Roman numeral four (Nl)
      {0x0301, 0, 0, 0, 0, 0, 1, 1},  // combining mark
      {0x2028, 0, 0, 0, 0, 1, 0, 0},   {0x3000, 0, 0, 0, 0, 1, 0, 1}, {0x4E16, 1, 0, 0, 0, 0, 1, 1},
      {0x200B, 0, 0, 0, 0, 0, 0, 0},   // zero width space is a format character
      {0xE000, 0, 0, 0, 0, 0, 0, 0},   // private use
      {0x0378, 0, 0, 0, 0, 0, 0, 0},   // unassigned
      {0x1D7CE, 0, 1, 0, 0, 0, 1, 1},  // mathematical bold zero
      {0x10400, 1, 0, 1, 0, 0, 1, 1},  // Deseret capital
      {0x10FFFF, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.r));
    EXPECT_EQ(IsLetter(c.r), c.letter);
    EXPECT_EQ(IsDigit(c.r), c.digit);
    EXPECT_EQ(IsUpper(c.r), c.upper);
    EXPECT_EQ(IsLower(c.r), c.lower);
    EXPECT_EQ(IsSpace(c.r), c.space);
    EXPECT_EQ(IsPrint(c.r), c.print);
    EXPECT_EQ(IsGraphic(c.r), c.graphic);
  }
}

TEST(Unicode, CaseMapping) {
  using namespace unicode;
  struct Case {
    char32_t r, lower, upper;
  };
  // Only one-to-one mappings apply, so 0xDF has no upper form. 0x130 lowers to ASCII 'i', and
  // 0x131 uppers to 'I'. Final sigma 0x3C2 uppers to 0x3A3, which lowers to 0x3C3. The titlecase
  // forms map both ways.
  const Case cases[] = {
      {'A', 'a', 'A'},
      {'z', 'z', 'Z'},
      {'1', '1', '1'},
      {0xC0, 0xE0, 0xC0},
      {0xFF, 0xFF, 0x178},
      {0x100, 0x101, 0x100},
      {0x101, 0x101, 0x100},
      {0x130, 'i', 0x130},
      {0x131, 0x131, 'I'},
      {0xDF, 0xDF, 0xDF},
      {0x1C5, 0x1C6, 0x1C4},
      {0x3A3, 0x3C3, 0x3A3},
      {0x3C2, 0x3C2, 0x3A3},
      {0x1F80, 0x1F80, 0x1F88},
      {0x1F88, 0x1F80, 0x1F88},
      {0x212A, 'k', 0x212A},
      {0x10400, 0x10428, 0x10400},
      {0x10428, 0x10428, 0x10400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.r));
    EXPECT_EQ(ToLower(c.r), c.lower);
    EXPECT_EQ(ToUpper(c.r), c.upper);
  }
}

// Trimming stops at a byte that is no valid UTF-8, at either end, and at a truncated
// sequence; the white space beyond it stays.
TEST(Unicode, TrimSpace) {
  // The fifth case decides an invalid byte at either end. The sixth shows a cut-off three-byte
  // space stopping the trim at the front. A valid U+FFFD is no space either.
  const struct {
    std::string in, left, right, both;
  } cases[] = {
      {"", "", "", ""},
      {" \t\n", "", "", ""},
      {"  a b  ", "a b  ", "  a b", "a b"},
      {"\u00a0\u2003x\u3000", "x\u3000", "\u00a0\u2003x", "x"},  // NO-BREAK, EM, IDEOGRAPHIC SPACE
      {" \xff ", "\xff ", " \xff", "\xff"},
      {"\xe2\x80 x", "\xe2\x80 x", "\xe2\x80 x", "\xe2\x80 x"},  // EM SPACE cut short
      {" x\xe2\x80", "x\xe2\x80", " x\xe2\x80", "x\xe2\x80"},
      {"\xc2\x85y", "y", "\xc2\x85y", "y"},                                // NEL is space
      {"\xef\xbf\xbd ", "\xef\xbf\xbd ", "\xef\xbf\xbd", "\xef\xbf\xbd"},  // U+FFFD itself
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(unicode::TrimLeftSpace(c.in), c.left);
    EXPECT_EQ(unicode::TrimRightSpace(c.in), c.right);
    EXPECT_EQ(unicode::TrimSpace(c.in), c.both);
  }
}

TEST(Unicode, LowerCaseText) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"FooBAR-1_x", "foobar-1_x"},
      {"\xc3\x89"
       "cole",
       "\xc3\xa9"
       "cole"},                                  // É
      {"\xce\xa3\xce\x91", "\xcf\x83\xce\xb1"},  // ΣΑ
      {"\xe2\x84\xaa"
       "elvin",
       "kelvin"},                                    // KELVIN SIGN to ASCII
      {"A\xffZ\xc3", "a\xef\xbf\xbdz\xef\xbf\xbd"},  // invalid and truncated bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unicode::ToLower(c.in), c.out) << c.in;
    // A prefix proves AppendToLower appends.
    std::string buf = "k:";
    unicode::AppendToLower(buf, c.in);
    EXPECT_EQ(buf, "k:" + c.out) << c.in;
  }
}

// The committed tables must be exactly what the generator writes.
TEST(Unicode, TablesMatchGenerator) {
  // The test needs the source tree, python3, and the same Unicode version in python3 as in the
  // tables. It skips when any of these is missing rather than failing.
  const char* src = std::getenv("TV_SOURCE_DIR");
  if (src == nullptr) GTEST_SKIP() << "TV_SOURCE_DIR not set";
  std::string dir = src;
  std::string out = testing::TempDir() + "unicode_tables_regen.cc";
  std::string version_cmd = "python3 -c 'import unicodedata; print(unicodedata.unidata_version)' 2>/dev/null";
  FILE* p = popen(version_cmd.c_str(), "r");
  if (p == nullptr) GTEST_SKIP() << "no python3";
  char buf[64] = {};
  // fgets reads one line. A failed read gives an empty version, which then skips the test.
  std::string version = fgets(buf, sizeof buf, p) ? buf : "";
  pclose(p);
  while (!version.empty() && (version.back() == '\n' || version.back() == '\r')) version.pop_back();
  // A different Unicode version would give different tables, so comparing them would say nothing.
  if (version != unicode::tables::kVersion) GTEST_SKIP() << "python3 has Unicode " << version;
  std::string cmd = "python3 " + dir + "/base/gen_unicode_tables.py " + out;
  // A nonzero exit status from the generator fails the test.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto slurp = [](const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  };
  std::string committed = slurp(dir + "/base/unicode_tables.cc");
  ASSERT_FALSE(committed.empty());
  // Byte-for-byte comparison; the message says how to bring the tables up to date.
  EXPECT_TRUE(committed == slurp(out)) << "run python3 base/gen_unicode_tables.py and commit the result";
  std::remove(out.c_str());
}

}  // namespace
}  // namespace base
