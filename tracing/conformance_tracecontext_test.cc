// The trace-parent and trace-state header values and the trace context's header
// operations, checked from the outside.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/http/header.h"
#include "base/strconv.h"
#include "tracing/tracecontext.h"
#include "tracing/tracing.pb.h"

namespace tracing {
namespace {

// Builds a trace id whose only set bytes are the last two, relying on a default TraceID being all
// zero, as the expected text in the Format test shows; TraceTail(0x0a, 0xbc) has the short text
// form "abc".
TraceID TraceTail(std::uint8_t a, std::uint8_t b) {
  TraceID t;
  t.bytes[14] = a;
  t.bytes[15] = b;
  return t;
}

// Builds a span id with only its last byte set, so SpanLast(7) has the text form "7" and pads to
// fifteen zeros and a 7 inside a traceparent.
SpanID SpanLast(std::uint8_t b) {
  SpanID s;
  s.bytes[7] = b;
  return s;
}

// Renders a tag list as "(name|value)" groups in list order, so whole lists compare as one string;
// a tag with an empty name and value shows as "(|)".
std::string Tags(const std::vector<Tag>& tags) {
  std::string out;
  for (const Tag& t : tags) out += "(" + t.Name + "|" + t.Value + ")";
  return out;
}

TEST(ConformanceTraceparent, Format) {
  // The expected text is version "00", the trace id padded to 32 hex digits, the span id padded to
  // 16, and flags "01", each part joined by a dash.
  std::string want = "00-" + std::string(31, '0') + "1-" + std::string(15, '0') + "2-01";
  TraceContext tc;
  tc.TraceID = TraceTail(0, 1);
  tc.SpanID = SpanLast(2);
  // Traceparent() on this context writes flags 01, the same text as passing 1 to
  // FormatTraceparent.
  EXPECT_EQ(tc.Traceparent(), want);
  EXPECT_EQ(FormatTraceparent(1, tc.TraceID, tc.SpanID), want);

  TraceID t;
  SpanID s;
  // Every byte gets a distinct value (f0 to ff, a0 to a7), so a byte written in the wrong place
  // changes the expected text.
  for (int i = 0; i < 16; i++) t.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0xf0 + i);
  for (int i = 0; i < 8; i++) s.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0xa0 + i);
  std::string text = FormatTraceparent(0x1f, t, s);
  EXPECT_EQ(text, "00-f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff-a0a1a2a3a4a5a6a7-1f");
  // 55 characters are 2 for the version, 32 for the trace id, 16 for the span id, 2 for the flags
  // and 3 dashes.
  EXPECT_EQ(text.size(), 55u);
  EXPECT_EQ(FormatTraceparent(0, TraceID{}, SpanID{}),
            "00-" + std::string(32, '0') + "-" + std::string(16, '0') + "-00");
  // Flags of 0xff print as two lowercase hex digits.
  EXPECT_TRUE(FormatTraceparent(0xff, t, s).ends_with("-ff"));

  // Parsing the formatted text gives back the same ids and flags.
  auto [p, err] = ParseTraceparent(text);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_TRUE(p.traceID.Equal(t));
  EXPECT_TRUE(p.spanID.Equal(s));
  EXPECT_EQ(p.flags, 0x1f);
}

