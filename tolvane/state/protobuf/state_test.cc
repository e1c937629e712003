/*
 * Checks the state records against the wire engine. It pins exact encodings of zero and filled
 * records, and each decode's error text together with the bytes that re-encoding the decoded
 * record gives. It also checks the package's registration against the source schema, the JSON keys
 * that come from the field annotations, and agreement with the schema compiler on a record with
 * extreme values.
 */
#include "tolvane/state/protobuf/state.pb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "encoding/json/json.h"
#include "encoding/proto/prototest/package_check.h"
#include "encoding/proto/prototest/records.h"

namespace tolvane::state::protobuf {
namespace {

namespace pt = encoding::proto::prototest;
using pt::DecodeAgain;
using pt::Encode;
using pt::Hex;

TEST(State, EncodedForms) {
  struct Case {
    std::string got, want;
  };
  // Zero records encode to nothing, because empty strings and a zero Duration are left out, and so
  // is Variable's empty Value. Duration 300 takes the two-byte varint ac 02: 300 & 0x7f is 0x2c,
  // plus the continuation bit gives ac, and 300 >> 7 is 2.
  const Case cases[] = {
      {Encode(Entry{}), ""},
      {Encode(Variable{}), ""},
      {Encode(Entry{.Key = "k", .Value = "v", .Duration = 300}), "0a 01 6b 12 01 76 18 ac 02"},
      {Encode(Variable{.Name = "n", .Value = ""}), "0a 01 6e"},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex(c.got), c.want);
}

TEST(State, Decoding) {
  struct Case {
    std::pair<std::string, std::string> got;
    std::string err, again;
  };
  // Each case pairs the error text with the hex of whatever was decoded, re-encoded. In the last
  // Entry case the varint is 2^32, and its low 32 bits are 0. Duration therefore stays zero and
  // re-encodes to nothing.
  const Case cases[] = {
      {DecodeAgain<Entry>("0a 01 61 0a 01 62"), "", "0a 01 62"},  // the last occurrence wins
      {DecodeAgain<Entry>("20 07 18 01"), "", "18 01"},           // undeclared: passed over
      {DecodeAgain<Entry>("0c"), "proto: Entry: wiretype end group for non-group", ""},
      {DecodeAgain<Entry>("00"), "proto: Entry: illegal tag 0 (wire type 0)", ""},
      {DecodeAgain<Entry>("08 00"), "proto: wrong wireType = 0 for field Key", ""},
      {DecodeAgain<Entry>("10 00"), "proto: wrong wireType = 0 for field Value", ""},
      {DecodeAgain<Entry>("1a 00"), "proto: wrong wireType = 2 for field Duration", ""},
      {DecodeAgain<Entry>("18 80 80 80 80 10"), "", ""},  // a 32-bit member keeps the low bits
      {DecodeAgain<Variable>("0c"), "proto: Variable: wiretype end group for non-group", ""},
      {DecodeAgain<Variable>("02 00"), "proto: Variable: illegal tag 0 (wire type 2)", ""},
      {DecodeAgain<Variable>("08 00"), "proto: wrong wireType = 0 for field Name", ""},
      {DecodeAgain<Variable>("15 00 00 00 00"), "proto: wrong wireType = 5 for field Value", ""},
      {DecodeAgain<Variable>("12 03 61"), "unexpected EOF", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got.first, c.err);
    EXPECT_EQ(c.got.second, c.again) << c.err;
  }
}

TEST(State, Package) {
  Init();
  EXPECT_THAT((pt::CheckPackage<Package>(PackageTypes{}, pt::SourceSchema("state/protobuf/state.proto"))),
              testing::IsEmpty());
  // Variable is the second record in the file, so its descriptor path holds only index 1, as
  // PROTO_PATH(1) declares.
  EXPECT_THAT(Variable().Descriptor().second, testing::ElementsAre(1));
}

TEST(State, JSONKeys) {
  // Value is empty and dropped by omitempty, while Duration 5 is non-zero and written.
  auto [a, err] = encoding::json::Marshal(Entry{.Key = "k", .Duration = 5});
  ASSERT_FALSE(err);
  EXPECT_EQ(a, R"({"key":"k","duration":5})");
  auto [b, err2] = encoding::json::Marshal(Variable{});
  ASSERT_FALSE(err2);
  EXPECT_EQ(b, "{}");
}

TEST(State, Oracle) {
  const pt::Schema schema = pt::SourceSchema("state/protobuf/state.proto");
  // The key holds a newline and quotes, the value holds raw high bytes, and Duration holds the
  // largest uint32. The compiler's text form must therefore show the duration unsigned, and the
  // strings must come back byte for byte.
  Entry e{.Key = "cursor\n\"x\"", .Value = "\xc3\xa9t\xc3\xa9", .Duration = 0xffffffffu};
  auto entry = pt::ExpectProtocAgrees(schema, "state.Entry", e);
  EXPECT_THAT(entry.text, testing::HasSubstr("duration: 4294967295"));
  EXPECT_EQ(entry.back.Key, e.Key);
  EXPECT_EQ(entry.back.Value, e.Value);

  auto [vtext, err3] = pt::Decode(schema, "state.Variable", Encode(Variable{.Name = "tenant", .Value = "acme"}));
  ASSERT_FALSE(err3) << err3.Text();
  EXPECT_EQ(pt::OneLine(vtext), R"(name: "tenant" value: "acme")");
}

}  // namespace
}  // namespace tolvane::state::protobuf
