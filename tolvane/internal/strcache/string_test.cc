/*
 * Tests String's wire form, decoding through the shared cache, byte sharing among copies, JSON
 * encoding and decoding, and the debug form.
 */
#include "tolvane/internal/strcache/string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoding/json/json.h"
#include "tolvane/internal/strcache/cache.h"

namespace tolvane::internal::strcache {
namespace {

TEST(String, WireForm) {
  String s("hello");
  EXPECT_EQ(s.Size(), 5);
  EXPECT_EQ(s.Marshal(), "hello");
  std::string small(3, '.');
  // A 3-byte buffer takes the first 3 of the 5 bytes, "hel". The call reports 3 and raises no
  // error.
  EXPECT_EQ(s.MarshalTo(std::span<char>(small)).value, 3);
  EXPECT_EQ(small, "hel");
  std::vector<std::uint8_t> room(8, 0xee);
  // With 8 bytes of room, all 5 bytes are copied and room[5] keeps 0xee: nothing is written past
  // the text, not even a terminator.
  EXPECT_EQ(s.MarshalTo(room).value, 5);
  EXPECT_EQ(room[4], 'o');
  EXPECT_EQ(room[5], 0xee);
  EXPECT_EQ(String().Size(), 0);
  EXPECT_EQ(String().MarshalTo(std::span<char>(small)).value, 0);
}

TEST(String, UnmarshalCopiesAndInterns) {
  std::string buffer = "queue-east-1";
  String a, b;
  ASSERT_FALSE(a.Unmarshal(buffer));
  const char* bufferData = buffer.data();
  // Overwriting the buffer after decoding shows that a still holds its own bytes and does not
  // point into the buffer.
  buffer.assign(buffer.size(), 'x');  // the decode buffer is reused
  EXPECT_EQ(a, "queue-east-1");
  EXPECT_NE(static_cast<const void*>(a.data()), static_cast<const void*>(bufferData));
  ASSERT_FALSE(b.Unmarshal("queue-east-1"));
  // Two decodes of the same text hand back the very same interned bytes.
  EXPECT_TRUE(a.SharesBytesWith(b));

  std::string longer(300, 'y');
  String c, d;
  ASSERT_FALSE(c.Unmarshal(longer));
  ASSERT_FALSE(d.Unmarshal(longer));
  EXPECT_EQ(c, d);
  EXPECT_FALSE(c.SharesBytesWith(d));  // beyond the shared cache's limit: copied, not cached

  String empty("x");
  // Decoding the empty text replaces "x" with the empty String, which holds no block.
  ASSERT_FALSE(empty.Unmarshal(""));
  EXPECT_TRUE(empty.empty());
}

TEST(String, CopiesShareBytes) {
  String a("payload");
  String b = a;
  EXPECT_TRUE(b.SharesBytesWith(a));
  String c = std::move(b);
  EXPECT_TRUE(c.SharesBytesWith(a));
  EXPECT_TRUE(b.empty());  // NOLINT(bugprone-use-after-move): moved-from is empty
  // Copy assignment counts the new reference before it drops the old one, so assigning c to itself
  // never lets the count reach zero.
  c = c;                   // self-assignment keeps the value
  EXPECT_EQ(c, "payload");
  // Dropping a's reference leaves the bytes alive, because c still holds its own count on them.
  a = String();
  EXPECT_EQ(c, "payload");
}

TEST(String, MarshalJSON) {
  struct Case {
    std::string text, json;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {"<a>&", R"("\u003ca\u003e\u0026")"},
      {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},
      {"a\xffz", R"("a\ufffdz")"},
      {"\xc3\xa9", "\"\xc3\xa9\""},
  };
  for (const auto& c : cases) {
    std::string out;
    ASSERT_FALSE(String(c.text).MarshalJSON(&out));
    EXPECT_EQ(out, c.json) << c.text;
    // Encoding through the JSON codec must give exactly what the hook writes.
    auto [viaCodec, err] = encoding::json::Marshal(String(c.text));
    ASSERT_FALSE(err);
    EXPECT_EQ(viaCodec, c.json);
  }
}

TEST(String, UnmarshalJSON) {
  struct Case {
    std::string json;
    std::string want;
    bool ok;
  };
  // Each failing case must leave "keep" in place, while null gives the empty text.
  const Case cases[] = {
      {R"("name")", "name", true}, {R"("a\u0026b\n")", "a&b\n", true}, {"null", "", true},
      {"12", "keep", false},       {R"(["x"])", "keep", false},        {R"("open)", "keep", false},
  };
  for (const auto& c : cases) {
    String s("keep");
    base::Error err = s.UnmarshalJSON(c.json);
    // The JSON decoder's own error, unchanged.
    std::string plain;
    EXPECT_EQ(err.Text(), encoding::json::Unmarshal(c.json, &plain).Text()) << c.json;
    EXPECT_EQ(!err, c.ok) << c.json;
    EXPECT_EQ(s, c.want) << c.json;
  }
  String a, b;
  ASSERT_FALSE(a.UnmarshalJSON(R"("interned-by-json")"));
  ASSERT_FALSE(encoding::json::Unmarshal(R"("interned-by-json")", &b));
  // A String decoded by the JSON codec is interned just like one decoded by UnmarshalJSON, so both
  // hold the same bytes.
  EXPECT_TRUE(a.SharesBytesWith(b));
}

TEST(String, DebugForm) {
  EXPECT_EQ(String("a\"b\n").GoString(), R"(String("a\"b\n"))");
  EXPECT_EQ(String().GoString(), R"(String(""))");
  // {} prints the bare text and {:#} prints the debug form.
  EXPECT_EQ(fmt::format("{} {:#}", String("x"), String("x")), R"(x String("x"))");
}

}  // namespace
}  // namespace tolvane::internal::strcache
