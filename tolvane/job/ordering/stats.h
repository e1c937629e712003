// One ordering queue's statistics as one director reports them.
//
// Plain records, not synchronised.
#pragma once

#include <cstdint>

#include "base/duration.h"
#include "base/refl.h"
#include "base/result.h"
#include "base/time.h"
#include "tolvane/job/ordering/queue_key.h"
#include "tolvane/job/ordering/sort_key.h"
#include "tolvane/packet/id.h"

namespace tolvane::job::ordering {

// Carried along, not interpreted by the tools.
using RetentionPolicy = base::Int;

// Describes the queue's last push, last pop and head. REFL_DESCRIBE below registers its six fields
// under the given type name.
struct QueueStatsJob {
  packet::ID ID;
  base::Int Attempt{};
  // The type is qualified because the member named SortKey hides the type's name inside the
  // struct.
  ordering::SortKey SortKey;
  base::Time PushTime;
  base::Duration Delay{};
  base::Time PopTime;

  // Every field zero: no such job.
  bool IsZero() const {
    return ID.IsZero() && Attempt == 0 && SortKey.IsZero() && PushTime.IsZero() && Delay.count() == 0 &&
           PopTime.IsZero();
  }
};
// Names all six fields in declaration order. A field added to the struct and left out here is not
// described.
REFL_DESCRIBE(QueueStatsJob, "ordering.QueueStatsJob", REFL_FIELD(ID), REFL_FIELD(Attempt), REFL_FIELD(SortKey),
              REFL_FIELD(PushTime), REFL_FIELD(Delay), REFL_FIELD(PopTime))

struct QueueStats {
  base::Time CreatedAt;
  // Qualified for the same reason as SortKey: the member's name hides the alias.
  ordering::RetentionPolicy RetentionPolicy{};
  base::Int Count{};
  bool Paused{};
  ordering::SortKey Watermark;
  std::int64_t PushCount{};
  std::int64_t PopCount{};
  ordering::SortKey MaxSortKey;
  QueueStatsJob LastPush;
  QueueStatsJob LastPop;
  QueueStatsJob Head;
  base::Time NextFrontierTime;
  ordering::SortKey NextFrontierWatermark;
};
// Lists all thirteen fields in declaration order. A new field needs an entry here as well.
REFL_DESCRIBE(QueueStats, "ordering.QueueStats", REFL_FIELD(CreatedAt), REFL_FIELD(RetentionPolicy), REFL_FIELD(Count),
              REFL_FIELD(Paused), REFL_FIELD(Watermark), REFL_FIELD(PushCount), REFL_FIELD(PopCount),
              REFL_FIELD(MaxSortKey), REFL_FIELD(LastPush), REFL_FIELD(LastPop), REFL_FIELD(Head),
              REFL_FIELD(NextFrontierTime), REFL_FIELD(NextFrontierWatermark))

}  // namespace tolvane::job::ordering
