/*
 * Tests the job wire records against exact bytes: sizes of empty records, float edge values,
 * decode errors for wrong wire types and bad identifier lengths, and the dropping of fields the
 * records lack. The builders Full, FullGraph and EncodedChain make trees that later tests encode,
 * compare with protoc's reading, print as text and JSON, and push to and past the engine's nesting
 * limit. DecodeAgain returns a pair whose first element is the decode error text, empty on
 * success, and whose second is the hex of the record encoded again. The tests expect Unmarshal's
 * result to be false when decoding succeeds.
 */
#include "tolvane/job/protobuf/job.pb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "encoding/json/json.h"
#include "encoding/proto/prototest/deep_tree.h"
#include "encoding/proto/prototest/package_check.h"
#include "encoding/proto/prototest/records.h"

namespace tolvane::job::protobuf {
namespace {

namespace pt = encoding::proto::prototest;
using pt::Bytes;
using pt::DecodeAgain;
using pt::Encode;
using pt::Hex;
using pt::ZeroHex;

// A function-local static, so the schema file is read once, on first use, and shared by Oracle and
// Package.
const pt::Schema& JobSchema() {
  static const pt::Schema s = pt::SourceSchema("job/protobuf/job.proto");
  return s;
}

// Even empty, a Node writes some fields: 2 + 2 + 19 + 3 + 3 + 19 = 48 bytes, the size EmptySizes
// expects.
const std::string kEmptyNode = "12 00 1a 00 8a 01 10" + ZeroHex(16) + " 92 01 00 c2 01 00 ca 01 10" + ZeroHex(16);
// 2 + 16 + 2 + 8 = 28 bytes.
const std::string kEmptyTraceContext = "0a 10" + ZeroHex(16) + " 12 08" + ZeroHex(8);
// The empty Node and TraceContext are nested after their length prefixes: 2 + 48 + 2 + 28 + 9 = 89
// bytes, and an empty Graph encodes to the same bytes.
const std::string kEmptyHeader = "12 30 " + kEmptyNode + " 32 1c " + kEmptyTraceContext + " 42 00 5a 00 62 00 82 01 00";

TEST(Job, EmptySizes) {
  struct Case {
    std::string name;
    std::size_t size;
    std::string got, want;
  };
  // Edge and Execution encode to nothing when empty, unlike the other records, which write some
  // fields even at their defaults.
  const Case cases[] = {
      {"Tag", 4, Encode(Tag{}), "0a 00 12 00"},     {"TraceContext", 28, Encode(TraceContext{}), kEmptyTraceContext},
      {"Node", 48, Encode(Node{}), kEmptyNode},     {"Header", 89, Encode(Header{}), kEmptyHeader},
      {"Graph", 89, Encode(Graph{}), kEmptyHeader}, {"Edge", 0, Encode(Edge{}), ""},
      {"Execution", 0, Encode(Execution{}), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got.size(), c.size) << c.name;
    EXPECT_EQ(Hex(c.got), Hex(Bytes(c.want))) << c.name;
  }
}

TEST(Job, Floats) {
  Node nan, negativeZero, one;
  nan.FlowControlIncrease = std::numeric_limits<float>::quiet_NaN();
  negativeZero.FlowControlIncrease = -0.0f;
  one.FlowControlUpperLimit = 1.0f;
  // NaN adds six bytes to the 48-byte empty Node while -0.0f adds none, so the encoder is expected
  // to omit a float that compares equal to zero, which NaN never does.
  EXPECT_EQ(Encode(nan).size(), 48u + 6);
  EXPECT_THAT(Hex(Encode(nan)), testing::HasSubstr("9d 01 00 00 c0 7f"));
  EXPECT_EQ(Encode(negativeZero).size(), 48u);
  EXPECT_THAT(Hex(Encode(one)), testing::HasSubstr("b5 01 00 00 80 3f"));
}

TEST(Job, Decoding) {
  // Byte strings whose lengths the identifier decoders reject, as the errors expected below state.
  std::string fifteen = "8a 01 0f" + ZeroHex(15), sixteenSpan = "12 10" + ZeroHex(16), parent17 = "5a 11" + ZeroHex(17);
  struct Case {
    std::string name;
    std::pair<std::string, std::string> got;
    std::string err;
  };
  // Only the first case expects success, a ten-byte varint for ContentLength; the others check
  // that each wrong wire type names its field and that a zero tag or a stray end-group is refused
  // per record.
  const Case cases[] = {
      {"content length -1", DecodeAgain<Header>("38 ff ff ff ff ff ff ff ff ff 01"), ""},
      {"batch key of 15 bytes", DecodeAgain<Node>(fifteen), "cannot decode a U128 from a byte sequence of length 15"},
      {"span id of 16 bytes", DecodeAgain<TraceContext>(sixteenSpan),
       "cannot unmarshal span id from a byte slice of length 16"},
      {"trace id of 8 bytes", DecodeAgain<TraceContext>("0a 08" + ZeroHex(8)),
       "cannot unmarshal trace id from a byte slice of length 8"},
      {"parent id of 17 bytes", DecodeAgain<Header>(parent17), "cannot decode packet id from buffer of size 17"},
      {"flags as bytes", DecodeAgain<Node>("d2 01 00"), "proto: wrong wireType = 2 for field Flags"},
      {"illegal tag", DecodeAgain<Node>("02 00"), "proto: Node: illegal tag 0 (wire type 2)"},
      {"end group", DecodeAgain<Graph>("0c"), "proto: Graph: wiretype end group for non-group"},
      {"tag end group", DecodeAgain<Tag>("14"), "proto: Tag: wiretype end group for non-group"},
      {"trace id as varint", DecodeAgain<TraceContext>("08 00"), "proto: wrong wireType = 0 for field TraceID"},
      {"span id as varint", DecodeAgain<TraceContext>("10 00"), "proto: wrong wireType = 0 for field SpanID"},
      {"start time as varint", DecodeAgain<TraceContext>("40 00"),
       "proto: wrong wireType = 0 for field TraceStartTime"},
      {"payload id as varint", DecodeAgain<Header>("60 00"), "proto: wrong wireType = 0 for field PayloadFromId"},
      {"concurrency index as bytes", DecodeAgain<Node>("f2 01 00"),
       "proto: wrong wireType = 2 for field ConcurrencyIndex"},
      {"seed as varint", DecodeAgain<Node>("30 00"), "proto: wrong wireType = 0 for field Seed"},
      {"float as fixed64", DecodeAgain<Node>("99 01 00 00 00 00 00 00 00 00"),
       "proto: wrong wireType = 1 for field FlowControlIncrease"},
      {"executions as varint", DecodeAgain<Graph>("78 00"), "proto: wrong wireType = 0 for field Executions"},
      {"edges as varint", DecodeAgain<Execution>("18 00"), "proto: wrong wireType = 0 for field Edges"},
      {"edge id as bytes", DecodeAgain<Edge>("0a 00"), "proto: wrong wireType = 2 for field ExecutionId"},
  };
  // Only the error text is compared here; the re-encoding in second goes unchecked.
  for (const auto& c : cases) EXPECT_EQ(c.got.first, c.err) << c.name;

  Header h;
  // Decoding directly shows the varint gives ContentLength -1, and encoding writes the same ten
  // bytes back, since a negative int64 takes a full-width varint.
  ASSERT_FALSE(h.Unmarshal(Bytes("38 ff ff ff ff ff ff ff ff ff 01")));
  EXPECT_EQ(h.ContentLength, -1);
  EXPECT_THAT(Hex(Encode(h)), testing::HasSubstr("38 ff ff ff ff ff ff ff ff ff 01"));
  // A nonzero byte is planted first so the next decode must overwrite the identifier, not leave it
  // as it was.
  h.ParentId.bytes[15] = 9;
  ASSERT_FALSE(h.Unmarshal(Bytes("5a 00")));
  EXPECT_EQ(h.ParentId, CompactID());  // no bytes: the zero identifier
}

TEST(Job, ReservedNumbersArePassedOver) {
  struct Case {
    std::pair<std::string, std::string> got;
    std::string want;
  };
  // Each input carries only fields the record lacks; decoding succeeds and encoding again gives
  // the empty form, so such fields are dropped rather than kept as unknown bytes.
  const Case cases[] = {
      {DecodeAgain<Node>("28 01"), kEmptyNode},
      {DecodeAgain<Node>("e8 01 07"), kEmptyNode},
      {DecodeAgain<Node>("f9 01 01 02 03 04 05 06 07 08"), kEmptyNode},
      {DecodeAgain<Header>("1a 02 08 01"), kEmptyHeader},
      {DecodeAgain<TraceContext>("18 01 22 00 2d 00 00 00 00 31 00 00 00 00 00 00 00 00"), kEmptyTraceContext},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got.first, "");
    EXPECT_EQ(c.got.second, Hex(Bytes(c.want)));
  }
}

TEST(Job, FlagTexts) {
  // A value with no enumerator name prints as its decimal number.
  EXPECT_EQ(String(static_cast<Flags>(3)), "3");
  EXPECT_EQ(String(ENABLE_ORDERING_WATERMARKS), "ENABLE_ORDERING_WATERMARKS");
  EXPECT_EQ(String(DEFAULT), "DEFAULT");
  // The second element of each descriptor is a path of indexes, here a single index for each type.
  EXPECT_THAT(EnumDescriptor(DEFAULT).second, testing::ElementsAre(0));
  EXPECT_THAT(Tag().Descriptor().second, testing::ElementsAre(6));
  EXPECT_THAT(Node().Descriptor().second, testing::ElementsAre(4));
}

TEST(Job, DecodedTextsAreInterned) {
  Node a, b;
  std::string wire = Encode(Node{.Name = "fetch-orders-eu", .Type = "http-request", .QueueName = "queue-7"});
  ASSERT_FALSE(a.Unmarshal(wire));
  wire.assign(wire.size(), '\0');  // the decode buffer is reused: the texts are copies
  ASSERT_FALSE(b.Unmarshal(Encode(a)));
  EXPECT_EQ(a.Name, "fetch-orders-eu");
  EXPECT_EQ(a.QueueName, "queue-7");
  // b was decoded from a fresh encoding of a, so sharing storage shows that decoding maps equal
  // texts to one interned copy.
  EXPECT_TRUE(a.Name.SharesBytesWith(b.Name));
  EXPECT_TRUE(a.Type.SharesBytesWith(b.Type));
}

// A node with every field set, different at each level.
Node Full(int level, int index) {
  Node n;
  n.Name = "job-" + std::to_string(level) + "-" + std::to_string(index);
  // Odd and even levels differ here; the even-level Type holds a quote and a newline for text
  // escaping, and On of -3 lies outside Status's named values, which Oracle expects protoc to
  // print as "on: -3".
  n.Type = level % 2 ? "http-request" : "sql \"query\"\n";
  n.On = level % 2 ? op::protobuf::DISCARD : static_cast<op::protobuf::Status>(-3);
  n.Seed = 0xfedcba9876543210u + static_cast<std::uint64_t>(level);
  n.ScheduleAfter = 1;
  n.ExpireAfter = 2;
  n.BackoffCoefficient = 3;
  n.BackoffMinDelay = 4;
  n.BackoffMaxDelay = 0xffffffffu;
  n.ExecutionTimeout = 6;
  n.NextLength = 1ull << 62;
  n.BatchMaxBytes = 8;
  n.BatchMaxCount = 9;
  n.BatchTimeout = 10;
  // BatchKey bytes shift with the level, so keys differ by depth.
  for (int i = 0; i < 16; i++) n.BatchKey.bytes[i] = static_cast<std::uint8_t>(i + level);
  n.NetworkSecurityProfile = "pci";
  n.FlowControlIncrease = 1.5f;
  n.FlowControlDecrease = -0.25f;
  n.FlowControlLowerLimit = 1e-3f;
  n.FlowControlUpperLimit = 65536;
  n.TransactionVariables = {{"tenant", "acme"}, {"empty", ""}};
  n.QueueName = "queue-" + std::to_string(index);
  for (int i = 0; i < 16; i++) n.SortKey.bytes[i] = static_cast<std::uint8_t>(0xf0 - i);
  // The two flags combined, which Oracle expects protoc to show as "flags: 5".
  n.Flags = static_cast<Flags>(DONT_EXECUTE | ENABLE_ORDERING_WATERMARKS);
  n.SynchronizationKey = 77;
  n.ConcurrencyLimit = 12;
  n.ConcurrencyIndex = 13;
  return n;
}

// A graph of depth 5 below the root, two children per node down to level 2 and one
// below, every field of every record set.
Graph FullGraph() {
  Graph g;
  g.Flows = "orders:eu";
  g.Root = Full(0, 0);
  std::vector<Node*> level{&g.Root};
  for (int depth = 1; depth <= 5; depth++) {
    std::vector<Node*> next;
    // index restarts at each depth, so names run from job-<depth>-0, and the last node at depth 5
    // is job-5-3.
    int index = 0;
    for (Node* parent : level) {
      // Two children per parent at depths 1 and 2 and one below, so depths 1 to 5 hold 2, 4, 4, 4
      // and 4 nodes.
      int kids = depth <= 2 ? 2 : 1;
      parent->Next.reserve(static_cast<std::size_t>(kids));
      for (int k = 0; k < kids; k++) parent->Next.push_back(Full(depth, index++));
      // Pointers are taken only after all of this parent's children are pushed, so no later push
      // into this vector can move them.
      for (Node& child : parent->Next) next.push_back(&child);
    }
    level = std::move(next);
  }
  for (int i = 0; i < 16; i++) g.TraceContext.TraceID.bytes[i] = static_cast<std::uint8_t>(i + 1);
  for (int i = 0; i < 8; i++) g.TraceContext.SpanID.bytes[i] = static_cast<std::uint8_t>(0x80 + i);
  g.TraceContext.Baggage = {{"tenant", "acme"}, {"k", "v"}};
  g.TraceContext.TraceStartTime = 1718000000000000000u;
  g.ContentLength = -1;
  g.ContentType = "application/json";
  g.TransactionVariables = {{"region", "eu-west-1"}};
  g.ParentId.bytes[15] = 1;
  g.PayloadFromId.bytes[0] = 0xff;
  g.Executions = {Execution{.JobId = 1, .Attempt = 2, .Edges = {{3, 4, 5}, {6, 7, 8}}}, Execution{.JobId = 9}};
  g.EntryPoint = Edge{.ExecutionId = 1, .Statuses = 0x5, .WaitMilliseconds = 250};
  return g;
}

TEST(Job, GraphWithoutExecutionsIsAHeader) {
  Graph g = FullGraph();
  // Clearing Executions leaves only fields a Header also has, so a Header decodes the graph and
  // gives back the same bytes and text.
  g.Executions.clear();
  Header h;
  ASSERT_FALSE(h.Unmarshal(Encode(g)));
  EXPECT_EQ(Hex(Encode(h)), Hex(Encode(g)));
  EXPECT_EQ(h.String(), g.String());

  // With executions, a header passes over field 15.
  Graph full = FullGraph();
  Header fromFull;
  ASSERT_FALSE(fromFull.Unmarshal(Encode(full)));
  // Compared with g, whose Executions were cleared: the header drops them and keeps every other
  // field.
  EXPECT_EQ(Hex(Encode(fromFull)), Hex(Encode(g)));
}

TEST(Job, Oracle) {
  Graph g = FullGraph();
  // Gives protoc's text form of g's bytes and the graph decoded back from them.
  auto [text, back] = pt::ExpectProtocAgrees(JobSchema(), "job.Graph", g);
  EXPECT_THAT(text, testing::HasSubstr("on: -3"));
  EXPECT_THAT(text, testing::HasSubstr("name: \"job-5-3\""));
  EXPECT_THAT(text, testing::HasSubstr("content_length: -1"));
  EXPECT_THAT(text, testing::HasSubstr("flags: 5"));
  // The node at depth 1, index 1 has children 2 and 3; Next[1] picks 3, and single children keep
  // index 3 down to depth 5, hence job-5-3.
  EXPECT_EQ(back.Root.Next[1].Next[1].Next[0].Next[0].Next[0].Name, "job-5-3");
  EXPECT_EQ(back.Root.Length(), g.Root.Length());
}

TEST(Job, Package) {
  Init();
  // CheckPackage lists the mismatches between the compiled records and the schema; none are
  // expected.
  EXPECT_THAT((pt::CheckPackage<Package>(PackageTypes{}, JobSchema())), testing::IsEmpty());
  auto [set, err] = pt::DescriptorSet(JobSchema(), false);
  ASSERT_FALSE(err);
  auto [file, err2] = pt::ParseCompressed(Package::FileDescriptor());
  ASSERT_FALSE(err2);
  EXPECT_THAT(file.Dependency, testing::ElementsAre("encoding/proto/options.proto", "op/protobuf/op.proto",
                                                    "state/protobuf/state.proto"));

  // Its start-up has run those of the packages it uses, which no other call in this
  // binary starts.
  for (const char* name : {"op.Status", "state.Variable", "packet.Range", "tracing.Span"}) {
    // Each name may be a message or an enum, so both registries are tried.
    EXPECT_TRUE(encoding::proto::LookupMessage(name) || encoding::proto::LookupEnum(name)) << name;
  }
  for (const char* name : {"op/protobuf/op.proto", "state/protobuf/state.proto", "packet/protobuf/packet.proto"}) {
    EXPECT_FALSE(encoding::proto::LookupFile(name).empty()) << name;
  }
}

TEST(Job, JSONKeys) {
  auto [text, err] = encoding::json::Marshal(Header{});
  ASSERT_FALSE(err);
  // A zero CompactID appears in JSON as 32 '0' characters.
  const std::string zero(32, '0');
  const std::string node =
      R"({"next":[],"name":"","type":"","batch_key":")" + zero +
      R"(","network_security_profile":"","transaction_variables":[],"queue_name":"","sort_key":")" + zero + R"("})";
  // Zero-valued fields are left out except the keys below, and the empty entry point prints as an
  // empty object.
  EXPECT_EQ(text, R"({"root":)" + node + R"(,"trace_context":{"traceId":"","spanId":""},"content_type":"",)" +
                      R"("transaction_variables":[],"parent_id":")" + zero + R"(","payload_from_id":")" + zero +
                      R"(","entry_point":{}})");
}

