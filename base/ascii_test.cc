#include "base/ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace base::ascii {
namespace {

TEST(Ascii, CaseOfEveryByte) {
  for (int b = 0; b < 256; ++b) {
    char c = static_cast<char>(b);
    bool upper = b >= 'A' && b <= 'Z', lower = b >= 'a' && b <= 'z';
    EXPECT_EQ(ToLower(c), upper ? static_cast<char>(b + 32) : c) << b;
    EXPECT_EQ(ToUpper(c), lower ? static_cast<char>(b - 32) : c) << b;
  }
}

// Only letters fold: '@' and '`', '[' and '{' differ by the case bit but are no letters,
// and neither are UTF-8 bytes.
TEST(Ascii, Fold) {
  const struct {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"", "", true},
      {"Content-Type", "content-TYPE", true},
      {"abc", "abd", false},
      {"abc", "ab", false},
      {"@", "`", false},
      {"[", "{", false},
      {"\xc3\x89", "\xc3\xa9", false},  // É and é: not ASCII
      {"\xc3\x89", "\xc3\x89", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(EqualFold(c.a, c.b), c.equal);
    EXPECT_EQ(EqualFold(c.b, c.a), c.equal);
  }
  EXPECT_TRUE(HasPrefixFold("Seconds", "sec"));
  EXPECT_TRUE(HasPrefixFold("sec", ""));
  EXPECT_FALSE(HasPrefixFold("se", "sec"));
  EXPECT_FALSE(HasPrefixFold("s@c", "s`c"));
  EXPECT_EQ(ToLower("MiXeD \xc3\x89 Case"), "mixed \xc3\x89 case");
}

}  // namespace
}  // namespace base::ascii
