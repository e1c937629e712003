/*
 * Tests the proto engine's generated records (All, Leaf, Tree, Quad, Faulty, Liar) through
 * encoding, decoding, equality, merging, text form, registries and JSON. Small helpers build
 * expected wire bytes: Encode marshals and checks Size, WithAlwaysWritten adds the two fields
 * every All emits, Populated fills every member, and Chain builds deeply nested input. The Oracle
 * and Descriptor tests run protoc on the schema in testdata and skip themselves when protoc is not
 * installed. The decode tests check both the error text and what stays in the record after a
 * failure.
 */
#include "encoding/proto/message.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "encoding/json/json.h"
#include "encoding/proto/enginetest_test.h"
#include "encoding/proto/prototest/bytes.h"
#include "encoding/proto/prototest/descriptor.h"
#include "encoding/proto/prototest/protoc.h"

namespace enginetest {
namespace {

namespace pt = encoding::proto::prototest;

using encoding::proto::prototest::Bytes;
using encoding::proto::prototest::Hex;

// Returns the bytes even when marshalling fails, so a case can still compare them. It also checks
// that Size predicts the encoded length exactly, since the buffer encoders rely on it.
std::string Encode(const All& a) {
  auto [b, err] = a.Marshal();
  EXPECT_FALSE(err) << err.Text();
  EXPECT_EQ(b.size(), a.Size());
  return b;
}

// M (field 11) and Q (field 21) are written in every All, also when empty.
std::string WithAlwaysWritten(std::map<int, std::string> fields) {
  // emplace leaves an existing entry alone, so a case that sets field 11 or 21 replaces these
  // empty defaults. 0x5a is 11<<3|2: field 11, length-delimited, length 0.
  fields.emplace(11, "5a 00");
  fields.emplace(21, "aa 01 04 00 00 00 00");
  std::string hex;
  // std::map visits keys in ascending order, so the expected bytes list fields by field number;
  // the encoder must write them in that order too.
  for (const auto& [n, h] : fields) hex += h + " ";
  return Bytes(hex);
}

// Each case sets one member, expects only that field next to the always-written ones, then decodes
// and re-encodes the result to check the round trip. Two-byte keys come from varint keys: field 16
// with wire type 1 is 129, written "81 01".
TEST(Encode, EveryKind) {
  struct Case {
    std::string name;
    std::function<void(All&)> set;
    int number;
    std::string hex;  // the field's bytes; empty: not written
  };
  const std::vector<Case> cases = {
      {"double", [](All& a) { a.D = 1.5; }, 1, "09 00 00 00 00 00 00 f8 3f"},
      {"NaN is written", [](All& a) { a.D = std::nan(""); }, 1, "09 00 00 00 00 00 00 f8 7f"},
      {"negative zero is not", [](All& a) { a.D = -0.0; }, 1, ""},
      {"float", [](All& a) { a.F = 1.5f; }, 2, "15 00 00 c0 3f"},
      {"int64", [](All& a) { a.I64 = -2; }, 3, "18 fe ff ff ff ff ff ff ff ff 01"},
      {"uint64", [](All& a) { a.U64 = 1ull << 63; }, 4, "20 80 80 80 80 80 80 80 80 80 01"},
      {"int32 sign-extended", [](All& a) { a.I32 = -1; }, 5, "28 ff ff ff ff ff ff ff ff ff 01"},
      {"fixed64", [](All& a) { a.Fx64 = 1; }, 6, "31 01 00 00 00 00 00 00 00"},
      {"fixed32", [](All& a) { a.Fx32 = 0x01020304; }, 7, "3d 04 03 02 01"},
      {"bool", [](All& a) { a.B = true; }, 8, "40 01"},
      {"string", [](All& a) { a.S = "k"; }, 9, "4a 01 6b"},
      {"message", [](All& a) { a.M.N = 1; }, 11, "5a 02 10 01"},
      {"bytes", [](All& a) { a.By = {0, 0xff}; }, 12, "62 02 00 ff"},
      {"uint32", [](All& a) { a.U32 = 0xffffffff; }, 13, "68 ff ff ff ff 0f"},
      {"enum", [](All& a) { a.E = BLUE; }, 14, "70 02"},
      {"negative enum", [](All& a) { a.E = static_cast<Color>(-1); }, 14, "70 ff ff ff ff ff ff ff ff ff 01"},
      {"sfixed32", [](All& a) { a.Sfx32 = -2; }, 15, "7d fe ff ff ff"},
      {"sfixed64, two-byte key", [](All& a) { a.Sfx64 = -2; }, 16, "81 01 fe ff ff ff ff ff ff ff"},
      {"sint32", [](All& a) { a.S32 = -1; }, 17, "88 01 01"},
      {"sint64", [](All& a) { a.S64 = 2; }, 18, "90 01 04"},
      {"nullable, present and empty", [](All& a) { a.Opt.emplace(); }, 19, "9a 01 00"},
      {"list, every element", [](All& a) { a.List = {Leaf{}, Leaf{"a", 0}}; }, 20, "a2 01 00 a2 01 03 0a 01 61"},
      {"custom", [](All& a) { a.Q.b = {1, 2, 3, 4}; }, 21, "aa 01 04 01 02 03 04"},
      {"custom list", [](All& a) { a.Qs.resize(2); }, 22, "b2 01 04 00 00 00 00 b2 01 04 00 00 00 00"},
      {"string list, empty ones too", [](All& a) { a.Ss = {"", "b"}; }, 23, "ba 01 00 ba 01 01 62"},
      {"map entry: key always, value always", [](All& a) { a.Map[-1]; }, 24,
       "c2 01 0d 08 ff ff ff ff ff ff ff ff ff 01 12 00"},
      {"map in key order",
       [](All& a) {
         // Key 2 is set before key 0, yet the expected bytes hold the entry for key 0 first, so
         // map entries are written in ascending key order.
         a.Map[2].N = 1;
         a.Map[0];
       },
       24, "c2 01 04 08 00 12 00 c2 01 06 08 02 12 02 10 01"},
      {"optional scalar, present at zero", [](All& a) { a.P = 0; }, 25, "c8 01 00"},
      {"cast", [](All& a) { a.T.n = -1; }, 26, "d1 01 ff ff ff ff ff ff ff ff"},
      {"wider member than the schema type", [](All& a) { a.Wide = 1ll << 40; }, 27, "d8 01 80 80 80 80 80 20"},
      {"nullable through a pointer", [](All& a) { a.Ptr = std::make_unique<Leaf>(); }, 28, "e2 01 00"},
      {"string-keyed map, three-byte key", [](All& a) { a.Named["k"].N = 1; }, 2000, "82 7d 07 0a 01 6b 12 02 10 01"},
  };
  // Even an empty All writes M and Q, so the empty record's bytes are exactly those two fields.
  EXPECT_EQ(Hex(Encode(All{})), Hex(WithAlwaysWritten({})));
  for (const Case& c : cases) {
    All a;
    c.set(a);
    std::map<int, std::string> fields;
    // An empty hex string means the member's value is not written at all, as with -0.0 below,
    // which counts as zero.
    if (!c.hex.empty()) fields[c.number] = c.hex;
    std::string want = WithAlwaysWritten(fields);
    std::string got = Encode(a);
    EXPECT_EQ(Hex(got), Hex(want)) << c.name;
    All back;
    // Unmarshal returns an error object that is false on success, hence ASSERT_FALSE.
    ASSERT_FALSE(back.Unmarshal(got)) << c.name;
    // Compares bytes rather than Equal because the NaN case would fail Equal, where NaN never
    // equals itself.
    EXPECT_EQ(Hex(Encode(back)), Hex(got)) << c.name << ": decoding gives the same record back";
  }
}

// Sets every member to a value that is not the default, including the int64 minimum, the uint64
// maximum, escaped and non-ASCII text and an optional P at zero. The oracle, decode-twice and
// merge tests all share it.
All Populated() {
  All a;
  a.D = -2.25;
  a.F = 0.1f;
  a.I64 = std::numeric_limits<std::int64_t>::min();
  a.U64 = std::numeric_limits<std::uint64_t>::max();
  a.I32 = -7;
  a.Fx64 = 1ull << 60;
  a.Fx32 = 7;
  a.B = true;
  // Quotes, a tab, a two-byte UTF-8 letter and a control byte exercise text escaping against
  // protoc.
  a.S = "text with \"quotes\", a tab\t, \xc3\xa9 and \x01";
  a.M = {"m", 3};
  a.By = {0, 1, 0xfe, '\'', '\\'};
  a.U32 = 3000000000u;
  a.E = GREEN;
  a.Sfx32 = -5;
  a.Sfx64 = -6;
  a.S32 = -70000;
  a.S64 = 1ll << 50;
  // Opt is present with an empty Name, so presence must survive even though the inner Name is
  // empty.
  a.Opt = Leaf{"", -1};
  a.List = {Leaf{"x", 0}, Leaf{}, Leaf{"y", 2}};
  a.Q.b = {'q', 0, 0xff, 1};
  a.Qs = {Quad{{1, 2, 3, 4}}, Quad{}};
  a.Ss = {"one", ""};
  a.Map[-9] = Leaf{"minus nine", 9};
  // P is optional, so zero is still written; this checks presence rather than value.
  a.P = 0;
  a.T.n = 123456789;
  a.Wide = -3;
  a.Ptr = std::make_unique<Leaf>(Leaf{"p", 0});
  a.Named["key"] = Leaf{"v", 1};
  return a;
}

pt::Schema EngineSchema() {
  // The first list gives the import directories passed to protoc, and the second value is the file
  // to compile.
  return {{pt::SourceDir() + "/encoding/proto/testdata", pt::SourceDir()}, "enginetest.proto"};
}

// Expands to a bare if statement whose GTEST_SKIP returns from the test, so it must be used as a
// statement at the top of a test body.
#define REQUIRE_PROTOC() \
  if (pt::ProtocPath().empty()) GTEST_SKIP() << "protoc is not installed"

// Our bytes are decoded by protoc into text, and that text must match String. protoc then
// re-encodes the text, and its bytes must equal ours, which checks field order and every encoding
// against protoc in both directions.
TEST(Oracle, ProtocReadsWhatWeWriteAndTheOtherWayRound) {
  REQUIRE_PROTOC();
  All a = Populated();
  std::string ours = Encode(a);
  auto [text, err] = pt::Decode(EngineSchema(), "enginetest.All", ours);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(pt::OneLine(text), a.String()) << "the text form reads like protoc's";

  auto [theirs, err2] = pt::Encode(EngineSchema(), "enginetest.All", text);
  ASSERT_FALSE(err2) << err2.Text();
  // Comparing hex text makes a mismatch print readable bytes.
  EXPECT_EQ(Hex(theirs), Hex(ours));
  All back;
  ASSERT_FALSE(back.Unmarshal(theirs));
  // Equal is usable here because Populated holds no NaN.
  EXPECT_TRUE(back.Equal(a));
}

// Each case must match protoc's text exactly and also contain the expected fragment, so a shared
// mistake on both sides is still caught. 16777217 has no float form and rounds to 16777216. T with
// n = -1 prints as the unsigned 2^64-1.
TEST(Oracle, TextFormsOfSingleValues) {
  REQUIRE_PROTOC();
  struct Case {
    std::function<void(All&)> set;
    std::string text;  // after the always-written fields
  };
  const std::vector<Case> cases = {
      {[](All& a) { a.D = std::nan(""); }, "d: nan"},
      {[](All& a) { a.D = -INFINITY; }, "d: -inf"},
      {[](All& a) { a.D = 1e300; }, "d: 1e+300"},
      {[](All& a) { a.D = 0.1 + 0.2; }, "d: 0.30000000000000004"},
      {[](All& a) { a.F = 3.4e38f; }, "f: 3.4e+38"},
      {[](All& a) { a.F = 16777217.0f; }, "f: 16777216"},
      {[](All& a) { a.E = static_cast<Color>(7); }, "e: 7"},
      {[](All& a) { a.Fx64 = ~0ull; }, "fx64: 18446744073709551615"},
      {[](All& a) { a.T.n = -1; }, "t: 18446744073709551615"},
      {[](All& a) { a.Wide = -1; }, "wide: -1"},
      {[](All& a) { a.S = "\x7f\n\r"; }, "s: \"\\177\\n\\r\""},
      {[](All& a) { a.Named[""]; }, "named { key: \"\" value { } }"},
  };
  for (const Case& c : cases) {
    All a;
    c.set(a);
    auto [text, err] = pt::Decode(EngineSchema(), "enginetest.All", Encode(a));
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(a.String(), pt::OneLine(text)) << c.text;
    EXPECT_NE(a.String().find(c.text), std::string::npos) << a.String();
  }
  // An empty record prints as an empty string, and fields are separated by single spaces.
  EXPECT_EQ(Leaf{}.String(), "");
  EXPECT_EQ((Leaf{"a", -2}.String()), "name: \"a\" n: -2");
}

TEST(Descriptor, TablesAgreeWithTheSchema) {
  REQUIRE_PROTOC();
  // protoc's compiled descriptor is parsed with the engine's own FileDescriptorProto, and
  // CheckRecord compares each record's tables with it.
  auto [bytes, err] = pt::FileDescriptor(EngineSchema());
  ASSERT_FALSE(err) << err.Text();
  pt::pb::FileDescriptorProto file;
  ASSERT_FALSE(file.Unmarshal(bytes));
  EXPECT_EQ(file.Name, "enginetest.proto");
  EXPECT_EQ(file.Options.PackagePath, "enginetest");
  for (const auto& problems : {pt::CheckRecord<Leaf>(file), pt::CheckRecord<All>(file), pt::CheckRecord<Tree>(file),
                               pt::CheckEnum<Color>(file)}) {
    // Each reported problem becomes a separate failure, so an empty list means the tables agree.
    for (const std::string& p : problems) ADD_FAILURE() << p;
  }
  // A table that differs is told apart, field by field.
  auto problems = pt::CheckRecord<Faulty>(file);
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "enginetest.Faulty: no message at its index path in enginetest.proto",
                      }));
  // The first check showed no message at Faulty's path; filling index 3 with a copy of message 0
  // renamed Faulty makes CheckRecord compare it field by field and list each difference.
  file.MessageType.resize(4);
  file.MessageType[3] = file.MessageType[0];
  file.MessageType[3].Name = "Faulty";
  problems = pt::CheckRecord<Faulty>(file);
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "enginetest.Faulty: the equality option is true in the descriptor, false in the table",
                          "enginetest.Faulty field 1 (Name): the JSON key is \"name\" in the descriptor, none in the "
                          "table",
                          "enginetest.Faulty field 2 (B): the name is n in the descriptor, b in the table",
                          "enginetest.Faulty field 2 (B): the type is 5 in the descriptor, 12 in the table",
                          "enginetest.Faulty field 2 (B): the member is N in the descriptor, B in the table",
                          "enginetest.Faulty field 2 (B): the JSON key is \"n,omitempty\" in the descriptor, none in "
                          "the table",
                          "enginetest.Faulty field 2 (B): nullable is true in the descriptor, false in the table",
                          "enginetest.Faulty field 2 (B): the custom type is none in the descriptor, \"unknown\" in "
                          "the table",
                      }))
      << "Broken has no type text";
}

