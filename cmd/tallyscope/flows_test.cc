/*
 * Checks what job path texts decode to, both as parts and as State request fields, and that a "."
 * text keeps the parts already held.
 */
#include "cmd/tallyscope/flows.h"

#include <gtest/gtest.h>

#include "tolvane/api/state.h"

namespace tallyscope {
namespace {

using parts = std::vector<std::string>;

TEST(JobPath, DecodesIntoRequestFields) {
  struct Case {
    std::string text;
    parts want;
    std::string jobType, jobName;
    std::optional<parts> flows;
  };
  // An empty text still gives one empty part. "a::" gives three parts, so Flows holds one empty
  // flow rather than staying absent. Only "." yields no parts at all.
  const Case cases[] = {
      {".", {}, "", "", std::nullopt},
      {"", {""}, "", "", std::nullopt},
      {"a", {"a"}, "a", "", std::nullopt},
      {"a:b", {"a", "b"}, "a", "b", std::nullopt},
      {"a:b:c:d", {"a", "b", "c", "d"}, "a", "b", parts{"c", "d"}},
      {"a::", {"a", "", ""}, "a", "", parts{""}},
      {"a::b", {"a", "", "b"}, "a", "", parts{"b"}},
      {":.:", {"", ".", ""}, "", ".", parts{""}},
  };
  for (const auto& c : cases) {
    flows path;
    // UnmarshalText reports no error for any of these texts.
    EXPECT_FALSE(path.UnmarshalText(c.text));
    EXPECT_EQ(static_cast<const parts&>(path), c.want) << c.text;
    auto req = requestOf<tolvane::api::StateStatsRequest>(path);
    EXPECT_EQ(req.JobType, c.jobType) << c.text;
    EXPECT_EQ(req.JobName, c.jobName) << c.text;
    EXPECT_EQ(req.Flows, c.flows) << c.text;
  }
}

TEST(JobPath, DotLeavesTheListAndOtherTextsReplaceIt) {
  flows path;
  path.push_back("kept");
  EXPECT_FALSE(path.UnmarshalText("."));
  EXPECT_EQ(static_cast<const parts&>(path), parts{"kept"});
  EXPECT_FALSE(path.UnmarshalText("x:y"));
  EXPECT_EQ(static_cast<const parts&>(path), (parts{"x", "y"}));
}

}  // namespace
}  // namespace tallyscope
