/*
 * Checks StateSim directly. The counters depend only on the seed and never fall. Each Inspect call
 * advances one step and echoes the job. Step-time mode meets the whole steps and interpolates
 * between them. Keys are placed by index, with shared keys going to the next director.
 */
#include "testing/state_methods.h"

#include <gtest/gtest.h>

namespace tvtesting {
namespace {

using tolvane::state::Stats;

TEST(StateSim, CountersNeverFallAndTheSeedDecides) {
  // Two sims with equal options must agree, and changing only the seed must change the counters.
  StateSim a({.directors = 2, .flows = 3, .seed = 9}), b({.directors = 2, .flows = 3, .seed = 9});
  StateSim other({.directors = 2, .flows = 3, .seed = 10});
  EXPECT_EQ(a.FlowStats(1, "f", 5), b.FlowStats(1, "f", 5));
  EXPECT_NE(a.FlowStats(1, "f", 5), other.FlowStats(1, "f", 5));
  for (std::size_t d = 0; d < 2; d++) {
    for (std::int64_t step = 0; step < 200; step++) {
      Stats s = a.FlowStats(d, "f", step), t = a.FlowStats(d, "f", step + 1);
      // Must be strictly greater, since each step adds at least three quarters of the lookup rate.
      EXPECT_GT(t.Lookups, s.Lookups) << step;
      for (auto field : {&Stats::Inserts, &Stats::Evictions, &Stats::Hits, &Stats::Misses, &Stats::ValueTooLarge}) {
        EXPECT_GE(t.*field, s.*field) << step;
      }
      // Holds by construction: Misses is whatever remains of Lookups after Hits.
      EXPECT_EQ(t.Hits + t.Misses, t.Lookups);
    }
  }
}

TEST(StateSim, EveryCallIsOneStepAndEchoesTheJob) {
  // Twelve flows pad the names to two digits, so the sorted map begins with flow-01.
  StateSim sim({.directors = 2, .flows = 12});
  tolvane::api::StateInspectRequest req{"name", "type", std::nullopt};
  std::map<std::string, tolvane::api::StateInspectResponse> first, second;
  sim.Inspect(req, &first);
  sim.Inspect(req, &second);
  ASSERT_EQ(first.size(), 2u);
  const auto& r = first.at("director-1");
  EXPECT_EQ(r.JobName, "name");
  EXPECT_EQ(r.JobType, "type");
  ASSERT_EQ(r.Stats.size(), 12u);
  EXPECT_EQ(r.Stats.begin()->first, "flow-01");
  // director-1 is index 0, and the first call is step 0.
  EXPECT_EQ(r.Stats.at("flow-07"), sim.FlowStats(0, "flow-07", 0));
  // The second call is step 1 for every director.
  EXPECT_EQ(second.at("director-2").Stats.at("flow-07"), sim.FlowStats(1, "flow-07", 1));

  // A named flow replaces the defaults, and the list is echoed back.
  req.Flows = std::vector<std::string>{"x"};
  std::map<std::string, tolvane::api::StateInspectResponse> asked;
  sim.Inspect(req, &asked);
  EXPECT_EQ(asked.at("director-1").Stats.size(), 1u);
  EXPECT_EQ(asked.at("director-1").Flows, req.Flows);
}

TEST(StateSim, StepTimeCountersMeetTheStepsAndNeverFallBetween) {
  using namespace std::chrono_literals;
  StateSim sim({.directors = 2, .flows = 3, .seed = 9, .stepTime = 100ms});
  for (std::size_t d = 0; d < 2; d++) {
    Stats prev = sim.FlowStatsAt(d, "f", 0ms);
    for (auto t = 1ms; t <= 1000ms; t += 1ms) {
      Stats s = sim.FlowStatsAt(d, "f", t);
      // On a step boundary the millionths are 0, so both methods must give the same counters.
      if (t % 100ms == 0ms) {
        EXPECT_EQ(s, sim.FlowStats(d, "f", t / 100ms)) << t.count();
      }
      EXPECT_GE(s.Lookups, prev.Lookups) << t.count();
      EXPECT_GE(s.Hits, prev.Hits) << t.count();
      EXPECT_EQ(s.Hits + s.Misses, s.Lookups);
      prev = s;
    }
    // Halfway through a step, the lookups are strictly between the two steps'.
    const Stats half = sim.FlowStatsAt(d, "f", 350ms);
    EXPECT_GT(half.Lookups, sim.FlowStats(d, "f", 3).Lookups);
    EXPECT_LT(half.Lookups, sim.FlowStats(d, "f", 4).Lookups);
  }

  // Calls in a row within one step get the same counters.
  StateSim slow({.directors = 2, .stepTime = std::chrono::hours(1)});
  std::map<std::string, tolvane::api::StateInspectResponse> first, second;
  slow.Inspect({"name", "type", std::nullopt}, &first);
  slow.Inspect({"name", "type", std::nullopt}, &second);
  EXPECT_EQ(first.at("director-2").Stats, second.at("director-2").Stats);
}

TEST(StateSim, SharedKeysGoToTheNextDirector) {
  // Keys 1 to 6 over 3 directors go to index k mod 3, and key-3 and key-6 also go to the next
  // index, director-2.
  StateSim sim({.directors = 3, .keys = 6, .overlap = 3});
  std::map<std::string, tolvane::api::StateListKeysResponse> keys;
  sim.ListKeys({}, &keys);
  EXPECT_EQ(keys.at("director-1").Keys, (std::vector<std::string>{"key-3", "key-6"}));
  EXPECT_EQ(keys.at("director-2").Keys, (std::vector<std::string>{"key-1", "key-3", "key-4", "key-6"}));
  EXPECT_EQ(keys.at("director-3").Keys, (std::vector<std::string>{"key-2", "key-5"}));
  std::map<std::string, tolvane::api::StateListItemsResponse> items;
  sim.ListItems({}, &items);
  EXPECT_EQ(items.at("director-2").Items.size(), 4u);
  // rfind at position 0 tests the prefix: each holder's value starts with its own name.
  EXPECT_EQ(items.at("director-1").Items.at("key-3").rfind("director-1:", 0), 0u);
  EXPECT_EQ(items.at("director-2").Items.at("key-3").rfind("director-2:", 0), 0u);
}

}  // namespace
}  // namespace tvtesting
