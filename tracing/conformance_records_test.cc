// The span records on the wire, checked from the outside: byte vectors, sizes, decode
// failures with the record's state after them, partial views, equality, descriptors,
// registrations and JSON forms, all through the records' public operations.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/io.h"
#include "encoding/json/json.h"
#include "encoding/proto/prototest/bytes.h"
#include "encoding/proto/prototest/protoc.h"
#include "encoding/proto/registry.h"
#include "tracing/tracing.h"
#include "tracing/tracing.pb.h"

namespace tracing {
namespace {

using encoding::proto::prototest::Bytes;
using encoding::proto::prototest::Hex;

// n copies of the byte written as two hexadecimal digits.
std::string Rep(std::string_view byte, int n) {
  std::string out;
  // Each copy is followed by a blank, so the result can be joined directly to more hex.
  for (int i = 0; i < n; i++) out.append(byte).append(" ");
  return out;
}

// The encoding of an all-zero TraceContext: its three identifiers are written even when zero, at
// lengths 16, 8 and 16. That is 2+16 + 2+8 + 2+16 = 46 bytes.
const std::string kZeroContext = "0a 10 " + Rep("00", 16) + "12 08 " + Rep("00", 8) + "1a 10 " + Rep("00", 16);

template <class R>
std::string Encode(const R& r) {
  auto [b, err] = r.Marshal();
  EXPECT_FALSE(err) << err.Text();
  // Comparing Size with the real encoding means every byte vector checked below also checks the
  // size computation.
  EXPECT_EQ(b.size(), r.Size());
  return Hex(b);
}

template <class R>
R Decode(std::string_view hex) {
  R r;
  // Decoding starts from a default record, and the partly filled record is returned even after a
  // failure.
  base::Error err = r.Unmarshal(Bytes(hex));
  EXPECT_FALSE(err) << hex << ": " << err.Text();
  return r;
}

// Hex("...") keeps single blanks between pairs; tables write them freely.
std::string Norm(std::string_view hex) { return Hex(Bytes(hex)); }

TEST(ConformanceRecordBytes, SmallRecords) {
  struct Case {
    std::string name, got, want;
  };
  // These Measures probe the zero check on doubles. NaN is written, while −0.0 is left out like 0.
  // A type of −1 is written as a ten-byte varint, since negative enum values are sign-extended to
  // 64 bits.
  Measure nan{"", Timestamp(), std::numeric_limits<double>::quiet_NaN(), OBSERVATION};
  Measure negZero{"", Timestamp(), -0.0, OBSERVATION};
  Measure negType{"", Timestamp(), 0, static_cast<Measure_Type>(-1)};
  Exchange emptyExchange;
  // An Exchange always writes its Request, as key 1a with length 0, even when empty. Response and
  // Error appear only once emplaced.
  emptyExchange.Response.emplace();
  emptyExchange.Error.emplace();
  // The first Sample is empty, but as a list element it still takes a key and a zero length (0a
  // 00).
  Series series{{Sample{}, Sample{Timestamp(1), 0}}};
  // Span and SpanRef write their 46-byte context (0a 2e) and an 8-byte id even when zero, and
  // Event writes its context under field 5 (2a). Response 2^40 gives five 80 bytes and then 20,
  // since 40 = 5×7 + 5.
  for (const Case& c : std::vector<Case>{
           {"zero TraceContext", Encode(TraceContext{}), kZeroContext},
           {"zero TraceRef", Encode(TraceRef{}), kZeroContext},
           {"zero Span", Encode(Span{}), "0a 2e " + kZeroContext + "12 08 " + Rep("00", 8)},
           {"zero SpanRef", Encode(SpanRef{}), "0a 2e " + kZeroContext + "12 08 " + Rep("00", 8)},
           {"zero Log", Encode(Log{}), ""},
           {"zero Tag", Encode(Tag{}), ""},
           {"zero Sample", Encode(Sample{}), ""},
           {"zero Field", Encode(Field{}), ""},
           {"zero Error", Encode(Error{}), ""},
           {"zero Measure", Encode(Measure{}), ""},
           {"zero Request", Encode(Request{}), ""},
           {"zero Response", Encode(Response{}), ""},
           {"zero SpanLogs", Encode(SpanLogs{}), ""},
           {"zero SpanMeasures", Encode(SpanMeasures{}), ""},
           {"zero Series", Encode(Series{}), ""},
           {"zero Exchange", Encode(Exchange{}), "1a 00"},
           {"Exchange with empty response and error", Encode(emptyExchange), "1a 00 22 00 2a 00"},
           {"zero Event", Encode(Event{}), "2a 2e " + kZeroContext},
           {"Tag k v", Encode(Tag{"k", "v"}), "0a 01 6b 12 01 76"},
           {"Field k v", Encode(Field{"k", "v"}), "0a 01 6b 12 01 76"},
           {"Error t m", Encode(Error{"t", "m"}), "0a 01 74 12 01 6d"},
           {"Log time 1", Encode(Log{Timestamp(1), "", ""}), "09 01 00 00 00 00 00 00 00"},
           {"Log time -1", Encode(Log{Timestamp(-1), "", ""}), "09 " + Rep("ff", 8)},
           {"Measure NaN", Encode(nan), "19 00 00 00 00 00 00 f8 7f"},
           {"Measure -0", Encode(negZero), ""},
           {"Measure 1.0 INCREMENT", Encode(Measure{"", Timestamp(), 1.0, INCREMENT}),
            "19 00 00 00 00 00 00 f0 3f 20 01"},
           {"Measure type -1", Encode(negType), "20 ff ff ff ff ff ff ff ff ff 01"},
           {"Response 200", Encode(Response{"", 200, "", {}, {}}), "10 c8 01"},
           {"Response -1", Encode(Response{"", -1, "", {}, {}}), "10 ff ff ff ff ff ff ff ff ff 01"},
           {"Response 2^40", Encode(Response{"", 1LL << 40, "", {}, {}}), "10 80 80 80 80 80 20"},
           {"Sample time and value", Encode(Sample{Timestamp(2), 0.5}),
            "11 02 00 00 00 00 00 00 00 19 00 00 00 00 00 00 e0 3f"},
           {"Series, first sample zero", Encode(series), "0a 00 0a 09 11 01 00 00 00 00 00 00 00"},
       }) {
    // Norm puts the hand-written vectors into Hex's spacing, so only the bytes themselves are
    // compared.
    EXPECT_EQ(c.got, Norm(c.want)) << c.name;
  }
}

// A span with every field set, and its encoding written out by hand.
Span FullSpan() {
  // Each identifier is filled with a distinct byte and each time or duration with a distinct small
  // count, so a field written in the wrong place shows in the hex.
  Span s;
  s.Context.TraceID.bytes.fill(0x11);
  s.Context.SpanID.bytes.fill(0x22);
  s.Context.NextTraceID.bytes.fill(0x33);
  s.Context.ParentTraceIDs.emplace_back().bytes.fill(0x44);
  s.Context.Baggage.push_back(Tag{"b", "1"});
  s.Context.TraceStartTime = Timestamp(2);
  s.ID.bytes.fill(0x55);
  s.Name = "n";
  s.Time = Timestamp(3);
  s.Duration = Duration(4);
  // emplace makes Exchange present; its Request, Response and Error are then all set, so every
  // nested record appears in the encoding.
  Exchange& x = s.Exchange.emplace();
  x.Time = Timestamp(5);
  x.Duration = Duration(6);
  x.Request = Request{"p", "m", "u", {Field{"h", "v"}}, {'b'}};
  x.Response = Response{"q", 7, "t", {Field{"x", ""}}, {}};
  x.Error = Error{"e", "m"};
  s.Logs.push_back(Log{Timestamp(8), "k", "v"});
  s.Tags.push_back(Tag{"t", "1"});
  s.Measures.push_back(Measure{"m", Timestamp(9), 1.0, INCREMENT});
  s.Attributes.push_back(Tag{"a", "2"});
  s.Service = "s";
  s.Process = "r";
  s.Version = "v";
  return s;
}

// The context holds fields 1 to 4 as identifiers of 16, 8, 16 and 16 bytes, baggage as field 7
// (3a), and the start time as field 8 in fixed64 (41). That gives 18 + 10 + 18 + 18 + 8 + 9 = 81
// bytes.
const std::string kFullContext = "0a 10 " + Rep("11", 16) + "12 08 " + Rep("22", 8) + "1a 10 " + Rep("33", 16) +
                                 "22 10 " + Rep("44", 16) + "3a 06 0a 01 62 12 01 31 " + "41 02 00 00 00 00 00 00 00 ";
// Span fields appear in number order from 1 to 15. Length prefixes are hex, so 51 is 81 and 3f is
// 63. The exchange's 63 bytes are time 9, duration 9, request 22, response 15 and error 8.
const std::string kFullSpan = "0a 51 " + kFullContext +        // context, 81 bytes
                              "12 08 " + Rep("55", 8) +        // id
                              "1a 01 6e " +                    // name
                              "21 03 00 00 00 00 00 00 00 " +  // time
                              "29 04 00 00 00 00 00 00 00 " +  // duration
                              "32 3f "                         // exchange, 63 bytes
                              "09 05 00 00 00 00 00 00 00 11 06 00 00 00 00 00 00 00 "
                              "1a 14 0a 01 70 12 01 6d 1a 01 75 22 06 0a 01 68 12 01 76 2a 01 62 "
                              "22 0d 0a 01 71 10 07 1a 01 74 22 03 0a 01 78 "
                              "2a 06 0a 01 65 12 01 6d "
                              "3a 0f 09 08 00 00 00 00 00 00 00 12 01 6b 1a 01 76 "                          // logs
                              "4a 06 0a 01 74 12 01 31 "                                                     // tags
                              "5a 17 0a 01 6d 11 09 00 00 00 00 00 00 00 19 00 00 00 00 00 00 f0 3f 20 01 "  // measures
                              "62 06 0a 01 61 12 01 32 "  // attributes
                              "6a 01 73 72 01 72 7a 01 76";

TEST(ConformanceRecordBytes, FullSpan) {
  Span s = FullSpan();
  EXPECT_EQ(Encode(s), Norm(kFullSpan));
  EXPECT_EQ(Encode(s.Context), Norm(kFullContext));
  EXPECT_EQ(s.Context.Size(), 81u);

  Span back = Decode<Span>(kFullSpan);
  EXPECT_TRUE(back.Equal(s));
  // Decoding and then encoding gives back exactly the same bytes, so no field is dropped or
  // reordered.
  EXPECT_EQ(Encode(back), Norm(kFullSpan));

  // Decoding the same bytes again doubles every list, nested ones too; singular members
  // stay as they were after the first decode.
  ASSERT_FALSE(back.Unmarshal(Bytes(kFullSpan)));
  EXPECT_EQ(back.Context.ParentTraceIDs.size(), 2u);
  EXPECT_EQ(back.Context.Baggage.size(), 2u);
  EXPECT_EQ(back.Logs.size(), 2u);
  EXPECT_EQ(back.Tags.size(), 2u);
  EXPECT_EQ(back.Measures.size(), 2u);
  EXPECT_EQ(back.Attributes.size(), 2u);
  ASSERT_TRUE(back.Exchange);
  EXPECT_EQ(back.Exchange->Request.Header.size(), 2u);
  ASSERT_TRUE(back.Exchange->Response);
  EXPECT_EQ(back.Exchange->Response->Header.size(), 2u);
  EXPECT_EQ(back.Name, "n");
  // Body is a bytes member, not a list: the second decode replaces it instead of appending, so it
  // still holds one byte.
  EXPECT_EQ(back.Exchange->Request.Body, std::vector<std::uint8_t>{'b'});
  EXPECT_EQ(back.Exchange->Response->StatusCode, 7);
  EXPECT_EQ(back.Exchange->Error->Type, "e");
  EXPECT_TRUE(back.ID.Equal(s.ID));
  EXPECT_EQ(back.Time.Nanos(), 3);
  // The doubled lists are the only difference, and they are enough for Equal to fail.
  EXPECT_FALSE(back.Equal(s));
}

TEST(ConformanceRecordBytes, MarshalEntryPoints) {
  Span s = FullSpan();
  const std::string want = Bytes(kFullSpan);
  const std::size_t n = s.Size();
  ASSERT_EQ(n, want.size());

  // Five guard bytes of 0xee show where each entry point writes inside a larger buffer.
  std::vector<std::uint8_t> big(n + 5, 0xee);
  // MarshalToSizedBuffer writes at the end of the buffer: with n+5 bytes the encoding fills the
  // last n, and the first five guards survive.
  auto [count, err] = s.MarshalToSizedBuffer(std::span<std::uint8_t>(big));
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(count, n);
  EXPECT_EQ(std::string(big.begin() + 5, big.end()), want);
  for (int i = 0; i < 5; i++) EXPECT_EQ(big[static_cast<std::size_t>(i)], 0xee);

  std::vector<char> front(n + 5, '\xee');
  // MarshalTo writes at the front instead, leaving the last five guard bytes.
  auto [count2, err2] = s.MarshalTo(std::span<char>(front));
  ASSERT_FALSE(err2) << err2.Text();
  EXPECT_EQ(count2, n);
  EXPECT_EQ(std::string(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(n)), want);
  EXPECT_EQ(std::string(front.end() - 5, front.end()), std::string(5, '\xee'));

  // Too small a buffer is an error and is left as it was.
  std::vector<std::uint8_t> small(n - 1, 0xee);
  EXPECT_TRUE(s.MarshalToSizedBuffer(std::span<std::uint8_t>(small)).err);
  EXPECT_TRUE(s.MarshalTo(std::span<std::uint8_t>(small)).err);
  for (auto b : small) ASSERT_EQ(b, 0xee);
  std::vector<std::uint8_t> none;
  EXPECT_TRUE(s.MarshalTo(std::span<std::uint8_t>(none)).err);

  std::string appended = "prefix";
  // XXX_Marshal appends to the string it is given and keeps the prefix; the deterministic flag
  // gives the same bytes here.
  ASSERT_FALSE(s.XXX_Marshal(&appended, false));
  EXPECT_EQ(appended, "prefix" + want);
  std::string det = "x";
  ASSERT_FALSE(s.XXX_Marshal(&det, true));
  EXPECT_EQ(det, "x" + want);
  EXPECT_EQ(s.XXX_Size(), n);

  Span u;
  ASSERT_FALSE(u.XXX_Unmarshal(want));
  EXPECT_TRUE(u.Equal(s));
  // XXX_Merge appends the lists of s, so Logs and Baggage now hold two entries each.
  u.XXX_Merge(s);
  EXPECT_EQ(u.Logs.size(), 2u);
  EXPECT_EQ(u.Context.Baggage.size(), 2u);
  Span viaBytes = s;
  ASSERT_FALSE(viaBytes.Unmarshal(want));
  EXPECT_EQ(Encode(u), Encode(viaBytes)) << "merging gives what decoding the encoding gives";

  u.Reset();
  EXPECT_TRUE(u.Equal(Span{}));
  // A reset Span still encodes its zero context and id: 2 + 46 for the context plus 2 + 8 for the
  // id gives 58.
  EXPECT_EQ(u.Size(), 58u);
  // These two are only called; nothing about their effect is checked.
  u.ProtoMessage();
  u.XXX_DiscardUnknown();
}

TEST(ConformanceRecordBytes, Sizes) {
  TraceContext tc;
  TraceRef ref;
  for (int parents = 0; parents < 3; parents++) {
    // Each parent id adds a key, a one-byte length and 16 bytes, 18 in all, to the fixed 46.
    EXPECT_EQ(tc.Size(), 46u + 18u * static_cast<unsigned>(parents));
    EXPECT_EQ(ref.Size(), 46u + 18u * static_cast<unsigned>(parents));
    tc.ParentTraceIDs.emplace_back();
    ref.ParentTraceIDs.emplace_back();
  }
  tc.ParentTraceIDs.clear();
  tc.Baggage.push_back(Tag{std::string(200, 'x'), ""});  // a tag of 203 bytes takes a 2-byte length
  // The tag is 1 + 2 + 200, since its 200-byte name needs a two-byte length and its empty value
  // adds nothing. Wrapping it in baggage adds one key byte and another two-byte length.
  EXPECT_EQ(tc.Size(), 46u + 1 + 2 + 203);
  tc.TraceStartTime = Timestamp(-5);
  // A negative start time is still non-zero, so it adds a key and 8 fixed bytes.
  EXPECT_EQ(tc.Size(), 46u + 1 + 2 + 203 + 9);

  SpanRef sr;
  // 11 is the id's 1 + 1 + 8 plus the context key; the 46-byte context needs only a one-byte
  // length.
  EXPECT_EQ(sr.Size(), 11u + 46 + 1);
  sr.Context.ParentTraceIDs.resize(5);  // 136 bytes: a 2-byte length
  // 46 + 5 × 18 = 136.
  EXPECT_EQ(sr.Size(), 11u + 136 + 2);

  EXPECT_EQ(Sample{}.Size(), 0u);
  // Time and Value are each a key and 8 fixed bytes, 9 apiece, and each is left out when zero.
  EXPECT_EQ((Sample{Timestamp(1), 0}.Size()), 9u);
  EXPECT_EQ((Sample{Timestamp(), -1.5}.Size()), 9u);
  EXPECT_EQ((Sample{Timestamp(1), 2}.Size()), 18u);

  Span s;
  s.Context.Baggage.push_back(Tag{std::string(100, 'y'), ""});  // context of 46 + 1 + 1 + 102 = 150
  // 150 is over 127, so the context takes a two-byte length; 11 is the id plus the context key.
  EXPECT_EQ(s.Size(), 11u + 150 + 2);
}

TEST(ConformanceRecordBytes, PartialViews) {
  Span s = FullSpan();
  std::string bytes = Bytes(kFullSpan);

  // TraceRef keeps only the identifier fields; baggage and start time, which it does not carry,
  // are passed over.
  TraceRef tr = Decode<TraceRef>(Hex(s.Context.Marshal().value));
  EXPECT_TRUE(tr.TraceID.Equal(s.Context.TraceID));
  EXPECT_TRUE(tr.SpanID.Equal(s.Context.SpanID));
  EXPECT_TRUE(tr.NextTraceID.Equal(s.Context.NextTraceID));
  ASSERT_EQ(tr.ParentTraceIDs.size(), 1u);

  // SpanMeasures, SpanLogs and SpanRef each decode the full span's bytes and skip every field
  // outside their own.
  SpanMeasures sm = Decode<SpanMeasures>(Hex(bytes));
  ASSERT_EQ(sm.Measures.size(), 1u);
  EXPECT_TRUE(sm.Measures[0].Equal(s.Measures[0]));
  SpanLogs sl = Decode<SpanLogs>(Hex(bytes));
  ASSERT_EQ(sl.Logs.size(), 1u);
  EXPECT_TRUE(sl.Logs[0].Equal(s.Logs[0]));
  SpanRef ref = Decode<SpanRef>(Hex(bytes));
  EXPECT_TRUE(ref.ID.Equal(s.ID));
  EXPECT_TRUE(ref.Context.TraceID.Equal(s.Context.TraceID));

  // And back: the views decode as the fuller records with only their fields set.
  TraceContext fromRef = Decode<TraceContext>(Encode(tr));
  TraceContext want = s.Context;
  // The expected context is the original without the two fields that TraceRef does not carry.
  want.Baggage.clear();
  want.TraceStartTime = Timestamp();
  EXPECT_TRUE(fromRef.Equal(want));
  // Comparing with a default Span that has only Measures copied shows that no other field was
  // filled.
  Span fromMeasures = Decode<Span>(Encode(sm));
  Span wantMeasures;
  wantMeasures.Measures = s.Measures;
  EXPECT_TRUE(fromMeasures.Equal(wantMeasures));
  Span fromLogs = Decode<Span>(Encode(sl));
  EXPECT_EQ(fromLogs.Logs.size(), 1u);
  EXPECT_TRUE(fromLogs.Measures.empty());
  // SpanRef carries only the context and the id, so the name stays empty.
  Span fromRefSpan = Decode<Span>(Encode(ref));
  EXPECT_TRUE(fromRefSpan.ID.Equal(s.ID));
  EXPECT_TRUE(fromRefSpan.Context.TraceID.Equal(s.Context.TraceID));
  EXPECT_TRUE(fromRefSpan.Name.empty());
}

TEST(ConformanceRecordDecode, UndeclaredFieldsPassedOver) {
  struct Case {
    std::string name, extra;
  };
  // Appended to a valid encoding; the record decodes as without them.
  for (const Case& c : std::vector<Case>{
           {"varint", "40 96 01"},
           {"fixed64", "41 01 02 03 04 05 06 07 08"},
           {"bytes", "42 02 61 62"},
           {"empty bytes", "42 00"},
           {"fixed32", "45 01 02 03 04"},
           {"group", "43 08 01 44"},
           {"nested groups", "43 53 08 01 54 12 00 44"},
           {"field 10", "52 01 00"},
           {"group with other end number", "43 5c"},
           {"huge field number", "f8 ff ff ff 0f 01"},
       }) {
    // Field numbers 8 and 10 are not declared on Span, so every wire type under them is skipped.
    // That includes nested groups and a group whose end key names field 11 (5c). The record
    // decodes the same whether the extra field comes after or before the known ones.
    Span s = FullSpan();
    Span d = Decode<Span>(kFullSpan + " " + c.extra);
    EXPECT_TRUE(d.Equal(s)) << c.name;
    Span front = Decode<Span>(c.extra + " " + kFullSpan);
    EXPECT_TRUE(front.Equal(s)) << c.name;
  }
  // Fields 5 and 6 are not declared on TraceContext, so the varint, bytes and fixed32 fields after
  // the zero context leave it equal to a default one.
  TraceContext tc = Decode<TraceContext>(kZeroContext + "28 01 32 01 00 2d 00 00 00 00");
  EXPECT_TRUE(tc.Equal(TraceContext{}));
  // Field 4 is not declared on Event in either wire type, so Key stays empty.
  Event ev = Decode<Event>("22 01 61 20 05");
  EXPECT_TRUE(ev.Key.empty());
  // Field 1 is not declared on Sample, whose Time is field 2, so the fixed64, bytes and varint
  // under field 1 leave Time at zero.
  Sample sa = Decode<Sample>("09 01 00 00 00 00 00 00 00 0a 00 08 01");
  EXPECT_EQ(sa.Time.Nanos(), 0);
}

struct Failure {
  std::string name, input, message;
};

template <class R>
void CheckFailures(const std::vector<Failure>& cases) {
  for (const Failure& c : cases) {
    R r;
    base::Error err = r.Unmarshal(Bytes(c.input));
    // An empty expected message means the input must decode without error, as the 10-byte key case
    // relies on.
    EXPECT_EQ(err.Text(), c.message) << c.name << " (" << c.input << ")";
  }
}

TEST(ConformanceRecordDecode, FailureTexts) {
  const std::string eof = "unexpected EOF";
  // A length whose varint reaches 2^63 or more, or whose end would pass the 64-bit range, is
  // reported as negative.
  const std::string neg = "proto: negative length found during unmarshaling";
  // Overflow is reported when a varint runs past ten bytes, and also when the tenth byte still
  // asks for more, rather than end of input.
  const std::string ovf = "proto: integer overflow";
  // A key holds the field number above its low three bits, and those bits hold the wire type: 19
  // is field 3 with type 1, and 7f is field 15 with type 7. End group outside a group is rejected
  // before the field number is checked, as key 04 shows. Key 80 80 80 80 40 is 2^34, whose field
  // number 2^31 is read as a signed 32-bit value, −2147483648.
  CheckFailures<Span>({
      {"key 0x00", "00", "proto: Span: illegal tag 0 (wire type 0)"},
      {"key 0x02", "02", "proto: Span: illegal tag 0 (wire type 2)"},
      {"key 0x04: end group before the number", "04", "proto: Span: wiretype end group for non-group"},
      {"field 1 end group", "0c", "proto: Span: wiretype end group for non-group"},
      {"field 9 end group", "4c", "proto: Span: wiretype end group for non-group"},
      {"field number bit 31", "80 80 80 80 40", "proto: Span: illegal tag -2147483648 (wire type 0)"},
      {"field 1 as varint", "08 00", "proto: wrong wireType = 0 for field Context"},
      {"field 2 as varint", "10 00", "proto: wrong wireType = 0 for field ID"},
      {"field 3 as fixed64", "19 00", "proto: wrong wireType = 1 for field Name"},
      {"field 4 as bytes", "22 00", "proto: wrong wireType = 2 for field Time"},
      {"field 5 as fixed32", "2d 00", "proto: wrong wireType = 5 for field Duration"},
      {"field 6 as start group", "33", "proto: wrong wireType = 3 for field Exchange"},
      {"field 7 as wire type 6", "3e", "proto: wrong wireType = 6 for field Logs"},
      {"field 15 as wire type 7", "7f", "proto: wrong wireType = 7 for field Version"},
      {"span id of 7 bytes", "12 07 00 00 00 00 00 00 00", "cannot unmarshal span id from a byte slice of length 7"},
      {"span id of 9 bytes", "12 09 00 00 00 00 00 00 00 00 00",
       "cannot unmarshal span id from a byte slice of length 9"},
      {"trace id of 0 bytes", "0a 02 0a 00", "cannot unmarshal trace id from a byte slice of length 0"},
      {"nested record name", "0a 01 04", "proto: TraceContext: wiretype end group for non-group"},
      {"nested wrong wire type", "0a 02 40 00", "proto: wrong wireType = 0 for field TraceStartTime"},
      {"nested illegal tag", "32 01 00", "proto: Exchange: illegal tag 0 (wire type 0)"},
      {"11-byte key", "ff ff ff ff ff ff ff ff ff ff 01", ovf},
      {"10-byte key still going", "ff ff ff ff ff ff ff ff ff ff", ovf},
      {"10-byte key is fine", "9a 80 80 80 80 80 80 80 80 00 00", ""},
      {"11-byte length", "1a ff ff ff ff ff ff ff ff ff ff 01", ovf},
      {"key cut short", "80", eof},
      {"length cut short", "1a 80", eof},
      {"length 2^63", "1a 80 80 80 80 80 80 80 80 80 01", neg},
      {"length 2^64-1", "1a ff ff ff ff ff ff ff ff ff 01", neg},
      {"length 2^63-1: the end overflows", "1a ff ff ff ff ff ff ff ff 7f", neg},
      {"length beyond the data", "1a 05 61", eof},
      {"fixed64 cut short", "21 01 02", eof},
      {"nothing after a key", "21", eof},
      {"nested varint cut short", "5a 02 20 80", eof},
      {"undeclared wire type 6", "46", "proto: illegal wireType 6"},
      {"undeclared wire type 7", "87 01", "proto: illegal wireType 7"},
      {"undeclared varint cut short", "40 80", eof},
      {"undeclared varint of 11 bytes", "40 ff ff ff ff ff ff ff ff ff ff 01", ovf},
      {"undeclared fixed64 cut short", "41 01 02", eof},
      {"undeclared fixed32 cut short", "45 01", eof},
      {"undeclared bytes beyond the data", "42 05 61", eof},
      {"undeclared length 2^63", "42 80 80 80 80 80 80 80 80 80 01", neg},
      {"undeclared length that overflows the end", "42 ff ff ff ff ff ff ff ff 7f", neg},
      {"group never closed", "43 08 01", eof},
      {"group with bad inner wire type", "43 0e 44", "proto: illegal wireType 6"},
      {"group with inner varint overflow", "43 08 ff ff ff ff ff ff ff ff ff ff 01 44", ovf},
      {"group with inner bytes beyond", "43 0a 09 44", eof},
  });
  // Trace ids must be exactly 16 bytes, and every other length is an error naming the received
  // length, just as for the 8-byte span id above.
  CheckFailures<TraceContext>({
      {"trace id of 15 bytes", "0a 0f " + Rep("00", 15), "cannot unmarshal trace id from a byte slice of length 15"},
      {"parent trace id of 17 bytes", "22 11 " + Rep("00", 17),
       "cannot unmarshal trace id from a byte slice of length 17"},
      {"start time as varint", "40 01", "proto: wrong wireType = 0 for field TraceStartTime"},
      {"parent as varint", "20 01", "proto: wrong wireType = 0 for field ParentTraceIDs"},
      {"next as fixed32", "1d", "proto: wrong wireType = 5 for field NextTraceID"},
      {"span id as fixed64", "11", "proto: wrong wireType = 1 for field SpanID"},
      {"trace id as varint", "08 00", "proto: wrong wireType = 0 for field TraceID"},
      {"end group", "44", "proto: TraceContext: wiretype end group for non-group"},
  });
  CheckFailures<Response>({{"status as fixed64", "11", "proto: wrong wireType = 1 for field StatusCode"},
                           {"status cut short", "10 ff", eof},
                           {"status of 11 bytes", "10 ff ff ff ff ff ff ff ff ff ff 01", ovf},
                           {"body beyond", "2a 03 61", eof}});
  CheckFailures<Request>({{"url as varint", "18 00", "proto: wrong wireType = 0 for field URL"},
                          {"record name", "00", "proto: Request: illegal tag 0 (wire type 0)"}});
  CheckFailures<Measure>({{"type as fixed64", "21", "proto: wrong wireType = 1 for field Type"},
                          {"value cut short", "19 00 00 00 00 00 00 f0", eof},
                          {"end group", "24", "proto: Measure: wiretype end group for non-group"}});
  // Series reports the error from inside its element under the Sample name.
  CheckFailures<Series>({{"record name", "0a 01 00", "proto: Sample: illegal tag 0 (wire type 0)"},
                         {"samples as varint", "08 01", "proto: wrong wireType = 0 for field Samples"}});
  CheckFailures<SpanRef>({{"context as varint", "08 00", "proto: wrong wireType = 0 for field Context"},
                          {"nested name", "0a 01 00", "proto: TraceRef: illegal tag 0 (wire type 0)"}});
  CheckFailures<Event>({{"record name", "00", "proto: Event: illegal tag 0 (wire type 0)"},
                        {"context as varint", "28 00", "proto: wrong wireType = 0 for field Context"}});

  // The package's own error values, and the platform's end of input.
  const encoding::proto::PackageErrors& errs = Package::Errors();
  struct Identity {
    std::string input;
    const base::Error& want;
  };
  for (const Identity& c : std::vector<Identity>{
           {"1a 05 61", base::ErrUnexpectedEOF()},
           {"1a 80 80 80 80 80 80 80 80 80 01", errs.invalidLength},
           {"42 ff ff ff ff ff ff ff ff 7f", errs.invalidLength},
           {"ff ff ff ff ff ff ff ff ff ff 01", errs.intOverflow},
       }) {
    Span s;
    base::Error err = s.Unmarshal(Bytes(c.input));
    // Errors are compared with == here, not by text. End of data inside a declared field gives the
    // platform's EOF value, while oversized lengths and overlong varints give the package's own
    // values.
    EXPECT_TRUE(err == c.want) << c.input << ": " << err.Text();
  }
  std::string end = Bytes("0c");
  // A lone end-group key at the front goes to the skip routine, which reports the package's
  // unexpected end of group, whereas Unmarshal reports the same key as end group for a non-group.
  auto skipped = skipTracing(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(end.data()), 1));
  EXPECT_TRUE(skipped.err == errs.unexpectedEndOfGroup);
  EXPECT_EQ(errs.invalidLength.Text(), "proto: negative length found during unmarshaling");
  EXPECT_EQ(errs.intOverflow.Text(), "proto: integer overflow");
  EXPECT_EQ(errs.unexpectedEndOfGroup.Text(), "proto: unexpected end of group");
}

TEST(ConformanceRecordDecode, StateAfterFailure) {
  // A fixed64 member is zeroed before its length is checked.
  Span s;
  s.Time = Timestamp(5);
  s.Name = "kept";
  // Name (field 3) is decoded first; then the fixed64 Time (field 4) runs out after two of its
  // eight bytes.
  EXPECT_EQ(s.Unmarshal(Bytes("1a 01 61 21 01 02")).Text(), "unexpected EOF");
  EXPECT_EQ(s.Time.Nanos(), 0);
  EXPECT_EQ(s.Name, "a") << "what was decoded before the failure stays";

  // A double is left as it was.
  Measure m;
  m.Value = 7.5;
  // Only three of the eight value bytes are present.
  EXPECT_TRUE(m.Unmarshal(Bytes("19 01 02 03")));
  EXPECT_EQ(m.Value, 7.5);
  Sample sa{Timestamp(1), 2.5};
  EXPECT_TRUE(sa.Unmarshal(Bytes("19 01")));
  EXPECT_EQ(sa.Value, 2.5);
  // Time, a fixed64, is zeroed as in the Span case, while the double Value above kept 2.5.
  EXPECT_TRUE(sa.Unmarshal(Bytes("11 01")));
  EXPECT_EQ(sa.Time.Nanos(), 0);

  // A list element whose decoding failed stays in the list.
  Span l;
  // The Log element's length fits the data, but its fixed64 time has only seven bytes. The element
  // is still appended with its key set and its time zeroed.
  EXPECT_TRUE(l.Unmarshal(Bytes("3a 0b 12 01 6b 09 01 02 03 04 05 06 07")));
  ASSERT_EQ(l.Logs.size(), 1u);
  EXPECT_EQ(l.Logs[0].Key, "k");
  EXPECT_EQ(l.Logs[0].Time.Nanos(), 0);
  TraceContext tc;
  // A one-byte parent id is rejected, yet a zero identifier has already been appended.
  EXPECT_TRUE(tc.Unmarshal(Bytes("22 01 00")));
  ASSERT_EQ(tc.ParentTraceIDs.size(), 1u);
  EXPECT_TRUE(tc.ParentTraceIDs[0].IsZero());

  // A nullable record is attached before its decoding fails.
  Span x;
  // Time is field 1 of Exchange, so key 08 inside it has the wrong wire type.
  EXPECT_EQ(x.Unmarshal(Bytes("32 02 08 00")).Text(), "proto: wrong wireType = 0 for field Time");
  EXPECT_TRUE(x.Exchange.has_value());

  // A varint cut short leaves the bits that arrived in a plain integer member.
  Response r;
  r.StatusCode = 99;
  // 85 carries the low seven bits, 5, and asks for more. With no byte left, StatusCode holds 5 and
  // decoding fails.
  EXPECT_TRUE(r.Unmarshal(Bytes("10 85")));
  EXPECT_EQ(r.StatusCode, 5);

  // An identifier of the wrong length leaves the member as it was.
  Span id;
  id.ID.bytes.fill(0x77);
  // A one-byte id fails the 8-byte rule before anything is stored.
  EXPECT_TRUE(id.Unmarshal(Bytes("12 01 00")));
  EXPECT_EQ(id.ID.bytes[0], 0x77);
}

TEST(ConformanceRecordDecode, Merging) {
  // A singular field that occurs again replaces the earlier value: Name ends as the second string
  // and Time as 2.
  Span s = Decode<Span>("1a 01 61 1a 01 62 21 01 00 00 00 00 00 00 00 21 02 00 00 00 00 00 00 00");
  EXPECT_EQ(s.Name, "b");
  EXPECT_EQ(s.Time.Nanos(), 2);
  Span ids = Decode<Span>("12 08 " + Rep("01", 8) + "12 08 " + Rep("02", 8));
  EXPECT_EQ(ids.ID.bytes[0], 2);

  // A message occurring twice merges; so does a nullable one.
  Span ctx = Decode<Span>("0a 04 3a 02 0a 00 0a 09 41 01 00 00 00 00 00 00 00");
  EXPECT_EQ(ctx.Context.Baggage.size(), 1u);
  EXPECT_EQ(ctx.Context.TraceStartTime.Nanos(), 1);
  // Two Exchange occurrences, one with Time 5 and one with Duration 6, merge into one present
  // Exchange holding both.
  Span ex = Decode<Span>("32 09 09 05 00 00 00 00 00 00 00 32 09 11 06 00 00 00 00 00 00 00");
  ASSERT_TRUE(ex.Exchange);
  EXPECT_EQ(ex.Exchange->Time.Nanos(), 5);
  EXPECT_EQ(ex.Exchange->Duration.Nanos(), 6);

  // Decoding never clears: what the input does not mention stays.
  Span kept = FullSpan();
  // Empty input succeeds and changes nothing.
  ASSERT_FALSE(kept.Unmarshal(std::string_view()));
  EXPECT_TRUE(kept.Equal(FullSpan()));
  ASSERT_FALSE(kept.Unmarshal(Bytes("1a 01 7a")));
  EXPECT_EQ(kept.Name, "z");
  EXPECT_EQ(kept.Service, "s");

  // The field number is the low 32 bits of the key shifted right by 3.
  Span low = Decode<Span>("9a 80 80 80 80 02 01 61");
  EXPECT_EQ(low.Name, "a");

  // Varint members keep the low bits of their width.
  Measure m = Decode<Measure>("20 81 80 80 80 10");
  EXPECT_EQ(m.Type, 1);
  Response r = Decode<Response>("10 81 80 80 80 10");
  EXPECT_EQ(r.StatusCode, (1LL << 32) + 1);
  // A ten-byte varint ending in 01 is a negative 64-bit value, so −2 and −1 come back as such.
  Response neg = Decode<Response>("10 fe ff ff ff ff ff ff ff ff 01");
  EXPECT_EQ(neg.StatusCode, -2);
  Measure negType = Decode<Measure>("20 ff ff ff ff ff ff ff ff ff 01");
  EXPECT_EQ(negType.Type, -1);
  Response big;
  // −2^40 round-trips through its ten-byte two's-complement varint.
  big.StatusCode = -(1LL << 40);
  EXPECT_EQ(Decode<Response>(Encode(big)).StatusCode, -(1LL << 40));
  Measure nan = Decode<Measure>("19 01 00 00 00 00 00 f8 7f");
  EXPECT_TRUE(std::isnan(nan.Value));

  // Bytes are copied: the input may be reused.
  std::string input = Bytes("2a 02 61 62 1a 01 75");
  Request q;
  ASSERT_FALSE(q.Unmarshal(input));
  input.assign(input.size(), 'z');
  EXPECT_EQ(std::string(q.Body.begin(), q.Body.end()), "ab");
  EXPECT_EQ(q.URL, "u");
}

TEST(ConformanceRecordDecode, SkipRoutine) {
  struct Case {
    std::string input;
    std::int64_t length;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {"08 96 01 ff", 3, ""},
           {"09 01 02 03 04 05 06 07 08", 9, ""},
           {"09 01", 9, ""},  // the caller checks the end
           {"0a 02 61 62 63", 4, ""},
           {"0a 7f", 129, ""},
           {"0d 01 02 03 04", 5, ""},
           {"0b 08 01 0c 99", 4, ""},
           {"0b 13 14 0c", 4, ""},
           {"0c", 0, "proto: unexpected end of group"},
           {"0b 0c 0c", 2, ""},
           {"0e", 0, "proto: illegal wireType 6"},
           {"0f", 0, "proto: illegal wireType 7"},
           {"0b", 0, "unexpected EOF"},
           {"", 0, "unexpected EOF"},
           {"08", 0, "unexpected EOF"},
           {"80", 0, "unexpected EOF"},
           {"ff ff ff ff ff ff ff ff ff ff 01", 0, "proto: integer overflow"},
           {"0a 80 80 80 80 80 80 80 80 80 01", 0, "proto: negative length found during unmarshaling"},
           {"0a ff ff ff ff ff ff ff ff 7f", 0, "proto: negative length found during unmarshaling"},
       }) {
    std::string in = Bytes(c.input);
    // The routine returns how many bytes the field at the front spans, key included, without
    // checking that they are present: 09 01 gives 9, and 0a 7f gives 2 + 127 = 129. A group spans
    // through the end key that closes it, so 0b 08 01 0c gives 4 and the byte after it is left
    // alone.
    auto [n, err] = skipTracing(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(in.data()), in.size()));
    // On success the length is compared; on failure only the error text is compared, and n is not
    // checked.
    if (c.message.empty()) {
      EXPECT_FALSE(err) << c.input << ": " << err.Text();
      EXPECT_EQ(n, c.length) << c.input;
    } else {
      EXPECT_EQ(err.Text(), c.message) << c.input;
    }
  }
}

