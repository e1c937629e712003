/*
 * Checks the generated tracing records against fixed byte vectors, hand-built and malformed input,
 * protoc, libprotobuf-free descriptor parsing and JSON. Every encode goes through Encode, which
 * also compares the output length with Size(), so each byte test checks the size computation too.
 * The decoding tests cover error texts, passing over reserved or undeclared fields, lists that
 * grow on a second Unmarshal, and the narrower views (TraceRef, SpanRef, SpanLogs, SpanMeasures)
 * reading a full Span's bytes. The descriptor and registration tests tie the compressed
 * descriptor, message indexes and lookup tables to the schema. Tests that need protoc skip when it
 * is not installed.
 */
#include "tracing/tracing.pb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "encoding/json/json.h"
#include "encoding/proto/prototest/bytes.h"
#include "encoding/proto/prototest/descriptor.h"
#include "encoding/proto/prototest/package_check.h"
#include "encoding/proto/prototest/protoc.h"
#include "tracing/example_span.h"
#include "tracing/tracing.h"

namespace tracing {
namespace {

namespace pt = encoding::proto::prototest;

using encoding::proto::prototest::Bytes;
using encoding::proto::prototest::Hex;

// Builds the hex text of n zero bytes, each with a leading space so it can follow another byte in
// a vector; Zeros(2) gives " 00 00".
std::string Zeros(int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += " 00";
  return out;
}

// Marshals m and records a failure, without stopping the test, if Marshal errs or its length
// differs from Size(); the bytes are returned either way so the caller's comparison still runs.
template <class T>
std::string Encode(const T& m) {
  auto [b, err] = m.Marshal();
  EXPECT_FALSE(err) << err.Text();
  EXPECT_EQ(b.size(), m.Size());
  return b;
}

// The three identifiers of a TraceContext, written even when zero: field 1 with 16 bytes, field 2
// with 8, field 3 with 16, so 2 + 16 + 2 + 8 + 2 + 16 = 46 bytes, which is the 0x2e length that
// prefixes the context inside a Span.
const std::string kZeroContext = "0a 10" + Zeros(16) + " 12 08" + Zeros(8) + " 1a 10" + Zeros(16);

TEST(Records, ByteVectors) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string hex;
  };
  Span withExchange;
  // A present but empty Exchange is still written, and so is its empty request: key 0x32 with
  // length 2, holding key 0x1a with length 0.
  withExchange.Exchange.emplace();
  Measure nan;
  // The vectors show the zero test compares by value: NaN differs from zero and is written, while
  // -0.0 equals zero and is skipped.
  nan.Value = std::nan("");
  Measure negativeZero;
  negativeZero.Value = -0.0;
  Measure negativeType;
  // An enum of -1 is written as a sign-extended 64-bit varint, which takes the full 10 bytes.
  negativeType.Type = static_cast<Measure_Type>(-1);
  Response ok;
  ok.StatusCode = 200;
  Response wide;
  // 2^40 + 1 needs six varint bytes: 0x81 carries the low 1, and 0x20 in the sixth byte is 2^5 at
  // shift 35, giving 2^40; likewise 200 becomes 0xc8 0x01 (72 + 128, then 1).
  wide.StatusCode = (1ll << 40) + 1;
  Series series;
  // A zero Sample in a list is still written, as the empty element "0a 00", so the list keeps its
  // length; the second sample has only its time, key 0x11 with 8 fixed bytes.
  series.Samples = {Sample{}, Sample{Timestamp(1), 0}};
  TraceContext parents;
  // Two zero parent trace ids, each written in full as key 0x22 with 16 bytes after the three
  // identifiers.
  parents.ParentTraceIDs.resize(2);
  const std::vector<Case> cases = {
      {"zero TraceContext: the identifiers are always written", Encode(TraceContext{}), kZeroContext},
      {"zero Span", Encode(Span{}), "0a 2e " + kZeroContext + " 12 08" + Zeros(8)},
      {"an empty present Exchange writes its empty request", Encode(withExchange),
       "0a 2e " + kZeroContext + " 12 08" + Zeros(8) + " 32 02 1a 00"},
      {"zero Log", Encode(Log{}), ""},
      {"zero Tag", Encode(Tag{}), ""},
      {"zero Sample", Encode(Sample{}), ""},
      {"Tag k v", Encode(Tag{"k", "v"}), "0a 01 6b 12 01 76"},
      {"Log at time 1", Encode(Log{Timestamp(1), "", ""}), "09 01 00 00 00 00 00 00 00"},
      {"Measure NaN is written", Encode(nan), "19 00 00 00 00 00 00 f8 7f"},
      {"Measure negative zero is not", Encode(negativeZero), ""},
      {"negative enum, 10 bytes", Encode(negativeType), "20 ff ff ff ff ff ff ff ff ff 01"},
      {"status code 200", Encode(ok), "10 c8 01"},
      {"status code beyond 32 bits", Encode(wide), "10 81 80 80 80 80 20"},
      {"Series, first sample zero", Encode(series), "0a 00 0a 09 11 01 00 00 00 00 00 00 00"},
      {"each parent trace id", Encode(parents), kZeroContext + " 22 10" + Zeros(16) + " 22 10" + Zeros(16)},
  };
  // Both sides go through Hex so a mismatch prints readable bytes; the case name labels the
  // failure.
  for (const Case& c : cases) EXPECT_EQ(Hex(c.bytes), Hex(Bytes(c.hex))) << c.name;
}

