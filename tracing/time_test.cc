/*
 * Tests Timestamp and Duration as values. It checks exact text at boundary instants and for sample
 * durations, round trips through text and JSON, and that the failed decodes listed leave a value
 * of 42 in place. It also checks that Add wraps and that both types encode through the
 * reflection-described JSON codec with omitempty fields.
 */
#include "tracing/time.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "encoding/iso8601/iso8601.h"
#include "encoding/json/json.h"

namespace tracing {
namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(Timestamp, Text) {
  struct Case {
    std::int64_t ns;
    std::string text;
  };
  // kMax and kMin are the outermost instants, and -1 shows that a negative count prints the
  // previous second with nine fraction digits.
  const std::vector<Case> cases = {
      {0, "1970-01-01T00:00:00Z"},
      {1500000000, "1970-01-01T00:00:01.5Z"},
      {-1, "1969-12-31T23:59:59.999999999Z"},
      {1, "1970-01-01T00:00:00.000000001Z"},
      {1617426367123000000, "2021-04-03T05:06:07.123Z"},
      {951782400000000000, "2000-02-29T00:00:00Z"},
      {kMax, "2262-04-11T23:47:16.854775807Z"},
      {kMin, "1677-09-21T00:12:43.145224192Z"},
  };
  for (const Case& c : cases) {
    Timestamp t(c.ns);
    EXPECT_EQ(t.String(), c.text) << c.ns;
    EXPECT_LE(t.String().size(), 30u);
    std::string out;
    EXPECT_FALSE(t.MarshalJSON(&out));
    EXPECT_EQ(out, "\"" + c.text + "\"");
    EXPECT_EQ(t.Time().UnixNanos(), c.ns);
    // Starting from 42 rather than zero shows that a successful decode really writes the value.
    Timestamp back(42);
    EXPECT_FALSE(back.UnmarshalText(c.text)) << c.text;
    EXPECT_EQ(back, t) << c.text;
    back = Timestamp(42);
    EXPECT_FALSE(back.UnmarshalJSON(out)) << out;
    EXPECT_EQ(back, t);
  }
}

TEST(Timestamp, DecodeErrorsLeaveTheValue) {
  struct Case {
    std::string json;
    std::string message;  // empty: the ISO 8601 parser's invalid-timestamp error
  };
  // Cases without quotes on both ends fail before parsing; quoted ones reach ParseTime, which
  // gives either the parser's error or the range error.
  const std::vector<Case> cases = {
      {"null", "invalid JSON timestamp"},
      {"\"", "invalid JSON timestamp"},
      {"12", "invalid JSON timestamp"},
      {"\"2021-01-01T00:00:00Z", "invalid JSON timestamp"},
      {"\"\"", ""},
      {"\"yesterday\"", ""},
      // Outside the signed 64-bit range of nanoseconds: an error, never a wrap.
      {"\"2262-04-11T23:47:16.854775808Z\"",
       "timestamp \"2262-04-11T23:47:16.854775808Z\" is outside the range of 64-bit nanoseconds since 1970"},
      {"\"1677-09-21T00:12:43.145224191Z\"",
       "timestamp \"1677-09-21T00:12:43.145224191Z\" is outside the range of 64-bit nanoseconds since 1970"},
      {"\"9999-12-31T23:59:59Z\"",
       "timestamp \"9999-12-31T23:59:59Z\" is outside the range of 64-bit nanoseconds since 1970"},
  };
  for (const Case& c : cases) {
    Timestamp t(42);
    base::Error err = t.UnmarshalJSON(c.json);
    ASSERT_TRUE(err) << c.json;
    if (c.message.empty()) {
      EXPECT_TRUE(err.Is(encoding::iso8601::ErrInvalidTimestamp())) << c.json << ": " << err.Text();
    } else {
      EXPECT_EQ(err.Text(), c.message) << c.json;
    }
    EXPECT_EQ(t, Timestamp(42)) << c.json;
  }
  Timestamp t(42);
  EXPECT_TRUE(t.UnmarshalJSON("null").Is(ErrInvalidJSONTimestamp()));
  // The text form reports the range error too, and the value stays 42.
  EXPECT_TRUE(t.UnmarshalText("2262-04-12T00:00:00Z"));
  EXPECT_EQ(t, Timestamp(42));
  // An offset is folded into UTC: 07:06 at +02:00 is 05:06Z.
  auto [p, err] = ParseTime("2021-04-03T07:06:07.123+02:00");
  ASSERT_FALSE(err);
  EXPECT_EQ(p.String(), "2021-04-03T05:06:07.123Z");
}

TEST(Timestamp, AddWrapsAround) {
  EXPECT_EQ(Timestamp(5).Add(Duration(-7)), Timestamp(-2));
  // Add works on unsigned 64-bit values, so one past kMax comes back as kMin.
  EXPECT_EQ(Timestamp(kMax).Add(Duration(1)), Timestamp(kMin));
}

TEST(Duration, Text) {
  struct Case {
    std::int64_t ns;
    std::string text;
  };
  const std::vector<Case> cases = {
      {0, "0s"},
      {1500, "1.5µs"},
      {250000000, "250ms"},
      {999, "999ns"},
      {1500000000, "1.5s"},
      {90000000000, "1m30s"},
      {3600000000000, "1h0m0s"},
      {-3600000000000, "-1h0m0s"},
      {9900500000000, "2h45m0.5s"},
  };
  for (const Case& c : cases) {
    Duration d(c.ns);
    EXPECT_EQ(d.String(), c.text) << c.ns;
    std::string out;
    EXPECT_FALSE(d.MarshalJSON(&out));
    EXPECT_EQ(out, "\"" + c.text + "\"");
    Duration back(42);
    EXPECT_FALSE(back.UnmarshalJSON(out)) << out;
    EXPECT_EQ(back, d);
  }
  Duration d;
  // Also accepted: a bare "0" with a sign or none, and "us" or either micro character as the
  // microsecond unit.
  for (std::string_view text : {"1h30m", "1.5s", "-250ms", "0", "+0", "-0", "1us", "1\u00b5s", "1\u03bcs"}) {
    EXPECT_FALSE(d.UnmarshalText(text)) << text;
  }
}

TEST(Duration, DecodeErrorsLeaveTheValue) {
  struct Case {
    std::string json, message;
  };
  const std::vector<Case> cases = {
      {"15", "cannot parse duration from non-string json value: 15"},
      {"null", "cannot parse duration from non-string json value: null"},
      {"{\"a\":1}", "cannot parse duration from non-string json value: {\"a\":1}"},
      {"\"1d\"", "time: unknown unit \"d\" in duration \"1d\""},
      {"\"9999999999h\"", "time: invalid duration \"9999999999h\""},
  };
  for (const Case& c : cases) {
    Duration d(42);
    EXPECT_EQ(d.UnmarshalJSON(c.json).Text(), c.message);
    EXPECT_EQ(d, Duration(42));
  }
}

// Start and Wait carry omitempty, while T and D are always written.
struct Times {
  Timestamp T;
  Timestamp Start;
  Duration D;
  Duration Wait;
};
REFL_DESCRIBE(Times, "tracing.Times", REFL_FIELD(T, .json = "time"), REFL_FIELD(Start, .json = "start,omitempty"),
              REFL_FIELD(D, .json = "duration"), REFL_FIELD(Wait, .json = "wait,omitempty"))

TEST(TimeValues, JSONThroughTheCodec) {
  // Zero values report IsEmptyValue, so the codec drops Start and Wait and still writes T and D as
  // the epoch and "0s".
  auto [empty, err] = encoding::json::Marshal(Times{});
  ASSERT_FALSE(err);
  EXPECT_EQ(empty, R"({"time":"1970-01-01T00:00:00Z","duration":"0s"})") << "zero values count as empty";
  Times t{Timestamp(1500000000), Timestamp(-1), Duration(1500000000), Duration(1)};
  auto [text, err2] = encoding::json::Marshal(t);
  ASSERT_FALSE(err2);
  EXPECT_EQ(text, R"({"time":"1970-01-01T00:00:01.5Z","start":"1969-12-31T23:59:59.999999999Z",)"
                  R"("duration":"1.5s","wait":"1ns"})");
  Times back;
  ASSERT_FALSE(encoding::json::Unmarshal(text, &back));
  EXPECT_EQ(back.T, t.T);
  EXPECT_EQ(back.Start, t.Start);
  EXPECT_EQ(back.D, t.D);
  EXPECT_EQ(back.Wait, t.Wait);
  // A null time reaches Timestamp::UnmarshalJSON unquoted, and the codec passes its error text
  // through.
  EXPECT_EQ(encoding::json::Unmarshal(R"({"time":null})", &back).Text(), "invalid JSON timestamp");
}

}  // namespace
}  // namespace tracing
