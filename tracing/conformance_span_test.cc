// The span model, its orders and listing, and the exchange records' text forms, checked
// from the outside through the records' public operations.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/io.h"
#include "base/time.h"
#include "tracing/span.h"
#include "tracing/tracing.pb.h"

namespace tracing {
namespace {

// Builds a time from nanoseconds since the Unix epoch, so a measure stamped with At(20) reports
// Time.Nanos() == 20.
base::Time At(std::int64_t ns) { return base::Time::UnixNano(ns); }

// Sets only the last two bytes of a default TraceID. In the 'x' form, TraceTail(0x0a, 0xbc) prints
// as "abc", with the leading zero bytes not shown.
TraceID TraceTail(std::uint8_t a, std::uint8_t b) {
  TraceID t;
  t.bytes[14] = a;
  t.bytes[15] = b;
  return t;
}

// Tag and Add keep exact duplicates: two identical calls give two entries, and Add leaves baggage
// alone. Bag skips a pair only when the same key and value is already anywhere in the list. The
// same key with a new value is appended in call order.
TEST(ConformanceSpanModel, TagsAttributesBaggage) {
  Span s;
  s.Tag("k", "v");
  s.Tag("k", "v");
  s.Add("k", "v");
  s.Add("k", "v");
  EXPECT_EQ(s.Tags.size(), 2u);
  EXPECT_EQ(s.Attributes.size(), 2u);
  EXPECT_TRUE(s.Context.Baggage.empty());

  s.Bag("k", "v");
  s.Bag("k", "v");
  ASSERT_EQ(s.Context.Baggage.size(), 1u);
  s.Bag("k", "w");
  ASSERT_EQ(s.Context.Baggage.size(), 2u);
  EXPECT_EQ(s.Context.Baggage[0].Value, "v");
  EXPECT_EQ(s.Context.Baggage[1].Value, "w");
  s.Bag("k", "v");
  EXPECT_EQ(s.Context.Baggage.size(), 2u);

  // The log time is stored exactly. Unix(2, 5) is 2 s plus 5 ns, which is 2'000'000'005 ns.
  s.Log(base::Time::Unix(2, 5), "key", "value");
  ASSERT_EQ(s.Logs.size(), 1u);
  EXPECT_EQ(s.Logs[0].Time.Nanos(), 2'000'000'005);
  EXPECT_EQ(s.Logs[0].Key, "key");
  EXPECT_EQ(s.Logs[0].Value, "value");
}

// Lookup searches tags first and then baggage, and never attributes. The first matching tag wins,
// and keys are case sensitive. A missing key, including the empty key, gives "".
TEST(ConformanceSpanModel, Lookup) {
  Span s;
  s.Add("a", "attribute");
  EXPECT_EQ(s.Lookup("a"), "");
  s.Bag("a", "baggage");
  EXPECT_EQ(s.Lookup("a"), "baggage");
  s.Tag("a", "tag");
  s.Tag("a", "second tag");
  EXPECT_EQ(s.Lookup("a"), "tag");
  EXPECT_EQ(s.Lookup("A"), "");
  EXPECT_EQ(s.Lookup(""), "");
}

// Each character outside letters, digits, '_' and ':' becomes '_'. A replaced character right
// after an underscore is dropped, so "a_?b" gives "a_b" while "a?_b" gives "a__b". Once anything
// is replaced, leading and trailing underscores are stripped, so "_x_." gives "x". Untouched names
// such as "__" keep theirs. A multi-byte character or an invalid byte yields a single '_'.
TEST(ConformanceSpanModel, MeasureNames) {
  struct Case {
    std::string in, out;
  };
  for (const Case& c : std::vector<Case>{
           {"db.query-count", "db_query_count"},
           {"a??b", "a_b"},
           {"a_?b", "a_b"},
           {"a?_b", "a__b"},
           {"?a?", "a"},
           {"?", ""},
           {"_?_", ""},
           {"a\u00e9b", "a_b"},
           {"a\u20acb", "a_b"},
           {"_x_", "_x_"},
           {"_x_.", "x"},
           {"__", "__"},
           {"A:z_09", "A:z_09"},
           {"a..b", "a_b"},
           {"a._b", "a__b"},
           {"a_.b", "a_b"},
           {"a\xff"
            "b",
            "a_b"},
           {"", ""},
       }) {
    // The same table is checked twice: against the free function, and against the name Observe
    // stores, so both must normalize alike.
    EXPECT_EQ(NormalizeMeasureName(c.in), c.out) << c.in;
    Span s;
    s.Observe(At(1), c.in, 1);
    ASSERT_EQ(s.Measures.size(), 1u);
    EXPECT_EQ(s.Measures[0].Name, c.out) << c.in;
  }
}

// The first call for a name fixes the measure's type. After that, Increment adds to the value (5 +
// 2 = 7) and Observe replaces it (9). Both move the time to the latest call. Names are normalized
// before matching, so "a.b" and "a_b" hit one measure.
TEST(ConformanceSpanModel, ObserveAndIncrement) {
  Span s;
  s.Observe(At(10), "latency", 5);
  s.Increment(At(20), "latency", 2);
  ASSERT_EQ(s.Measures.size(), 1u);
  EXPECT_EQ(s.Measures[0].Value, 7);
  EXPECT_EQ(s.Measures[0].Type, OBSERVATION);
  EXPECT_EQ(s.Measures[0].Time.Nanos(), 20);

  s.Increment(At(30), "count", 3);
  ASSERT_EQ(s.Measures.size(), 2u);
  EXPECT_EQ(s.Measures[1].Type, INCREMENT);
  EXPECT_EQ(s.Measures[1].Value, 3);
  s.Observe(At(40), "count", 9);
  EXPECT_EQ(s.Measures[1].Value, 9);
  EXPECT_EQ(s.Measures[1].Type, INCREMENT);
  EXPECT_EQ(s.Measures[1].Time.Nanos(), 40);

  s.Observe(At(50), "a.b", 1);
  s.Observe(At(60), "a_b", 2);
  ASSERT_EQ(s.Measures.size(), 3u);
  EXPECT_EQ(s.Measures[2].Name, "a_b");
  EXPECT_EQ(s.Measures[2].Value, 2);

  // The first measure of the name is the one found.
  s.Measures.push_back(Measure{"dup", Timestamp(1), 1, OBSERVATION});
  // Both entries are pushed directly, bypassing normalization. Increment updates only the earlier
  // "dup" (1 + 1 = 2) and leaves the second at 100.
  s.Measures.push_back(Measure{"dup", Timestamp(1), 100, INCREMENT});
  s.Increment(At(70), "dup", 1);
  EXPECT_EQ(s.Measures[3].Value, 2);
  EXPECT_EQ(s.Measures[4].Value, 100);
}

// The derived context takes its span id from s.ID, not from Context.SpanID. It drops NextTraceID
// and ParentTraceIDs. Its baggage is an independent copy, so edits to tc leave the span unchanged.
TEST(ConformanceSpanModel, TraceContextOfSpan) {
  Span s;
  s.Context.TraceID = TraceTail(0x0a, 0xbc);
  s.Context.SpanID.bytes[7] = 9;
  s.Context.NextTraceID.bytes[0] = 1;
  s.Context.ParentTraceIDs.resize(2);
  s.Context.TraceStartTime = Timestamp(77);
  s.ID.bytes[7] = 1;
  s.Bag("b", "1");

  TraceContext tc = s.TraceContext();
  EXPECT_TRUE(tc.TraceID.Equal(s.Context.TraceID));
  EXPECT_TRUE(tc.SpanID.Equal(s.ID));
  EXPECT_TRUE(tc.NextTraceID.IsZero());
  EXPECT_TRUE(tc.ParentTraceIDs.empty());
  EXPECT_EQ(tc.TraceStartTime.Nanos(), 77);
  ASSERT_EQ(tc.Baggage.size(), 1u);
  tc.Baggage.push_back(Tag{"c", "2"});
  tc.Baggage[0].Value = "changed";
  EXPECT_EQ(s.Context.Baggage.size(), 1u);
  EXPECT_EQ(s.Context.Baggage[0].Value, "1");
}

// Spans order first by trace id as unsigned bytes, then by Time as a signed value, then by span id
// as unsigned bytes. That is why 0x7f sorts before 0x80 here, and Timestamp(-1) before
// Timestamp(1).
TEST(ConformanceSpanModel, Orders) {
  Span a, b;
  a.ID.bytes[0] = 0x7f;
  b.ID.bytes[0] = 0x80;
  EXPECT_TRUE(a.Less(b));
  EXPECT_FALSE(b.Less(a));
  EXPECT_FALSE(a.Less(a));
  // Time as a signed number before the span id.
  a.Time = Timestamp(1);
  b.Time = Timestamp(-1);
  EXPECT_TRUE(b.Less(a));
  // The trace id, unsigned, before everything else.
  a.Context.TraceID.bytes[0] = 0x80;
  b.Context.TraceID.bytes[0] = 0x7f;
  EXPECT_TRUE(b.Less(a));
  // Comparison is byte by byte from the front. Byte 14 (0 < 1) decides the order even though byte
  // 15 is larger in a.
  a.Context.TraceID = TraceTail(0, 2);
  b.Context.TraceID = TraceTail(1, 0);
  EXPECT_TRUE(a.Less(b));

  // Tags compare name then value as unsigned bytes. So "B" (0x42) precedes "a" (0x61), and 0xc3
  // comes after any ASCII byte.
  EXPECT_TRUE((Tag{"a", "z"}.Less(Tag{"b", "a"})));
  EXPECT_TRUE((Tag{"a", "a"}.Less(Tag{"a", "b"})));
  EXPECT_FALSE((Tag{"a", "b"}.Less(Tag{"a", "b"})));
  EXPECT_TRUE((Tag{"B", "x"}.Less(Tag{"a", "x"})));
  EXPECT_TRUE((Tag{"a", "x"}.Less(Tag{"\xc3", "x"})));

  // Logs compare time, then key, then value.
  EXPECT_TRUE((Log{Timestamp(1), "z", "z"}.Less(Log{Timestamp(2), "a", "a"})));
  EXPECT_TRUE((Log{Timestamp(1), "a", "z"}.Less(Log{Timestamp(1), "b", "a"})));
  EXPECT_TRUE((Log{Timestamp(1), "a", "a"}.Less(Log{Timestamp(1), "a", "b"})));
  EXPECT_FALSE((Log{Timestamp(1), "a", "a"}.Less(Log{Timestamp(1), "a", "a"})));

  // Measures compare time, then name, then value. A NaN value is not less than anything, nor is
  // anything less than it.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE((Measure{"z", Timestamp(1), 9, OBSERVATION}.Less(Measure{"a", Timestamp(2), 0, OBSERVATION})));
  EXPECT_TRUE((Measure{"a", Timestamp(1), 9, OBSERVATION}.Less(Measure{"b", Timestamp(1), 0, OBSERVATION})));
  EXPECT_TRUE((Measure{"a", Timestamp(1), 1, OBSERVATION}.Less(Measure{"a", Timestamp(1), 2, OBSERVATION})));
  EXPECT_FALSE((Measure{"a", Timestamp(1), nan, OBSERVATION}.Less(Measure{"a", Timestamp(1), 2, OBSERVATION})));
  EXPECT_FALSE((Measure{"a", Timestamp(1), 2, OBSERVATION}.Less(Measure{"a", Timestamp(1), nan, OBSERVATION})));
  EXPECT_FALSE((Measure{"a", Timestamp(1), nan, OBSERVATION}.Less(Measure{"a", Timestamp(1), nan, OBSERVATION})));

  // Fields compare by name only. Equal names with different values are unordered either way, which
  // lets a stable sort keep the original order of repeated headers.
  EXPECT_TRUE((Field{"a", "z"}.Less(Field{"b", "a"})));
  EXPECT_FALSE((Field{"a", "a"}.Less(Field{"a", "b"})));
  EXPECT_FALSE((Field{"a", "b"}.Less(Field{"a", "a"})));
}

// A name counts as special when it both starts and ends with "__", and the two may overlap, as in
// "___". The value plays no part: "__" as a value does not make "_x_" special.
TEST(ConformanceSpanModel, IsSpecial) {
  for (std::string name : {"__", "___", "__x__", "____"}) EXPECT_TRUE((Tag{name, ""}.IsSpecial())) << name;
  for (std::string name : {"_x_", "__x", "x__", "_", "", "_x__"}) EXPECT_FALSE((Tag{name, "__"}.IsSpecial())) << name;
}

// Fixture for the listing tests. Logs are pushed out of time order to show that the listing keeps
// insertion order. The attribute, baggage and service are set to show they do not appear in the
// listing.
Span ListedSpan() {
  Span s;
  s.Context.TraceID = TraceTail(0x0a, 0xbc);
  s.ID.bytes[7] = 1;
  s.Name = "op";
  s.Time = Timestamp(1'500'000'000);
  s.Duration = Duration(250'000'000);
  s.Logs.push_back(Log{Timestamp(2'000'000'000), "k1", "v1"});
  s.Logs.push_back(Log{Timestamp(0), "k2", ""});
  // Covers float text: shortest digits that read back exactly (0.1 + 0.2), and plain form for
  // decimal exponents from -4 to 5. Larger or smaller exponents use exponent form with at least
  // two exponent digits, e.g. 1.234567e+06.
  for (double v : {1.5, 1e6, 123456.0, 1234567.0, 0.0001, 0.00001, 100.0, 0.1 + 0.2, -2.5e-7, 1e21, 0.0}) {
    s.Measures.push_back(Measure{"m", Timestamp(3'000'000'000), v, OBSERVATION});
  }
  s.Tags.push_back(Tag{"a", "1"});
  s.Tags.push_back(Tag{"long_name", "2"});
  s.Add("attr", "x");
  s.Bag("bag", "y");
  s.Service = "svc";
  return s;
}

// Single-field verbs: 'd' gives the duration, 's' the name, and 't' the start time with trailing
// zeros trimmed from the fraction. 'x' gives "trace/span" ids in hex without leading zeros.
// Unknown verbs print nothing. The fmt spec "{:c}" must match Format with the same verb.
TEST(ConformanceSpanFormat, Verbs) {
  Span s = ListedSpan();
  struct Case {
    char verb;
    std::string out;
  };
  for (const Case& c : std::vector<Case>{
           {'d', "250ms"},
           {'s', "op"},
           {'t', "1970-01-01T00:00:01.5Z"},
           {'x', "abc/1"},
           {'q', ""},
           {'y', ""},
       }) {
    std::string out;
    s.Format(&out, c.verb);
    EXPECT_EQ(out, c.out) << c.verb;
    EXPECT_EQ(fmt::format(fmt::runtime(std::string("{:") + c.verb + "}"), s), c.out) << c.verb;
  }
  // Zero ids print as empty, leaving only the separator.
  EXPECT_EQ(fmt::format("{:x}", Span{}), "/");

  // '#' and '+' with 'v' give two different forms, both starting with "&". When both flags are
  // given, '#' wins.
  std::string sharp, plus;
  s.Format(&sharp, 'v', "#");
  s.Format(&plus, 'v', "+");
  EXPECT_TRUE(sharp.starts_with("&")) << sharp;
  EXPECT_TRUE(plus.starts_with("&")) << plus;
  EXPECT_NE(sharp, plus);
  EXPECT_EQ(fmt::format("{:#v}", s), sharp);
  EXPECT_EQ(fmt::format("{:+v}", s), plus);
  EXPECT_EQ(fmt::format("{:#+v}", s), sharp);
}

// The 'v' listing is also the default "{}" form. It is a header line followed by LOGS, MEASURES
// and TAGS sections, each after a blank line and underlined with dashes. Entries are indented by
// two spaces. Tag names are padded to the longest name plus two spaces: "a" gets 10 spaces because
// "long_name" is 9 long.
TEST(ConformanceSpanFormat, Listing) {
  Span s = ListedSpan();
  const std::string want =
      "[abc/1]: 1970-01-01T00:00:01.5Z op 250ms\n"
      "\nLOGS\n----\n"
      "  1970-01-01T00:00:02Z - k1 - v1\n"
      "  1970-01-01T00:00:00Z - k2 - \n"
      "\nMEASURES\n--------\n"
      "  1970-01-01T00:00:03Z - m - 1.5\n"
      "  1970-01-01T00:00:03Z - m - 1e+06\n"
      "  1970-01-01T00:00:03Z - m - 123456\n"
      "  1970-01-01T00:00:03Z - m - 1.234567e+06\n"
      "  1970-01-01T00:00:03Z - m - 0.0001\n"
      "  1970-01-01T00:00:03Z - m - 1e-05\n"
      "  1970-01-01T00:00:03Z - m - 100\n"
      "  1970-01-01T00:00:03Z - m - 0.30000000000000004\n"
      "  1970-01-01T00:00:03Z - m - -2.5e-07\n"
      "  1970-01-01T00:00:03Z - m - 1e+21\n"
      "  1970-01-01T00:00:03Z - m - 0\n"
      "\nTAGS\n----\n"
      "  a          =  1\n"
      "  long_name  =  2\n";
  std::string out;
  s.Format(&out, 'v');
  EXPECT_EQ(out, want);
  EXPECT_EQ(fmt::format("{}", s), want);
  EXPECT_EQ(fmt::format("{:v}", s), want);

  // Column widths count characters, not bytes.
  Span wide;
  wide.Tag("\u00e9", "1");
  wide.Tag("ab", "2");
  std::string tags = fmt::format("{}", wide);
  EXPECT_TRUE(tags.ends_with("\nTAGS\n----\n  \u00e9   =  1\n  ab  =  2\n")) << tags;

  // An empty span still prints every section. The zero time shows as the epoch, the empty name
  // leaves two adjacent spaces, and the zero duration shows as "0s".
  const std::string empty =
      "[/]: 1970-01-01T00:00:00Z  0s\n"
      "\nLOGS\n----\n"
      "\nMEASURES\n--------\n"
      "\nTAGS\n----\n";
  EXPECT_EQ(fmt::format("{}", Span{}), empty);
}

// Hands out its text in chunks of at most n bytes, then returns err_ on every later read. It never
// reports a zero-length success. err_ is public so tests can match the returned error with Is.
class FailingReader : public base::Reader {
 public:
  explicit FailingReader(std::string s) : s_(std::move(s)) {}
  base::Result<std::size_t> Read(char* buf, std::size_t n) override {
    if (s_.empty()) return base::Error(err_);
    n = std::min(n, s_.size());
    std::memcpy(buf, s_.data(), n);
    s_.erase(0, n);
    return n;
  }
  base::Error err_ = base::New("disk on fire");

 private:
  std::string s_;
};

// Helpers. Pairs wraps each field as (name|value), so empty names, empty values and stray bytes
// stay visible.
std::string Text(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }
std::vector<std::uint8_t> Body(std::string_view s) { return {s.begin(), s.end()}; }
std::string Pairs(const std::vector<Field>& fields) {
  std::string out;
  for (const Field& f : fields) out += "(" + f.Name + "|" + f.Value + ")";
  return out;
}

// Request text is "METHOD URL PROTOCOL", then one "name: value" line per header, a blank line and
// the raw body. Header order is a stable byte sort by name only, so "B" precedes "a" and the two
// "a" values keep their order. The body's 0xff byte is written unchanged.
TEST(ConformanceExchangeText, Format) {
  Request req{"HTTP/1.1", "GET", "/x?y=1", {{"b", "2"}, {"a", "1"}, {"B", "3"}, {"a", "0"}}, Body("hi\n\xff")};
  std::string out;
  req.Format(&out);
  // Format sorts the record's own Header in place, as the next check shows.
  EXPECT_EQ(out, "GET /x?y=1 HTTP/1.1\nB: 3\na: 1\na: 0\nb: 2\n\nhi\n\xff");
  // The record's own list is sorted, stably.
  EXPECT_EQ(Pairs(req.Header), "(B|3)(a|1)(a|0)(b|2)");

  Response resp{"HTTP/1.1", 404, "Not Found", {{"z", ""}, {"a", "b"}}, {}};
  out.clear();
  resp.Format(&out);
  EXPECT_EQ(out, "HTTP/1.1 404 Not Found\na: b\nz: \n\n");
  // A negative code keeps its sign, and empty protocol and text still leave their separating
  // spaces.
  Response neg{"", -5, "", {}, Body("x")};
  out.clear();
  neg.Format(&out);
  EXPECT_EQ(out, " -5 \n\nx");

  Request viaFmt{"P", "M", "U", {{"b", ""}, {"a", ""}}, {}};
  EXPECT_EQ(fmt::format("{}", viaFmt), "M U P\na: \nb: \n\n");
  EXPECT_EQ(viaFmt.Header[0].Name, "a");
  Response respFmt{"P", 1, "T", {}, Body("b")};
  EXPECT_EQ(fmt::format("{:v}", respFmt), "P 1 T\n\nb");

  // An error prints as "Type: Message". An empty Error gives ": ".
  Error e{"net", "dial: refused"};
  out.clear();
  e.Format(&out);
  EXPECT_EQ(out, "net: dial: refused");
  EXPECT_EQ(fmt::format("{}", e), "net: dial: refused");
  EXPECT_EQ(fmt::format("{:s}", Error{}), ": ");
}

// A header splits at its first ": ". "Content-Type:text/plain" has no space, so it becomes a name
// with an empty value. Only '\n' ends a line, so '\r' stays in the value. Invalid bytes in header
// values and in the body come back as a three-byte replacement. Reaching the end of input while
// reading the body is not an error.
TEST(ConformanceExchangeText, ScanRequest) {
  base::StringReader in(
      "POST /a HTTP/1.0\n"
      "Content-Type: text/plain\n"
      "Content-Type:text/plain\n"
      ": x\n"
      "Odd: a: b\r\n"
      "Bad: \xff\n"
      "\n"
      "body\n\xff"
      "end");
  Request r;
  EXPECT_FALSE(r.Scan(in));
  EXPECT_EQ(r.Method, "POST");
  EXPECT_EQ(r.URL, "/a");
  EXPECT_EQ(r.Protocol, "HTTP/1.0");
  EXPECT_EQ(Pairs(r.Header), "(Content-Type|text/plain)(Content-Type:text/plain|)(|x)(Odd|a: b\r)(Bad|\xef\xbf\xbd)");
  EXPECT_EQ(Text(r.Body),
            "body\n\xef\xbf\xbd"
            "end");

  // A first line that is cut short leaves what it did not reach.
  Request old{"OLDPROTO", "OLDMETHOD", "OLDURL", {{"h", "v"}}, Body("old")};
  // The first line "GET" sets only Method. URL and Protocol keep their old values, while Header is
  // still replaced by an empty list.
  base::StringReader shortLine("GET\n\n");
  EXPECT_FALSE(old.Scan(shortLine));
  EXPECT_EQ(old.Method, "GET");
  EXPECT_EQ(old.URL, "OLDURL");
  EXPECT_EQ(old.Protocol, "OLDPROTO");
  EXPECT_TRUE(old.Header.empty());

  // No header block gives an empty list; the end of the input ends everything.
  Request bare{"P", "M", "U", {{"h", "v"}}, Body("old")};
  // Input that ends after the first line clears the old header and body without an error.
  base::StringReader only("GET / HTTP/1.1\n");
  EXPECT_FALSE(bare.Scan(only));
  EXPECT_EQ(bare.Method, "GET");
  EXPECT_TRUE(bare.Header.empty());
  EXPECT_TRUE(bare.Body.empty());
}

TEST(ConformanceExchangeText, ScanResponse) {
  // Runs of spaces separate code from text. The text loses surrounding spaces but, as the round
  // trip shows, keeps inner ones.
  base::StringReader in("HTTP/1.1 404   Not Found  \nA: b\n\nno such page");
  Response r;
  EXPECT_FALSE(r.Scan(in));
  EXPECT_EQ(r.Protocol, "HTTP/1.1");
  EXPECT_EQ(r.StatusCode, 404);
  EXPECT_EQ(r.StatusText, "Not Found");
  EXPECT_EQ(Pairs(r.Header), "(A|b)");
  EXPECT_EQ(Text(r.Body), "no such page");

  Response one;
  base::StringReader word("HTTP/2 200 OK\n\n");
  EXPECT_FALSE(one.Scan(word));
  EXPECT_EQ(one.StatusCode, 200);
  EXPECT_EQ(one.StatusText, "OK");
  EXPECT_TRUE(one.Body.empty());
}

// The code is the integer after the protocol, signed and up to 64 bits; without one (or
// with one that does not fit) the old code stays and the text holds what is there.
TEST(ConformanceExchangeText, ScanStatusCode) {
  // "+7" is accepted. Digits may be followed directly by text ("12ab"). An overflowing or
  // sign-only number leaves the code as it was and puts the whole remainder in the text.
  struct Case {
    const char* line;
    std::int64_t code;
    const char* text;
  } cases[] = {
      {"P 200 OK", 200, "OK"},
      {"P +7 x", 7, "x"},
      {"P -2 y", -2, "y"},
      {"P 12ab", 12, "ab"},
      {"P 9223372036854775807", INT64_MAX, ""},
      {"P -9223372036854775808 m", INT64_MIN, "m"},
      {"P 9223372036854775808 z", 5, "9223372036854775808 z"},
      {"P - x", 5, "- x"},
      {"P OK", 5, "OK"},
  };
  for (const auto& c : cases) {
    const std::string text = std::string(c.line) + "\n\n";
    base::StringReader in(text);
    Response r;
    // Preset to 5 so the cases that parse no code show the old value surviving.
    r.StatusCode = 5;
    EXPECT_FALSE(r.Scan(in));
    EXPECT_EQ(r.StatusCode, c.code) << c.line;
    EXPECT_EQ(r.StatusText, c.text) << c.line;
  }
}

// Only a failing body read yields an error: the reader's own error, with the fields already parsed
// kept. A malformed first line or empty input from a reader that ends cleanly gives no error.
TEST(ConformanceExchangeText, ScanFailsOnlyOnTheBody) {
  FailingReader in("HTTP/1.1 500 Oops\nA: b\n\npartial");
  Response r;
  base::Error err = r.Scan(in);
  EXPECT_TRUE(err.Is(in.err_)) << err.Text();
  EXPECT_EQ(r.StatusCode, 500);
  EXPECT_EQ(r.StatusText, "Oops");
  EXPECT_EQ(r.Header.size(), 1u);

  FailingReader rin("GET / HTTP/1.1\n\nbody");
  Request q;
  EXPECT_TRUE(q.Scan(rin).Is(rin.err_));
  EXPECT_EQ(q.Method, "GET");

  // A bad first line is no error.
  base::StringReader bad("garbage\n\n");
  Response g;
  EXPECT_FALSE(g.Scan(bad));
  base::StringReader empty("");
  Response e;
  EXPECT_FALSE(e.Scan(empty));
}

// A record scanned again keeps nothing of its old body when the new one cannot be read,
// wherever the read fails.
TEST(ConformanceExchangeText, FailedBodyReadLeavesNoOldBody) {
  // Inputs cut at each stage, down to nothing at all. Every one ends in the reader's error, and
  // the old body is cleared in every case.
  for (std::string_view input : {"HTTP/1.1 500 Oops\nA: b\n\npartial", "HTTP/1.1 500 Oops\nA: b\n\n",
                                 "HTTP/1.1 500 Oops\nA: b", "HTTP/1.1", ""}) {
    FailingReader rin{std::string(input)};
    Response r;
    r.Body = Body("old");
    EXPECT_TRUE(r.Scan(rin).Is(rin.err_)) << input;
    EXPECT_TRUE(r.Body.empty()) << input << ": " << Text(r.Body);

    FailingReader qin{std::string(input)};
    Request q;
    q.Body = Body("old");
    EXPECT_TRUE(q.Scan(qin).Is(qin.err_)) << input;
    EXPECT_TRUE(q.Body.empty()) << input << ": " << Text(q.Body);
  }
  // What was read before the failure stays.
  FailingReader in("GET /x HTTP/1.1\nA: b\n\npartial");
  Request q;
  q.Body = Body("old");
  EXPECT_TRUE(q.Scan(in).Is(in.err_));
  EXPECT_EQ(q.Method, "GET");
  EXPECT_EQ(q.URL, "/x");
  ASSERT_EQ(q.Header.size(), 1u);
  EXPECT_EQ(q.Header[0].Value, "b");
}

// A reader that gives its text and then nothing, without an error, for ever.
class StalledReader : public base::Reader {
 public:
  explicit StalledReader(std::string s) : s_(std::move(s)) {}
  // Once its text is used up it returns zero bytes forever and never an error.
  base::Result<std::size_t> Read(char* buf, std::size_t n) override {
    n = std::min(n, s_.size());
    std::memcpy(buf, s_.data(), n);
    s_.erase(0, n);
    return n;
  }

 private:
  std::string s_;
};

// A reader that keeps returning zero bytes ends Scan with base::ErrNoProgress rather than looping.
// This holds for Response, for Request stalled inside its first line, and for Error. Fields parsed
// before the stall stay set.
TEST(ConformanceExchangeText, StalledReaderEnds) {
  StalledReader in("HTTP/1.1 200 OK\nA: b\n\nbody");
  Response r;
  EXPECT_TRUE(r.Scan(in).Is(base::ErrNoProgress()));
  EXPECT_EQ(r.StatusCode, 200);
  StalledReader early("GET / HTTP/1.1");
  Request q;
  EXPECT_TRUE(q.Scan(early).Is(base::ErrNoProgress()));
  StalledReader e("net: down");
  Error err;
  EXPECT_TRUE(err.Scan(e).Is(base::ErrNoProgress()));
}

// Format then Scan must give back every field. Headers are compared after the same stable sort
// Format applies. Names such as "" and "colon:" and values starting ": " survive because the split
// is at the first ": ". A body of blank lines survives because everything after the first blank
// line is body.
TEST(ConformanceExchangeText, ResponseRoundTrip) {
  for (Response r : std::vector<Response>{
           {"HTTP/1.1", 200, "OK", {{"X-B", "2"}, {"X-A", "1 2  3"}, {"X-A", ""}}, Body("{\"a\":1}\n\nmore \u00e9")},
           {"HTTP/1.0", 503, "Service  Unavailable Now", {}, {}},
           {"HTTP/2", -1, "", {{"", "empty name"}, {"colon:", "x"}}, Body("\n")},
           {"P", 9223372036854775807LL, "x", {{"a", ": b"}}, Body("")},
       }) {
    // Formatting a copy keeps r's header in its original order until the explicit sort below.
    Response printed = r;
    std::string text;
    printed.Format(&text);
    base::StringReader in(text);
    Response back;
    ASSERT_FALSE(back.Scan(in)) << text;
    EXPECT_EQ(back.Protocol, r.Protocol) << text;
    EXPECT_EQ(back.StatusCode, r.StatusCode) << text;
    EXPECT_EQ(back.StatusText, r.StatusText) << text;
    std::stable_sort(r.Header.begin(), r.Header.end(), [](const Field& a, const Field& b) { return a.Less(b); });
    EXPECT_EQ(Pairs(back.Header), Pairs(r.Header)) << text;
    EXPECT_EQ(Text(back.Body), Text(r.Body)) << text;
  }
}

TEST(ConformanceExchangeText, ErrorRoundTrip) {
  // The type ends at the first ": ", so messages containing ": ", such as "c d: e", come back
  // whole. A clean end of input gives no error.
  for (Error e : std::vector<Error>{{"net", "dial tcp: refused"}, {"timeout", "after 5s"}, {"a-b", "c d: e"}}) {
    std::string text;
    e.Format(&text);
    base::StringReader in(text);
    Error back;
    base::Error err = back.Scan(in);
    EXPECT_FALSE(err) << text << ": " << err.Text();
    EXPECT_EQ(back.Type, e.Type) << text;
    EXPECT_EQ(back.Message, e.Message) << text;
  }
}

}  // namespace
}  // namespace tracing
