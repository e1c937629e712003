/*
 * Provides the two Stats operations on whole samples. Delta keeps the larger of each gauge-like
 * field and turns each activity counter into an increase, while Merge adds the fields pairwise.
 * Both do their arithmetic through uint64_t, so overflow wraps in two's complement instead of
 * being undefined.
 */
#include "tolvane/state/stats.h"

#include <algorithm>

namespace tolvane::state {
namespace {

// Two's-complement arithmetic through the unsigned type: wraps, never undefined.
std::int64_t add(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
std::int64_t sub(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

// A later value smaller than the earlier one counts as a reset, so the later value itself is the
// increase: 100 then 7 gives 7. Otherwise the result is later minus earlier, which wraps when the
// true difference leaves int64: kMax − (−1) gives kMin.
std::int64_t counterDelta(std::int64_t earlier, std::int64_t later) {
  return later < earlier ? later : sub(later, earlier);
}

}  // namespace

// Gauges take the maximum, not the later value, so a gauge that shrank still reports the earlier
// peak.
Stats Stats::Delta(const Stats& later) const {
  return Stats{
      .Size = std::max(Size, later.Size),
      .Items = std::max(Items, later.Items),
      .Inserts = counterDelta(Inserts, later.Inserts),
      .Lookups = counterDelta(Lookups, later.Lookups),
      .Evictions = counterDelta(Evictions, later.Evictions),
      .Hits = counterDelta(Hits, later.Hits),
      .Misses = counterDelta(Misses, later.Misses),
      .ValueTooLarge = std::max(ValueTooLarge, later.ValueTooLarge),
      .Namespaces = std::max(Namespaces, later.Namespaces),
  };
}

Stats Stats::Merge(const Stats& other) const {
  return Stats{
      .Size = add(Size, other.Size),
      .Items = add(Items, other.Items),
      .Inserts = add(Inserts, other.Inserts),
      .Lookups = add(Lookups, other.Lookups),
      .Evictions = add(Evictions, other.Evictions),
      .Hits = add(Hits, other.Hits),
      .Misses = add(Misses, other.Misses),
      .ValueTooLarge = add(ValueTooLarge, other.ValueTooLarge),
      .Namespaces = add(Namespaces, other.Namespaces),
  };
}

}  // namespace tolvane::state
