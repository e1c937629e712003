/*
 * Tests the tracing records by their behaviour: measure-name normalisation, how a span merges
 * measures and keeps tags, baggage and attributes apart, the Less order of each record type, the
 * fmt verbs and listing of a span, and the text round trip of requests, responses and errors
 * through Format and Scan. Text is scanned through ScanText, which wraps a string in a
 * base::StringReader, and a local reader type shows how Scan behaves when reading fails. Ids are
 * built from text by TraceIDOf and SpanIDOf.
 */
#include "tracing/span.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/io.h"
#include "tracing/ids_for_test.h"

namespace tracing {
namespace {

using testing::SpanIDOf;
using testing::TraceIDOf;

// The cases pin the rule: a valid name is returned untouched; otherwise each run of invalid
// characters becomes one underscore, none at all when the output already ends in an underscore,
// and the result is trimmed of underscores at both ends. For example, "a_?b" drops the '?' after
// '_', but "a?_b" gives "a__b", and "_x_." trims to "x".
TEST(MeasureName, Normalisation) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"latency", "latency"},
      {"_x_", "_x_"},  // a valid name is kept as it is, underscores and all
      {"db.query-count", "db_query_count"},
      {"a??b", "a_b"},
      {"a_?b", "a_b"},
      {"a?_b", "a__b"},
      {"?a?", "a"},
      {"?", ""},
      {"_?_", ""},
      {"_x_.", "x"},
      {"a\xc3\xa9"
       "b",
       "a_b"},  // one two-byte character is one invalid character
      {"a\xff\xfe"
       "b",
       "a_b"},  // invalid bytes each count alone but form one run
      {"ns:metric", "ns:metric"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeMeasureName(c.in), c.want) << c.in;
}

// An observation on an existing name replaces its value, while an increment adds to it and keeps
// the first type: 5 observed, then 2 added, gives 7 as OBSERVATION, with the time moved to the
// later call's.
TEST(Span, MeasuresFindTheFirstOfANameAndKeepTheirType) {
  Span s;
  auto t1 = base::Time::UnixNano(10), t2 = base::Time::UnixNano(20);
  s.Observe(t1, "latency", 5);
  s.Increment(t2, "latency", 2);
  ASSERT_EQ(s.Measures.size(), 1u);
  EXPECT_EQ(s.Measures[0].Value, 7);
  EXPECT_EQ(s.Measures[0].Type, OBSERVATION);
  EXPECT_EQ(s.Measures[0].Time.Nanos(), 20);

  // "a.b" and "a_b" normalise to one name, so the second observation replaces 1 with 3 in the same
  // slot.
  s.Observe(t1, "a.b", 1);
  s.Observe(t2, "a_b", 3);  // the same measure after normalisation
  s.Increment(t1, "hits", 4);
  // "?" normalises to the empty name, which is still stored as a measure of its own.
  s.Observe(t1, "?", 1);
  ASSERT_EQ(s.Measures.size(), 4u);
  EXPECT_EQ(s.Measures[1].Name, "a_b");
  EXPECT_EQ(s.Measures[1].Value, 3);
  EXPECT_EQ(s.Measures[2].Type, INCREMENT);
  EXPECT_EQ(s.Measures[2].Value, 4);
  EXPECT_EQ(s.Measures[3].Name, "");
}