TEST(Records, Sizes) {
  TraceContext c;
  EXPECT_EQ(c.Size(), 46u);
  c.ParentTraceIDs.resize(3);
  c.Baggage = {Tag{"k", "v"}, Tag{}};
  c.TraceStartTime = Timestamp(5);
  // Each parent id costs 1 key + 1 length + 16 = 18; the "k"/"v" tag is 6 bytes plus its key and
  // length, an empty tag still costs key and length, and the start time is one key plus 8 fixed
  // bytes.
  EXPECT_EQ(c.Size(), 46u + 3 * 18 + (1 + 1 + 6) + (1 + 1 + 0) + 9);
  TraceRef r;
  r.ParentTraceIDs.resize(2);
  EXPECT_EQ(r.Size(), 46u + 2 * 18);
  SpanRef s;
  s.Context = r;
  // 11 is the span id (1 + 1 + 8) plus the context key, and the final 1 is the context's length
  // byte, since r.Size() = 82 fits in one varint byte.
  EXPECT_EQ(s.Size(), 11u + r.Size() + 1);
  EXPECT_EQ(Sample{}.Size(), 0u);
  // The time alone is a key plus 8 fixed bytes; a non-zero value adds another 9.
  EXPECT_EQ((Sample{Timestamp(1), 0}).Size(), 9u);
  EXPECT_EQ((Sample{Timestamp(1), 1}).Size(), 18u);
  EXPECT_EQ(Span{}.Size(), 11u + 46 + 1);
  Span span = ExampleSpan();
  EXPECT_EQ(Encode(span).size(), span.Size());
}

