// The JSON forms of the ordering records as the codec writes and reads them.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "encoding/json/json.h"
#include "tolvane/api/ordering.h"

namespace tolvane::api {
namespace {

namespace json = encoding::json;
using job::ordering::QueueKey;
using job::ordering::QueueStatsJob;
using job::ordering::SortKey;

// Returns the text even when marshalling fails; the non-fatal check only marks the test failed, so
// later expectations still run.
template <class T>
std::string Encode(const T& v) {
  auto [text, err] = json::Marshal(v);
  EXPECT_FALSE(err) << err.Text();
  return text;
}

TEST(OrderingJSON, Requests) {
  // Flows is copied verbatim, and the colon in "a:b" needs no escape.
  EXPECT_EQ(Encode(OrderingListRequest{"t", "n", "a:b"}), R"({"JobType":"t","JobName":"n","Flows":"a:b"})");
  EXPECT_EQ(Encode(OrderingInspectRequest{QueueKey::Of("t", "n", "f", "q")}), R"({"QueueKey":"t/n/f/q"})");
  // A default-constructed key encodes as an empty string, not null or an object.
  EXPECT_EQ(Encode(OrderingInspectRequest{}), R"({"QueueKey":""})");
  EXPECT_EQ(Encode(OrderingStatsRequest{}), "{}");
  EXPECT_EQ(Encode(OrderingPauseRequest{}), "{}");
  EXPECT_EQ(Encode(OrderingResumeRequest{}), "{}");
}

// Key parts are written without escaping, so a part the JSON text cannot hold as it is
// makes the whole request fail instead of sending a different key.
TEST(OrderingJSON, UnsendableQueueKeys) {
  // Prefix of the codec's wrapper error, seen when a key part has a character that plain JSON text
  // would have to escape.
  const std::string refused = "json: error calling MarshalJSON for type ordering.QueueKey: ";
  struct Case {
    QueueKey key;
    std::string prefix;
  };
  const Case cases[] = {
      {QueueKey::Of("t\"x", "n", "f", "q"), refused},
      {QueueKey::Of("t", "n", "f\n", "q"), refused},
      {QueueKey::Of("t", "n", "f", std::string("q\0", 2)), refused},
      {QueueKey::Of("t", "n\\x", "f", "q"), refused},  // no valid escape
      // Valid escapes that would read as other parts: refused by the key itself.
      {QueueKey::Of("t", "n\\", "f", "q"), R"(invalid QueueKey: t/n\/f/q: )"},
      {QueueKey::Of("t\\b", "n", "f", "q"), R"(invalid QueueKey: t\b/n/f/q: )"},
  };
  // Each case must fail with empty output; rfind(prefix, 0) == 0 checks that the error text starts
  // with the expected prefix.
  for (const auto& c : cases) {
    auto [text, err] = json::Marshal(OrderingInspectRequest{c.key});
    ASSERT_TRUE(err) << text;
    EXPECT_EQ(err.Text().rfind(c.prefix, 0), 0u) << err.Text();
    EXPECT_TRUE(text.empty());
  }
  // Characters that need no escape, HTML ones included, pass.
  EXPECT_EQ(Encode(OrderingInspectRequest{QueueKey::Of("t<", "é", "a:b", "q q")}),
            R"({"QueueKey":"t\u003c/é/a:b/q q"})");
}

TEST(OrderingJSON, ListReply) {
  std::map<std::string, OrderingListResponse> reply;
  // d1 covers an empty key and a key with empty leading parts. d2 uses lowercase keys with null
  // and false, and the test passes whether those keys are matched or skipped, because both match
  // the defaults.
  ASSERT_FALSE(json::Unmarshal(R"({
      "d1": {"QueueKeys": ["t/n/a:b/q1", "", "///q"], "Truncated": true, "Errors": [{"Message": "slow"}]},
      "d2": {"queuekeys": null, "truncated": false}})",
                               &reply));
  ASSERT_EQ(reply.size(), 2u);
  const auto& d1 = reply["d1"];
  EXPECT_EQ(d1.QueueKeys,
            (std::vector<QueueKey>{QueueKey::Of("t", "n", "a:b", "q1"), QueueKey(), QueueKey::Of("", "", "", "q")}));
  EXPECT_TRUE(d1.Truncated);
  EXPECT_EQ(d1.Errors, (Errors{{"slow"}}));
  EXPECT_TRUE(reply["d2"].QueueKeys.empty());
  EXPECT_FALSE(reply["d2"].Truncated);

