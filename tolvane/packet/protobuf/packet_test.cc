/*
 * Tests the packet records against exact wire bytes, decoding of unusual and faulty input, enum
 * texts and descriptors, the package registration, JSON keys, and agreement with protoc on the
 * source schema.
 */
#include "tolvane/packet/protobuf/packet.pb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "encoding/json/json.h"
#include "encoding/proto/prototest/package_check.h"
#include "encoding/proto/prototest/records.h"

namespace tolvane::packet::protobuf {
namespace {

namespace pt = encoding::proto::prototest;
using pt::DecodeAgain;
using pt::Encode;
using pt::Hex;

// Same helper as in compact_id_test.cc: an identifier with only its least significant byte set.
CompactID Low(std::uint8_t b) {
  CompactID id;
  id.bytes[15] = b;
  return id;
}

TEST(Header, Validate) {
  // kMax is 2^63-1, the largest value that passes; kOver is one more.
  constexpr std::uint64_t kMax = 9223372036854775807u, kOver = 9223372036854775808u;
  struct Case {
    std::uint64_t time, length;
    std::string err;
  };
  // The first case has both fields too large but reports only Time, since Time is checked first.
  // The last case shows ~0 in NextLength alone.
  const Case cases[] = {
      {kOver, kOver, "with time=9223372036854775808 exceeds the 2^63-1 maximum timestamp"},
      {kMax, kOver, "with length=9223372036854775808 exceeds the 2^63-1 maximum payload length"},
      {kMax, kMax, ""},
      {0, ~0ull, "with length=18446744073709551615 exceeds the 2^63-1 maximum payload length"},
  };
  for (const auto& c : cases) {
    Header h{.Type = static_cast<protobuf::Type>(99),
             .Time = c.time,
             .NextLength = c.length,
             .Compression = static_cast<protobuf::Compression>(-3)};  // neither is looked at
    EXPECT_EQ(h.Validate().Text(), c.err);
  }
}

TEST(Packet, EncodedForms) {
  RangeByOffset zero, negative, two;
  zero.Ranges[0] = Range{};
  negative.Ranges[-1] = Range{};
  // Keys 300 and -2 are added out of order; std::map keeps -2 first, and the encoding shows that
  // order.
  two.Ranges[300] = Range{.Begin = Low(1)};
  two.Ranges[-2] = Range{.End = Low(2)};
  struct Case {
    std::string name, got, want;
  };
  // Zero header fields are left out and Time always takes eight bytes as a fixed64. A Range always
  // writes both Begin and End, even when empty, and every map entry writes both its key and its
  // value.
  const Case cases[] = {
      {"empty header", Encode(Header{}), ""},
      {"type", Encode(Header{.Type = JOB}), "08 01"},
      {"time", Encode(Header{.Time = 1}), "11 01 00 00 00 00 00 00 00"},
      {"all", Encode(Header{.Type = SNAPSHOT, .Time = ~0ull, .NextLength = 2, .Compression = ZSTD}),
       "08 04 11 ff ff ff ff ff ff ff ff 18 02 20 03"},
      {"empty range", Encode(Range{}), "0a 00 12 00"},
      {"range", Encode(Range{.Begin = Low(1)}), "0a 01 01 12 00"},
      {"empty map", Encode(RangeByOffset{}), ""},
      {"key 0", Encode(zero), "0a 08 08 00 12 04 0a 00 12 00"},
      {"key -1", Encode(negative), "0a 11 08 ff ff ff ff ff ff ff ff ff 01 12 04 0a 00 12 00"},
      {"in key order", Encode(two),
       "0a 12 08 fe ff ff ff ff ff ff ff ff 01 12 05 0a 00 12 01 02 0a 0a 08 ac 02 12 05 0a 01 01 12 00"},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex(c.got), c.want) << c.name;
  // A negative key takes ten varint bytes, which brings this encoding to 19 bytes.
  EXPECT_EQ(Encode(negative).size(), 19u);
}

TEST(Packet, Decoding) {
  std::string begin17 = "0a 17 08 05 12 13 0a 11";  // an entry whose Range has a begin of 17 bytes
  for (int i = 0; i < 17; i++) begin17 += " 01";
  struct Case {
    std::string name;
    std::pair<std::string, std::string> got;
    std::string err, again;
  };
  // A repeated key keeps the later entry, and a missing key or value takes its zero value. Unknown
  // fields inside an entry are skipped, and a value that runs past its entry fails with unexpected
  // EOF.
  const Case cases[] = {
      {"same key twice", DecodeAgain<RangeByOffset>("0a 07 08 01 12 03 0a 01 05 0a 07 08 01 12 03 0a 01 06"), "",
       "0a 09 08 01 12 05 0a 01 06 12 00"},
      {"key only", DecodeAgain<RangeByOffset>("0a 02 08 07"), "", "0a 08 08 07 12 04 0a 00 12 00"},
      {"value only", DecodeAgain<RangeByOffset>("0a 05 12 03 0a 01 09"), "", "0a 09 08 00 12 05 0a 01 09 12 00"},
      {"a later key replaces the first", DecodeAgain<RangeByOffset>("0a 04 08 01 08 02"), "",
       "0a 08 08 02 12 04 0a 00 12 00"},
      {"other fields of an entry", DecodeAgain<RangeByOffset>("0a 04 18 05 08 03"), "",
       "0a 08 08 03 12 04 0a 00 12 00"},
      {"value beyond the entry", DecodeAgain<RangeByOffset>("0a 04 08 01 12 05 0a 00"), "unexpected EOF", ""},
      {"failed value is not stored", DecodeAgain<RangeByOffset>(begin17),
       "cannot decode packet id from buffer of size 17", ""},
      {"begin of 17 bytes", DecodeAgain<Range>("0a 11 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01"),
       "cannot decode packet id from buffer of size 17", "0a 00 12 00"},
      {"begin of 0 bytes", DecodeAgain<Range>("0a 00 12 01 04"), "", "0a 00 12 01 04"},
      {"undeclared", DecodeAgain<Header>("28 01 08 02"), "", "08 02"},
      {"time wire type", DecodeAgain<Header>("10 01"), "proto: wrong wireType = 0 for field Time", ""},
      {"type wire type", DecodeAgain<Header>("0a 00"), "proto: wrong wireType = 2 for field Type", ""},
      {"length wire type", DecodeAgain<Header>("1a 00"), "proto: wrong wireType = 2 for field NextLength", ""},
      {"compression wire type", DecodeAgain<Header>("22 00"), "proto: wrong wireType = 2 for field Compression", ""},
      {"begin wire type", DecodeAgain<Range>("08 00"), "proto: wrong wireType = 0 for field Begin", "0a 00 12 00"},
      {"end wire type", DecodeAgain<Range>("10 00"), "proto: wrong wireType = 0 for field End", "0a 00 12 00"},
      {"ranges wire type", DecodeAgain<RangeByOffset>("08 00"), "proto: wrong wireType = 0 for field Ranges", ""},
      {"header end group", DecodeAgain<Header>("0c"), "proto: Header: wiretype end group for non-group", ""},
      {"range illegal tag", DecodeAgain<Range>("02 00"), "proto: Range: illegal tag 0 (wire type 2)", "0a 00 12 00"},
      {"map end group", DecodeAgain<RangeByOffset>("0c"), "proto: RangeByOffset: wiretype end group for non-group", ""},
  };
  // After a failure, the expected second text is empty for Header and RangeByOffset and is the
  // empty Range encoding for Range, matching what each record encodes to when it holds nothing.
  for (const auto& c : cases) {
    EXPECT_EQ(c.got.first, c.err) << c.name;
    EXPECT_EQ(c.got.second, c.again) << c.name;
  }
}

TEST(Packet, EnumTexts) {
  // A Compression value with no name prints as its number.
  EXPECT_EQ(String(static_cast<Compression>(7)), "7");
  EXPECT_EQ(String(RESULT), "RESULT");
  EXPECT_EQ(String(GZIP), "GZIP");
  // The second part of EnumDescriptor holds the PROTO_PATH index each enum was declared with: 0
  // for Type and 1 for Compression.
  EXPECT_THAT(EnumDescriptor(GZIP).second, testing::ElementsAre(1));
  EXPECT_THAT(EnumDescriptor(JOB).second, testing::ElementsAre(0));
}

TEST(Packet, Package) {
  // Registration runs in Init, so Init must come before the package check and the map type lookup.
  Init();
  EXPECT_THAT((pt::CheckPackage<Package>(PackageTypes{}, pt::SourceSchema("packet/protobuf/packet.proto"))),
              testing::IsEmpty());
  // The map field gets an entry type named after its message and field, with an int64 key and a
  // packet.Range value.
  const encoding::proto::MapType* entry = encoding::proto::LookupMapType("packet.RangeByOffset.RangesEntry");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->key, encoding::proto::Type::kInt64);
  EXPECT_EQ(entry->value, "packet.Range");
}

TEST(Packet, JSONKeys) {
  RangeByOffset r;
  r.Ranges[-1] = Range{.Begin = Low(1)};
  // Map keys become strings such as "-1" and identifiers become 32-digit hex. End is written even
  // though it is zero, because its JSON key has no omitempty.
  auto [text, err] = encoding::json::Marshal(r);
  ASSERT_FALSE(err);
  EXPECT_EQ(
      text,
      R"({"ranges":{"-1":{"begin":"00000000000000000000000000000001","end":"00000000000000000000000000000000"}}})");
  auto [h, err2] = encoding::json::Marshal(Header{.Time = 3, .Compression = SNAPPY});
  ASSERT_FALSE(err2);
  // omitempty drops the zero Type and NextLength, and the enum is written as its number.
  EXPECT_EQ(h, R"({"time":3,"compression":2})");
}

TEST(Packet, Oracle) {
  const pt::Schema schema = pt::SourceSchema("packet/protobuf/packet.proto");
  RangeByOffset r;
  CompactID wide;
  wide.bytes[0] = 0x80;
  wide.bytes[15] = 0x7f;
  // Uses the smallest int64 key, and wide has its top and bottom bytes set so that all sixteen
  // bytes are significant.
  r.Ranges[std::numeric_limits<std::int64_t>::min()] = Range{.Begin = Low(1), .End = wide};
  // Every identifier non-zero: protoc leaves empty bytes out of its text.
  r.Ranges[-1] = Range{.Begin = Low(0x10), .End = Low(0xff)};
  r.Ranges[0] = Range{.Begin = Low(2), .End = Low(3)};
  r.Ranges[1ll << 40] = Range{.Begin = wide, .End = wide};
  // The returned text must show both negative keys, and the value read back must hold all four
  // entries.
  auto ranges = pt::ExpectProtocAgrees(schema, "packet.RangeByOffset", r);
  EXPECT_THAT(ranges.text, testing::HasSubstr("key: -9223372036854775808"));
  EXPECT_THAT(ranges.text, testing::HasSubstr("key: -1"));
  EXPECT_EQ(ranges.back.Ranges.size(), 4u);

  // Type 9 has no name, so the expected text prints it as a number while GZIP prints by name.
  Header h{.Type = static_cast<protobuf::Type>(9), .Time = 1718000000000000000u, .NextLength = 5, .Compression = GZIP};
  EXPECT_EQ(pt::OneLine(pt::ExpectProtocAgrees(schema, "packet.Header", h).text),
            "type: 9 time: 1718000000000000000 next_length: 5 compression: GZIP");
}

}  // namespace
}  // namespace tolvane::packet::protobuf