TEST(ConformanceTraceparent, Parse) {
  struct Case {
    std::string text;
    std::string trace, span;  // text forms
    int flags;
    std::string message;  // empty: success
  };
  const std::string nonhexTrace = "cannot unmarshal trace id from non-hex text string: ";
  const std::string nonhexSpan = "cannot unmarshal span id from non-hex text string: ";
  // Missing parts parse as zero, ids and flags accept upper case and any count of leading zeros,
  // and the version must be exactly "00" followed by a dash or the end; "00-1-2-3-" is accepted
  // but "00-1-2-3-4" and "00-1-2-3--" are not. An id's text form drops leading zeros, as the
  // 0af7... case shows.
  for (const Case& c : std::vector<Case>{
           {"", "", "", 0, ""},
           {"00", "", "", 0, ""},
           {"00-", "", "", 0, ""},
           {"00-abc", "abc", "", 0, ""},
           {"00-abc-", "abc", "", 0, ""},
           {"00--", "", "", 0, ""},
           {"00-ABC-DEF", "abc", "def", 0, ""},
           {"00-1-2-3", "1", "2", 3, ""},
           {"00-1-2-", "1", "2", 0, ""},
           {"00-1-2-1F", "1", "2", 0x1f, ""},
           {"00-1-2-0ff", "1", "2", 255, ""},
           {"00-1-2-00000000ff", "1", "2", 255, ""},
           {"00-0af7651916cd43dd8448eb211c80319c-b7ad6b7169203331-01", "af7651916cd43dd8448eb211c80319c",
            "b7ad6b7169203331", 1, ""},
           {"01-abc-def-01", "", "", 0, "unsupported traceparent version: \"01-abc-def-01\""},
           {"0", "", "", 0, "unsupported traceparent version: \"0\""},
           {"000-1", "", "", 0, "unsupported traceparent version: \"000-1\""},
           {"-abc", "", "", 0, "unsupported traceparent version: \"-abc\""},
           {"ff-1-2-3-4", "", "", 0, "unsupported traceparent version: \"ff-1-2-3-4\""},
           {"01\n", "", "", 0, "unsupported traceparent version: \"01\\n\""},
           {"00-1-2-3-4", "", "", 0, "too many parts in traceparent value: \"00-1-2-3-4\""},
           {"00-1-2-3-", "1", "2", 3, ""},
           {"00-1-2-3--", "", "", 0, "too many parts in traceparent value: \"00-1-2-3--\""},
           {"00-" + std::string(33, '1'), "", "", 0,
            "cannot unmarshal trace id from a text value of length 33 (must be at most 32 characters)"},
           {"00-1-" + std::string(17, '1'), "", "", 0,
            "cannot unmarshal span id from a text value of length 17 (must be at most 16 characters)"},
       }) {
    // On an expected error only the message is compared; the returned ids and flags are not
    // checked.
    auto [p, err] = ParseTraceparent(c.text);
    if (c.message.empty()) {
      ASSERT_FALSE(err) << c.text << ": " << err.Text();
      EXPECT_EQ(p.traceID.String(), c.trace) << c.text;
      EXPECT_EQ(p.spanID.String(), c.span) << c.text;
      EXPECT_EQ(p.flags, c.flags) << c.text;
    } else {
      EXPECT_EQ(err.Text(), c.message) << c.text;
    }
  }
  // The first error ends the parse: a bad id wins over a fifth part.
  for (auto [text, prefix] : std::vector<std::pair<std::string, std::string>>{
           {"00-xyz-1-01-x", nonhexTrace}, {"00-xyz", nonhexTrace}, {"00-1-xyz-01-x", nonhexSpan}}) {
    // "00-xyz-1-01-x" reports the bad trace id, not the fifth part, so each id is decoded as the
    // parse reaches it.
    auto [_, err] = ParseTraceparent(text);
    EXPECT_TRUE(err.Text().starts_with(prefix)) << text << ": " << err.Text();
    // The error from the hex decoder stays reachable through Unwrap.
    EXPECT_TRUE(err.Unwrap()) << "the hex decoder's error stays reachable";
  }
  // The flags: the platform's number-parse errors.
  for (auto [text, range] : std::vector<std::pair<std::string, bool>>{{"00-1-2-100", true},
                                                                      {"00-1-2-fff", true},
                                                                      {"00-1-2-zz", false},
                                                                      {"00-1-2--", false},
                                                                      {"00-1-2-+1", false},
                                                                      {"00-1-2-0x1", false},
                                                                      {"00-1-2- 1", false},
                                                                      {"00-1-2-100-5", true}}) {
    auto [_, err] = ParseTraceparent(text);
    ASSERT_TRUE(err) << text;
    // "100" and "fff" exceed a byte and give a range error, and "00-1-2-100-5" does too, so the
    // flags are parsed before the fifth part is judged; a sign, a 0x prefix, a space, non-hex
    // digits or the "00-1-2--" form give a syntax error.
    EXPECT_TRUE(err.Is(range ? base::ErrRange() : base::ErrSyntax())) << text << ": " << err.Text();
    // The flag error can be reached as the platform's NumError.
    EXPECT_NE(base::As<base::NumError>(err), nullptr) << text << ": " << err.Text();
  }
}