// ---- decoding

struct Failure {
  // Used in failure messages to tell the cases apart.
  std::string name;
  std::string input;    // hex
  std::string message;  // the error's text
  // before seeds values so the after check can see whether a failed field keeps, replaces or
  // zeroes them.
  std::function<void(All&)> before = [](All&) {};
  std::function<void(const All&)> after = [](const All&) {};
};

TEST(Decode, Failures) {
  // Unknown fields use field 100, whose key 800 is the varint "a0 06". For "28 ff ff", two bytes
  // of seven bits each give 0x3fff before the input runs out. The varint "80 … 01" is 2^63, which
  // is negative as a signed 64-bit length. Fixed-width integers are zeroed before reading, while
  // doubles and floats keep their old value.
  const std::vector<Failure> cases = {
      {"key 0x00", "00", "proto: All: illegal tag 0 (wire type 0)"},
      {"key 0x02", "02", "proto: All: illegal tag 0 (wire type 2)"},
      {"end group before illegal tag", "04", "proto: All: wiretype end group for non-group"},
      {"end group", "0c", "proto: All: wiretype end group for non-group"},
      {"a negative field number", "f8 ff ff ff 7f", "proto: All: illegal tag -1 (wire type 0)"},
      {"the lowest field number", "80 80 80 80 40", "proto: All: illegal tag -2147483648 (wire type 0)"},
      {"wrong wire type", "08 01", "proto: wrong wireType = 0 for field D"},
      {"wrong wire type of a message", "58 01", "proto: wrong wireType = 0 for field M"},
      {"wrong wire type of a map", "c0 01 00", "proto: wrong wireType = 0 for field Map"},
      {"key cut short", "a8", "unexpected EOF"},
      {"key of 11 bytes", "ff ff ff ff ff ff ff ff ff ff 01", "proto: integer overflow"},
      {"varint cut short keeps its bits", "28 ff ff", "unexpected EOF", [](All&) {},
       [](const All& a) { EXPECT_EQ(a.I32, 0x3fff); }},
      {"varint of 11 bytes", "28 ff ff ff ff ff ff ff ff ff ff 01", "proto: integer overflow", [](All&) {},
       [](const All& a) { EXPECT_EQ(a.I32, -1); }},
      {"length of 2^63", "4a 80 80 80 80 80 80 80 80 80 01", "proto: negative length found during unmarshaling"},
      {"end overflowing", "4a ff ff ff ff ff ff ff ff 7f", "proto: negative length found during unmarshaling"},
      {"length beyond the data", "4a 05 61", "unexpected EOF", [](All& a) { a.S = "old"; },
       [](const All& a) { EXPECT_EQ(a.S, "old"); }},
      {"fixed64 cut short is zeroed first", "31 01 02", "unexpected EOF", [](All& a) { a.Fx64 = 9; },
       [](const All& a) { EXPECT_EQ(a.Fx64, 0u); }},
      {"cast cut short is zeroed first", "d1 01 01", "unexpected EOF", [](All& a) { a.T.n = 9; },
       [](const All& a) { EXPECT_EQ(a.T.n, 0); }},
      {"fixed32 cut short is zeroed first", "3d 01", "unexpected EOF", [](All& a) { a.Fx32 = 9; },
       [](const All& a) { EXPECT_EQ(a.Fx32, 0u); }},
      {"double cut short stays", "09 00 00", "unexpected EOF", [](All& a) { a.D = 2.5; },
       [](const All& a) { EXPECT_EQ(a.D, 2.5); }},
      {"float cut short stays", "15 00", "unexpected EOF", [](All& a) { a.F = 2.5f; },
       [](const All& a) { EXPECT_EQ(a.F, 2.5f); }},
      {"a failed list element stays", "a2 01 00 a2 01 03 0a 05 61", "unexpected EOF", [](All&) {},
       [](const All& a) { EXPECT_EQ(a.List.size(), 2u); }},
      {"a failed custom element stays", "b2 01 03 01 02 03", "quad: not 4 bytes", [](All&) {},
       [](const All& a) { EXPECT_EQ(a.Qs.size(), 1u); }},
      {"a nested record names itself", "5a 02 00 00", "proto: Leaf: illegal tag 0 (wire type 0)"},
      {"what was decoded before stays", "4a 01 61 00", "proto: All: illegal tag 0 (wire type 0)", [](All&) {},
       [](const All& a) { EXPECT_EQ(a.S, "a"); }},
      // Unknown fields: the skip routine.
      {"unknown, wire type 6", "a6 06", "proto: illegal wireType 6"},
      {"unknown, wire type 7", "a7 06", "proto: illegal wireType 7"},
      {"unknown group never ended", "a3 06 a0 06 01", "unexpected EOF"},
      {"unknown, past the end", "a2 06 05 00", "unexpected EOF"},
      {"unknown fixed64 past the end", "a1 06 00", "unexpected EOF"},
      {"unknown, end overflowing", "a2 06 ff ff ff ff ff ff ff ff 7f",
       "proto: negative length found during unmarshaling"},
      {"unknown, negative length", "a2 06 80 80 80 80 80 80 80 80 80 01",
       "proto: negative length found during unmarshaling"},
      {"unknown, varint cut short", "a0 06 ff", "unexpected EOF"},
      // Map entries.
      {"entry value that fails is not stored", "c2 01 04 08 01 12 01", "unexpected EOF", [](All&) {},
       [](const All& a) { EXPECT_TRUE(a.Map.empty()); }},
      {"entry key ending beyond the entry", "c2 01 02 08 ff 01", "unexpected EOF"},
      {"entry value ending beyond the entry", "c2 01 02 12 01 00", "unexpected EOF"},
      {"entry value of negative length", "c2 01 0b 12 80 80 80 80 80 80 80 80 80 01",
       "proto: negative length found during unmarshaling"},
      {"entry with an end group", "c2 01 01 1c", "proto: unexpected end of group"},
      {"entry with wire type 6", "c2 01 01 1e", "proto: illegal wireType 6"},
      {"entry beyond the data", "c2 01 05 08 01", "unexpected EOF"},
  };
  for (const Failure& c : cases) {
    All a;
    c.before(a);
    // Decodes into a record that may already hold values from before, so partial results are
    // visible.
    base::Error err = a.Unmarshal(Bytes(c.input));
    EXPECT_EQ(err.Text(), c.message) << c.name;
    c.after(a);
  }
  All a;
  // Is matches the platform's own end-of-input error value, not just its text.
  EXPECT_TRUE(a.Unmarshal(Bytes("4a 05 61")).Is(base::ErrUnexpectedEOF())) << "the platform's value itself";
  // Compared by identity with the package's error object, not by text.
  EXPECT_TRUE(a.Unmarshal(Bytes("a2 06 ff ff ff ff ff ff ff ff 7f")) == Package::Errors().invalidLength)
      << "the package's own value";
  // "aa 01 00" gives Quad zero bytes, and Quad's own length error comes back unchanged.
  EXPECT_TRUE(a.Unmarshal(Bytes("aa 01 00")) == Quad::LengthError()) << "a custom value's error, unchanged";
}