TEST(Records, DecodeFailures) {
  struct Case {
    std::string name;
    std::string hex;
    std::string message;
    std::function<base::Error(std::string_view)> decode;
  };
  // Each decoder starts from a fresh record, so one case cannot leave state for the next.
  auto span = [](std::string_view b) {
    Span s;
    return s.Unmarshal(b);
  };
  auto context = [](std::string_view b) {
    TraceContext c;
    return c.Unmarshal(b);
  };
  auto response = [](std::string_view b) {
    Response r;
    return r.Unmarshal(b);
  };
  // Keys are (field << 3) | wire type: 0x00 and 0x02 name field 0, 0x0c is field 1 with wire type
  // 4, 0x46 is field 8 with wire type 6; the length 2^63 turns negative as a signed length, and
  // "1a 03 61" promises three bytes but gives one.
  const std::vector<Case> cases = {
      {"key 0x00", "00", "proto: Span: illegal tag 0 (wire type 0)", span},
      {"key 0x02", "02", "proto: Span: illegal tag 0 (wire type 2)", span},
      {"end group", "0c", "proto: Span: wiretype end group for non-group", span},
      {"context as a varint", "08 00", "proto: wrong wireType = 0 for field Context", span},
      {"a span id of 7 bytes", "12 07" + Zeros(7), "cannot unmarshal span id from a byte slice of length 7", span},
      {"a trace id of 15 bytes", "0a 11 0a 0f" + Zeros(15), "cannot unmarshal trace id from a byte slice of length 15",
       span},
      {"end group inside the context", "0a 01 0c", "proto: TraceContext: wiretype end group for non-group", span},
      {"start time as a varint", "40 00", "proto: wrong wireType = 0 for field TraceStartTime", context},
      {"parent ids as a varint", "20 00", "proto: wrong wireType = 0 for field ParentTraceIDs", context},
      {"status code as bytes", "12 00", "proto: wrong wireType = 2 for field StatusCode", response},
      {"an 11-byte varint", "10 ff ff ff ff ff ff ff ff ff ff 01", "proto: integer overflow", response},
      {"a length of 2^63", "1a 80 80 80 80 80 80 80 80 80 01", "proto: negative length found during unmarshaling",
       span},
      {"data ending inside a field", "1a 03 61", "unexpected EOF", span},
      {"illegal wire type of a reserved field", "46", "proto: illegal wireType 6", span},
  };
  for (const Case& c : cases) EXPECT_EQ(c.decode(Bytes(c.hex)).Text(), c.message) << c.name;
  Span s;
  // The length failure is the package's shared invalidLength value, compared as an error and not
  // only by its text.
  EXPECT_TRUE(s.Unmarshal(Bytes("1a 80 80 80 80 80 80 80 80 80 01")) == Package::Errors().invalidLength);
  // Passing over no bytes at all reports the same EOF text as a truncated field.
  EXPECT_EQ(skipTracing(std::span<const std::uint8_t>()).err.Text(), "unexpected EOF");
}

TEST(Records, EmptyInputLeavesTheRecord) {
  // Decoding empty input succeeds and changes nothing: the span still equals one freshly built
  // with the same arguments.
  Span span = ExampleSpan(1, 1, 1);
  ASSERT_FALSE(span.Unmarshal(std::string_view()));
  EXPECT_TRUE(span.Equal(ExampleSpan(1, 1, 1)));
}

TEST(Records, ReservedAndUndeclaredNumbersArePassedOver) {
  std::string skipped = "41" + Zeros(8) + " 52 01 00";  // Span fields 8 (fixed64) and 10 (bytes)
  Span s;
  // Keys 0x41 and 0x52 are fields 8 and 10, the numbers Span reserves (checked in the descriptor
  // test); only the trailing "1a 01 78" sets a field, the name.
  ASSERT_FALSE(s.Unmarshal(Bytes(skipped + " 1a 01 78")));
  EXPECT_EQ(s.Name, "x");
  // Passed-over fields are not kept: re-encoding gives the same bytes as a span with only the
  // name.
  EXPECT_EQ(Hex(Encode(s)), Hex(Encode(Span{.Name = "x"})));

  Event e;
  ASSERT_FALSE(e.Unmarshal(Bytes("20 05 12 01 6b")));  // field 4 of Event
  EXPECT_EQ(e.Key, "k");
  Sample sample;
  ASSERT_FALSE(sample.Unmarshal(Bytes("09 01 02 03 04 05 06 07 08")));  // field 1 of Sample
  // Field 1 of Sample is undeclared, so it is dropped and the sample still encodes to nothing.
  EXPECT_EQ(sample.Size(), 0u);
  TraceContext c;
  // 0x33 and 0x34 start and end a group numbered 6; the whole group is passed over and the context
  // re-encodes as a zero one.
  ASSERT_FALSE(c.Unmarshal(Bytes("28 01 32 00 33 34")));  // fields 5 and 6, one of them a group
  EXPECT_EQ(Hex(Encode(c)), Hex(Bytes(kZeroContext)));
}

