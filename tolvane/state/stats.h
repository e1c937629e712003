// Statistics of one state cache, as each director reports them, and the two operations
// the reports need: the change between two samples and the sum of two samples.
//
// Plain records, and operations without state: safe from any thread.
#pragma once

#include <cstdint>

#include "base/refl.h"

namespace tolvane::state {

struct Stats {
  std::int64_t Size{};
  std::int64_t Items{};
  std::int64_t Inserts{};
  std::int64_t Lookups{};
  std::int64_t Evictions{};
  std::int64_t Hits{};
  std::int64_t Misses{};
  std::int64_t ValueTooLarge{};
  std::int64_t Namespaces{};

  // The change from this (earlier) sample to the later one: the gauges and
  // ValueTooLarge take the larger value; the activity counters the difference, or the
  // later value itself when it is smaller (the counter was reset in between).
  Stats Delta(const Stats& later) const;
  // The field-wise sum; sums wrap around instead of overflowing.
  Stats Merge(const Stats& other) const;

  friend bool operator==(const Stats&, const Stats&) = default;
};

REFL_DESCRIBE(
    Stats, "state.Stats",
    REFL_FIELD(Size, .help = "Total size of items in the cache.", .name = "size_bytes", .type = "gauge"),
    REFL_FIELD(Items, .help = "Count of items in the cache.", .name = "items_total", .type = "gauge"),
    REFL_FIELD(Inserts, .help = "Total number of inserts to the cache.", .name = "insert_total", .type = "counter"),
    REFL_FIELD(Lookups, .help = "Total number of cache lookups.", .name = "lookup_total", .type = "counter"),
    REFL_FIELD(Evictions, .help = "Total number of cache evictions.", .name = "eviction_total", .type = "counter"),
    REFL_FIELD(Hits, .help = "Total number of cache hits.", .name = "hit_total", .type = "counter"),
    REFL_FIELD(Misses, .help = "Total number of cache misses.", .name = "miss_total", .type = "counter"),
    REFL_FIELD(ValueTooLarge, .help = "Total number of attempts to store a value that is larger than the allowed limit",
               .name = "value_too_large_total", .type = "counter"),
    REFL_FIELD(Namespaces, .help = "Total number of namespaces", .name = "namespaces_total", .type = "gauge"))

}  // namespace tolvane::state
