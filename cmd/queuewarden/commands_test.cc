/*
 * Tests the text parsing of queuewarden's option and argument types, and the helpers that build
 * the list request, the list rows and the stats sums. All of it runs on values made in the test,
 * with no service called. The table-driven cases start from records holding "old" values, so they
 * also show which inputs leave a record unchanged.
 */
#include "cmd/queuewarden/commands.h"

#include <gtest/gtest.h>

#include <limits>

#include "encoding/json/json.h"

namespace queuewarden {
namespace {

using tolvane::api::OrderingListResponse;
using tolvane::api::OrderingStatsResponse;
using tolvane::job::ordering::QueueKey;

// Only the first "/" splits, so "a/b/c" keeps "b/c" as the name, and text without "/" replaces the
// type but keeps the old name.
TEST(Options, JobText) {
  struct Case {
    std::string text;
    std::string type, name;
  };
  const Case cases[] = {
      {"", "old-type", "old-name"},  // left as it is
      {"a", "a", "old-name"},       {"a/b", "a", "b"}, {"a/b/c", "a", "b/c"}, {"/b", "", "b"}, {"a/", "a", ""},
  };
  for (const auto& c : cases) {
    job j{"old-type", "old-name"};
    EXPECT_FALSE(j.UnmarshalText(c.text));
    EXPECT_EQ(j.Type, c.type) << c.text;
    EXPECT_EQ(j.Name, c.name) << c.text;
  }
}

// Empty text is one empty flow, not none, and empty pieces between "::" survive, so String gives
// back the text it read.
TEST(Options, FlowsText) {
  struct Case {
    std::string text;
    std::vector<std::string> want;
    std::string joined;
  };
  const Case cases[] = {
      {".", {"old"}, "old"},  // left as it is
      {"", {""}, ""},
      {"a", {"a"}, "a"},
      {"a::b", {"a", "", "b"}, "a::b"},
  };
  for (const auto& c : cases) {
    flows f;
    f.push_back("old");
    EXPECT_FALSE(f.UnmarshalText(c.text));
    EXPECT_EQ(std::vector<std::string>(f), c.want) << c.text;
    EXPECT_EQ(f.String(), c.joined) << c.text;
  }
}

// A trailing "/" makes a fifth, empty part, so "a/b/c/d/" fails just as five parts do; "///" is
// four empty parts and passes.
TEST(Options, QueueKeyText) {
  struct Case {
    std::string text;
    std::string err;  // empty: accepted
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {"t/n/f1:f2/q", "", {"t", "n", "f1:f2", "q"}},  {"///", "", {"", "", "", ""}},
      {"a/b/c", "invalid QueueKey: a/b/c", {}},       {"a/b/c/d/e", "invalid QueueKey: a/b/c/d/e", {}},
      {"a/b/c/d/", "invalid QueueKey: a/b/c/d/", {}}, {"", "invalid QueueKey: ", {}},
  };
  for (const auto& c : cases) {
    queueKey k{"old", "old", "old", "old"};
    base::Error err = k.UnmarshalText(c.text);
    if (!c.err.empty()) {
      EXPECT_EQ(err ? err.Text() : "<none>", c.err);
      EXPECT_EQ(k.QueueName, "old") << "the key changed on a failure: " << c.text;
      continue;
    }
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ((std::vector<std::string>{k.JobType, k.JobName, k.Flows, k.QueueName}), c.parts);
    EXPECT_EQ(k.Key(), QueueKey::Of(c.parts[0], c.parts[1], c.parts[2], c.parts[3]));
  }
}

TEST(List, RequestFields) {
  listConfig cfg;
  // A default config sends three empty strings; then "t/n/x" splits at its first "/" only.
  EXPECT_EQ(encoding::json::Marshal(listRequestOf(cfg)).value, R"({"JobType":"","JobName":"","Flows":""})");
  ASSERT_FALSE(cfg.Job.UnmarshalText("t/n/x"));
  ASSERT_FALSE(cfg.Flows.UnmarshalText("f1:f2"));
  EXPECT_EQ(encoding::json::Marshal(listRequestOf(cfg)).value, R"({"JobType":"t","JobName":"n/x","Flows":"f1:f2"})");
}

OrderingListResponse keys(std::vector<std::string> names, bool truncated = false) {
  OrderingListResponse r;
  for (auto& n : names) r.QueueKeys.push_back(QueueKey::Of("t", "n", "f", n));
  r.Truncated = truncated;
  return r;
}

TEST(List, RowsSortAndFilter) {
  const listReply reply{
      {"d2", keys({"q2", "q1"})},
      {"d1", keys({"q3", "q1"}, true)},
      {"d3", keys({}, false)},
      {"d0", OrderingListResponse{{QueueKey::Of("t", "n", "f", "")}, false, {}}},  // the zero key's text is ""
  };
  // Rows are sorted by director, then key text, so d0's empty key leads and d3 adds no rows; d1's
  // truncation sets the flag.
  auto [all, truncated] = listRows(reply, "");
  EXPECT_EQ(all, (std::vector<key>{
                     {"d0", ""}, {"d1", "t/n/f/q1"}, {"d1", "t/n/f/q3"}, {"d2", "t/n/f/q1"}, {"d2", "t/n/f/q2"}}));
  EXPECT_TRUE(truncated);

  // A filtered-out director's truncation does not count; a counted one without keys does.
  struct Case {
    std::string director;
    std::size_t rows;
    bool truncated;
  };
  // The director filter is an exact, case-sensitive match: "d" matches no director by prefix, and
  // "D1" matches nothing.
  const Case cases[] = {{"d2", 2, false}, {"d1", 2, true}, {"d", 0, false}, {"D1", 0, false}};
  for (const auto& c : cases) {
    auto [rows, t] = listRows(reply, c.director);
    EXPECT_EQ(rows.size(), c.rows) << c.director;
    EXPECT_EQ(t, c.truncated) << c.director;
    for (const auto& r : rows) EXPECT_EQ(r.Director, c.director);
  }
  // A director with no keys still reports its truncation.
  auto [none, t] = listRows({{"d9", keys({}, true)}}, "");
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(t);
}

// The reply's third figure lands in InflightJobs and its fourth in InflightQueues, which statsRow
// lists in the other order.
TEST(Stats, SumsEachFigureIntoItsColumn) {
  const statsReply reply{
      {"d1", OrderingStatsResponse{1, 2, 3, 4, 1, 0, {}}},
      {"d2", OrderingStatsResponse{10, 20, 30, 40, 0, 1, {{"broken"}}}},
  };
  statsRow row = statsSum(reply);
  EXPECT_EQ(row.Queues.Float(), 11);
  EXPECT_EQ(row.Watermarks.Float(), 22);
  EXPECT_EQ(row.InflightJobs.Float(), 33);
  EXPECT_EQ(row.InflightQueues.Float(), 44);
  EXPECT_EQ(row.PausedDirectors.Float(), 1);
  EXPECT_EQ(row.UnpausedDirectors.Float(), 1);

  // An empty reply gives zero in every column.
  statsRow zero = statsSum({});
  EXPECT_EQ(zero.Queues.Float(), 0);
  EXPECT_EQ(zero.UnpausedDirectors.Float(), 0);
}

// Queues sums the int64 maximum and 1, which wraps to the int64 minimum; Watermarks sums -1 and 1
// to 0.
TEST(Stats, SumsWrapAround) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  const statsReply reply{
      {"d1", OrderingStatsResponse{kMax, -1, 0, 0, 0, 0, {}}},
      {"d2", OrderingStatsResponse{1, 1, 0, 0, 0, 0, {}}},
  };
  statsRow row = statsSum(reply);
  EXPECT_EQ(row.Queues.Float(), static_cast<double>(std::numeric_limits<std::int64_t>::min()));
  EXPECT_EQ(row.Watermarks.Float(), 0);
}

}  // namespace
}  // namespace queuewarden