TEST(ConformanceTracestate, Format) {
  struct Case {
    std::vector<Tag> tags;
    std::string text;
  };
  // Output is sorted by name and then by value ("j=3,k=1,k=2"); names with upper case, dots,
  // spaces or non-ASCII bytes are dropped while an empty name is kept. Values here are written
  // unchanged unless they hold a space, comma, equals sign, tab or non-ASCII byte, in which case
  // the whole value is query-escaped with a space as '+', which is why '/' becomes %2F in "/," but
  // not in "/?:@".
  for (const Case& c : std::vector<Case>{
           {{}, ""},
           {{{"b", "2"}, {"a", "1"}}, "a=1,b=2"},
           {{{"A", "1"}}, ""},
           {{{"k", "x y"}}, "k=x+y"},
           {{{"k", "a,b"}}, "k=a%2Cb"},
           {{{"k", "a=b"}}, "k=a%3Db"},
           {{{"k", "2"}, {"k", "1"}, {"j", "3"}}, "j=3,k=1,k=2"},
           {{{"A", "1"}, {"b", "2"}}, "b=2"},
           {{{"a_b-c*d/e9", "v"}}, "a_b-c*d/e9=v"},
           {{{"a.b", "v"}, {"a b", "v"}, {"\xc3\xa9", "v"}, {"Z", "v"}}, ""},
           {{{"", "v"}}, "=v"},
           {{{"", ""}}, "="},
           {{{"k", ""}}, "k="},
           {{{"k", "\x7f"}}, "k=\x7f"},
           {{{"k", "!~%"}}, "k=!~%"},
           {{{"k", "a \x7f"}}, "k=a+%7F"},
           {{{"k", "\xc3\xa9"}}, "k=%C3%A9"},
           {{{"k", "a~._- "}}, "k=a~._-+"},
           {{{"k", "+% "}}, "k=%2B%25+"},
           {{{"k", "a\tb"}}, "k=a%09b"},
           {{{"k", "/?:@"}}, "k=/?:@"},
           {{{"k", "/,"}}, "k=%2F%2C"},
       }) {
    // The copy shows that sorting for output does not reorder the caller's vector.
    std::vector<Tag> copy = c.tags;
    EXPECT_EQ(FormatTracestate(c.tags), c.text) << Tags(c.tags);
    EXPECT_EQ(Tags(copy), Tags(c.tags)) << "the caller's list is not changed";
    // Tracestate() on a context gives the same text as FormatTracestate on its Baggage.
    TraceContext tc;
    tc.Baggage = c.tags;
    EXPECT_EQ(tc.Tracestate(), c.text);
  }
}

TEST(ConformanceTracestate, Parse) {
  struct Case {
    std::string text, tags, message;
  };
  // Members split on commas, and a trailing empty member is dropped while a leading or inner one
  // is kept as "(|)". A member may have a third part only when that part is empty ("a==", "a=1=").
  // Spaces are not trimmed and "%2C" is not unescaped, and the error quotes the whole input, not
  // only the bad member.
  for (const Case& c : std::vector<Case>{
           {"", "", ""},
           {"a=1,b=2,c", "(a|1)(b|2)(c|)", ""},
           {"a=1,,b=2", "(a|1)(|)(b|2)", ""},
           {"a=1,", "(a|1)", ""},
           {",a=1", "(|)(a|1)", ""},
           {",", "(|)", ""},
           {"a=", "(a|)", ""},
           {"=b", "(|b)", ""},
           {"a==", "(a|)", ""},
           {"a=1=", "(a|1)", ""},
           {" a = 1 , b", "( a | 1 )( b|)", ""},
           {"k=a%2Cb,K.Z=\xc3\xa9", "(k|a%2Cb)(K.Z|\xc3\xa9)", ""},
           {"a=1=2", "", "too many parts in tracestate key-value pair: \"a=1=2\""},
           {"x=1,a=1=2,y", "", "too many parts in tracestate key-value pair: \"x=1,a=1=2,y\""},
           {"a=b=c=d", "", "too many parts in tracestate key-value pair: \"a=b=c=d\""},
           {"==x", "", "too many parts in tracestate key-value pair: \"==x\""},
       }) {
    // On an expected error the returned tags are not compared.
    auto [tags, err] = ParseTracestate(c.text);
    if (c.message.empty()) {
      EXPECT_FALSE(err) << c.text << ": " << err.Text();
      EXPECT_EQ(Tags(tags), c.tags) << c.text;
    } else {
      EXPECT_EQ(err.Text(), c.message) << c.text;
    }
  }
}