// Holds when T has an Equal member that accepts another T.
template <class T>
concept HasEqual = requires(const T& a, const T& b) { a.Equal(b); };

TEST(ConformanceRecordEqual, WhichRecords) {
  static_assert(HasEqual<TraceContext> && HasEqual<Span> && HasEqual<Log> && HasEqual<Tag> && HasEqual<Exchange> &&
                HasEqual<Request> && HasEqual<Response> && HasEqual<Field> && HasEqual<Error> && HasEqual<Measure>);
  // This assertion pins the seven records that have no Equal member at all.
  static_assert(!HasEqual<Event> && !HasEqual<TraceRef> && !HasEqual<SpanRef> && !HasEqual<SpanLogs> &&
                !HasEqual<SpanMeasures> && !HasEqual<Sample> && !HasEqual<Series>);
}

TEST(ConformanceRecordEqual, Rules) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Measure m{"m", Timestamp(1), nan, OBSERVATION};
  // NaN never equals itself, so a record holding it is not equal to itself.
  EXPECT_FALSE(m.Equal(m));
  Measure z{"m", Timestamp(1), 0.0, OBSERVATION};
  Measure nz{"m", Timestamp(1), -0.0, OBSERVATION};
  // 0.0 and −0.0 compare equal, just as both encode to nothing.
  EXPECT_TRUE(z.Equal(nz));
  EXPECT_TRUE(z.Equal(&nz));
  const Measure* cz = &nz;
  EXPECT_TRUE(z.Equal(cz));
  // Equal accepts the same record by value or by pointer; a null pointer, nullptr, another record
  // type or an unrelated value all give false.
  EXPECT_FALSE(z.Equal(static_cast<const Measure*>(nullptr)));
  EXPECT_FALSE(z.Equal(nullptr));
  EXPECT_FALSE(z.Equal(Tag{}));
  EXPECT_FALSE(z.Equal(42));
  // The free Equal treats two null pointers as equal, and one null against a record as unequal.
  EXPECT_TRUE(encoding::proto::Equal<Measure>(nullptr, nullptr));
  EXPECT_FALSE(encoding::proto::Equal<Measure>(nullptr, &z));
  EXPECT_FALSE(encoding::proto::Equal<Measure>(&z, nullptr));
  EXPECT_FALSE((Measure{"m", Timestamp(1), 0.0, INCREMENT}.Equal(z)));

  // Absent and empty byte lists are equal.
  Request a, b;
  // Reserved capacity does not count, only the contents. A decoded empty body (2a 00) equals no
  // body at all.
  b.Body.reserve(4);
  EXPECT_TRUE(a.Equal(b));
  Request decoded = Decode<Request>("2a 00");
  EXPECT_TRUE(decoded.Equal(a));
  b.Body = {'x'};
  EXPECT_FALSE(a.Equal(b));

  Exchange e1, e2;
  EXPECT_TRUE(e1.Equal(e2));
  // For a nullable record, absence matters: an empty Response differs from none, whichever side it
  // is on.
  e2.Response.emplace();
  EXPECT_FALSE(e1.Equal(e2));
  EXPECT_FALSE(e2.Equal(e1));
  e1.Response.emplace();
  EXPECT_TRUE(e1.Equal(e2));
  e1.Response->Header.push_back(Field{"a", ""});
  EXPECT_FALSE(e1.Equal(e2));

  Span s = FullSpan();
  Span t = FullSpan();
  EXPECT_TRUE(s.Equal(t));
  t.Exchange.reset();
  EXPECT_FALSE(s.Equal(t));
  t = FullSpan();
  t.Context.Baggage[0].Value = "2";
  EXPECT_FALSE(s.Equal(t));
  t = FullSpan();
  t.Context.ParentTraceIDs.emplace_back();
  EXPECT_FALSE(s.Equal(t));
  t = FullSpan();
  // One NaN measure makes the whole span unequal to itself.
  t.Measures[0].Value = nan;
  EXPECT_FALSE(t.Equal(t));
  t = FullSpan();
  t.Version = "w";
  EXPECT_FALSE(s.Equal(t));
}