// Bag skips an exact duplicate pair but keeps a second value for the same key. Lookup tries tags
// first, then baggage, never attributes, and returns the first match.
TEST(Span, TagsBaggageAndLookup) {
  Span s;
  s.Bag("k", "v");
  s.Bag("k", "v");
  s.Bag("k", "w");
  ASSERT_EQ(s.Context.Baggage.size(), 2u);

  s.Add("only", "attribute");
  EXPECT_EQ(s.Lookup("k"), "v") << "baggage is searched when no tag has the name";
  s.Tag("k", "tag");
  s.Tag("k", "second");
  EXPECT_EQ(s.Lookup("k"), "tag");
  EXPECT_EQ(s.Lookup("only"), "") << "attributes are never searched";

  s.Context.TraceID = TraceIDOf("abc");
  s.Context.SpanID = SpanIDOf("1");
  s.Context.NextTraceID = TraceIDOf("2");
  s.Context.ParentTraceIDs.push_back(TraceIDOf("3"));
  s.Context.TraceStartTime = Timestamp(99);
  s.ID = SpanIDOf("7");
  // TraceContext keeps the trace id, start time and baggage but takes the span's own id and leaves
  // NextTraceID and ParentTraceIDs empty. The baggage is a separate list, so growing it leaves the
  // span unchanged.
  TraceContext tc = s.TraceContext();
  EXPECT_EQ(tc.TraceID, s.Context.TraceID);
  EXPECT_EQ(tc.SpanID, s.ID) << "the span's own id, not its context's";
  EXPECT_TRUE(tc.NextTraceID.IsZero());
  EXPECT_TRUE(tc.ParentTraceIDs.empty());
  EXPECT_EQ(tc.TraceStartTime.Nanos(), 99);
  tc.Baggage.push_back(Tag{"x", "y"});
  EXPECT_EQ(s.Context.Baggage.size(), 2u);
}

// A name is special when it both starts and ends with two underscores, and the two pairs may
// overlap, as in "___"; a single underscore at either end is not enough.
TEST(Tag, IsSpecial) {
  for (const char* n : {"__", "___", "__x__"}) EXPECT_TRUE((Tag{n, ""}).IsSpecial()) << n;
  for (const char* n : {"_x_", "__x", "_", ""}) EXPECT_FALSE((Tag{n, ""}).IsSpecial()) << n;
}

// Spans order by trace id, then time, then span id, with ids compared unsigned. So 0x7f… sorts
// before 0x80…, and a time of -1 sorts first whatever the ids.
TEST(Orders, CompareInTheirDeclaredOrder) {
  Span a, b;
  a.ID = SpanIDOf("7f00000000000000");
  b.ID = SpanIDOf("8000000000000000");
  EXPECT_TRUE(a.Less(b)) << "span ids compare as unsigned numbers";
  EXPECT_FALSE(b.Less(a));
  b.Time = Timestamp(-1);
  EXPECT_TRUE(b.Less(a)) << "time comes before the span id";
  a.Context.TraceID = TraceIDOf("1");
  b.Context.TraceID = TraceIDOf("ff000000000000000000000000000000");
  EXPECT_TRUE(a.Less(b)) << "trace id first, unsigned";

  EXPECT_TRUE((Tag{"a", "z"}).Less(Tag{"b", "a"}));
  EXPECT_TRUE((Tag{"a", "a"}).Less(Tag{"a", "b"}));
  // Logs order by time, then by their first text field.
  EXPECT_TRUE((Log{Timestamp(1), "z", "z"}).Less(Log{Timestamp(2), "a", "a"}));
  EXPECT_TRUE((Log{Timestamp(1), "a", "z"}).Less(Log{Timestamp(1), "b", "a"}));
  // A NaN value makes two measures with equal name and time unordered either way.
  double nan = std::numeric_limits<double>::quiet_NaN();
  Measure m1{"m", Timestamp(1), nan}, m2{"m", Timestamp(1), 1};
  EXPECT_FALSE(m1.Less(m2));
  EXPECT_FALSE(m2.Less(m1));
  EXPECT_TRUE((Field{"a", "z"}).Less(Field{"b", "a"}));
  EXPECT_FALSE((Field{"a", "a"}).Less(Field{"a", "b"})) << "fields compare by name only";
}

