/*
 * Checks the helpers behind the command bodies against small hand-worked samples and against
 * brute-force references built from std::map and std::set. Covered are the --sort lookup,
 * inspectChanges with its sums, ties and top cut, statsChange, the key and item merges, and the
 * per-second row conversion. Fixed seeds keep the random rounds repeatable.
 */
#include "cmd/tallyscope/reports.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <set>

namespace tallyscope {
namespace {

using namespace std::chrono_literals;
using tolvane::api::StateInspectResponse;
using tolvane::api::StateStatsResponse;
using tolvane::state::Stats;

TEST(SortKey, PicksTheFirstFieldItPrefixes) {
  // For each key, the field that should order the rows, or nullptr for flow names.
  struct Case {
    std::string key;
    std::int64_t Stats::* field;
  };
  // a is larger than b in every field but the chosen one, so a field key must order b first and a
  // name key must order a first. The empty key prefixes "size", while "sizes", "hits " and
  // "value_too_large" prefix no name.
  const Case cases[] = {
      {"", &Stats::Size},
      {"s", &Stats::Size},
      {"SIZE", &Stats::Size},
      {"i", &Stats::Items},
      {"in", &Stats::Inserts},
      {"l", &Stats::Lookups},
      {"e", &Stats::Evictions},
      {"Hit", &Stats::Hits},
      {"m", &Stats::Misses},
      {"v", &Stats::ValueTooLarge},
      {"value", &Stats::ValueTooLarge},
      {"n", &Stats::Namespaces},
      {"\u0130tems", &Stats::Items},  // lower-cases to "items"
      {"flow", nullptr},
      {"-", nullptr},
      {"value_too_large", nullptr},
      {"sizes", nullptr},
      {"hits ", nullptr},
  };
  for (const auto& c : cases) {
    auto less = lessStateStatsFunc(c.key);
    // "a" is smaller in the field, larger in every other one.
    flowStats a{"a", Stats{2, 2, 2, 2, 2, 2, 2, 2, 2}}, b{"b", Stats{1, 1, 1, 1, 1, 1, 1, 1, 1}};
    if (c.field != nullptr) {
      a.stats.*(c.field) = 1;
      b.stats.*(c.field) = 2;
      EXPECT_TRUE(less(b, a)) << c.key;
      EXPECT_FALSE(less(a, b)) << c.key;
    } else {
      EXPECT_TRUE(less(a, b)) << c.key;
      EXPECT_FALSE(less(b, a)) << c.key;
    }
  }
}

StateInspectResponse flowsOf(std::map<std::string, Stats> m) {
  StateInspectResponse r;
  r.Stats = std::move(m);
  return r;
}

// Two directors; d2 vanishes from the later sample, d1 loses flow "c" and gains "new".
const inspectReply kPrevious = {
    {"d1", flowsOf({{"a", {10, 1, 100, 100, 0, 50, 50, 0, 1}},
                    {"b", {20, 2, 100, 100, 0, 10, 90, 3, 1}},
                    {"c", {5, 1, 7, 7, 7, 7, 7, 1, 1}}})},
    {"d2", flowsOf({{"a", {30, 3, 10, 10, 10, 10, 10, 0, 2}}})},
};
// d3 appears only in the later sample, so its large values never reach any row.
const inspectReply kCurrent = {
    {"d1", flowsOf({{"a", {12, 1, 110, 130, 0, 70, 60, 0, 1}},
                    {"b", {15, 2, 150, 100, 0, 4, 96, 3, 1}},
                    {"new", {99, 99, 99, 99, 99, 99, 99, 99, 99}}})},
    {"d3", flowsOf({{"a", {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}}})},
};

TEST(InspectChanges, SumsDirectorDeltasPerFlow) {
  auto rows = inspectChanges(kPrevious, kCurrent, "", 0);
  ASSERT_EQ(rows.size(), 3u);
  // By size, largest first: a = max(10,12) + max(30,0); b = 20; c = 5.
  EXPECT_EQ(rows[0].flow, "a");
  // Traced for a: Items 1 + 3 = 4; Inserts 110 - 100 = 10 from d1, while d2 fell from 10 to 0 and
  // gives 0; Lookups 30, Hits 20, Misses 10; Namespaces 1 + 2 = 3.
  EXPECT_EQ(rows[0].stats, (Stats{42, 4, 10, 30, 0, 20, 10, 0, 3}));
  // Inserts 150 - 100 = 50 and Misses 96 - 90 = 6, while the size keeps the earlier 20 although it
  // fell to 15.
  EXPECT_EQ(rows[1].flow, "b");
  // Hits fell from 10 to 4: the reset counter reports 4.
  EXPECT_EQ(rows[1].stats, (Stats{20, 2, 50, 0, 0, 4, 6, 3, 1}));
  EXPECT_EQ(rows[2].flow, "c");
  // c is gone from d1's later sample: its counters give 0 against zeros and its sizes keep the
  // earlier 5 and 1.
  EXPECT_EQ(rows[2].stats, (Stats{5, 1, 0, 0, 0, 0, 0, 1, 1}));
}

// Directors holding random, interleaved subsets of the flows, some missing from the
// later sample or missing flows there, against sums kept per flow name.
TEST(InspectChanges, MergesInterleavedFlowsOfManyDirectors) {
  std::mt19937 rng(5);
  auto randomStats = [&] {
    Stats s;
    for (std::int64_t* f : {&s.Size, &s.Items, &s.Inserts, &s.Lookups, &s.Evictions, &s.Hits, &s.Misses,
                            &s.ValueTooLarge, &s.Namespaces}) {
      *f = static_cast<std::int64_t>(rng() % 1000);
    }
    return s;
  };
  for (int round = 0; round < 50; ++round) {
    inspectReply previous, current;
    for (int d = 0; d < 5; ++d) {
      const std::string director = "d" + std::to_string(d);
      for (int f = 0; f < 30; ++f) {
        const std::string flow = "f" + std::to_string(f);
        if (rng() % 3 == 0) previous[director].Stats[flow] = randomStats();
        // Director d2 is never added to current, so every flow of it is compared against zeros.
        if (d != 2 && rng() % 4 != 0) current[director].Stats[flow] = randomStats();
      }
    }
    std::map<std::string, Stats> want;
    for (const auto& [director, earlier] : previous) {
      for (const auto& [flow, sample] : earlier.Stats) {
        Stats later;
        if (auto c = current.find(director); c != current.end()) {
          if (auto s = c->second.Stats.find(flow); s != c->second.Stats.end()) later = s->second;
        }
        // The reference sums each flow's deltas in a map, independent of the merge being tested.
        want[flow] = want[flow].Merge(sample.Delta(later));
      }
    }
    // Sorted by name only; the results go through a map, so row order is not checked here.
    const auto rows = inspectChanges(previous, current, "flow", 0);
    std::map<std::string, Stats> got;
    for (const auto& r : rows) got[r.flow] = r.stats;
    EXPECT_EQ(rows.size(), got.size()) << "a flow is listed once";
    EXPECT_EQ(got, want) << round;
  }
}

TEST(InspectChanges, SortTopAndTies) {
  struct Case {
    std::string sort;
    base::Int top;
    std::vector<std::string> want;
  };
  // Changes from the fixed samples: hits a 20, b 4, c 0; lookups a 30, b and c 0; inserts a 10, b
  // 50, c 0; value a 0, b 3, c 1; evictions all 0.
  const Case cases[] = {
      {"hits", 2, {"a", "b"}},
      {"lookups", 0, {"a", "b", "c"}},     // b and c tie at 0: by name
      {"evictions", -1, {"a", "b", "c"}},  // all tie
      {"inserts", 1, {"b"}},
      {"flow", 5, {"a", "b", "c"}},
      {"value", 2, {"b", "c"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const auto& r : inspectChanges(kPrevious, kCurrent, c.sort, c.top)) got.push_back(r.flow);
    EXPECT_EQ(got, c.want) << c.sort << " " << c.top;
  }
  // A current reply with directors adds no rows when previous has none.
  EXPECT_TRUE(inspectChanges({}, kCurrent, "", 0).empty());
  EXPECT_TRUE(inspectChanges({{"d1", flowsOf({})}}, kCurrent, "", 0).empty());
}

TEST(StatsChange, OverTheDirectorsOfThePreviousReply) {
  auto reply = [](std::map<std::string, Stats> m) {
    statsReply r;
    for (auto& [d, s] : m) r[d].Stats = s;
    return r;
  };
  statsReply previous = reply({{"d1", {10, 1, 100, 0, 0, 0, 0, 0, 1}}, {"d2", {5, 5, 5, 5, 5, 5, 5, 5, 5}}});
  statsReply current = reply({{"d1", {8, 2, 130, 4, 0, 0, 0, 0, 1}}, {"d9", {7, 7, 7, 7, 7, 7, 7, 7, 7}}});
  // d1 gives Size 10, Items 2, Inserts 30, Lookups 4 and Namespaces 1. d2, compared against zeros,
  // adds 5 to each size while its counters give 0. d9 is ignored. Summed: 15, 7, 30, 4, 0, 0, 0,
  // 5, 6.
  EXPECT_EQ(statsChange(previous, current), (Stats{15, 7, 30, 4, 0, 0, 0, 5, 6}));
  EXPECT_EQ(statsChange({}, current), Stats{});
}

TEST(Lists, KeysOnceItemsFromTheFirstDirectorByName) {
  listKeysReply keys;
  keys["d2"].Keys = {"k", "b", "\xff"};
  keys["d1"].Keys = {"k", "a", "k"};
  // d2's list is out of order, so this goes through the sort path; d1's repeated k still comes out
  // once.
  EXPECT_EQ(mergedKeys(keys), (std::vector<std::string_view>{"a", "b", "k", "\xff"}));
  // Lists in order, with keys that other directors or the same one hold again.
  keys.clear();
  keys["d3"].Keys = {"a", "m", "m", "\xff"};
  keys["d2"].Keys = {"b", "k", "z"};
  keys["d1"].Keys = {"a", "k", "ka", "zz"};
  keys["d0"];
  // All lists are in order here, exercising the run merge and its dropping of the m repeated
  // within d3.
  EXPECT_EQ(mergedKeys(keys), (std::vector<std::string_view>{"a", "b", "k", "ka", "m", "z", "zz", "\xff"}));

  using items = std::vector<std::pair<std::string, std::string>>;
  auto merged = [](listItemsReply reply) {
    items got;
    forEachMergedItem(std::move(reply), [&](const itemRow& r) { got.emplace_back(r.Key, r.Value); });
    return got;
  };
  listItemsReply reply;
  reply["d3"].Items = {{"a", "a3"}, {"m", "m3"}, {"\xff", "ff3"}};
  reply["d2"].Items = {{"k", "from d2"}, {"z", "z2"}, {"m", "m2"}};
  reply["d1"].Items = {{"k", "from d1"}, {"a", "a1"}};
  reply["d0"];
  // a and k come from d1, and m from d2 ahead of d3; the 0xff key comes last.
  EXPECT_EQ(merged(reply), (items{{"a", "a1"}, {"k", "from d1"}, {"m", "m2"}, {"z", "z2"}, {"\xff", "ff3"}}));
  EXPECT_EQ(merged({{"only", reply["d2"]}}), (items{{"k", "from d2"}, {"m", "m2"}, {"z", "z2"}}));
  EXPECT_TRUE(merged({}).empty());
}

// Random lists, each in order or not, of keys that share beginnings, against the set of
// all their keys.
TEST(Lists, MergedKeysAgainstASet) {
  std::mt19937 rng(9);
  for (int round = 0; round < 100; ++round) {
    listKeysReply reply;
    std::set<std::string> want;
    for (std::size_t d = 0, n = rng() % 5; d < n; ++d) {
      auto& keys = reply["d" + std::to_string(d)].Keys;
      for (std::size_t k = 0, m = rng() % 40; k < m; ++k)
        keys.push_back(std::string(rng() % 3, 'k') + std::to_string(rng() % 30));
      // Every third round leaves the lists unsorted so the sort path runs too. Keys are zero to
      // two k's before a number under 30, so many share beginnings.
      if (round % 3 != 0) std::sort(keys.begin(), keys.end());
      want.insert(keys.begin(), keys.end());
    }
    const std::vector<std::string_view> got = mergedKeys(reply);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), std::vector<std::string>(want.begin(), want.end()))
        << round;
  }
}

TEST(Rows, ActivityCountersPerSecond) {
  // 1500ms is 1.5 seconds: Inserts 15 / 1.5 = 10, Lookups 20, Hits 4, Misses 1000, while the
  // counts stay as given.
  inspectRow r = inspectRowOf({"f", Stats{3, 4, 15, 30, 0, 6, 1500, 7, 8}}, 1500ms);
  EXPECT_EQ(r.Flow, "f");
  EXPECT_EQ(r.Size.Float(), 3);
  EXPECT_EQ(r.Items.Float(), 4);
  EXPECT_DOUBLE_EQ(r.Inserts.Float(), 10);
  EXPECT_DOUBLE_EQ(r.Lookups.Float(), 20);
  EXPECT_DOUBLE_EQ(r.Evictions.Float(), 0);
  EXPECT_DOUBLE_EQ(r.Hits.Float(), 4);
  EXPECT_DOUBLE_EQ(r.Misses.Float(), 1000);
  EXPECT_EQ(r.ValueTooLarge.Float(), 7);
  EXPECT_EQ(r.Namespaces.Float(), 8);
}

}  // namespace
}  // namespace tallyscope