// A chain of depth nodes below a root, each named and typed.
std::string EncodedChain(int depth) {
  // The root keeps NextLength 0 while each child gets 1.
  Node root{.Name = "n0", .Type = "t"};
  Node* at = &root;
  for (int i = 1; i <= depth; i++) {
    at->Next.push_back(Node{.Name = "n" + std::to_string(i), .Type = "t", .NextLength = 1});
    // at points into a vector that never grows again, since the next push goes into the child's
    // own Next, so it stays valid.
    at = &at->Next.back();
  }
  return Encode(root);
}

// Decoding stops at the engine's depth; a tree of that depth is decoded, validated,
// walked, given its defaults, measured, encoded and dropped without running out of
// stack (the sanitizer build's frames are the largest).
TEST(Job, DeepTrees) {
  // The expected error text shows this limit to be 10000 levels.
  constexpr int kDepth = encoding::proto::kMaxDepth;
  Node deeper;
  // A chain one level longer than the limit is refused during decoding.
  EXPECT_EQ(deeper.Unmarshal(EncodedChain(kDepth + 1)).Text(), "proto: Node: nested deeper than 10000 levels");

  std::string wire = EncodedChain(kDepth);
  Header h;
  ASSERT_FALSE(h.Root.Unmarshal(wire));
  EXPECT_EQ(h.Validate().Text(), "");
  // In this chain Length() of the root equals the number of nodes below it.
  EXPECT_EQ(h.Root.Length(), static_cast<std::uint64_t>(kDepth));
  int visited = 0;
  // Returning true each time lets Walk visit every node: the root plus kDepth below it.
  EXPECT_TRUE(h.Root.Walk([&](Node&) { return ++visited > 0; }));
  EXPECT_EQ(visited, kDepth + 1);
  h.Root.Seed = 9;
  h.Root.ExpandDefaults();
  const Node* bottom = &h.Root;
  while (!bottom->Next.empty()) bottom = &bottom->Next[0];
  // ExpandDefaults carried the root's Seed down to the bottom node.
  EXPECT_EQ(bottom->Seed, 9u);
  h.Root.CollapseDefaults();
  // After CollapseDefaults the bottom reads Seed 0 and an empty Type, while the root keeps Seed 9,
  // as decoding back confirms.
  EXPECT_EQ(bottom->Seed, 0u);
  EXPECT_EQ(bottom->Type, "");
  auto [again, err] = h.Root.Marshal();
  ASSERT_FALSE(err);
  // Size() must predict the encoded length exactly.
  EXPECT_EQ(again.size(), h.Root.Size());
  Node back;
  ASSERT_FALSE(back.Unmarshal(again));
  EXPECT_EQ(back.Seed, 9u);
  Header wrapped;
  EXPECT_EQ(wrapped.Unmarshal(Encode(h)).Text(), "proto: Node: nested deeper than 10000 levels");  // one level more
}