  OrderingListResponse out;
  out.QueueKeys = {QueueKey::Of("t", "n", "f", "q")};
  // base::New makes a non-empty error, so exactly one entry with its text is appended.
  out.ObserveError(base::New("x"));
  // Truncated is written even when false, and the fields keep their declaration order.
  EXPECT_EQ(Encode(out), R"({"QueueKeys":["t/n/f/q"],"Truncated":false,"Errors":[{"Message":"x"}]})");
}

TEST(OrderingJSON, InspectReply) {
  // Delays come both as a duration string ("1.5s") and as a bare integer of nanoseconds (250000000
  // gives 250 ms). Identifiers come as decimal strings up to 2^128 - 1. Sort keys are accepted in
  // upper- or lowercase hex.
  const std::string body = R"({"d": {
      "QueueKey": "t/n/f/q",
      "Stats": {
        "CreatedAt": "2024-01-02T03:04:05.5Z",
        "RetentionPolicy": 2, "Count": 7, "Paused": true,
        "Watermark": "000000000000000000000000000000ff",
        "PushCount": 9000000000, "PopCount": -1,
        "MaxSortKey": "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
        "LastPush": {"ID": "340282366920938463463374607431768211455", "Attempt": 3,
                     "SortKey": "0102030405060708090a0b0c0d0e0f10",
                     "PushTime": "2024-01-02T03:04:05Z", "Delay": "1.5s", "PopTime": "0001-01-01T00:00:00Z"},
        "LastPop": {"ID": "18446744073709551616", "Delay": 250000000},
        "NextFrontierTime": "2024-01-02T04:00:00+01:00",
        "NextFrontierWatermark": "00000000000000000000000000000000"},
      "Watermark": "00000000000000010000000000000000",
      "InflightJobs": 4}})";
  std::map<std::string, OrderingInspectResponse> reply;
  ASSERT_FALSE(json::Unmarshal(body, &reply));
  const auto& r = reply["d"];
  EXPECT_EQ(r.QueueKey, QueueKey::Of("t", "n", "f", "q"));
  EXPECT_EQ(r.InflightJobs, 4);
  // "0000000000000001" followed by sixteen zeros puts 1 in the high half, hence FromUint128(1, 0).
  EXPECT_EQ(r.Watermark, SortKey::FromUint128(1, 0));
  const auto& s = r.Stats;
  EXPECT_EQ(s.CreatedAt.FormatRFC3339Nano(), "2024-01-02T03:04:05.5Z");
  EXPECT_EQ(s.RetentionPolicy, 2);
  EXPECT_EQ(s.Count, 7);
  EXPECT_TRUE(s.Paused);
  EXPECT_EQ(s.Watermark, SortKey::FromUint128(0, 0xff));
  EXPECT_EQ(s.PushCount, 9000000000);
  EXPECT_EQ(s.PopCount, -1);
  // Uppercase "F" digits decode the same as lowercase, giving every bit set.
  EXPECT_EQ(s.MaxSortKey, SortKey::FromUint128(~0ULL, ~0ULL));
  // 340282366920938463463374607431768211455 is 2^128 - 1, so both halves are all ones.
  EXPECT_EQ(s.LastPush.ID, packet::ID::FromUint128(~0ULL, ~0ULL));
  EXPECT_EQ(s.LastPush.Attempt, 3);
  // String() adds a "0x" prefix that the JSON form must not have; see the refused "0x01" below.
  EXPECT_EQ(s.LastPush.SortKey.String(), "0x0102030405060708090a0b0c0d0e0f10");
  EXPECT_EQ(s.LastPush.Delay, std::chrono::milliseconds(1500));
  // The zero time in the body decodes back to a zero time, not to an error.
  EXPECT_TRUE(s.LastPush.PopTime.IsZero());
  // 18446744073709551616 is 2^64, one past the low half, so it lands as high 1, low 0.
  EXPECT_EQ(s.LastPop.ID, packet::ID::FromUint128(1, 0));
  EXPECT_EQ(s.LastPop.Delay, std::chrono::milliseconds(250));
  // Head is absent from the body and stays zero. LastPop is present with only ID and Delay, so it
  // is non-zero.
  EXPECT_TRUE(s.Head.IsZero());
  EXPECT_FALSE(s.LastPop.IsZero());
  // The +01:00 offset is normalised, so the instant equals the UTC time one hour earlier.
  EXPECT_TRUE(s.NextFrontierTime.Equal(base::Time::Date(2024, 1, 2, 3, 0, 0, 0)));
  EXPECT_TRUE(s.NextFrontierWatermark.IsZero());

  // Written back: identifiers as decimal strings, keys in their hook forms.
  QueueStatsJob j;
  // Only some fields are set. Attempt still encodes as 0, and the unset PopTime encodes as the
  // zero time.
  j.ID = packet::ID::FromUint128(0, 42);
  j.SortKey = SortKey::FromUint128(0, 1);
  j.Delay = std::chrono::seconds(2);
  j.PushTime = base::Time::Date(2024, 5, 6, 7, 8, 9, 0);
  // The ID goes out as the decimal string "42", the sort key as 32 lowercase hex digits, and two
  // seconds as "2s".
  EXPECT_EQ(Encode(j), R"({"ID":"42","Attempt":0,"SortKey":"00000000000000000000000000000001",)"
                       R"("PushTime":"2024-05-06T07:08:09Z","Delay":"2s","PopTime":"0001-01-01T00:00:00Z"})");
}

