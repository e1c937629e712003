#include "encoding/json/walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoding/json/json.h"

namespace encoding::json {
namespace {

using namespace std::string_literals;

// Strings read as the codec decodes them, whether they need decoding or not, and long
// enough or not for the vector scan.
TEST(Walker, StringsAsTheCodecDecodesThem) {
  const std::string tokens[] = {
      R"("")",
      R"("plain")",
      R"("0123456789abcdef0123456789abcdef")",
      R"("a\"b\\c\/d\b\f\n\r\t")",
      R"("\u00e9\u4e16\ud83d\ude00")",
      R"("\ud800 lone")",
      R"("\udc00")",
      "\"\xc3\xa9\xe4\xb8\x96 0123456789abcdef\"",
      "\"\xff invalid \xc3\x28\"",
      "\"\xed\xa0\x80 surrogate\"",
      "\"del \x7f\"",
      R"("0123456789abcdef\n0123456789")",
  };
  for (const std::string& token : tokens) {
    std::string want;
    ASSERT_FALSE(Unmarshal(token, &want)) << token;
    const std::string spaced = " " + token + " ";
    Walker w(spaced);
    std::string_view got;
    std::string scratch;
    ASSERT_TRUE(w.String(&got, &scratch)) << token;
    EXPECT_EQ(got, want) << token;
    EXPECT_TRUE(w.AtEnd()) << token;
    std::string_view raw;
    ASSERT_TRUE(Walker(token).RawString(&raw)) << token;
    EXPECT_EQ(raw, token);
  }
}

// Strings of every length up to a few vector pieces, with a byte that needs the full scan
// at every place, and followed by more text or by nothing: in a spot where the inline
// scan reads 16 bytes at a time, and where it leaves the string to the full scan.
TEST(Walker, StringsOfEveryLengthAndTail) {
  const std::string stops[] = {"\\n", "\xc3\xa9", "\xff", "\x01", "\\u0041", "\\\\"};
  for (std::size_t n = 0; n <= 40; ++n) {
    std::vector<std::string> contents = {std::string(n, 'a')};
    for (std::size_t at = 0; at <= n; ++at) {
      for (const std::string& stop : stops) contents.push_back(std::string(at, 'a') + stop + std::string(n - at, 'b'));
    }
    for (const std::string& content : contents) {
      for (const std::string& after : {""s, ",\"next\"]"s, std::string(20, ' ')}) {
        const std::string text = "\"" + content + "\"" + after;
        const std::string_view token = std::string_view(text).substr(0, content.size() + 2);
        std::string want;
        const bool valid = !Unmarshal(token, &want);
        std::string_view got, raw;
        std::string scratch;
        Walker w(text), r(text);
        ASSERT_EQ(w.String(&got, &scratch), valid) << text;
        ASSERT_EQ(r.RawString(&raw), valid) << text;
        if (!valid) continue;
        EXPECT_EQ(got, want) << text;
        EXPECT_EQ(raw, token) << text;
        EXPECT_EQ(w.AtEnd(), after.find(',') == std::string::npos) << text;
      }
    }
  }
}

TEST(Walker, RefusesWhatIsNoWellFormedString) {
  const std::string tokens[] = {
      R"(")",
      R"("open)",
      R"("bad \x escape")",
      R"("\u12")",
      R"("\u12g4")",
      "\"tab\there\"",
      "\"nul\0\""s,
      R"("0123456789abcdef0123456789abcdef\q")",
      "\"0123456789abcdef0123456789\x01\"",
      R"("ends in \)",
      "plain",
      "",
  };
  for (const std::string& token : tokens) {
    std::string_view got;
    std::string scratch;
    EXPECT_FALSE(Walker(token).String(&got, &scratch)) << token;
    EXPECT_FALSE(Walker(token).RawString(&got)) << token;
  }
}

TEST(Walker, ContainersAndWords) {
  Walker w(R"( { "a" : [ null , true ] , "b" : false } x)");
  std::string scratch;
  std::string_view key;
  ASSERT_TRUE(w.Take('{'));
  EXPECT_EQ(w.Next('}', true), 1);
  ASSERT_TRUE(w.String(&key, &scratch));
  EXPECT_EQ(key, "a");
  ASSERT_TRUE(w.Take(':'));
  ASSERT_TRUE(w.Take('['));
  EXPECT_EQ(w.Next(']', true), 1);
  EXPECT_FALSE(w.TakeWord("true"));
  EXPECT_TRUE(w.TakeWord("null"));
  EXPECT_EQ(w.Next(']', false), 1);
  EXPECT_TRUE(w.TakeWord("true"));
  EXPECT_EQ(w.Next(']', false), 0);
  EXPECT_EQ(w.Next('}', false), 1);
  ASSERT_TRUE(w.String(&key, &scratch));
  ASSERT_TRUE(w.Take(':'));
  EXPECT_TRUE(w.TakeWord("false"));
  EXPECT_EQ(w.Next('}', false), 0);
  EXPECT_FALSE(w.AtEnd());
  // A missing separator, a trailing comma, an object cut short.
  Walker missing(R"(["a" "b"])");
  ASSERT_TRUE(missing.Take('['));
  EXPECT_EQ(missing.Next(']', true), 1);
  ASSERT_TRUE(missing.String(&key, &scratch));
  EXPECT_EQ(missing.Next(']', false), -1);
  Walker cut("{");
  ASSERT_TRUE(cut.Take('{'));
  EXPECT_EQ(cut.Next('}', true), -1);
  EXPECT_TRUE(Walker(" \t\r\n").AtEnd());
}

}  // namespace
}  // namespace encoding::json
