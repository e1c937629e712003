/*
 * Pins the protobuf wire form of the op records Header, Timeline, Snapshot and Change from
 * op.pb.h. Encode gives the bytes of a record, and Hex writes them as spaced hex pairs.
 * DecodeAgain parses hex text into a record and returns the error text together with the hex of
 * that record encoded again, so each decoding case shows both what was refused and what was kept.
 * The source schema, the JSON keys and agreement with protoc are checked against the same records.
 */
#include "tolvane/op/protobuf/op.pb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "encoding/json/json.h"
#include "encoding/proto/prototest/package_check.h"
#include "encoding/proto/prototest/records.h"

namespace tolvane::op::protobuf {
namespace {

namespace pt = encoding::proto::prototest;
using pt::Bytes;
using pt::DecodeAgain;
using pt::Encode;
using pt::Hex;

// The schema is parsed on the first call only and then shared by the Package and Oracle tests,
// because the local static lives for the whole run.
const pt::Schema& OpSchema() {
  static const pt::Schema s = pt::SourceSchema("op/protobuf/op.proto");
  return s;
}

// Only the last byte is set, and byte 15 is the least significant one, so Low(7) is written as the
// single byte 07 in the ids case below.
CompactID Low(std::uint8_t b) {
  CompactID id;
  id.bytes[15] = b;
  return id;
}

TEST(Op, EncodedForms) {
  // top sets only byte 0, so its compact form needs all 16 bytes: in the ids case it comes out as
  // 3a 10, then fifteen zero bytes, then 01.
  CompactID top;
  top.bytes[0] = 1;
  Snapshot oneTimeline;
  oneTimeline.Timelines.emplace_back();
  struct Case {
    std::string name, got, want;
  };
  // Header writes field 1 (0a) and field 7 (3a) even when they are zero, each as an empty
  // length-delimited value, while zero integers are left out. A negative status takes a ten-byte
  // varint, and a NextLength of 300 is the varint ac 02 (44 + 2 * 128). A Timeline always writes
  // its id, while an empty Snapshot or Change gives no bytes.
  const Case cases[] = {
      {"empty header", Encode(Header{}), "0a 00 3a 00"},
      {"opcode", Encode(Header{.Opcode = JOB_RESULT}), "0a 00 10 0b 3a 00"},
      {"negative status", Encode(Header{.Status = static_cast<protobuf::Status>(-1)}),
       "0a 00 18 ff ff ff ff ff ff ff ff ff 01 3a 00"},
      {"ids", Encode(Header{.Id = Low(7), .Attempt = 3, .NextLength = 300, .Snapshot = top}),
       "0a 01 07 20 03 30 ac 02 3a 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01"},
      {"empty timeline", Encode(Timeline{}), "0a 00"},
      {"empty snapshot", Encode(Snapshot{}), ""},
      {"empty change", Encode(Change{}), ""},
      {"snapshot of one empty timeline", Encode(oneTimeline), "0a 02 0a 00"},
      {"change", Encode(Change{.TimeDelta = 1, .Opcode = NEW_TEST, .Status = LATE, .NextLength = 5}),
       "08 01 10 02 18 06 28 05"},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex(c.got), c.want) << c.name;
}

// got holds the pair returned by DecodeAgain: the error text, which is empty on success, and the
// record encoded again.
TEST(Op, Decoding) {
  struct Case {
    std::string name;
    std::pair<std::string, std::string> got;
    std::string err, again;
  };
  // A length prefix of 17 followed by 17 bytes, which is one byte more than an id can hold.
  std::string seventeen = "0a 11";
  for (int i = 0; i < 17; i++) seventeen += " 01";
  // The 32-bit cases carry a varint of 2^32 + 5 (or 2^32 + 2), and only the low 32 bits survive.
  // After an error, the re-encoded text shows the fields decoded before the failure, or zero
  // values, still written out in the usual way. The truncated case declares a Change of five bytes
  // in Timeline field 7 but supplies only two.
  const Case cases[] = {
      {"negative status", DecodeAgain<Header>("18 ff ff ff ff ff ff ff ff ff 01"), "",
       "0a 00 18 ff ff ff ff ff ff ff ff ff 01 3a 00"},
      // The reserved number 5, with every wire type, is passed over and not kept.
      {"reserved varint", DecodeAgain<Header>("28 01 10 01"), "", "0a 00 10 01 3a 00"},
      {"reserved fixed64", DecodeAgain<Header>("29 01 02 03 04 05 06 07 08"), "", "0a 00 3a 00"},
      {"reserved bytes", DecodeAgain<Header>("2a 02 aa bb 20 09"), "", "0a 00 20 09 3a 00"},
      {"reserved fixed32", DecodeAgain<Header>("2d 01 02 03 04"), "", "0a 00 3a 00"},
      {"reserved group", DecodeAgain<Header>("2b 08 01 2c"), "", "0a 00 3a 00"},
      {"undeclared", DecodeAgain<Timeline>("50 01"), "", "0a 00"},
      {"id of 17 bytes", DecodeAgain<Header>(seventeen), "cannot decode packet id from buffer of size 17",
       "0a 00 3a 00"},
      {"timeline id of 17 bytes", DecodeAgain<Timeline>(seventeen), "cannot decode packet id from buffer of size 17",
       "0a 00"},
      {"32-bit member keeps the low bits", DecodeAgain<Change>("28 85 80 80 80 10"), "", "28 05"},
      {"32-bit status keeps the low bits", DecodeAgain<Change>("18 82 80 80 80 10"), "", "18 02"},
      {"end group", DecodeAgain<Header>("0c"), "proto: Header: wiretype end group for non-group", "0a 00 3a 00"},
      {"illegal tag", DecodeAgain<Header>("02 00"), "proto: Header: illegal tag 0 (wire type 2)", "0a 00 3a 00"},
      {"snapshot end group", DecodeAgain<Snapshot>("0c"), "proto: Snapshot: wiretype end group for non-group", ""},
      {"timeline illegal tag", DecodeAgain<Timeline>("00"), "proto: Timeline: illegal tag 0 (wire type 0)", "0a 00"},
      {"change end group", DecodeAgain<Change>("0c"), "proto: Change: wiretype end group for non-group", ""},
      {"truncated", DecodeAgain<Timeline>("3a 05 08 01"), "unexpected EOF", "0a 00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got.first, c.err) << c.name;
    EXPECT_EQ(c.got.second, c.again) << c.name;
  }
}

// Each tag pairs a member's field number with a wire type that member does not take. The error
// names the wire type by number and the member by its C++ name: for example, 25 is field 4 with
// wire type 5, which is reported for Attempt.
TEST(Op, WrongWireTypes) {
  struct Case {
    std::string got, member;
    int wire;
  };
  const Case cases[] = {
      {DecodeAgain<Header>("08 00").first, "Id", 0},
      {DecodeAgain<Header>("12 00").first, "Opcode", 2},
      {DecodeAgain<Header>("1a 00").first, "Status", 2},
      {DecodeAgain<Header>("25 00 00 00 00").first, "Attempt", 5},
      {DecodeAgain<Header>("31 00 00 00 00 00 00 00 00").first, "NextLength", 1},
      {DecodeAgain<Header>("38 00").first, "Snapshot", 0},
      {DecodeAgain<Snapshot>("08 00").first, "Timelines", 0},
      {DecodeAgain<Timeline>("08 00").first, "Id", 0},
      {DecodeAgain<Timeline>("12 00").first, "BaseTimestamp", 2},
      {DecodeAgain<Timeline>("1a 00").first, "Opcode", 2},
      {DecodeAgain<Timeline>("22 00").first, "PayloadOffset", 2},
      {DecodeAgain<Timeline>("2a 00").first, "PayloadLength", 2},
      {DecodeAgain<Timeline>("32 00").first, "NextLength", 2},
      {DecodeAgain<Timeline>("38 00").first, "Changes", 0},
      {DecodeAgain<Timeline>("42 00").first, "Status", 2},
      {DecodeAgain<Timeline>("4a 00").first, "Attempt", 2},
      {DecodeAgain<Change>("0a 00").first, "TimeDelta", 2},
      {DecodeAgain<Change>("12 00").first, "Opcode", 2},
      {DecodeAgain<Change>("1a 00").first, "Status", 2},
      {DecodeAgain<Change>("22 00").first, "Attempt", 2},
      {DecodeAgain<Change>("2a 00").first, "NextLength", 2},
      {DecodeAgain<Change>("32 00").first, "PayloadOffset", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got, fmt::format("proto: wrong wireType = {} for field {}", c.wire, c.member));
  }
}

// Values without a name print as their number, both through String and through fmt, so a status of
// -1 prints as -1.
TEST(Op, EnumTexts) {
  EXPECT_EQ(String(static_cast<Code>(5)), "5");
  EXPECT_EQ(String(JOB_RESULT), "JOB_RESULT");
  EXPECT_EQ(String(NONE), "NONE");
  EXPECT_EQ(String(LATE), "LATE");
  EXPECT_EQ(String(static_cast<Status>(7)), "7");
  EXPECT_EQ(fmt::format("{} {}", TEST_RESULT, static_cast<Status>(-1)), "TEST_RESULT -1");
  // The enum of SUCCESS and the Timeline message both point into the package's file descriptor,
  // each with the one-element path the test pins.
  auto [file, path] = EnumDescriptor(SUCCESS);
  EXPECT_EQ(file, Package::FileDescriptor());
  EXPECT_THAT(path, testing::ElementsAre(1));
  auto [file2, path2] = Timeline().Descriptor();
  EXPECT_EQ(file2, Package::FileDescriptor());
  EXPECT_THAT(path2, testing::ElementsAre(2));
}

TEST(Op, Package) {
  // Init comes first so that the generated package and its dependencies are registered before
  // CheckPackage compares them with the source schema. An empty result means CheckPackage reported
  // nothing.
  Init();
  EXPECT_THAT((pt::CheckPackage<Package>(PackageTypes{}, OpSchema())), testing::IsEmpty());
  // The packet schema, whose identifier the records carry, has started before it.
  EXPECT_NE(encoding::proto::LookupMessage("packet.Range"), nullptr);
  EXPECT_FALSE(encoding::proto::LookupFile("packet/protobuf/packet.proto").empty());
}

TEST(Op, JSONKeys) {
  // Zero members are left out of the JSON, except the two CompactID members, which always appear
  // as 32 hex digits. The keys are the schema's snake_case names.
  Header h{.Id = Low(1), .Opcode = NEW_JOB, .Attempt = 2};
  auto [text, err] = encoding::json::Marshal(h);
  ASSERT_FALSE(err);
  EXPECT_EQ(text, R"({"id":"00000000000000000000000000000001","opcode":1,"attempt":2,)"
                  R"("snapshot":"00000000000000000000000000000000"})");
  Snapshot s;
  s.Timelines.push_back(Timeline{.NextLength = 4, .Changes = {Change{.PayloadOffset = 9}}});
  auto [text2, err2] = encoding::json::Marshal(s);
  ASSERT_FALSE(err2);
  EXPECT_EQ(text2, R"({"timelines":[{"id":"00000000000000000000000000000000","next_length":4,)"
                   R"("changes":[{"payload_offset":9}]}]})");
}

// Every member set: what we write, protoc reads as the same values, and what protoc
// writes from those values, we read back to the same record.
TEST(Op, Oracle) {
  // Bytes 4 and 15 are set, so the compact form runs from byte 15 down to byte 4. protoc therefore
  // prints twelve bytes, with 001 first and 253 last.
  CompactID snap;
  snap.bytes[4] = 0xab;
  snap.bytes[15] = 0x01;
  // A NextLength of 2^40 (1099511627776) needs more than 32 bits, so the full 64-bit width is
  // exercised.
  Header h{.Id = Low(0x2a),
           .Opcode = TEST_RESULT,
           .Status = ABORT,
           .Attempt = 4,
           .NextLength = 1ull << 40,
           .Snapshot = snap};
  auto header = pt::ExpectProtocAgrees(OpSchema(), "op.Header", h);
  EXPECT_EQ(pt::OneLine(header.text),
            R"(id: "*" opcode: TEST_RESULT status: ABORT attempt: 4 next_length: 1099511627776 )"
            R"(snapshot: "\001\000\000\000\000\000\000\000\000\000\000\253")");

  Snapshot s;
  for (int t = 0; t < 2; t++) {
    Timeline tl{.Id = Low(static_cast<std::uint8_t>(t + 1)),
                .BaseTimestamp = 1718000000000u,
                .Opcode = NEW_JOB,
                .PayloadOffset = 64,
                .PayloadLength = 4096,
                .NextLength = 2,
                .Status = FAILURE,
                .Attempt = 7};
    tl.Changes.push_back(Change{
        .TimeDelta = 15, .Opcode = JOB_RESULT, .Status = DISCARD, .Attempt = 1, .NextLength = 8, .PayloadOffset = 128});
    // The second change sets the largest 32-bit TimeDelta and a negative status that has no name.
    // protoc prints such a status as its number, which is what the check on the Snapshot text
    // looks for.
    tl.Changes.push_back(Change{.TimeDelta = 0xffffffffu, .Status = static_cast<protobuf::Status>(-2)});
    s.Timelines.push_back(tl);
  }
  EXPECT_THAT(pt::ExpectProtocAgrees(OpSchema(), "op.Snapshot", s).text, testing::HasSubstr("status: -2"));
}

}  // namespace
}  // namespace tolvane::op::protobuf