TEST(ConformanceRecordSchema, EnumAndDescriptors) {
  EXPECT_EQ(String(OBSERVATION), "OBSERVATION");
  EXPECT_EQ(String(INCREMENT), "INCREMENT");
  // Values without a name print as their number, negative ones too.
  EXPECT_EQ(String(static_cast<Measure_Type>(7)), "7");
  EXPECT_EQ(String(static_cast<Measure_Type>(-3)), "-3");
  EXPECT_EQ(fmt::format("{}", INCREMENT), "INCREMENT");
  // The path {13, 0} is the first enum nested in the record at index 13, which the table below
  // shows is Measure.
  auto [fd, path] = EnumDescriptor(INCREMENT);
  EXPECT_EQ(std::vector<int>(path.begin(), path.end()), (std::vector<int>{13, 0}));
  EXPECT_EQ(fd, CompressedFileDescriptor());
  ASSERT_GE(fd.size(), 2u);
  // The first two bytes are the gzip header bytes.
  EXPECT_EQ(static_cast<unsigned char>(fd[0]), 0x1f);
  EXPECT_EQ(static_cast<unsigned char>(fd[1]), 0x8b);

  struct Case {
    std::string name;
    encoding::proto::DescriptorRef d;
    int index;
  };
  for (const Case& c : std::vector<Case>{
           {"TraceContext", TraceContext{}.Descriptor(), 0},
           {"Span", Span{}.Descriptor(), 1},
           {"Log", Log{}.Descriptor(), 2},
           {"Event", Event{}.Descriptor(), 3},
           {"Tag", Tag{}.Descriptor(), 4},
           {"Exchange", Exchange{}.Descriptor(), 5},
           {"Request", Request{}.Descriptor(), 6},
           {"Response", Response{}.Descriptor(), 7},
           {"Field", Field{}.Descriptor(), 8},
           {"Error", Error{}.Descriptor(), 9},
           {"TraceRef", TraceRef{}.Descriptor(), 10},
           {"SpanRef", SpanRef{}.Descriptor(), 11},
           {"SpanLogs", SpanLogs{}.Descriptor(), 12},
           {"Measure", Measure{}.Descriptor(), 13},
           {"SpanMeasures", SpanMeasures{}.Descriptor(), 14},
           {"Sample", Sample{}.Descriptor(), 15},
           {"Series", Series{}.Descriptor(), 16},
       }) {
    // Each record's path holds only its index in file order, so none of them is nested.
    EXPECT_EQ(std::vector<int>(c.d.second.begin(), c.d.second.end()), std::vector<int>{c.index}) << c.name;
    EXPECT_EQ(c.d.first.data(), fd.data()) << c.name << ": the same constant bytes every time";
  }
}