TEST(Records, KeepEveryBitTheyAreGiven) {
  Response r;
  r.StatusCode = -5;
  std::string b = Encode(r);
  // A negative int32 is sign-extended to 64 bits: one key byte plus a 10-byte varint.
  EXPECT_EQ(b.size(), 11u);
  Response back;
  ASSERT_FALSE(back.Unmarshal(b));
  EXPECT_EQ(back.StatusCode, -5);
  back.StatusCode = 0;
  ASSERT_FALSE(back.Unmarshal(Bytes("10 81 80 80 80 10")));
  // The varint bytes decode to 2^32 + 1 (1 from 0x81, then 0x10 at shift 28 adds 2^32); StatusCode
  // keeps all 64 bits rather than the schema's 32.
  EXPECT_EQ(back.StatusCode, (1ll << 32) + 1) << "a 64-bit status code on an int32 field";

  Measure m;
  ASSERT_FALSE(m.Unmarshal(Bytes("20 81 80 80 80 10")));
  // INCREMENT is 1 in the enum tables checked below, so this confirms bit 32 was dropped.
  EXPECT_EQ(m.Type, INCREMENT) << "2^32 + 1 into a 32-bit enum keeps the low 32 bits";
  Measure negative;
  // A negative enum value survives the round trip through its 10-byte form.
  ASSERT_FALSE(negative.Unmarshal(Encode(Measure{.Type = static_cast<Measure_Type>(-3)})));
  EXPECT_EQ(negative.Type, -3);
}

TEST(Records, PartialViews) {
  Span span = ExampleSpan(3, 2, 4);
  std::string b = Encode(span);

  TraceRef ref;
  // TraceRef reads TraceContext bytes, keeping the identifiers and parent ids and passing over
  // baggage and the start time.
  ASSERT_FALSE(ref.Unmarshal(Encode(span.Context)));
  EXPECT_EQ(ref.TraceID, span.Context.TraceID);
  EXPECT_EQ(ref.SpanID, span.Context.SpanID);
  EXPECT_EQ(ref.NextTraceID, span.Context.NextTraceID);
  EXPECT_EQ(ref.ParentTraceIDs, span.Context.ParentTraceIDs);

  SpanMeasures measures;
  // Each view decodes the whole span's bytes and fills only its own fields; the remaining span
  // fields are passed over.
  ASSERT_FALSE(measures.Unmarshal(b));
  ASSERT_EQ(measures.Measures.size(), span.Measures.size());
  for (std::size_t i = 0; i < span.Measures.size(); i++) EXPECT_TRUE(measures.Measures[i].Equal(span.Measures[i]));
  SpanLogs logs;
  ASSERT_FALSE(logs.Unmarshal(b));
  EXPECT_EQ(logs.Logs.size(), 3u);
  SpanRef spanRef;
  ASSERT_FALSE(spanRef.Unmarshal(b));
  EXPECT_EQ(spanRef.ID, span.ID);
  EXPECT_EQ(spanRef.Context.TraceID, span.Context.TraceID);

  // ...and back: each view decodes as the fuller record with only its fields set.
  Span fromRef;
  ASSERT_FALSE(fromRef.Unmarshal(Encode(spanRef)));
  EXPECT_EQ(fromRef.ID, span.ID);
  EXPECT_EQ(fromRef.Context.TraceID, span.Context.TraceID);
  // SpanRef's context is a TraceRef, so baggage never reaches the span decoded from it.
  EXPECT_TRUE(fromRef.Context.Baggage.empty());
  EXPECT_TRUE(fromRef.Name.empty());
  Span fromMeasures;
  ASSERT_FALSE(fromMeasures.Unmarshal(Encode(measures)));
  EXPECT_TRUE(fromMeasures.Equal(Span{.Measures = span.Measures}));
  Span fromLogs;
  ASSERT_FALSE(fromLogs.Unmarshal(Encode(logs)));
  EXPECT_TRUE(fromLogs.Equal(Span{.Logs = span.Logs}));
  TraceContext fromTraceRef;
  ASSERT_FALSE(fromTraceRef.Unmarshal(Encode(ref)));
  EXPECT_TRUE(fromTraceRef.Equal(TraceContext{.TraceID = ref.TraceID,
                                              .SpanID = ref.SpanID,
                                              .NextTraceID = ref.NextTraceID,
                                              .ParentTraceIDs = ref.ParentTraceIDs}));
}

