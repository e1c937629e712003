/*
 * Tests the Execution record against hand-written wire bytes and its decoding of reserved, unknown
 * and malformed fields. It also runs a fully filled tree through an external protobuf oracle, and
 * covers the depth limit and very deep chains, package registration and the JSON keys. Encode
 * gives the wire bytes and Bytes parses spaced hex. DecodeAgain returns the decode error text
 * together with the hex of re-encoding whatever was decoded.
 */
#include "tolvane/gx/protobuf/gx.pb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "encoding/json/json.h"
#include "encoding/proto/prototest/deep_tree.h"
#include "encoding/proto/prototest/package_check.h"
#include "encoding/proto/prototest/records.h"

namespace tolvane::gx::protobuf {
namespace {

namespace pt = encoding::proto::prototest;
using pt::Bytes;
using pt::DecodeAgain;
using pt::Encode;
using pt::Hex;
using pt::ZeroHex;

// Parsed once from the schema source and shared by the oracle and package tests.
const pt::Schema& GxSchema() {
  static const pt::Schema s = pt::SourceSchema("gx/protobuf/gx.proto");
  return s;
}

// A span of zero members: its context's three identifiers and its own.
const std::string kZeroSpan = "0a 2e 0a 10" + ZeroHex(16) + " 12 08" + ZeroHex(8) + " 1a 10" + ZeroHex(16) + " 12 08" +
                              ZeroHex(8);

// Checks byte for byte that empty members are skipped, while a present but empty message is still
// written with length zero.
TEST(Gx, EncodedForms) {
  Execution oneSpan, oneEntry, oneChild, code;
  oneSpan.Spans.emplace_back();
  oneEntry.State.emplace_back();
  oneChild.Next.emplace_back();
  // A negative int32 is written as a sign-extended ten-byte varint: tag 18 (field 3, varint), nine
  // ff bytes, then 01.
  code.Code = -1;
  struct Case {
    std::string name, got, want;
  };
  // Tag bytes are field << 3 | wire type: 4a is field 9 (Spans) length-delimited, 52 is field 10,
  // and 42 is field 8. The span's 0x3a = 58 bytes are a 2-byte header, a 46-byte context (18 + 10
  // + 18) and a 10-byte id. The texts case shows field 5 skipped, with Reason at 22 followed by
  // Content at 32.
  const Case cases[] = {
      {"empty", Encode(Execution{}), ""},
      {"one zero span", Encode(oneSpan), "4a 3a " + kZeroSpan},
      {"one zero entry", Encode(oneEntry), "52 00"},
      {"one zero child", Encode(oneChild), "42 00"},
      {"negative code", Encode(code), "18 ff ff ff ff ff ff ff ff ff 01"},
      {"texts",
       Encode(Execution{
           .Node = "n", .Status = op::protobuf::THROTTLE, .Reason = "r", .Content = {1, 2}, .ContentType = "t"}),
       "0a 01 6e 10 04 22 01 72 32 02 01 02 3a 01 74"},
  };
  // Both sides go through Hex so a mismatch prints as readable bytes.
  for (const auto& c : cases) EXPECT_EQ(Hex(c.got), Hex(Bytes(c.want))) << c.name;
  // Two bytes of tag and length plus the 58-byte span.
  EXPECT_EQ(Encode(oneSpan).size(), 60u);
}

TEST(Gx, Decoding) {
  std::string shortSpanID = "4a 3a 0a 2e 0a 10" + ZeroHex(16) + " 12 08" + ZeroHex(8) + " 1a 10" + ZeroHex(16) +
                            " 12 07" + ZeroHex(7);
  // substr(5) drops the leading "4a 3a" so the outer length becomes 0x39, matching a span that
  // lost one byte of its id.
  shortSpanID = "4a 39" + shortSpanID.substr(5);  // one byte less in the span
  struct Case {
    std::string name;
    std::pair<std::string, std::string> got;
    std::string err, again;
  };
  // "reserved 5" drops both field-5 forms and keeps only status (10 01). "undeclared" drops field
  // 12 entirely. On an error, whatever was appended before it stays: the 7-byte id still leaves
  // one zero span, and the bad second entry leaves an empty entry after the first.
  const Case cases[] = {
      {"negative code", DecodeAgain<Execution>("18 ff ff ff ff ff ff ff ff ff 01"), "",
       "18 ff ff ff ff ff ff ff ff ff 01"},
      {"reserved 5", DecodeAgain<Execution>("2a 01 61 28 01 10 01"), "", "10 01"},
      {"undeclared", DecodeAgain<Execution>("60 05"), "", ""},
      {"empty content is present", DecodeAgain<Execution>("32 00"), "", ""},
      {"span id of 7 bytes", DecodeAgain<Execution>(shortSpanID),
       "cannot unmarshal span id from a byte slice of length 7", "4a 3a " + Hex(Bytes(kZeroSpan))},
      {"end group", DecodeAgain<Execution>("0c"), "proto: Execution: wiretype end group for non-group", ""},
      {"illegal tag", DecodeAgain<Execution>("02 00"), "proto: Execution: illegal tag 0 (wire type 2)", ""},
      {"node", DecodeAgain<Execution>("08 00"), "proto: wrong wireType = 0 for field Node", ""},
      {"status", DecodeAgain<Execution>("12 00"), "proto: wrong wireType = 2 for field Status", ""},
      {"code", DecodeAgain<Execution>("1a 00"), "proto: wrong wireType = 2 for field Code", ""},
      {"reason", DecodeAgain<Execution>("20 00"), "proto: wrong wireType = 0 for field Reason", ""},
      {"content", DecodeAgain<Execution>("30 00"), "proto: wrong wireType = 0 for field Content", ""},
      {"content type", DecodeAgain<Execution>("38 00"), "proto: wrong wireType = 0 for field ContentType", ""},
      {"next", DecodeAgain<Execution>("40 00"), "proto: wrong wireType = 0 for field Next", ""},
      {"spans", DecodeAgain<Execution>("48 00"), "proto: wrong wireType = 0 for field Spans", ""},
      {"state", DecodeAgain<Execution>("50 00"), "proto: wrong wireType = 0 for field State", ""},
      {"variables", DecodeAgain<Execution>("58 00"), "proto: wrong wireType = 0 for field TransactionVariables", ""},
      {"inner entry", DecodeAgain<Execution>("52 02 18 0a 52 02 1a 00"), "proto: wrong wireType = 2 for field Duration",
       "52 02 18 0a 52 00"},
  };
  // Each case checks both the error text and the re-encoded bytes, so partial results are pinned
  // as well.
  for (const auto& c : cases) {
    EXPECT_EQ(c.got.first, c.err) << c.name;
    EXPECT_EQ(c.got.second, Hex(Bytes(c.again))) << c.name;
  }

  // Content takes exactly the field's bytes, in the storage it already has when that
  // is large enough.
  Execution x;
  // Content already holds 100 bytes, more than the three that arrive.
  x.Content.assign(100, 0xee);
  const std::uint8_t* storage = x.Content.data();
  ASSERT_FALSE(x.Unmarshal(Bytes("32 03 01 02 03")));
  EXPECT_EQ(x.Content, (std::vector<std::uint8_t>{1, 2, 3}));
  // The same data pointer proves decoding reused the existing capacity instead of allocating.
  EXPECT_EQ(x.Content.data(), storage);
}

// An execution result with its spans and entries, and two levels of results below it.
Execution Full() {
  // Covers every field: a negative code, a reason with quotes and a newline, content with 0 and
  // ff, three distinct spans, entries including an empty value and zero, and two children, one of
  // which has a child of its own.
  Execution x{.Node = "fetch-orders",
              .Status = op::protobuf::FAILURE,
              .Code = -7,
              .Reason = "upstream \"503\"\n",
              .Content = {0, 1, 0xff},
              .ContentType = "application/json"};
  for (int i = 0; i < 3; i++) {
    tracing::Span s;
    // Trace id bytes are b + i + 1, so no two spans share an id.
    for (int b = 0; b < 16; b++) s.Context.TraceID.bytes[b] = static_cast<std::uint8_t>(b + i + 1);
    s.Context.SpanID.bytes[7] = static_cast<std::uint8_t>(i + 1);
    s.Context.NextTraceID.bytes[0] = 0x80;
    s.Context.ParentTraceIDs.emplace_back().bytes[3] = 9;
    s.Context.Baggage = {{"tenant", "acme"}};
    s.Context.TraceStartTime = tracing::Timestamp(1718000000000000000);
    s.ID.bytes[0] = static_cast<std::uint8_t>(0x10 + i);
    s.Name = "GET /orders/" + std::to_string(i);
    s.Time = tracing::Timestamp(1718000000000000000 + i);
    // A negative duration checks signed encoding inside the span.
    s.Duration = tracing::Duration(-5);
    s.Exchange.emplace();
    s.Exchange->Request = {"HTTP/1.1", "GET", "http://127.0.0.1/orders", {{"Accept", "*/*"}}, {'x'}};
    s.Exchange->Response = tracing::Response{"HTTP/1.1", 503, "Service Unavailable", {}, {}};
    s.Logs = {{tracing::Timestamp(3), "event", "retry"}};
    s.Tags = {{"k", "v"}};
    s.Measures = {{"latency", tracing::Timestamp(4), 12.5, tracing::INCREMENT}};
    s.Attributes = {{"a", "b"}};
    s.Service = "director";
    s.Process = "p-1";
    s.Version = "1.0";
    x.Spans.push_back(s);
  }
  x.State = {{"cursor", "42", 60}, {"offset", "", 0}};
  x.TransactionVariables = {{"region", "eu"}};
  Execution child{.Node = "notify", .Status = op::protobuf::DISCARD, .Code = 1, .Reason = "done"};
  child.Next.push_back(Execution{.Node = "archive", .Content = {7}});
  child.State = {{"k", "v", 1}};
  x.Next.push_back(child);
  x.Next.push_back(Execution{.Node = "store", .Status = op::protobuf::LATE});
  return x;
}

// Unmarshal appends to repeated fields instead of clearing them, while scalars take the value last
// read; decoding the same bytes twice doubles every list.
TEST(Gx, DecodingTwiceDoublesEveryList) {
  Execution x = Full();
  std::string wire = Encode(x);
  Execution twice;
  ASSERT_FALSE(twice.Unmarshal(wire));
  ASSERT_FALSE(twice.Unmarshal(wire));
  EXPECT_EQ(twice.Spans.size(), 6u);
  EXPECT_EQ(twice.State.size(), 4u);
  EXPECT_EQ(twice.TransactionVariables.size(), 2u);
  ASSERT_EQ(twice.Next.size(), 4u);
  // The repeated children are new elements, so the first still has exactly one child rather than a
  // merged two.
  EXPECT_EQ(twice.Next[0].Next.size(), 1u);  // each child appended anew, not merged
  EXPECT_EQ(twice.Node, x.Node);
  EXPECT_EQ(twice.Code, x.Code);
  EXPECT_EQ(twice.Content, x.Content);
  EXPECT_EQ(twice.Reason, x.Reason);
}

TEST(Gx, Oracle) {
  Execution x = Full();
  // Returns the oracle's text form of x and the record decoded back, which the checks below read.
  auto [text, back] = pt::ExpectProtocAgrees(GxSchema(), "gx.Execution", x);
  EXPECT_THAT(text, testing::HasSubstr("code: -7"));
  // 503 comes from a span's exchange response, showing nested tracing fields reach the oracle.
  EXPECT_THAT(text, testing::HasSubstr("status_code: 503"));
  // "archive" is the grandchild, two levels down.
  EXPECT_THAT(text, testing::HasSubstr("node: \"archive\""));
  EXPECT_TRUE(back.Spans[2].Equal(x.Spans[2]));
}

TEST(Gx, DeepResults) {
  // kMaxDepth levels below the root are accepted; one more must fail.
  constexpr int kDepth = encoding::proto::kMaxDepth;
  Execution root{.Node = "r"};
  Execution* at = &root;
  for (int i = 0; i < kDepth; i++) {
    at->Next.emplace_back();
    at = &at->Next.back();
  }
  std::string wire = Encode(root);
  Execution back;
  ASSERT_FALSE(back.Unmarshal(wire));
  // The decoded tree reports the same encoded size as the original bytes.
  EXPECT_EQ(back.Size(), wire.size());
  // at still points at the deepest node, so this adds exactly one level beyond the limit.
  at->Next.emplace_back();
  Execution deeper;
  EXPECT_EQ(deeper.Unmarshal(Encode(root)).Text(), "proto: Execution: nested deeper than 10000 levels");
}

// Far deeper than decoding accepts, as code can build a tree: every operation walks
// the levels with its own stack, and the JSON codec refuses the tree.
TEST(Gx, ResultsDeeperThanDecodingAccepts) {
  // 0x42 is the tag of Next (field 8, length-delimited); the leaf sets non-default fields so each
  // level has content.
  pt::DeepChain<Execution> chain{.leaf = [] { return Execution{.Node = "n", .Code = -3, .Reason = "r"}; },
                                 .childrenFirst = false,
                                 .childKey = 0x42};
  // 100,000 levels, ten times what decoding accepts.
  pt::ExpectDeepChainOperationsSurvive(chain, 100'000);
}

TEST(Gx, Package) {
  Init();
  // CheckPackage returns a list of mismatches between the registered package and the schema
  // source; it must be empty.
  EXPECT_THAT((pt::CheckPackage<Package>(PackageTypes{}, GxSchema())), testing::IsEmpty());
  auto [file, err] = pt::ParseCompressed(Package::FileDescriptor());
  ASSERT_FALSE(err);
  // Dependencies must appear in exactly this order.
  EXPECT_THAT(file.Dependency, testing::ElementsAre("encoding/proto/options.proto", "op/protobuf/op.proto",
                                                    "state/protobuf/state.proto", "tracing.proto"));
  // The message path is {0}, Execution being the schema's first message, as PROTO_PATH(0)
  // declares.
  EXPECT_THAT(Execution().Descriptor().second, testing::ElementsAre(0));

  // Its start-up has run those of the schemas it uses, which no other call in this
  // binary starts.
  for (const char* name : {"op.Status", "op.Header", "state.Entry", "state.Variable", "tracing.Span"}) {
    // Each name resolves only because Init ran the op, state and tracing start-ups.
    EXPECT_TRUE(encoding::proto::LookupMessage(name) || encoding::proto::LookupEnum(name)) << name;
  }
  for (const char* name : {"op/protobuf/op.proto", "state/protobuf/state.proto", "tracing.proto"}) {
    EXPECT_FALSE(encoding::proto::LookupFile(name).empty()) << name;
  }
}

TEST(Gx, JSONKeys) {
  Execution x{.Node = "n", .Code = 3, .Content = {1}};
  x.Next.emplace_back();
  auto [text, err] = encoding::json::Marshal(x);
  ASSERT_FALSE(err);
  // Fields marked omitempty are dropped when left at their defaults (Status, Reason, ContentType).
  // Lists without it are written as [] even when empty, and content {1} encodes as base64 "AQ==".
  EXPECT_EQ(text, R"({"node":"n","code":3,"content":"AQ==","next":[{"next":[],"spans":[],"state":[],)"
                  R"("transaction_variables":[]}],"spans":[],"state":[],"transaction_variables":[]})");
}

}  // namespace
}  // namespace tolvane::gx::protobuf
