/*
 * Tests CompactID's compact binary form, its buffer-size and input-length limits, its hex text and
 * JSON forms, and a round trip through the JSON codec. The tests check exact bytes and error
 * texts, and that a failed call leaves the value unchanged.
 */
#include "tolvane/packet/protobuf/compact_id.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoding/json/json.h"

namespace tolvane::packet::protobuf {
namespace {

// Builds an identifier whose only set byte is the least significant one, so its compact form is
// that single byte.
CompactID Low(std::uint8_t b) {
  CompactID id;
  id.bytes[15] = b;
  return id;
}

TEST(CompactID, BinaryForm) {
  CompactID top;
  top.bytes[0] = 1;
  CompactID mixed;
  mixed.bytes[13] = 0xaa;
  mixed.bytes[15] = 0x01;
  struct Case {
    CompactID id;
    std::string wire;
  };
  // The cases cover no significant bytes, one byte, an inner zero kept between significant bytes,
  // and all sixteen bytes, where fifteen zero bytes come before the 01.
  const Case cases[] = {
      {CompactID(), ""},
      {Low(1), "\x01"},
      {mixed, std::string("\x01\x00\xaa", 3)},
      {top, std::string(15, '\0') + "\x01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.id.Size(), static_cast<int>(c.wire.size()));
    EXPECT_EQ(c.id.Marshal(), c.wire);

    // Exact room succeeds and leaves the bytes after the count alone.
    std::vector<std::uint8_t> buf(c.wire.size() + 2, 0xee);
    auto [n, err] = c.id.MarshalTo(buf);
    ASSERT_FALSE(err);
    EXPECT_EQ(n, c.id.Size());
    EXPECT_EQ(std::string(buf.begin(), buf.begin() + n), c.wire);
    EXPECT_EQ(buf[n], 0xee);

    // Starts from a non-zero value, so the test shows that Unmarshal clears the bytes the wire
    // does not reach.
    CompactID back = Low(0x77);
    EXPECT_FALSE(back.Unmarshal(c.wire));
    EXPECT_EQ(back, c.id);
  }
}

TEST(CompactID, BufferSizes) {
  // The zero value needs no room.
  std::vector<std::uint8_t> none;
  auto [n0, err0] = CompactID().MarshalTo(none);
  EXPECT_FALSE(err0);
  EXPECT_EQ(n0, 0);

  CompactID id = Low(5);
  // With byte 10 as the first non-zero byte, Size is 16 - 10 = 6, one more than the buffer holds.
  id.bytes[10] = 1;  // six significant bytes
  std::string small(5, 'z');
  auto [n, err] = id.MarshalTo(std::span<char>(small));
  EXPECT_EQ(err.Text(), "cannot encode packet id into buffer of size 5");
  EXPECT_EQ(small, "zzzzz");  // nothing written

  // Trailing zero bytes of the input are high zeros: not kept.
  CompactID one;
  EXPECT_FALSE(one.Unmarshal(std::string("\x01\x00", 2)));
  EXPECT_EQ(one, Low(1));
  EXPECT_EQ(one.Marshal(), "\x01");

  std::string all;
  for (int i = 0; i < 16; i++) all.push_back(static_cast<char>(i + 1));
  CompactID rev;
  EXPECT_FALSE(rev.Unmarshal(all));
  // Input byte i lands at bytes[15 - i], so the first input byte (1) ends in bytes[15] and the
  // last (16) in bytes[0].
  for (int i = 0; i < 16; i++) EXPECT_EQ(rev.bytes[i], 16 - i);

  CompactID keep = Low(9);
  // Seventeen bytes fail the size check before anything is cleared, so keep still equals Low(9).
  EXPECT_EQ(keep.Unmarshal(std::string(17, '\x01')).Text(), "cannot decode packet id from buffer of size 17");
  EXPECT_EQ(keep, Low(9));
}

TEST(CompactID, TextAndJSON) {
  EXPECT_EQ(Low(1).String(), std::string(31, '0') + "1");
  CompactID id;
  for (int i = 0; i < 16; i++) id.bytes[i] = static_cast<std::uint8_t>(i * 17);
  const std::string hex = "00112233445566778899aabbccddeeff";
  EXPECT_EQ(id.String(), hex);
  EXPECT_EQ(fmt::format("{}", id), hex);

  std::string json;
  EXPECT_FALSE(id.MarshalJSON(&json));
  EXPECT_EQ(json, "\"" + hex + "\"");

  // Quoted lower case, bare digits and quoted upper case all decode to the same value.
  for (const std::string& raw : {json, hex, std::string("\"00112233445566778899AABBCCDDEEFF\"")}) {
    CompactID back;
    EXPECT_FALSE(back.UnmarshalJSON(raw)) << raw;
    EXPECT_EQ(back, id) << raw;
  }

  struct Bad {
    std::string raw;
    std::string want;
  };
  // 31 and 35 digits give 15 and 17 pairs and fail the length check, while 33 digits pass it and
  // are refused by the hex decoder. "null" and a lone quote are not stripped as a pair, so their
  // lengths are 4/2 and 1/2.
  const Bad bad[] = {
      {"\"" + std::string(31, 'a') + "\"", "cannot decode packet id from a string of length 15"},
      {"\"" + std::string(35, 'a') + "\"", "cannot decode packet id from a string of length 17"},
      {"\"" + std::string(33, 'a') + "\"", "encoding/hex: odd length hex string"},
      {"\"" + std::string(31, 'a') + "g\"", "encoding/hex: invalid byte: U+0067 'g'"},
      {"\"" + std::string(32, 'a') + "x\"", "encoding/hex: invalid byte: U+0078 'x'"},  // bad odd digit first
      {"null", "cannot decode packet id from a string of length 2"},
      {"\"", "cannot decode packet id from a string of length 0"},
      {"", "cannot decode packet id from a string of length 0"},
      {std::string(32, '\xff'), "encoding/hex: invalid byte: U+00FF 'ÿ'"},
      {std::string(32, '\x01'), "encoding/hex: invalid byte: U+0001"},
  };
  for (const auto& b : bad) {
    CompactID keep = Low(3);
    // Every failure must leave the starting Low(3) untouched.
    EXPECT_EQ(keep.UnmarshalJSON(b.raw).Text(), b.want) << b.raw;
    EXPECT_EQ(keep, Low(3)) << b.raw;
  }
}

}  // namespace
}  // namespace tolvane::packet::protobuf

namespace tolvane::packet::protobuf {
namespace {

TEST(CompactID, ThroughTheJSONCodec) {
  CompactID id = Low(0xab);
  // The expected text is CompactID's own JSON form for each element, with the zero value written
  // as 32 zeros.
  auto [text, err] = encoding::json::Marshal(std::vector<CompactID>{id, CompactID()});
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(text, "[\"" + std::string(30, '0') + "ab\",\"" + std::string(32, '0') + "\"]");
  std::vector<CompactID> back;
  ASSERT_FALSE(encoding::json::Unmarshal(text, &back));
  EXPECT_EQ(back, (std::vector<CompactID>{id, CompactID()}));
  CompactID one;
  // An error that CompactID raises inside the codec reaches the caller with its text unchanged.
  EXPECT_EQ(encoding::json::Unmarshal("\"abc\"", &one).Text(), "cannot decode packet id from a string of length 1");
}

}  // namespace
}  // namespace tolvane::packet::protobuf