// Each verb picks one part: "x" gives the trace and span ids, "s" the name, "t" the RFC 3339 time,
// "d" the duration text. With "+v" or "#v" the output is a dump that starts with "&".
TEST(SpanFormat, Verbs) {
  Span s;
  s.Context.TraceID = TraceIDOf("abc");
  s.ID = SpanIDOf("1");
  s.Name = "work";
  s.Time = Timestamp(1'500'000'000);
  s.Duration = Duration(250'000'000);
  EXPECT_EQ(fmt::format("{:x}", s), "abc/1");
  EXPECT_EQ(fmt::format("{:s}", s), "work");
  EXPECT_EQ(fmt::format("{:t}", s), "1970-01-01T00:00:01.5Z");
  EXPECT_EQ(fmt::format("{:d}", s), "250ms");
  EXPECT_EQ(fmt::format("{:q}", s), "");
  EXPECT_EQ(fmt::format("{:+v}", s).substr(0, 10), "&{Context:");
  EXPECT_EQ(fmt::format("{:#v}", s).substr(0, 35), "&tracing.Span{Context:tracing.Trace");
}

// The head line reads "[trace/span]: time name duration". Measure values print in shortest form
// (1e6 as "1e+06"). Tag names are padded to the longest name plus two spaces, 11 + 2 = 13 columns
// here. Attributes and baggage are not listed.
TEST(SpanFormat, Listing) {
  Span s;
  s.Context.TraceID = TraceIDOf("abc");
  s.ID = SpanIDOf("1");
  s.Name = "work";
  s.Duration = Duration(1'500'000'000);
  s.Logs.push_back(Log{Timestamp(0), "event", "started"});
  s.Measures.push_back(Measure{"rows", Timestamp(0), 1e6});
  s.Measures.push_back(Measure{"ratio", Timestamp(0), 0.25});
  s.Tag("k", "v");
  s.Tag("longer-name", "x");
  s.Add("attr", "not listed");
  s.Bag("bag", "not listed");
  EXPECT_EQ(fmt::format("{}", s),
            "[abc/1]: 1970-01-01T00:00:00Z work 1.5s\n"
            "\nLOGS\n----\n"
            "  1970-01-01T00:00:00Z - event - started\n"
            "\nMEASURES\n--------\n"
            "  1970-01-01T00:00:00Z - rows - 1e+06\n"
            "  1970-01-01T00:00:00Z - ratio - 0.25\n"
            "\nTAGS\n----\n"
            "  k            =  v\n"
            "  longer-name  =  x\n");
}

// Returns Scan's error, which is false on success.
base::Error ScanText(auto& record, std::string_view text) {
  base::StringReader r(text);
  return record.Scan(r);
}

// The first line is method, URL and protocol. Headers are sorted by name with equal names kept in
// order, so "X-B: 2" stays ahead of "X-B: 0". Then come a blank line and the body bytes as they
// are.
TEST(ExchangeText, RequestPrintsSortedHeaderAndScansBack) {
  Request req{"HTTP/1.1", "POST", "/rpc", {{"X-B", "2"}, {"A", "1"}, {"X-B", "0"}}, {'h', 'i', '\n'}};
  std::string text;
  req.Format(&text);
  EXPECT_EQ(text, "POST /rpc HTTP/1.1\nA: 1\nX-B: 2\nX-B: 0\n\nhi\n");
  EXPECT_EQ(req.Header[0].Name, "A") << "formatting sorts the record's own header list, stably";

  Request back;
  ASSERT_FALSE(ScanText(back, text));
  EXPECT_EQ(back.Method, "POST");
  EXPECT_EQ(back.URL, "/rpc");
  EXPECT_EQ(back.Protocol, "HTTP/1.1");
  ASSERT_EQ(back.Header.size(), 3u);
  EXPECT_EQ(back.Header[2].Value, "0");
  EXPECT_EQ(back.Body, req.Body);
}

// The status text is everything after the code. A header line splits at the first ": ", so
// "Content-Type:text/plain" becomes a whole name with an empty value, and ": x" gives an empty
// name.
TEST(ExchangeText, ResponseKeepsAMultiWordStatusText) {
  Response resp;
  ASSERT_FALSE(
      ScanText(resp, "HTTP/1.1 404 Not Found\nContent-Type: text/plain\nContent-Type:text/plain\n: x\n\nbody"));
  EXPECT_EQ(resp.Protocol, "HTTP/1.1");
  EXPECT_EQ(resp.StatusCode, 404);
  EXPECT_EQ(resp.StatusText, "Not Found");
  ASSERT_EQ(resp.Header.size(), 3u);
  EXPECT_EQ(resp.Header[0].Name, "Content-Type");
  EXPECT_EQ(resp.Header[0].Value, "text/plain");
  EXPECT_EQ(resp.Header[1].Name, "Content-Type:text/plain");
  EXPECT_EQ(resp.Header[1].Value, "");
  EXPECT_EQ(resp.Header[2].Name, "");
  EXPECT_EQ(resp.Header[2].Value, "x");
  EXPECT_EQ(std::string(resp.Body.begin(), resp.Body.end()), "body");

  std::string text;
  resp.Format(&text);
  Response back;
  ASSERT_FALSE(ScanText(back, text));
  EXPECT_EQ(back.StatusCode, 404);
  EXPECT_EQ(back.StatusText, "Not Found");
  EXPECT_EQ(back.Header.size(), 3u);
  EXPECT_EQ(back.Body, resp.Body);
}

// "oops," is not a number, so the code keeps its old 7 and the rest of the line becomes the status
// text.
TEST(ExchangeText, BadFirstLinesAndBodies) {
  Response resp;
  resp.StatusCode = 7;
  ASSERT_FALSE(ScanText(resp, "HTTP/2 oops, no code\n\n"));
  EXPECT_EQ(resp.StatusCode, 7) << "a first line without a code keeps the old one";
  EXPECT_EQ(resp.StatusText, "oops, no code");
  EXPECT_TRUE(resp.Header.empty());

  Request req;
  req.URL = "kept";
  // A lone method is no error. Fields the text does not reach keep their earlier values.
  ASSERT_FALSE(ScanText(req, "GET"));
  EXPECT_EQ(req.Method, "GET");
  EXPECT_EQ(req.URL, "kept");
  EXPECT_TRUE(req.Body.empty());

  // A byte that is not UTF-8 comes back as U+FFFD; a carriage return stays in the line.
  ASSERT_FALSE(ScanText(req, "GET / HTTP/1.0\nA: b\r\n\n\xff"));
  EXPECT_EQ(req.Header[0].Value, "b\r");
  EXPECT_EQ(std::string(req.Body.begin(), req.Body.end()), "\xef\xbf\xbd");

  // The first Read hands over the whole text, up to n bytes; every later Read returns zero bytes
  // with an error.
  struct FailingReader : base::Reader {
    bool once = false;
    base::Result<std::size_t> Read(char* buf, std::size_t n) override {
      if (once) return base::Result<std::size_t>(0, base::New("disk on fire"));
      once = true;
      std::string_view s = "GET / HTTP/1.0\n\npartial";
      n = std::min(n, s.size());
      std::copy_n(s.data(), n, buf);
      return n;
    }
  } failing;
  Request broken;
  // Scan returns the reader's error and drops the "partial" body already read.
  EXPECT_EQ(broken.Scan(failing).Text(), "disk on fire");
  EXPECT_TRUE(broken.Body.empty()) << "no body on a read error";
}

// The error text is "type: message". Scanning splits at the first ": ", so a colon inside the
// message survives, and text with no separator becomes the type alone.
TEST(ExchangeText, ErrorForm) {
  Error e{"timeout", "no reply: after 5s"};
  EXPECT_EQ(fmt::format("{}", e), "timeout: no reply: after 5s");
  Error back;
  ASSERT_FALSE(ScanText(back, fmt::format("{}", e)));
  EXPECT_EQ(back.Type, "timeout");
  EXPECT_EQ(back.Message, "no reply: after 5s");
  ASSERT_FALSE(ScanText(back, "just text"));
  EXPECT_EQ(back.Type, "just text");
  EXPECT_EQ(back.Message, "");
}

}  // namespace
}  // namespace tracing
