/*
 * Checks trace-context formatting and parsing with table-driven cases, and how TraceContext's
 * header methods change the record. Each table row pairs an input with either an exact error text
 * or the expected fields. Because errors are compared as whole strings, rewording any message
 * breaks these tests.
 */
#include "tracing/tracecontext.h"

#include <gtest/gtest.h>

#include "tracing/ids_for_test.h"

namespace tracing {
namespace {

using testing::SpanIDOf;
using testing::TraceIDOf;

TEST(Traceparent, KeepsEveryDigit) {
  TraceContext tc;
  tc.TraceID = TraceIDOf("1");
  tc.SpanID = SpanIDOf("2");
  // The ids are zero-padded, the trace id to 32 hex digits and the span id to 16, and Traceparent
  // always ends in "-01".
  EXPECT_EQ(tc.Traceparent(), "00-" + std::string(31, '0') + "1-" + std::string(15, '0') + "2-01");
  // Position 52 onward is the last three of the 55 characters: the "-" and the two flag digits.
  EXPECT_EQ(FormatTraceparent(0x1f, tc.TraceID, tc.SpanID).substr(52), "-1f");
  EXPECT_EQ(FormatTraceparent(0, {}, {}).size(), 55u);
}

TEST(Traceparent, Parse) {
  struct Case {
    std::string in;
    std::string err;  // empty: success
    std::string trace, span;
    int flags;
  } cases[] = {
      {"", "", "", "", 0},
      {"00", "", "", "", 0},
      {"00-abc", "", "abc", "", 0},
      {"00-abc-", "", "abc", "", 0},
      {"00-abc-1-", "", "abc", "1", 0},
      {"00-" + std::string(32, 'F') + "-" + std::string(16, 'f') + "-FF", "", std::string(32, 'f'),
       std::string(16, 'f'), 255},
      {"01-abc-1-01", "unsupported traceparent version: \"01-abc-1-01\"", "", "", 0},
      {"-abc", "unsupported traceparent version: \"-abc\"", "", "", 0},
      {"00-a-b-01-x", "too many parts in traceparent value: \"00-a-b-01-x\"", "", "", 0},
      {"00-xyz-1-01-extra",
       "cannot unmarshal trace id from non-hex text string: encoding/hex: invalid byte: U+0079 'y'", "", "",
       0},  // odd: the pairs after the first digit go first
      {"00-1-12345678901234567-01",
       "cannot unmarshal span id from a text value of length 17 (must be at most 16 characters)", "", "", 0},
      {"00-1-2-100", "strconv.ParseUint: parsing \"100\": value out of range", "", "", 0},
      {"00-1-2--", "strconv.ParseUint: parsing \"\": invalid syntax", "", "", 0},
  };
  for (const auto& c : cases) {
    // "00-abc-1-" parses because its empty fourth piece comes after the last separator and is
    // never produced. "00-1-2--" fails because its fourth piece is an empty string before the
    // final "-".
    auto [tp, err] = ParseTraceparent(c.in);
    if (!c.err.empty()) {
      // For error rows only the message is checked; tp is not looked at.
      EXPECT_EQ(err.Text(), c.err) << c.in;
      continue;
    }
    ASSERT_FALSE(err) << c.in << ": " << err.Text();
    // The "FF" row shows ids print in lowercase whatever the input case.
    EXPECT_EQ(tp.traceID.String(), c.trace) << c.in;
    EXPECT_EQ(tp.spanID.String(), c.span) << c.in;
    EXPECT_EQ(tp.flags, c.flags) << c.in;
  }
}

TEST(Tracestate, Format) {
  struct Case {
    std::vector<Tag> tags;
    std::string want;
  } cases[] = {
      {{}, ""},
      {{{"b", "2"}, {"a", "1"}}, "a=1,b=2"},
      {{{"a", "2"}, {"a", "1"}}, "a=1,a=2"},
      {{{"A", "1"}}, ""},
      {{{"A", "1"}, {"b", "2"}}, "b=2"},
      {{{"", "empty"}}, "=empty"},
      {{{"k", "x y"}}, "k=x+y"},
      {{{"k", "a,b"}}, "k=a%2Cb"},
      {{{"k", "a=b"}}, "k=a%3Db"},
      {{{"v/1*_-", "~!"}}, "v/1*_-=~!"},
      {{{"k", "\x7f"}}, "k=\x7f"},
      {{{"k", "\xc3\xa9"}}, "k=%C3%A9"},
  };
  // The rows cover sorting, dropped uppercase names and the empty name. They also cover escaping:
  // a space becomes "+", "," and "=" become percent codes, 0x7f stays, and UTF-8 bytes are
  // escaped.
  for (const auto& c : cases) EXPECT_EQ(FormatTracestate(c.tags), c.want) << c.want;

  std::vector<Tag> tags = {{"b", "2"}, {"a", "1"}};
  base::Ignore(FormatTracestate(tags));
  // Only pointers are sorted, so the caller's list keeps "b" first.
  EXPECT_EQ(tags[0].Name, "b") << "the caller's list is not sorted";
}

TEST(Tracestate, Parse) {
  struct Case {
    std::string in;
    std::vector<Tag> want;
  } cases[] = {
      {"", {}},
      {"a=1,b=2,c", {{"a", "1"}, {"b", "2"}, {"c", ""}}},
      {"a=1,,b=2", {{"a", "1"}, {"", ""}, {"b", "2"}}},
      {"a=1,", {{"a", "1"}}},
      {" A = %2C ", {{" A ", " %2C "}}},
      {"=v", {{"", "v"}}},
  };
  // An empty member in the middle gives an empty tag, but one after a trailing comma does not
  // appear; spaces and "%2C" are kept as written.
  for (const auto& c : cases) {
    auto [tags, err] = ParseTracestate(c.in);
    ASSERT_FALSE(err) << c.in;
    ASSERT_EQ(tags.size(), c.want.size()) << c.in;
    for (std::size_t i = 0; i < tags.size(); i++) {
      EXPECT_EQ(tags[i].Name, c.want[i].Name) << c.in;
      EXPECT_EQ(tags[i].Value, c.want[i].Value) << c.in;
    }
  }
  // "a=1=2" has three pieces, and the message quotes the whole text, not just that member.
  EXPECT_EQ(ParseTracestate("x=1,a=1=2").err.Text(), "too many parts in tracestate key-value pair: \"x=1,a=1=2\"");
}

TEST(TraceContextHeaders, SettersChangeNothingOnError) {
  TraceContext tc;
  tc.TraceID = TraceIDOf("5");
  tc.Baggage = {{"a", "1"}};
  // EXPECT_TRUE means each call returned an error: version "02" and a member with two "=" both
  // fail.
  EXPECT_TRUE(tc.SetTraceparent("02-1-2-01"));
  EXPECT_TRUE(tc.SetTracestate("a=b=c"));
  EXPECT_TRUE(tc.AddTracestate("a=b=c"));
  EXPECT_EQ(tc.TraceID.String(), "5");
  EXPECT_EQ(tc.Baggage.size(), 1u);

  // Flags "00" are accepted; only the version is checked.
  ASSERT_FALSE(tc.SetTraceparent("00-abc-def-00"));
  EXPECT_EQ(tc.TraceID.String(), "abc");
  EXPECT_EQ(tc.SpanID.String(), "def");
  ASSERT_FALSE(tc.AddTracestate("b=2"));
  // AddTracestate appended b=2 after the existing a=1.
  EXPECT_EQ(tc.Tracestate(), "a=1,b=2");
  ASSERT_FALSE(tc.SetTracestate("c=3"));
  EXPECT_EQ(tc.Tracestate(), "c=3");
}

TEST(TraceContextHeaders, SetReplacesTheWholeRecord) {
  TraceContext tc;
  // These fields are never carried by headers, so they show whether Set resets them.
  tc.NextTraceID = TraceIDOf("9");
  tc.ParentTraceIDs = {TraceIDOf("8")};
  tc.TraceStartTime = Timestamp(5);
  tc.Baggage = {{"old", "1"}};

  base::http::Header bad;
  bad.map()["Traceparent"] = {"zz"};
  EXPECT_EQ(tc.Set(bad).Text(), "unsupported traceparent version: \"zz\"");
  EXPECT_EQ(tc.Baggage.size(), 1u) << "a bad trace-parent leaves the record as it was";

  base::http::Header onlyBadState;
  onlyBadState.map()["Tracestate"] = {"a=1=2"};
  // The bad trace state is ignored, so Set succeeds and leaves every field at its default,
  // including a zero trace id.
  ASSERT_FALSE(tc.Set(onlyBadState));
  EXPECT_TRUE(tc.TraceID.IsZero());
  EXPECT_TRUE(tc.NextTraceID.IsZero());
  EXPECT_TRUE(tc.ParentTraceIDs.empty());
  EXPECT_EQ(tc.TraceStartTime.Nanos(), 0);
  EXPECT_TRUE(tc.Baggage.empty());

  base::http::Header good;
  good.map()["Traceparent"] = {"00-abc-1-01", "00-def-2-01"};
  good.map()["Tracestate"] = {"k=v"};
  // Only the first of the two values is used, and the lowercase key is a separate entry that Set
  // never reads.
  good.map()["traceparent"] = {"00-fff-3-01"};  // keys are taken exactly as spelled
  ASSERT_FALSE(tc.Set(good));
  EXPECT_EQ(tc.TraceID.String(), "abc");
  EXPECT_EQ(tc.SpanID.String(), "1");
  ASSERT_EQ(tc.Baggage.size(), 1u);
  EXPECT_EQ(tc.Baggage[0].Value, "v");
}

TEST(TraceContextHeaders, WriteTo) {
  base::http::Header h;
  h.map()["Traceparent"] = {"keep"};
  TraceContext zero;
  zero.Baggage = {{"k", "v"}};
  zero.WriteTo(h);
  // With a zero trace id neither header is touched, even when there is baggage.
  EXPECT_EQ(h.map()["Traceparent"], std::vector<std::string>{"keep"}) << "a zero trace id writes nothing";
  EXPECT_EQ(h.map().count("Tracestate"), 0u);

  TraceContext tc;
  tc.TraceID = TraceIDOf("abc");
  tc.SpanID = SpanIDOf("1");
  h.map()["Tracestate"] = {"old=1"};
  tc.WriteTo(h);
  EXPECT_EQ(h.map()["Traceparent"],
            std::vector<std::string>{"00-00000000000000000000000000000abc-0000000000000001-01"});
  // No baggage gives an empty trace state, so the old Tracestate entry sits next to the new
  // trace-parent.
  EXPECT_EQ(h.map()["Tracestate"], std::vector<std::string>{"old=1"}) << "an empty trace state leaves the key";

  tc.Baggage = {{"k", "v"}};
  tc.WriteTo(h);
  EXPECT_EQ(h.map()["Tracestate"], std::vector<std::string>{"k=v"});

  TraceContext back;
  // Reading back what WriteTo wrote gives the same ids and baggage.
  ASSERT_FALSE(back.Set(h));
  EXPECT_EQ(back.TraceID, tc.TraceID);
  EXPECT_EQ(back.SpanID, tc.SpanID);
  EXPECT_EQ(back.Baggage.size(), 1u);
}

}  // namespace
}  // namespace tracing
