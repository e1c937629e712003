/*
 * Checks the report pieces against a fixed now, so every expected string is exact. The tests cover
 * the edges of the time window, the rounding and saturation of distances, the choice between sort
 * key halves, the whole per-director layout, and every figure at its extreme. stored builds sort
 * key halves the way signedOf in the report undoes them.
 */
#include "cmd/queuewarden/report.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

namespace queuewarden {
namespace {

using namespace std::chrono_literals;
using tolvane::job::ordering::SortKey;

// A fixed clock passed explicitly to every call, so no result depends on when the tests run.
const base::Time kNow = base::Time::Date(2024, 6, 1, 12, 0, 0, 0);
constexpr base::Duration kYear = 365 * 24h;

std::int64_t nanos(const base::Time& t) { return t.UnixNanos(); }

// The order-preserving form of a signed value, as the service stores it.
std::uint64_t stored(std::int64_t v) { return static_cast<std::uint64_t>(v) ^ (std::uint64_t{1} << 63); }

// Each edge is tried a nanosecond either side. The int64 limits lie hundreds of years away, and 0
// and -1 fail the positive check before any distance is taken.
TEST(IsTimestamp, WithinAYearEitherWay) {
  struct Case {
    std::int64_t n;
    bool want;
  };
  const Case cases[] = {
      {nanos(kNow), true},
      {nanos(kNow.Add(kYear)), true},
      {nanos(kNow.Add(kYear + 1ns)), false},
      {nanos(kNow.Add(-kYear)), true},
      {nanos(kNow.Add(-kYear - 1ns)), false},
      {0, false},
      {-1, false},
      {std::numeric_limits<std::int64_t>::min(), false},
      {std::numeric_limits<std::int64_t>::max(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(isTimestamp(c.n, kNow), c.want) << c.n;
}

TEST(DateDelta, DistanceToNow) {
  struct Case {
    base::Time t;
    std::string want;
  };
  const Case cases[] = {
      {base::Time(), "0"},
      {kNow.Add(-1h), "2024-06-01T11:00:00Z (1h0m0s ago)"},
      {kNow.Add(-1h - 999ms), "2024-06-01T10:59:59Z (1h0m0s ago)"},
      {kNow.Add(90s + 500ms), "2024-06-01T12:01:30Z (+1m30s from now)"},
      {kNow, "2024-06-01T12:00:00Z (~now)"},
      {kNow.Add(999ms), "2024-06-01T12:00:00Z (~now)"},
      {kNow.Add(-999ms), "2024-06-01T11:59:59Z (~now)"},
      // Shown in UTC whatever the offset it comes with.
      {kNow.Add(-2s).In(2 * 3600), "2024-06-01T11:59:58Z (2s ago)"},
      // Centuries away: the distance saturates instead of wrapping.
      {base::Time::Date(1, 1, 1, 0, 0, 1, 0), "0001-01-01T00:00:01Z (2562047h47m16s ago)"},
      {base::Time::Date(9999, 12, 31, 23, 59, 59, 0), "9999-12-31T23:59:59Z (+2562047h47m16s from now)"},
      // A push time plus the longest delay, beyond any date the service sends.
      {base::Time::Date(9999, 12, 31, 23, 59, 59, 0).Add(base::Duration::max()),
       "10292-04-10T23:47:15Z (+2562047h47m16s from now)"},
      {base::Time::Date(1, 1, 1, 0, 0, 1, 0).Add(base::Duration::min()), "-0292-09-22T00:12:44Z (2562047h47m16s ago)"},
  };
  for (const auto& c : cases) EXPECT_EQ(dateDelta{c.t}.format(kNow), c.want) << c.want;
}

// stored(0) decodes to 0, which isTimestamp rejects, so that key prints bare. Two years ago lies
// outside the window, which lets the low half be shown instead. stored(-5) decodes to a negative
// and leaves no time at all.
TEST(Watermark, ShowsTheRecentTimeOfEitherHalf) {
  const std::int64_t hourAgo = nanos(kNow.Add(-1h));
  const std::int64_t twoYearsAgo = nanos(kNow.Add(-2 * kYear));
  struct Case {
    SortKey key;
    std::string want;
  };
  const Case cases[] = {
      {SortKey(), "0x0"},
      {SortKey::FromUint128(0, 1), "0x01"},
      // Both halves decode to zero, which is no time.
      {SortKey::FromUint128(stored(0), stored(0)), "0x80000000000000008000000000000000"},
      {SortKey::FromUint128(stored(hourAgo), 7),
       fmt::format("0x{:016x}0000000000000007 ~= 2024-06-01T11:00:00Z (1h0m0s ago)", stored(hourAgo))},
      {SortKey::FromUint128(stored(twoYearsAgo), stored(hourAgo)),
       fmt::format("0x{:016x}{:016x} ~= 2024-06-01T11:00:00Z (1h0m0s ago)", stored(twoYearsAgo), stored(hourAgo))},
      // The first half wins when both are times.
      {SortKey::FromUint128(stored(nanos(kNow.Add(5s))), stored(hourAgo)),
       fmt::format("0x{:016x}{:016x} ~= 2024-06-01T12:00:05Z (+5s from now)", stored(nanos(kNow.Add(5s))),
                   stored(hourAgo))},
      {SortKey::FromUint128(stored(twoYearsAgo), stored(-5)),
       fmt::format("0x{:016x}{:016x}", stored(twoYearsAgo), stored(-5))},
  };
  for (const auto& c : cases) EXPECT_EQ(watermark(c.key).format(kNow), c.want) << c.want;
}

// The map lists d1, d2, d3 by name, and d1 is dropped for its zero creation time despite its
// count. Worked figures: the job pushed 10s ago with a 30s delay is released 20s from now, and ID
// (1, 0) is 2^64, which is 18446744073709551616.
TEST(InspectReport, LayoutPerDirector) {
  using tolvane::api::OrderingInspectResponse;
  using tolvane::job::ordering::QueueStatsJob;
  const base::Time longAgo = base::Time::Date(1500, 1, 2, 3, 4, 5, 600);

  OrderingInspectResponse full;
  full.InflightJobs = 3;
  full.Watermark = SortKey::FromUint128(0, 0x1234);
  auto& s = full.Stats;
  s.CreatedAt = kNow.Add(-1h);
  s.Count = 123456;
  s.Paused = true;
  s.PopCount = 7'654'321;
  s.PushCount = 7'777'777;
  s.MaxSortKey = SortKey::FromUint128(stored(nanos(kNow.Add(-1h))), 0);
  // The high half set to one prints as 0x01 followed by sixteen zero digits.
  s.Watermark = SortKey::FromUint128(1, 0);
  s.LastPush = QueueStatsJob{
      tolvane::packet::ID::FromUint128(1, 0), 2, SortKey::FromUint128(0, 0xff), kNow.Add(-10s), 30s, base::Time()};
  // Pushed in 1500, far past the saturated distance, with zero delay so its release time equals
  // its push time.
  s.LastPop = QueueStatsJob{tolvane::packet::ID::FromUint128(0, 42), 0, SortKey(), longAgo, 0s, kNow.Add(-3s)};

  OrderingInspectResponse bare;
  bare.Stats.CreatedAt = longAgo;

  OrderingInspectResponse never;  // no creation time: left out
  never.Stats.Count = 5;

  inspectReply reply{{"d2", full}, {"d1", never}, {"d3", bare}};
  const std::string want =
      "d2\n"
      "==============================\n"
      "Queue depth:    123K\n"
      "Inflight jobs:  3\n"
      "Paused:         true\n"
      "Pop count:      7654321\n"
      "Push count:     7777777\n"
      "Created at:     2024-06-01T11:00:00Z (1h0m0s ago)\n"
      "Watermark:      0x1234\n"
      "Max sort key:   0x" +
      fmt::format("{:016x}", stored(nanos(kNow.Add(-1h)))) +
      "0000000000000000 ~= 2024-06-01T11:00:00Z (1h0m0s ago)\n"
      "\n"
      "Queue frontier:\n"
      "- current:      0x010000000000000000\n"
      "- next:         0x0\n"
      "- advance at:   0\n"
      "\n"
      "Last push:\n"
      "- Job ID:       18446744073709551616\n"
      "- Attempt:      2\n"
      "- Push time:    2024-06-01T11:59:50Z (10s ago)\n"
      "- Release time: 2024-06-01T12:00:20Z (+20s from now)\n"
      "- Sort key:     0xff\n"
      "\n"
      "Last pop:\n"
      "- Job ID:       42\n"
      "- Attempt:      0\n"
      "- Push time:    1500-01-02T03:04:05Z (2562047h47m16s ago)\n"
      "- Release time: 1500-01-02T03:04:05Z (2562047h47m16s ago)\n"
      "- Pop time:     2024-06-01T11:59:57Z (3s ago)\n"
      "- Sort key:     0x0\n"
      "\n"
      "Next pop: n/a\n"
      "\n"
      "d3\n"
      "==============================\n"
      "Queue depth:    0\n"
      "Inflight jobs:  0\n"
      "Paused:         false\n"
      "Pop count:      0\n"
      "Push count:     0\n"
      "Created at:     1500-01-02T03:04:05Z (2562047h47m16s ago)\n"
      "Watermark:      0x0\n"
      "Max sort key:   0x0\n"
      "\n"
      "Queue frontier:\n"
      "- current:      0x0\n"
      "- next:         0x0\n"
      "- advance at:   0\n"
      "\n"
      "Last push: n/a\n"
      "\n"
      "Last pop: n/a\n"
      "\n"
      "Next pop: n/a\n";
  EXPECT_EQ(inspectReport(reply, kNow), want);
  // A reply whose only director lacks a creation time gives the empty report.
  EXPECT_EQ(inspectReport({{"d1", never}}, kNow), "");
}

// Every figure at its limit. The minimum count prints exactly as -2^63, the attempt prints as the
// raw integer, and a release time of year 1 plus the most negative delay still formats.
TEST(InspectReport, ExtremeFiguresStayInRange) {
  using Limits = std::numeric_limits<std::int64_t>;
  tolvane::api::OrderingInspectResponse r;
  r.InflightJobs = Limits::max();
  r.Watermark = SortKey::FromUint128(~0ULL, ~0ULL);
  auto& s = r.Stats;
  s.CreatedAt = base::Time::Date(1, 1, 1, 0, 0, 1, 0);
  s.Count = Limits::min();
  s.PopCount = Limits::min();
  s.PushCount = Limits::max();
  s.LastPush = {
      tolvane::packet::ID::FromUint128(~0ULL, ~0ULL), Limits::min(),         SortKey::FromUint128(~0ULL, 0),
      base::Time::Date(1, 1, 1, 0, 0, 1, 0),          base::Duration::min(), base::Time::Date(9999, 1, 1, 0, 0, 0, 0)};
  const std::string out = inspectReport({{"d", r}}, kNow);
  for (const std::string want : {
           "Created at:     0001-01-01T00:00:01Z (2562047h47m16s ago)\n",
           "Watermark:      0xffffffffffffffffffffffffffffffff\n",
           "Pop count:      -9223372036854775808\n",
           // A count is a floating-point quantity: the nearest one is 2^63.
           "Push count:     9223372036854775808\n",
           "- Job ID:       340282366920938463463374607431768211455\n",
           "- Attempt:      -9223372036854775808\n",
           "- Release time: -0292-09-22T00:12:44Z (2562047h47m16s ago)\n",
           "- Pop time:     9999-01-01T00:00:00Z (+2562047h47m16s from now)\n",
       }) {
    // Only these lines are looked for, so the rest of the report is not checked here.
    EXPECT_NE(out.find(want), std::string::npos) << want << "in:\n" << out;
  }
}

}  // namespace
}  // namespace queuewarden