// The other forms of a decoded tree of the engine's depth hold on the call stack as well:
// its text form, a copy and a merge; the JSON codec, whose nesting limit the tree's
// objects and lists pass, refuses it with its own error.
TEST(Job, DeepTreesOtherForms) {
  constexpr int kDepth = encoding::proto::kMaxDepth;
  Node root;
  ASSERT_FALSE(root.Unmarshal(EncodedChain(kDepth)));
  EXPECT_THAT(root.String(), testing::HasSubstr("name: \"n10000\""));
  // The JSON codec refuses the 10000-level chain with its own depth error, while a quarter of it,
  // 2500 levels, passes.
  EXPECT_EQ(encoding::json::Marshal(root).err.Text(), "json: unsupported value: exceeded max depth");
  Node shallow;
  ASSERT_FALSE(shallow.Unmarshal(EncodedChain(kDepth / 4)));
  auto [json, err] = encoding::json::Marshal(shallow);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_THAT(json, testing::HasSubstr(R"("name":"n2500")"));
  // A copy and XXX_Merge must carry every level, as Length shows.
  Node copy = root;
  EXPECT_EQ(copy.Length(), root.Length());
  Node merged;
  merged.XXX_Merge(root);
  EXPECT_EQ(merged.Length(), root.Length());
}