TEST(Decode, WhatIsAccepted) {
  struct Case {
    std::string name;
    std::string input;
    std::function<void(const All&)> check;
  };
  // In the field-number case the key is 40 + 2^36; shifting right by 3 gives 5 + 2^33, whose low
  // 32 bits are field 5 with wire type 0. "81 80 80 80 10" is 2^32+1, which a 32-bit member cuts
  // to 1.
  const std::vector<Case> cases = {
      {"empty input", "", [](const All& a) { EXPECT_TRUE(a.Equal(All{})); }},
      {"unknown fields of every wire type",
       "a0 06 96 01 a1 06 01 02 03 04 05 06 07 08 a2 06 02 00 00 a5 06 01 02 03 04 "
       "a3 06 a0 06 01 a3 06 a4 06 a4 06 28 05",
       [](const All& a) { EXPECT_EQ(a.I32, 5); }},
      {"the field number is the low 32 bits of key >> 3", "a8 80 80 80 80 02 07",
       [](const All& a) { EXPECT_EQ(a.I32, 7); }},
      {"the last singular value wins", "28 01 28 02 4a 01 61 4a 00",
       [](const All& a) {
         EXPECT_EQ(a.I32, 2);
         EXPECT_EQ(a.S, "") << "an empty text replaces too";
       }},
      {"messages merge", "5a 03 0a 01 61 5a 02 10 05",
       [](const All& a) {
         EXPECT_EQ(a.M.Name, "a");
         EXPECT_EQ(a.M.N, 5);
       }},
      {"nullable messages merge too", "9a 01 03 0a 01 61 9a 01 02 10 05",
       [](const All& a) {
         ASSERT_TRUE(a.Opt);
         EXPECT_EQ(a.Opt->Name, "a");
         EXPECT_EQ(a.Opt->N, 5);
       }},
      {"a 32-bit member keeps the low 32 bits", "28 81 80 80 80 10", [](const All& a) { EXPECT_EQ(a.I32, 1); }},
      {"a 64-bit member on an int32 field keeps all bits", "d8 01 81 80 80 80 10",
       [](const All& a) { EXPECT_EQ(a.Wide, (1ll << 32) + 1); }},
      {"an empty byte field", "62 00", [](const All& a) { EXPECT_TRUE(a.By.empty()); }},
      {"a later entry of the same key replaces", "c2 01 06 08 01 12 02 10 01 c2 01 06 08 01 12 02 10 02",
       [](const All& a) {
         ASSERT_EQ(a.Map.size(), 1u);
         EXPECT_EQ(a.Map.at(1).N, 2);
       }},
      {"an entry with a key only", "c2 01 02 08 03", [](const All& a) { EXPECT_TRUE(a.Map.at(3).Equal(Leaf{})); }},
      {"an entry with a value only", "c2 01 04 12 02 10 04", [](const All& a) { EXPECT_EQ(a.Map.at(0).N, 4); }},
      {"entry fields whatever their wire types; other fields skipped", "c2 01 0b 0d 05 1a 01 00 12 02 10 06 18 07",
       [](const All& a) { EXPECT_EQ(a.Map.at(5).N, 6); }},
      {"a later value in one entry replaces the earlier", "c2 01 08 12 02 10 01 12 02 0a 00",
       [](const All& a) { EXPECT_EQ(a.Map.at(0).N, 0); }},
  };
  for (const Case& c : cases) {
    All a;
    base::Error err = a.Unmarshal(Bytes(c.input));
    // The error text is printed to show why an accepted input failed.
    EXPECT_FALSE(err) << c.name << ": " << err.Text();
    c.check(a);
  }
}

