/*
 * Checks the JSON form of the State records. Requests encode their keys in field order, and an
 * absent flow list is written as null. Reply bodies decode into maps from director name to
 * response, matching keys regardless of letter case.
 */
#include "tolvane/api/state.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "encoding/json/json.h"

namespace tolvane::api {
namespace {

TEST(StateRecords, RequestKeysInFieldOrderAndAbsentFlowsAsNull) {
  struct Case {
    FlowList flows;
    const char* want;
  };
  // The three Flows states: absent, a list holding one empty name, and a list of two names; the
  // first two must encode differently.
  const Case cases[] = {
      {std::nullopt, R"({"JobName":"b","JobType":"a","Flows":null})"},
      {std::vector<std::string>{""}, R"({"JobName":"b","JobType":"a","Flows":[""]})"},
      {std::vector<std::string>{"c", "d"}, R"({"JobName":"b","JobType":"a","Flows":["c","d"]})"},
  };
  for (const auto& c : cases) {
    // Aggregate order gives JobName "b" and JobType "a", which the expected texts rely on.
    auto [text, err] = encoding::json::Marshal(StateInspectRequest{"b", "a", c.flows});
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(text, c.want);
  }
}

TEST(StateRecords, RepliesDecodePerDirectorWithoutRegardToCase) {
  std::map<std::string, StateInspectResponse> inspect;
  ASSERT_FALSE(encoding::json::Unmarshal(
      R"({"d1":{"jobtype":"a","stats":{"f":{"hits":3,"Size":10}}},"d2":{"Stats":{}}})", &inspect));
  ASSERT_EQ(inspect.size(), 2u);
  EXPECT_EQ(inspect["d1"].JobType, "a");
  EXPECT_EQ(inspect["d1"].Stats.at("f"), (state::Stats{.Size = 10, .Hits = 3}));
  EXPECT_TRUE(inspect["d2"].Stats.empty());

  std::map<std::string, StateStatsResponse> stats;
  ASSERT_FALSE(encoding::json::Unmarshal(R"({"d":{"stats":{"Misses":2},"Flows":null}})", &stats));
  EXPECT_EQ(stats["d"].Stats.Misses, 2);
  // An explicit null leaves Flows disengaged, with no empty vector created.
  EXPECT_FALSE(stats["d"].Flows.has_value());

  std::map<std::string, StateListItemsResponse> items;
  ASSERT_FALSE(encoding::json::Unmarshal(R"({"d":{"Items":{"k":"v"},"Flows":["x"]}})", &items));
  EXPECT_EQ(items["d"].Items, (std::map<std::string, std::string>{{"k", "v"}}));
  EXPECT_EQ(items["d"].Flows, (FlowList{{"x"}}));

  std::map<std::string, StateListKeysResponse> keys;
  // A type mismatch must fail: EXPECT_TRUE holds because Unmarshal returns a non-empty error.
  EXPECT_TRUE(encoding::json::Unmarshal(R"({"d":{"Keys":"k"}})", &keys));
}

}  // namespace
}  // namespace tolvane::api