TEST(ConformanceRecordSchema, Registrations) {
  Init();
  for (std::string name :
       {"tracing.TraceContext", "tracing.Span", "tracing.Log", "tracing.Event", "tracing.Tag", "tracing.Exchange",
        "tracing.Request", "tracing.Response", "tracing.Field", "tracing.Error", "tracing.TraceRef", "tracing.SpanRef",
        "tracing.SpanLogs", "tracing.Measure", "tracing.SpanMeasures", "tracing.Sample", "tracing.Series"}) {
    const encoding::proto::MessageType* t = encoding::proto::LookupMessage(name);
    ASSERT_NE(t, nullptr) << name;
    EXPECT_EQ(t->name, name);
  }
  // Enums are registered apart from messages, so a message lookup misses the enum's name.
  EXPECT_EQ(encoding::proto::LookupMessage("tracing.Measure_Type"), nullptr);
  const encoding::proto::EnumTables* e = encoding::proto::LookupEnum("tracing.Measure_Type");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->names.at(0), "OBSERVATION");
  EXPECT_EQ(e->names.at(1), "INCREMENT");
  EXPECT_EQ(e->values.at("INCREMENT"), 1);
  EXPECT_EQ(e->names.size(), 2u);
  EXPECT_EQ(encoding::proto::LookupFile("tracing.proto"), CompressedFileDescriptor());

  // Through the registry's type-erased operations.
  const encoding::proto::MessageType* tag = encoding::proto::LookupMessage("tracing.Tag");
  // make returns an untyped new Tag, which the test releases with destroy at the end.
  void* p = tag->make();
  ASSERT_FALSE(tag->unmarshal(p, Bytes("0a 01 6b 12 01 76")));
  EXPECT_EQ(Hex(tag->marshal(p).value), "0a 01 6b 12 01 76");
  // text gives the same one-line form as String.
  EXPECT_EQ(tag->text(p), "name: \"k\" value: \"v\"");
  tag->destroy(p);
}