TEST(Decode, TwiceDoublesListsAndKeepsSingularValues) {
  // Decoding the same bytes twice into one record appends list elements (3 to 6, 2 to 4), replaces
  // the single map entry by key, and overwrites singular values with equal ones.
  All a = Populated();
  std::string b = Encode(a);
  All twice;
  ASSERT_FALSE(twice.Unmarshal(b));
  ASSERT_FALSE(twice.Unmarshal(b));
  EXPECT_EQ(twice.List.size(), 6u);
  EXPECT_EQ(twice.Qs.size(), 4u);
  EXPECT_EQ(twice.Ss.size(), 4u);
  EXPECT_EQ(twice.Map.size(), 1u);
  EXPECT_EQ(twice.S, a.S);
  EXPECT_EQ(twice.M.Name, "m");

  // A root with one child, which itself holds one empty child.
  Tree t{{Tree{{Tree{}}, "child"}}, "root"};
  auto [tb, err] = t.Marshal();
  ASSERT_FALSE(err);
  Tree tt;
  ASSERT_FALSE(tt.Unmarshal(tb));
  ASSERT_FALSE(tt.Unmarshal(tb));
  ASSERT_EQ(tt.Next.size(), 2u);
  // After two decodes the root has two children, each with one grandchild, so the second decode
  // appends new nodes rather than merging into the first.
  EXPECT_EQ(tt.Next[0].Next.size(), 1u) << "each decoded list is its own";
  EXPECT_EQ(tt.Name, "root");
}