TEST(Records, DecodingTwiceDoublesEveryList) {
  Span span = ExampleSpan(2, 3, 1);
  std::string b = Encode(span);
  Span twice;
  // Unmarshal merges into the record: lists append while scalars and byte fields are overwritten,
  // so ExampleSpan(2, 3, 1), with 2 logs, 3 tags, 1 measure, 3 baggage tags, 2 parent ids and 3
  // headers, ends with each list doubled and Name and Body unchanged.
  ASSERT_FALSE(twice.Unmarshal(b));
  ASSERT_FALSE(twice.Unmarshal(b));
  EXPECT_EQ(twice.Logs.size(), 4u);
  EXPECT_EQ(twice.Tags.size(), 6u);
  EXPECT_EQ(twice.Measures.size(), 2u);
  EXPECT_EQ(twice.Context.Baggage.size(), 6u);
  EXPECT_EQ(twice.Context.ParentTraceIDs.size(), 4u);
  EXPECT_EQ(twice.Exchange->Request.Header.size(), 6u) << "nested lists too";
  EXPECT_EQ(twice.Name, span.Name);
  EXPECT_EQ(twice.Exchange->Request.Body, span.Exchange->Request.Body);
}

template <class T>
concept HasEqual = requires(const T& t) { t.Equal(t); };

TEST(Records, Equality) {
  static_assert(HasEqual<TraceContext> && HasEqual<Span> && HasEqual<Log> && HasEqual<Tag> && HasEqual<Exchange> &&
                HasEqual<Request> && HasEqual<Response> && HasEqual<Field> && HasEqual<Error> && HasEqual<Measure>);
  static_assert(!HasEqual<Event> && !HasEqual<TraceRef> && !HasEqual<SpanRef> && !HasEqual<SpanLogs> &&
                !HasEqual<SpanMeasures> && !HasEqual<Sample> && !HasEqual<Series>);
  Span a = ExampleSpan(), b = ExampleSpan();
  EXPECT_TRUE(a.Equal(b));
  // Equal also accepts a pointer; a null pointer or a record of another type compares unequal.
  EXPECT_TRUE(a.Equal(&b));
  EXPECT_FALSE(a.Equal(static_cast<const Span*>(nullptr)));
  EXPECT_FALSE(a.Equal(a.Context)) << "another record type";
  // Dropping the response on one side alone is enough to make the spans differ.
  b.Exchange->Response.reset();
  EXPECT_FALSE(a.Equal(b));
  b = a;
  b.Exchange->Request.Body.clear();
  a.Exchange->Request.Body.clear();
  EXPECT_TRUE(a.Equal(b)) << "absent and empty byte lists are equal";
  b.Measures[0].Value = std::nan("");
  EXPECT_FALSE(b.Equal(b)) << "a NaN measure is unequal even to itself";
  // Values compare as doubles, so 0.0 and -0.0 are equal although their bits differ.
  Measure z{.Value = 0.0}, nz{.Value = -0.0};
  EXPECT_TRUE(z.Equal(nz));
  // The free Equal treats two null pointers as equal.
  EXPECT_TRUE(encoding::proto::Equal(static_cast<const Span*>(nullptr), static_cast<const Span*>(nullptr)));
}

