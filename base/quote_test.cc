#include "base/quote.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(Quote, Escapes) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"abc", R"("abc")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\0\x01\x1f\x7f", 4), R"("\x00\x01\x1f\x7f")"},
      {"héllo, 世界 µs", "\"héllo, 世界 µs\""},
      {"\xff", R"("\xff")"},                  // invalid byte
      {"a\xe4\xb8", R"("a\xe4\xb8")"},        // truncated sequence: each byte escaped
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},  // encoded surrogate
      {"\xc0\x80", R"("\xc0\x80")"},          // overlong
      {"\xc2\x85", R"("\u0085")"},            // C1 control
      {"\xc2\xa0", R"("\u00a0")"},            // no-break space is not printable
      {"\xe2\x80\xa8", R"("\u2028")"},
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},          // U+FFFD itself is printable
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},       // language tag (format character)
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},  // emoji kept
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

TEST(Quote, AppendAndList) {
  std::string s = "x=";
  AppendQuote(s, "a b");
  EXPECT_EQ(s, R"(x="a b")");
  EXPECT_EQ(QuoteList({}), "[]");
  EXPECT_EQ(QuoteList({"a", "", "c\n"}), R"(["a" "" "c\n"])");
}

}  // namespace
}  // namespace base