TEST(OrderingJSON, StatsReply) {
  std::map<std::string, OrderingStatsResponse> reply;
  // "b" is an empty object, so its counters must all decode to zero.
  ASSERT_FALSE(json::Unmarshal(R"({"a": {"Queues": 1, "Watermarks": 2, "InflightJobs": 3, "InflightQueues": 4,
      "PausedDirectors": 5, "UnpausedDirectors": 6, "Errors": []}, "b": {}})",
                               &reply));
  const auto& a = reply["a"];
  EXPECT_EQ((std::vector<base::Int>{a.Queues, a.Watermarks, a.InflightJobs, a.InflightQueues, a.PausedDirectors,
                                    a.UnpausedDirectors}),
            (std::vector<base::Int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(reply["b"].Queues, 0);
  std::map<std::string, OrderingPauseResponse> pause;
  // The unknown "Other" field is ignored rather than rejected, and both directors still get an
  // entry.
  EXPECT_FALSE(json::Unmarshal(R"({"a": {}, "b": {"Other": 1}})", &pause));
  EXPECT_EQ(pause.size(), 2u);
}

// A bad key or identifier anywhere fails the whole reply with the hook's own error.
TEST(OrderingJSON, BadReplies) {
  struct Case {
    std::string body;
    std::string want;  // text of the hook's error, found in the chain
  };
  // A key needs exactly four slash-separated parts, so two or five fail, and so do non-strings.
  // The failing value is quoted in the message as it appeared in the body.
  const Case cases[] = {
      {R"({"d": {"QueueKeys": ["a/b"]}})", R"(invalid QueueKey: "a/b")"},
      {R"({"d": {"QueueKeys": ["a/b/c/d/e"]}})", R"(invalid QueueKey: "a/b/c/d/e")"},
      {R"({"d": {"QueueKeys": [null]}})", "invalid QueueKey: null"},
      {R"({"d": {"QueueKeys": [12]}})", "invalid QueueKey: 12"},
  };
  for (const auto& c : cases) {
    std::map<std::string, OrderingListResponse> reply;
    // The hook's message may be wrapped by the codec, so the check searches the whole chain text
    // instead of comparing exactly.
    base::Error err = json::Unmarshal(c.body, &reply);
    ASSERT_TRUE(err) << c.body;
    EXPECT_NE(err.Text().find(c.want), std::string::npos) << err.Text();
  }
  // Sort keys reject null and a "0x" prefix with their own message, but a bad digit surfaces the
  // hex decoder's error.
  const Case inspect[] = {
      {R"({"d": {"Watermark": null}})", "invalid SortKey: null"},
      {R"({"d": {"Watermark": "0x01"}})", R"(invalid SortKey: "0x01")"},
      {R"({"d": {"Watermark": "0000000000000000000000000000000g"}})", "encoding/hex: invalid byte: U+0067 'g'"},
      {R"({"d": {"Stats": {"Head": {"ID": "-1"}}}})", R"(invalid base-10 representation: "-1")"},
      {R"({"d": {"Stats": {"Head": {"ID": "1e3"}}}})", R"(invalid base-10 representation: "1e3")"},
  };
  for (const auto& c : inspect) {
    std::map<std::string, OrderingInspectResponse> reply;
    base::Error err = json::Unmarshal(c.body, &reply);
    ASSERT_TRUE(err) << c.body;
    EXPECT_NE(err.Text().find(c.want), std::string::npos) << err.Text();
  }
}

}  // namespace
}  // namespace tolvane::api