TEST(Records, EnumAndDescriptorPaths) {
  EXPECT_EQ(String(OBSERVATION), "OBSERVATION");
  EXPECT_EQ(String(INCREMENT), "INCREMENT");
  // A value without a name prints as its decimal number.
  EXPECT_EQ(String(static_cast<Measure_Type>(7)), "7");
  auto [file, path] = EnumDescriptor(INCREMENT);
  EXPECT_EQ(file, CompressedFileDescriptor());
  // Path {13, 0} is the first enum nested in message 13, which the index list below shows is
  // Measure.
  EXPECT_EQ(std::vector<int>(path.begin(), path.end()), (std::vector<int>{13, 0}));
  auto index = [](const auto& record) {
    auto [bytes, p] = record.Descriptor();
    EXPECT_EQ(bytes.data(), CompressedFileDescriptor().data()) << "the same constant bytes every time";
    // Returns -1 for any path that is not a single top-level index, so a nested record would fail
    // its check.
    return p.size() == 1 ? p[0] : -1;
  };
  EXPECT_EQ(index(TraceContext{}), 0);
  EXPECT_EQ(index(Span{}), 1);
  EXPECT_EQ(index(Log{}), 2);
  EXPECT_EQ(index(Event{}), 3);
  EXPECT_EQ(index(Tag{}), 4);
  EXPECT_EQ(index(Exchange{}), 5);
  EXPECT_EQ(index(Request{}), 6);
  EXPECT_EQ(index(Response{}), 7);
  EXPECT_EQ(index(Field{}), 8);
  EXPECT_EQ(index(Error{}), 9);
  EXPECT_EQ(index(TraceRef{}), 10);
  EXPECT_EQ(index(SpanRef{}), 11);
  EXPECT_EQ(index(SpanLogs{}), 12);
  EXPECT_EQ(index(Measure{}), 13);
  EXPECT_EQ(index(SpanMeasures{}), 14);
  EXPECT_EQ(index(Sample{}), 15);
  EXPECT_EQ(index(Series{}), 16);
}

TEST(Records, RegisteredAtStartup) {
  // Init comes first so the lookups below find the registrations.
  Init();
  namespace ep = encoding::proto;
  for (std::string_view name :
       {"tracing.TraceContext", "tracing.Span", "tracing.Log", "tracing.Event", "tracing.Tag", "tracing.Exchange",
        "tracing.Request", "tracing.Response", "tracing.Field", "tracing.Error", "tracing.TraceRef", "tracing.SpanRef",
        "tracing.SpanLogs", "tracing.Measure", "tracing.SpanMeasures", "tracing.Sample", "tracing.Series"}) {
    EXPECT_NE(ep::LookupMessage(name), nullptr) << name;
  }
  // The registered entry maps the full name back to the C++ type.
  EXPECT_EQ(*ep::LookupMessage("tracing.Span")->type, typeid(Span));
  const ep::EnumTables* e = ep::LookupEnum("tracing.Measure_Type");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->names.at(1), "INCREMENT");
  EXPECT_EQ(e->values.at("OBSERVATION"), 0);
  EXPECT_EQ(ep::LookupFile("tracing.proto"), CompressedFileDescriptor());
  EXPECT_EQ(Package::Errors().intOverflow.Text(), "proto: integer overflow");
  EXPECT_EQ(Package::Errors().unexpectedEndOfGroup.Text(), "proto: unexpected end of group");
}

// protoc gets the tracing directory and the source root as import paths, so imports written from
// the root, such as encoding/proto/options.proto, resolve.
pt::Schema TracingSchema() { return {{pt::SourceDir() + "/tracing", pt::SourceDir()}, "tracing.proto"}; }