TEST(ConformanceRecordSchemaDeathTest, DuplicateEnumStops) {
  Init();
  // Init has already registered Measure_Type, so registering it again ends the process with exit
  // code 2 and the duplicate message.
  EXPECT_EXIT(encoding::proto::RegisterEnum<Measure_Type>(), ::testing::ExitedWithCode(2),
              "proto: duplicate enum registered: tracing.Measure_Type");
}

TEST(ConformanceRecordText, OneLine) {
  EXPECT_EQ((Tag{"k", "v"}.String()), "name: \"k\" value: \"v\"");
  // A zero record prints as an empty string, because zero fields are left out.
  EXPECT_EQ(Tag{}.String(), "");
  EXPECT_EQ((Measure{"m", Timestamp(1), 1.5, INCREMENT}.String()), "name: \"m\" time: 1 value: 1.5 type: INCREMENT");
  EXPECT_EQ((Response{"", -1, "", {}, {}}.String()), "status_code: -1");
  // Request is always printed, even when empty, just as it is always encoded.
  EXPECT_EQ(Exchange{}.String(), "request { }");
  // Time −1 prints unsigned, as 2^64 − 1, and quotes and newlines in strings are escaped.
  EXPECT_EQ((Log{Timestamp(-1), "a\"b", "\n"}.String()), "time: 18446744073709551615 key: \"a\\\"b\" value: \"\\n\"");
}

