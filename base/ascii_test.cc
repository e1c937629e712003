#include "base/ascii.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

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

TEST(Ascii, SpaceOfEveryByte) {
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(IsSpace(static_cast<char>(b)), b == ' ' || (b >= 9 && b <= 13)) << b;
  }
}

// Trimming and fields stop at any byte that is no ASCII white space: NUL, DEL, the
// UTF-8 forms of U+0085 and U+00A0, and bytes that are no valid UTF-8.
TEST(Ascii, TrimAndFields) {
  const struct {
    std::string in, trimmed;
    std::vector<std::string> fields;
  } cases[] = {
      {"", "", {}},
      {" \t\n\v\f\r", "", {}},
      {"  GET /x  HTTP/1.1\r", "GET /x  HTTP/1.1", {"GET", "/x", "HTTP/1.1"}},
      {"one", "one", {"one"}},
      {std::string("\0a\0", 3), std::string("\0a\0", 3), {std::string("\0a\0", 3)}},
      {"\x7f x \x7f", "\x7f x \x7f", {"\x7f", "x", "\x7f"}},
      {"\xc2\x85"
       "a\xc2\xa0",
       "\xc2\x85"
       "a\xc2\xa0",
       {"\xc2\x85"
        "a\xc2\xa0"}},
      {" \xff \xc3 ", "\xff \xc3", {"\xff", "\xc3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(TrimSpace(c.in), c.trimmed);
    std::string_view rest = c.in;
    std::vector<std::string> got;
    for (std::string_view f = NextField(rest); !f.empty(); f = NextField(rest)) got.emplace_back(f);
    EXPECT_EQ(got, c.fields);
    EXPECT_TRUE(rest.empty());
  }
  std::string_view rest = "a  b";
  EXPECT_EQ(NextField(rest), "a");
  EXPECT_EQ(rest, "  b");
}

}  // namespace
}  // namespace base::ascii