// A macro because GTEST_SKIP must return from the test body itself; it skips rather than fails
// when protoc is missing.
#define REQUIRE_PROTOC() \
  if (pt::ProtocPath().empty()) GTEST_SKIP() << "protoc is not installed"

TEST(Descriptor, CommittedBytesMatchTheSchema) {
  REQUIRE_PROTOC();
  auto [fresh, err] = pt::FileDescriptor(TracingSchema());
  ASSERT_FALSE(err) << err.Text();
  // The committed descriptor is gzip-compressed, so it is unpacked before the byte-for-byte
  // comparison with protoc's output.
  auto [committed, err2] = pt::Gunzip(CompressedFileDescriptor());
  ASSERT_FALSE(err2) << err2.Text();
  EXPECT_TRUE(committed == fresh) << "tracing/tracing.descriptor.cc is stale: run scripts/proto-gen.py";
}

TEST(Descriptor, PackageAgreesWithTheSchema) {
  REQUIRE_PROTOC();
  Init();
  // CheckPackage returns one message per disagreement between the package's types and the schema;
  // an empty list passes.
  EXPECT_THAT((pt::CheckPackage<Package>(PackageTypes{}, TracingSchema())), testing::IsEmpty());
}

TEST(Descriptor, TablesAgreeWithTheDescriptor) {
  // Needs no protoc: it parses the committed descriptor and checks each record and the enum
  // against it.
  auto [file, err] = pt::ParseCompressed(CompressedFileDescriptor());
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(file.Name, "tracing.proto");
  EXPECT_EQ(file.Package, "tracing");
  EXPECT_EQ(file.Syntax, "proto3");
  EXPECT_EQ(file.Options.PackagePath, "tracing");
  EXPECT_EQ(file.Dependency, std::vector<std::string>{"encoding/proto/options.proto"});
  std::vector<std::vector<std::string>> problems = {
      pt::CheckRecord<TraceContext>(file), pt::CheckRecord<Span>(file),     pt::CheckRecord<Log>(file),
      pt::CheckRecord<Event>(file),        pt::CheckRecord<Tag>(file),      pt::CheckRecord<Exchange>(file),
      pt::CheckRecord<Request>(file),      pt::CheckRecord<Response>(file), pt::CheckRecord<Field>(file),
      pt::CheckRecord<Error>(file),        pt::CheckRecord<TraceRef>(file), pt::CheckRecord<SpanRef>(file),
      pt::CheckRecord<SpanLogs>(file),     pt::CheckRecord<Measure>(file),  pt::CheckRecord<SpanMeasures>(file),
      pt::CheckRecord<Sample>(file),       pt::CheckRecord<Series>(file),   pt::CheckEnum<Measure_Type>(file),
  };
  for (const auto& list : problems) {
    // Each problem becomes its own failure, so all mismatches show in one run.
    for (const std::string& p : list) ADD_FAILURE() << p;
  }
  EXPECT_EQ(file.MessageType.size(), 17u);
  const auto& span = file.MessageType[1];
  // Span reserves 8 and 10, the numbers the passing-over test writes.
  ASSERT_EQ(span.Reserved.size(), 2u);
  EXPECT_EQ(span.Reserved[0].Start, 8);
  EXPECT_EQ(span.Reserved[1].Start, 10);
}

TEST(Oracle, ProtocAgreesOnAFullSpan) {
  REQUIRE_PROTOC();
  Span span = ExampleSpan(3, 3, 4);
  // A NaN measure checks that its exact bits survive protoc's decode and encode, since the bytes
  // are compared below.
  span.Measures[1].Value = std::nan("");
  std::string ours = Encode(span);
  auto [text, err] = pt::Decode(TracingSchema(), "tracing.Span", ours);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(pt::OneLine(text), span.String());
  EXPECT_NE(text.find(R"(span_id: "\000\000\000\000\000\000\n\274")"), std::string::npos) << text;
  EXPECT_NE(text.find("status_code: 200"), std::string::npos);
  EXPECT_NE(text.find("type: INCREMENT"), std::string::npos);

  auto [theirs, err2] = pt::Encode(TracingSchema(), "tracing.Span", text);
  ASSERT_FALSE(err2) << err2.Text();
  // Re-encoding protoc's text gives the same bytes, so field order, lengths and values all agree.
  EXPECT_EQ(Hex(theirs), Hex(ours));
  Span back;
  ASSERT_FALSE(back.Unmarshal(theirs));
  // NaN is cleared on both sides because Equal treats NaN as unequal to itself.
  back.Measures[1].Value = 0;
  span.Measures[1].Value = 0;
  EXPECT_TRUE(back.Equal(span));
}