// Every field is set, so a test can see which fields an operation overwrites, clears or keeps.
TraceContext Full() {
  TraceContext tc;
  tc.TraceID = TraceTail(0x0a, 0xbc);
  tc.SpanID = SpanLast(7);
  tc.NextTraceID = TraceTail(0, 9);
  tc.ParentTraceIDs = {TraceTail(0, 1)};
  tc.Baggage = {{"old", "1"}};
  tc.TraceStartTime = Timestamp(5);
  return tc;
}

TEST(ConformanceTraceContext, Setters) {
  TraceContext tc = Full();
  // SetTraceparent replaces only the trace and span ids; the next id, parent ids, baggage and
  // start time keep their values.
  ASSERT_FALSE(tc.SetTraceparent("00-1-2-00"));
  EXPECT_EQ(tc.TraceID.String(), "1");
  EXPECT_EQ(tc.SpanID.String(), "2");
  EXPECT_EQ(tc.NextTraceID.String(), "9");
  EXPECT_EQ(tc.ParentTraceIDs.size(), 1u);
  EXPECT_EQ(Tags(tc.Baggage), "(old|1)");
  EXPECT_EQ(tc.TraceStartTime.Nanos(), 5);

  // A bad version, bad hex, too many parts and out-of-range flags each leave the whole context
  // equal to Full().
  for (std::string bad : {"01-1-2-01", "00-xyz", "00-1-2-3-4", "00-1-2-100"}) {
    TraceContext t = Full();
    EXPECT_TRUE(t.SetTraceparent(bad)) << bad;
    EXPECT_TRUE(t.Equal(Full())) << bad;
  }

  // SetTracestate replaces Baggage; AddTracestate appends in order and keeps duplicates such as
  // the second (a|1).
  ASSERT_FALSE(tc.SetTracestate("a=1,b=2"));
  EXPECT_EQ(Tags(tc.Baggage), "(a|1)(b|2)");
  ASSERT_FALSE(tc.AddTracestate("c=3,a=1"));
  EXPECT_EQ(Tags(tc.Baggage), "(a|1)(b|2)(c|3)(a|1)");
  // Adding the empty string adds nothing, while setting it clears Baggage.
  ASSERT_FALSE(tc.AddTracestate(""));
  EXPECT_EQ(Tags(tc.Baggage), "(a|1)(b|2)(c|3)(a|1)");
  ASSERT_FALSE(tc.SetTracestate(""));
  EXPECT_EQ(Tags(tc.Baggage), "");

  TraceContext t = Full();
  // Both setters return the parse error, quoting the whole argument, and leave Baggage unchanged
  // even when a valid member comes before the bad one.
  EXPECT_EQ(t.SetTracestate("a=1=2").Text(), "too many parts in tracestate key-value pair: \"a=1=2\"");
  EXPECT_EQ(t.AddTracestate("b=2,a=1=2").Text(), "too many parts in tracestate key-value pair: \"b=2,a=1=2\"");
  EXPECT_TRUE(t.Equal(Full()));
}

