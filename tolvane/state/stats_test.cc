/*
 * Pins Delta's rules for each field and Merge's wrapping sum. Delta takes the maximum for the
 * gauges and ValueTooLarge, and a reset-aware difference for the counters. Also pins the JSON form
 * of Stats, whose keys are the field names rather than the metric names.
 */
#include "tolvane/state/stats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "encoding/json/json.h"

namespace tolvane::state {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Fields get base+1 to base+9 in declaration order, so every field differs and a field paired with
// the wrong one shows.
Stats sample(std::int64_t base) {
  return Stats{base + 1, base + 2, base + 3, base + 4, base + 5, base + 6, base + 7, base + 8, base + 9};
}

TEST(StatsDelta, Cases) {
  struct Case {
    const char* name;
    Stats earlier, later, want;
  };
  // In the last case Lookups goes from kMin to kMax, a true difference of 2^64 − 1 that wraps to
  // −1.
  const Case cases[] = {
      {"equal samples: counters zero, gauges kept", sample(10), sample(10), {11, 12, 0, 0, 0, 0, 0, 18, 19}},
      {"growth: counters differ, gauges take the later", sample(10), sample(20), {21, 22, 10, 10, 10, 10, 10, 28, 29}},
      {"shrinking gauges keep the earlier, larger values",
       sample(20),
       {1, 2, 23, 24, 25, 26, 27, 3, 4},
       {21, 22, 0, 0, 0, 0, 0, 28, 29}},
      {"a reset counter reports the later value",
       {0, 0, 100, 100, 100, 100, 100, 0, 0},
       {0, 0, 100, 100, 100, 7, 100, 0, 0},
       {0, 0, 0, 0, 0, 7, 0, 0, 0}},
      {"a vanished flow: zero counters, the old gauges", sample(10), Stats{}, {11, 12, 0, 0, 0, 0, 0, 18, 19}},
      // L >= E but L - E leaves the 64-bit range: wraps rather than overflowing.
      {"difference beyond the range wraps",
       {0, 0, -1, kMin, 0, 0, 0, 0, 0},
       {0, 0, kMax, kMax, 0, 0, 0, 0, 0},
       {0, 0, kMin, -1, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.earlier.Delta(c.later), c.want) << c.name;
  }
}

TEST(StatsMerge, SumsEveryFieldAndWraps) {
  EXPECT_EQ(sample(0).Merge(sample(10)), (Stats{12, 14, 16, 18, 20, 22, 24, 26, 28}));
  EXPECT_EQ(Stats{}.Merge(sample(3)), sample(3));
  Stats big{kMax, kMin, kMax, 0, 0, 0, 0, 0, 0};
  // kMax + 1 wraps to kMin, kMin + (−1) wraps to kMax, and kMax + kMax gives −2.
  EXPECT_EQ(big.Merge(Stats{1, -1, kMax, 0, 0, 0, 0, 0, 0}), (Stats{kMin, kMax, -2, 0, 0, 0, 0, 0, 0}));
}

TEST(StatsJSON, MembersNamedAfterFields) {
  auto [text, err] = encoding::json::Marshal(sample(0));
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(text, R"({"Size":1,"Items":2,"Inserts":3,"Lookups":4,"Evictions":5,"Hits":6,"Misses":7,"ValueTooLarge":8,)"
                  R"("Namespaces":9})");
  Stats back;
  ASSERT_FALSE(encoding::json::Unmarshal(text, &back));
  EXPECT_EQ(back, sample(0));
  // Keys match the fields without regard to case; the metrics names are not keys.
  Stats s;
  // hit_total matches no field and is ignored, so Hits takes 4 from the lower-case key "hits".
  ASSERT_FALSE(encoding::json::Unmarshal(R"({"hits":4,"VALUETOOLARGE":2,"hit_total":9})", &s));
  EXPECT_EQ(s, (Stats{0, 0, 0, 0, 0, 4, 0, 2, 0}));
}

}  // namespace
}  // namespace tolvane::state