TEST(Oracle, ProtocEncodingsDecodeAsWritten) {
  REQUIRE_PROTOC();
  // protoc leaves out what it need not write: empty identifiers and empty messages.
  auto [b, err] = pt::Encode(TracingSchema(), "tracing.Span",
                             "name: \"n\" exchange { response { status_code: -1 } } time: 5 "
                             "measures { value: -0.5 type: INCREMENT }");
  ASSERT_FALSE(err) << err.Text();
  Span s;
  // These bytes lack the context and id, so the decoder has to accept their absence.
  ASSERT_FALSE(s.Unmarshal(b));
  EXPECT_EQ(s.Name, "n");
  EXPECT_EQ(s.Time, Timestamp(5));
  ASSERT_TRUE(s.Exchange && s.Exchange->Response);
  EXPECT_EQ(s.Exchange->Response->StatusCode, -1);
  EXPECT_FALSE(s.Exchange->Error);
  ASSERT_EQ(s.Measures.size(), 1u);
  EXPECT_EQ(s.Measures[0].Value, -0.5);
  EXPECT_EQ(s.Measures[0].Type, INCREMENT);
  auto [tooShort, err3] = pt::Encode(TracingSchema(), "tracing.Span", "id: \"1234567\"");
  ASSERT_FALSE(err3);
  // protoc accepts a 7-byte id, but the decoder's ids have a fixed length and reject it.
  EXPECT_EQ(s.Unmarshal(tooShort).Text(), "cannot unmarshal span id from a byte slice of length 7");
}

TEST(JSON, SpanForms) {
  auto [zero, err] = encoding::json::Marshal(Span{});
  ASSERT_FALSE(err);
  EXPECT_EQ(zero, R"({"traceContext":{"traceId":"","spanId":"","nextTraceId":""},"id":"","name":"",)"
                  R"("time":"1970-01-01T00:00:00Z","duration":"0s"})")
      << "identifiers are never empty; zero times and empty lists are left out where annotated";
  Span span = ExampleSpan(1, 1, 1);
  auto [text, err2] = encoding::json::Marshal(span);
  ASSERT_FALSE(err2);
  // Identifiers appear as hex text in JSON.
  EXPECT_NE(text.find(R"("traceId":"1112131415161718191a1b1c1d1e1f20")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("statusCode":200)"), std::string::npos);
  EXPECT_NE(text.find(R"("body":"b2s=")"), std::string::npos) << "byte lists in base64";
  EXPECT_NE(text.find(R"("type":1)"), std::string::npos) << "the measure type as its number";
  EXPECT_NE(text.find(R"("traceStartTime":"2021-04-03T05:06:07.123456789Z")"), std::string::npos);
  Span back;
  ASSERT_FALSE(encoding::json::Unmarshal(text, &back));
  EXPECT_TRUE(back.Equal(span));
  auto [series, err3] = encoding::json::Marshal(Series{{Sample{Timestamp(1), 2}}});
  ASSERT_FALSE(err3);
  // A Sample's time of 1 becomes one nanosecond after the epoch in text form.
  EXPECT_EQ(series, R"({"series":[{"time":"1970-01-01T00:00:00.000000001Z","value":2}]})");
}

}  // namespace
}  // namespace tracing