TEST(ConformanceTraceContext, SetFromHeader) {
  base::http::Header h;
  // Two values per key show that Set reads only the first: "00-abc-def-03" wins over "00-1-2-01",
  // and "a=1,b" over "z=9".
  h.Set("Traceparent", "00-abc-def-03");
  h.Add("Traceparent", "00-1-2-01");
  h.Set("Tracestate", "a=1,b");
  h.Add("Tracestate", "z=9");
  TraceContext tc = Full();
  ASSERT_FALSE(tc.Set(h));
  EXPECT_EQ(tc.TraceID.String(), "abc");
  EXPECT_EQ(tc.SpanID.String(), "def");
  // Set resets the next trace id, parent ids and start time even though the headers say nothing
  // about them.
  EXPECT_TRUE(tc.NextTraceID.IsZero());
  EXPECT_TRUE(tc.ParentTraceIDs.empty());
  EXPECT_EQ(tc.TraceStartTime.Nanos(), 0);
  EXPECT_EQ(Tags(tc.Baggage), "(a|1)(b|)");

  struct Case {
    base::http::Header header;
    bool fails;
    std::string trace, baggage;
  };
  // An unparsable trace-state value is ignored without an error, keys in other letter case in the
  // map are not found, and only a traceparent error makes Set fail.
  for (const Case& c : std::vector<Case>{
           {{}, false, "", ""},
           {{{"Tracestate", {"a=1=2"}}}, false, "", ""},
           {{{"Tracestate", {"a=1"}}}, false, "", "(a|1)"},
           {{{"Traceparent", {}}, {"Tracestate", {}}}, false, "", ""},
           {{{"traceparent", {"00-1-2-01"}}, {"tracestate", {"a=1"}}}, false, "", ""},
           {{{"TRACEPARENT", {"00-1-2-01"}}}, false, "", ""},
           {{{"Traceparent", {"00-1"}}, {"Tracestate", {"a=1=2"}}}, false, "1", ""},
           {{{"Traceparent", {"01-1"}}, {"Tracestate", {"a=1"}}}, true, "", ""},
           {{{"Traceparent", {"00-1-2-3-4"}}}, true, "", ""},
       }) {
    // Each case starts from Full(), so every field Set leaves nonzero must come from the header.
    TraceContext t = Full();
    base::Error err = t.Set(c.header);
    if (c.fails) {
      EXPECT_TRUE(err);
      EXPECT_TRUE(t.Equal(Full())) << "a failed Set changes nothing";
      continue;
    }
    EXPECT_FALSE(err) << err.Text();
    EXPECT_EQ(t.TraceID.String(), c.trace);
    EXPECT_TRUE(t.NextTraceID.IsZero());
    EXPECT_TRUE(t.ParentTraceIDs.empty());
    EXPECT_EQ(t.TraceStartTime.Nanos(), 0);
    EXPECT_EQ(Tags(t.Baggage), c.baggage);
    // With neither value present the whole context equals a default one, so Set also clears the
    // span id and flags.
    if (c.trace.empty() && c.baggage.empty()) {
      EXPECT_TRUE(t.Equal(TraceContext{}));
    }
  }
}

TEST(ConformanceTraceContext, WriteTo) {
  base::http::Header::Map before{{"Traceparent", {"keep"}}, {"Tracestate", {"keep"}}, {"Other", {"x"}}};

  TraceContext zero = Full();
  zero.TraceID = TraceID{};
  base::http::Header h;
  h.map() = before;
  // A zero trace id makes WriteTo leave the header untouched, including its Traceparent key.
  zero.WriteTo(h);
  EXPECT_EQ(h.map(), before);

  TraceContext tc = Full();
  tc.Baggage.clear();
  h.map() = before;
  h.map()["Traceparent"] = {"a", "b"};
  // A nonzero trace id replaces every Traceparent value with one, while empty Baggage keeps the
  // old Tracestate value and other keys stay unchanged.
  tc.WriteTo(h);
  EXPECT_EQ(h.map()["Traceparent"], std::vector<std::string>{tc.Traceparent()});
  EXPECT_EQ(h.map()["Tracestate"], std::vector<std::string>{"keep"});
  EXPECT_EQ(h.map()["Other"], std::vector<std::string>{"x"});

  // Baggage that gives no trace-state value leaves the key alone too.
  tc.Baggage = {{"Upper", "1"}};
  h.map() = before;
  tc.WriteTo(h);
  EXPECT_EQ(h.map()["Tracestate"], std::vector<std::string>{"keep"});

  tc.Baggage = {{"b", "2"}, {"a", "x y"}};
  base::http::Header fresh;
  // Baggage is sorted and escaped on the way out: {b=2, a="x y"} becomes "a=x+y,b=2".
  tc.WriteTo(fresh);
  // A fresh header gets exactly the two keys.
  ASSERT_EQ(fresh.size(), 2u);
  EXPECT_EQ(fresh.map()["Traceparent"],
            std::vector<std::string>{"00-" + std::string(28, '0') + "0abc-" + std::string(15, '0') + "7-01"});
  EXPECT_EQ(fresh.map()["Tracestate"], std::vector<std::string>{"a=x+y,b=2"});

  // What WriteTo writes, Set reads back.
  TraceContext back;
  // Reading back does not unescape values, so "x y" returns as "x+y".
  ASSERT_FALSE(back.Set(fresh));
  EXPECT_TRUE(back.TraceID.Equal(tc.TraceID));
  EXPECT_TRUE(back.SpanID.Equal(tc.SpanID));
  EXPECT_EQ(Tags(back.Baggage), "(a|x+y)(b|2)");
}

}  // namespace
}  // namespace tracing