// levels records below the top one, each holding the next in its list: built from the
// innermost outwards, back to front.
std::string Chain(int levels) {
  // lengths[i] is the encoded size of the record i levels above the innermost: each one is its
  // inner record plus one key byte plus the varint of the inner length. For three levels this
  // gives 0, 2 and 4, a total of 6 bytes, written "0a 04 0a 02 0a 00".
  std::vector<std::uint64_t> lengths = {0};
  for (int i = 1; i < levels; i++) {
    lengths.push_back(lengths.back() + 1 + static_cast<std::uint64_t>(base::coding::VarintLength(lengths.back())));
  }
  std::uint64_t total = levels == 0 ? 0 : lengths.back() + 1 + base::coding::VarintLength(lengths.back());
  std::string b(total, '\0');
  // Writing goes backwards from the end, so each length and its 0x0a key (field 1,
  // length-delimited) land in front of the record they enclose.
  auto* end = reinterpret_cast<std::uint8_t*>(b.data()) + b.size();
  for (std::uint64_t length : lengths) {
    end = base::coding::PutVarintBefore(end, length);
    *--end = 0x0a;
  }
  return b;
}

// Runs fn on a thread with a stack of the size the platform gives a program by default.
void OnDefaultStack(const std::function<void()>& fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // 8 << 20 is 8 MiB. The test's own thread may have another stack size, so the depth check runs
  // on a thread whose size is fixed.
  pthread_attr_setstacksize(&attr, 8 << 20);
  pthread_t t;
  // A lambda without captures converts to the plain function pointer pthread_create needs; fn
  // arrives as the void* argument.
  auto run = [](void* p) -> void* {
    (*static_cast<const std::function<void()>*>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&t, &attr, run, const_cast<std::function<void()>*>(&fn)), 0);
  // Joining before returning keeps fn alive for as long as the thread uses it.
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(Decode, NestingLimit) {
  // At kMaxDepth every operation must succeed without overflowing the stack. One more level is
  // refused, and a million levels get the same error instead of deep recursion.
  OnDefaultStack([] {
    // The top record and 10000 levels below it fit in 8 MiB of stack in every build,
    // for decoding, sizing, encoding, the text form and destruction.
    std::string deepest = Chain(encoding::proto::kMaxDepth);
    {
      Tree t;
      base::Error err = t.Unmarshal(deepest);
      EXPECT_FALSE(err) << err.Text();
      EXPECT_EQ(t.Size(), deepest.size());
      auto [b, err2] = t.Marshal();
      EXPECT_EQ(b, deepest);
      // Each level adds 9 characters to the text and the innermost one 8, hence 10000 * 9 - 1.
      EXPECT_EQ(t.String().size(), 10000u * 9 - 1);
      EXPECT_TRUE(encoding::proto::Equal(t, t));
    }
    Tree t;
    EXPECT_EQ(t.Unmarshal(Chain(encoding::proto::kMaxDepth + 1)).Text(),
              "proto: Tree: nested deeper than 10000 levels");
    Tree u;
    EXPECT_EQ(u.Unmarshal(Chain(1000000)).Text(), "proto: Tree: nested deeper than 10000 levels");
  });
}

// ---- encoding into buffers

TEST(Encode, IntoBuffers) {
  // Leaf{"ab", 1} encodes to 6 bytes: name with length 2, then n = 1.
  Leaf l{"ab", 1};
  std::string want = Bytes("0a 02 61 62 10 01");

  std::vector<std::uint8_t> small(5, 0xaa);
  // MarshalTo writes from the buffer's start; with too little room it returns an error and writes
  // nothing.
  auto [n, err] = l.MarshalTo(std::span<std::uint8_t>(small));
  EXPECT_EQ(err.Text(), "proto: Leaf: a buffer of 5 bytes cannot hold the record's 6");
  EXPECT_EQ(small, std::vector<std::uint8_t>(5, 0xaa)) << "nothing written";
  auto [m, err2] = l.MarshalToSizedBuffer(std::span<std::uint8_t>(small));
  EXPECT_TRUE(err2);
  EXPECT_EQ(small, std::vector<std::uint8_t>(5, 0xaa));

  std::string big(10, '.');
  auto [k, err3] = l.MarshalTo(std::span<char>(big));
  ASSERT_FALSE(err3);
  EXPECT_EQ(k, 6u);
  EXPECT_EQ(big, want + "....");
  big.assign(10, '.');
  // MarshalToSizedBuffer writes at the buffer's end, so the unused room stays in front.
  auto [j, err4] = l.MarshalToSizedBuffer(std::span<char>(big));
  ASSERT_FALSE(err4);
  EXPECT_EQ(j, 6u);
  EXPECT_EQ(big, "...." + want) << "the encoding ends at the buffer's end";

  std::string b = "head";
  // XXX_Marshal appends to the string it is given instead of replacing it; the second argument
  // asks for deterministic map order, as the map-order test below uses.
  ASSERT_FALSE(l.XXX_Marshal(&b, false));
  EXPECT_EQ(b, "head" + want);
  ASSERT_FALSE(l.XXX_Marshal(&b, true));
  EXPECT_EQ(b, "head" + want + want);
}

TEST(Encode, FailuresOfCustomValues) {
  // Faulty holds a Broken custom value whose marshalling fails.
  Faulty f{"n", {}};
  auto [b, err] = f.Marshal();
  EXPECT_TRUE(err == Broken::Failure()) << err.Text();
  EXPECT_TRUE(b.empty());
  std::string kept = "kept";
  // On failure nothing is appended, so the string keeps its earlier content.
  EXPECT_TRUE(f.XXX_Marshal(&kept, false) == Broken::Failure());
  EXPECT_EQ(kept, "kept");

  // A value whose size grows between measuring and writing is refused, not written past.
  Liar liar;
  // Liar reports a size smaller than what it then writes; the encoder checks the room before
  // writing.
  auto [lb, lerr] = liar.Marshal();
  EXPECT_EQ(lerr.Text(), "proto: custom value of size 2000 does not fit the room measured for it");
}

TEST(Encode, DeterministicMapsInKeyOrder) {
  All a;
  // Keys are inserted out of order, and the encoding must still list them sorted.
  for (std::string k : {"b", "c", "a", "d", "e"}) a.Named[k];
  std::string det;
  ASSERT_FALSE(a.XXX_Marshal(&det, true));
  All back;
  ASSERT_FALSE(back.Unmarshal(det));
  EXPECT_EQ(back.Named.size(), 5u);
  std::string keys;
  // Each entry starts with field 2000's key, 2000*8+2 = 16002 as the varint "82 7d". Then come
  // entry length 5, key field 0x0a and key length 1, so the byte at offset 5 is the one-letter
  // key.
  for (std::size_t at = det.find("\x82\x7d\x05\x0a\x01"); at != std::string::npos; at = det.find("\x82\x7d", at + 1)) {
    keys.push_back(det[at + 5]);
  }
  EXPECT_EQ(keys, "abcde");
}

// ---- equality, merging, reset

TEST(Equal, Rules) {
  // NaN never equals, even itself; -0.0 equals 0.0; a present nullable differs from an absent one.
  // Equal also takes pointers, null, other record types and non-records, and returns false for
  // those that do not match.
  All a, b;
  EXPECT_TRUE(a.Equal(b));
  a.D = std::nan("");
  b.D = std::nan("");
  EXPECT_FALSE(a.Equal(b)) << "NaN never equals";
  EXPECT_FALSE(a.Equal(a));
  a.D = -0.0;
  b.D = 0.0;
  EXPECT_TRUE(a.Equal(b)) << "negative zero equals zero";
  a.Opt.emplace();
  EXPECT_FALSE(a.Equal(b)) << "one nullable absent";
  b.Opt.emplace();
  EXPECT_TRUE(a.Equal(b));
  b.Ptr = std::make_unique<Leaf>();
  EXPECT_FALSE(a.Equal(b));
  EXPECT_TRUE(a.Equal(&a));
  EXPECT_FALSE(a.Equal(static_cast<const All*>(nullptr)));
  EXPECT_FALSE(a.Equal(Leaf{})) << "another type";
  EXPECT_FALSE(a.Equal(3));
  // The free Equal treats two null pointers as equal.
  EXPECT_TRUE(encoding::proto::Equal(static_cast<const All*>(nullptr), static_cast<const All*>(nullptr)));
  EXPECT_FALSE(encoding::proto::Equal(&a, static_cast<const All*>(nullptr)));
  All c, d;
  c.Map[1];
  d.Map[2];
  EXPECT_FALSE(c.Equal(d));
  c.Qs.resize(1);
  // A list with one zero element differs from an empty list.
  EXPECT_FALSE(All{}.Equal(c));
}

TEST(Merge, GivesWhatDecodingTheEncodingGives) {
  // Merging must give what decoding src's bytes into the same starting record gives. Zero values
  // are not written, so I32 stays 4; lists append (1 + 3 = 4); the map entry for -9 is replaced
  // whole.
  All src = Populated();
  src.I32 = 0;  // zero values do not replace
  All viaMerge;
  viaMerge.I32 = 4;
  viaMerge.List = {Leaf{"first", 0}};
  viaMerge.Map[-9].N = 100;
  All viaWire;
  viaWire.I32 = 4;
  viaWire.List = {Leaf{"first", 0}};
  viaWire.Map[-9].N = 100;
  viaMerge.XXX_Merge(src);
  ASSERT_FALSE(viaWire.Unmarshal(Encode(src)));
  EXPECT_TRUE(viaMerge.Equal(viaWire)) << viaMerge.String() << "\n" << viaWire.String();
  EXPECT_EQ(viaMerge.I32, 4);
  EXPECT_EQ(viaMerge.List.size(), 4u);

  // Merging into itself doubles the lists exactly once (4 to 8), so the source's length is read
  // before it grows.
  viaMerge.XXX_Merge(viaMerge);
  EXPECT_EQ(viaMerge.List.size(), 8u) << "merging a record into itself doubles its lists once";

  // Reset brings the record back to its default value.
  viaMerge.Reset();
  EXPECT_TRUE(viaMerge.Equal(All{}));
}

// ---- enums, registries, JSON

TEST(Enum, StringAndDescriptor) {
  EXPECT_EQ(String(BLUE), "BLUE");
  // An enum value without a name prints as its number.
  EXPECT_EQ(String(static_cast<Color>(7)), "7");
  EXPECT_EQ(fmt::format("{}", GREEN), "GREEN");
  // Returns the descriptor bytes and the index path within them; Color is at path {0} and All at
  // {1}.
  auto [file, path] = EnumDescriptor(RED);
  EXPECT_EQ(file, "not a descriptor");
  EXPECT_EQ(std::vector<int>(path.begin(), path.end()), std::vector<int>{0});
  auto [mfile, mpath] = All{}.Descriptor();
  EXPECT_EQ(std::vector<int>(mpath.begin(), mpath.end()), std::vector<int>{1});
}

TEST(Registry, NamesAndFiles) {
  namespace ep = encoding::proto;
  // RegisterType<All> makes All findable by its full schema name.
  ep::RegisterType<All>();
  const ep::MessageType* t = ep::LookupMessage("enginetest.All");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(*t->type, typeid(All));
  ep::MessageType other = *t;
  other.type = &typeid(Leaf);
  // Registering another type under a name that is already taken keeps the first entry.
  ep::RegisterMessage(other);
  EXPECT_EQ(*ep::LookupMessage("enginetest.All")->type, typeid(All)) << "the first registration is kept";

  // make, unmarshal, text and destroy work on an untyped pointer; the caller owns p and must free
  // it with destroy.
  void* p = t->make();
  ASSERT_FALSE(t->unmarshal(p, Bytes("28 05")));
  EXPECT_EQ(static_cast<All*>(p)->I32, 5);
  EXPECT_NE(t->text(p).find("i32: 5"), std::string::npos);
  t->destroy(p);

  // Map entry types are registered under the parent's name plus the field name and "Entry".
  const ep::MapType* m = ep::LookupMapType("enginetest.All.MapEntry");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->key, ep::Type::kInt64);
  EXPECT_EQ(m->value, "enginetest.Leaf");
  ASSERT_NE(ep::LookupMapType("enginetest.All.NamedEntry"), nullptr);

  ep::RegisterFile("enginetest.proto", "first");
  ep::RegisterFile("enginetest.proto", "second");
  EXPECT_EQ(ep::LookupFile("enginetest.proto"), "second") << "a later file of the same name replaces";
  // An unknown file name gives an empty string.
  EXPECT_EQ(ep::LookupFile("nothing.proto"), "");

  ep::RegisterEnum<Color>();
  ASSERT_NE(ep::LookupEnum("enginetest.Color"), nullptr);
  EXPECT_EQ(ep::LookupEnum("enginetest.Color")->values.at("BLUE"), 2);
}