TEST(ConformanceRecordText, AsTheSchemaCompilerDecodesIt) {
  namespace pt = encoding::proto::prototest;
  // The test is skipped rather than failed when protoc is not found.
  if (pt::ProtocPath().empty()) GTEST_SKIP() << "protoc is not installed";
  pt::Schema schema{{pt::SourceDir() + "/tracing", pt::SourceDir()}, "tracing.proto"};
  auto [text, err] = pt::Decode(schema, "tracing.Span", Bytes(kFullSpan));
  ASSERT_FALSE(err) << err.Text();
  // String must give exactly the compiler's text once it is folded onto one line. Encoding that
  // text again must then decode back to the same span.
  EXPECT_EQ(FullSpan().String(), pt::OneLine(text));
  auto [bytes, eerr] = pt::Encode(schema, "tracing.Span", text);
  ASSERT_FALSE(eerr) << eerr.Text();
  EXPECT_TRUE(Decode<Span>(Hex(bytes)).Equal(FullSpan()));
}

TEST(ConformanceRecordJSON, KeysAndRoundTrip) {
  Span s = FullSpan();
  auto [json, err] = encoding::json::Marshal(s);
  ASSERT_FALSE(err) << err.Text();
  for (std::string key :
       {"\"traceContext\":", "\"traceId\":",        "\"spanId\":",  "\"nextTraceId\":", "\"parentTraceIds\":",
        "\"baggage\":",      "\"traceStartTime\":", "\"id\":",      "\"name\":",        "\"time\":",
        "\"duration\":",     "\"exchange\":",       "\"request\":", "\"response\":",    "\"error\":",
        "\"protocol\":",     "\"method\":",         "\"url\":",     "\"header\":",      "\"body\":",
        "\"statusCode\":",   "\"statusText\":",     "\"type\":",    "\"message\":",     "\"logs\":",
        "\"key\":",          "\"value\":",          "\"tags\":",    "\"measures\":",    "\"attributes\":",
        "\"service\":",      "\"process\":",        "\"version\":"}) {
    EXPECT_NE(json.find(key), std::string::npos) << key << " in " << json;
  }
  // Durations are written as text with a unit, and times as UTC timestamps with nanoseconds, not
  // as numbers.
  EXPECT_NE(json.find("\"duration\":\"4ns\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"time\":\"1970-01-01T00:00:00.000000003Z\""), std::string::npos) << json;
  Span back;
  base::Error derr = encoding::json::Unmarshal(json, &back);
  ASSERT_FALSE(derr) << derr.Text();
  EXPECT_TRUE(back.Equal(s)) << json;

  // Members without omitempty are written when empty; the others are left out.
  auto [empty, eerr] = encoding::json::Marshal(Span{});
  ASSERT_FALSE(eerr);
  // A zero duration is written as "0s", and an empty name as an empty string.
  for (std::string key : {"\"traceContext\":", "\"traceId\":", "\"name\":\"\"", "\"time\":", "\"duration\":\"0s\""}) {
    EXPECT_NE(empty.find(key), std::string::npos) << key << " in " << empty;
  }
  for (std::string key : {"\"exchange\"", "\"logs\"", "\"tags\"", "\"measures\"", "\"attributes\"", "\"service\"",
                          "\"process\"", "\"version\"", "\"baggage\"", "\"parentTraceIds\"", "\"traceStartTime\""}) {
    EXPECT_EQ(empty.find(key), std::string::npos) << key << " in " << empty;
  }
  auto [series, serr] = encoding::json::Marshal(Series{{Sample{Timestamp(0), 1.5}}});
  ASSERT_FALSE(serr);
  // A zero time is written in full rather than left out, and a whole second carries no fractional
  // part.
  EXPECT_EQ(series, "{\"series\":[{\"time\":\"1970-01-01T00:00:00Z\",\"value\":1.5}]}");
  auto [tag, terr] = encoding::json::Marshal(Field{});
  ASSERT_FALSE(terr);
  EXPECT_EQ(tag, "{}");
  auto [m, merr] = encoding::json::Marshal(Measure{"m", Timestamp(0), 2, INCREMENT});
  ASSERT_FALSE(merr);
  // Measure's type is written as its number, unlike String, which prints the name.
  EXPECT_EQ(m, "{\"name\":\"m\",\"time\":\"1970-01-01T00:00:00Z\",\"value\":2,\"type\":1}");
}

}  // namespace
}  // namespace tracing