// Far deeper than decoding accepts, as code can build a tree: every operation walks
// the levels with its own stack, and the JSON codec refuses the tree.
TEST(Job, TreesDeeperThanDecodingAccepts) {
  // leaf builds each node; the harness stacks 100,000 of them.
  pt::DeepChain<Node> chain{.leaf =
                                [] {
                                  Node n;
                                  n.Name = "n";
                                  n.Seed = 7;
                                  return n;
                                },
                            .childrenFirst = true,
                            .childKey = 0x0a};
  // An extra check run on the built tree: a Header holding it must copy equal, marshal to its
  // measured size and print non-empty text, with an empty string meaning success.
  std::vector<pt::DeepTreeCase<Node>> extra = {
      {"in a header",
       [](const pt::DeepChain<Node>&, const Node& n, int) -> std::string {
         Header h;
         h.Root = n;
         Header copy = h;
         std::size_t size = h.Size();
         std::string text = h.String();
         return encoding::proto::Equal(copy, h) && h.Marshal().value.size() == size && !text.empty()
                    ? ""
                    : std::string("the header's copy differs");
       }},
  };
  // 100,000 levels is ten times the depth decoding accepts.
  pt::ExpectDeepChainOperationsSurvive(chain, 100'000, extra);
}

}  // namespace
}  // namespace tolvane::job::protobuf