TEST(RegistryDeathTest, DuplicateEnumStopsTheProcess) {
  // EXPECT_EXIT runs the block in a child process, so exit code 2 stops only that child.
  EXPECT_EXIT(
      {
        encoding::proto::RegisterEnum<Color>();
        encoding::proto::RegisterEnum<Color>();
      },
      testing::ExitedWithCode(2), "proto: duplicate enum registered: enginetest.Color");
}

TEST(JSON, RecordsCarryTheirKeyAnnotations) {
  // n is zero and is left out of the JSON, while name uses its annotated key.
  auto [text, err] = encoding::json::Marshal(Leaf{"a", 0});
  ASSERT_FALSE(err);
  EXPECT_EQ(text, R"({"name":"a"})");
  Leaf l;
  ASSERT_FALSE(encoding::json::Unmarshal(R"({"name":"b","n":3})", &l));
  EXPECT_TRUE(l.Equal(Leaf{"b", 3}));
}

TEST(Init, StartupValues) {
  // Init sets up the package's error values before their texts are checked.
  encoding::proto::Init();
  EXPECT_EQ(encoding::proto::ErrVarintOverflow().Text(), "varint overflowed 64 bits integer");
  EXPECT_EQ(encoding::proto::ErrUnknownWireType().Text(), "unknown wire type");
  // Compile-time checks: All satisfies both message concepts, and customMessage holds for Quad but
  // not for All.
  static_assert(encoding::proto::Message<All> && encoding::proto::protoMessage<All>);
  static_assert(encoding::proto::customMessage<Quad> && !encoding::proto::customMessage<All>);
}

}  // namespace
}  // namespace enginetest
