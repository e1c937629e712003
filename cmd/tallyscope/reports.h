// The bodies of tallyscope's four commands and the tables they print.
//
// Each body runs on the thread that calls it; the rows are plain values.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/duration.h"
#include "base/refl.h"
#include "cli/human/count.h"
#include "cli/human/rate.h"
#include "cmd/tallyscope/config.h"
#include "cmd/tallyscope/flows.h"
#include "cmd/tallyscope/items.h"
#include "tolvane/api/state.h"
#include "tolvane/state/stats.h"

namespace tallyscope {

using inspectReply = std::map<std::string, tolvane::api::StateInspectResponse>;
using statsReply = std::map<std::string, tolvane::api::StateStatsResponse>;
using listKeysReply = std::map<std::string, tolvane::api::StateListKeysResponse>;

// One row of "inspect" before formatting: a flow and its summed change.
struct flowStats {
  std::string flow;
  tolvane::state::Stats stats;
};

// The ordering of --sort: the first of "size", "items", "inserts", "lookups",
// "evictions", "hits", "misses", "value", "namespaces" that the lower-cased key is a
// prefix of picks the field, largest first; any other key orders by flow name.
std::function<bool(const flowStats&, const flowStats&)> lessStateStatsFunc(std::string_view sort);

struct inspectRow {
  std::string Flow;
  cli::human::Count Size, Items;
  cli::human::Rate Inserts, Lookups, Evictions, Hits, Misses;
  cli::human::Count ValueTooLarge, Namespaces;
};
REFL_DESCRIBE(inspectRow, "main.inspectRow", REFL_FIELD(Flow), REFL_FIELD(Size), REFL_FIELD(Items), REFL_FIELD(Inserts),
              REFL_FIELD(Lookups), REFL_FIELD(Evictions), REFL_FIELD(Hits), REFL_FIELD(Misses),
              REFL_FIELD(ValueTooLarge), REFL_FIELD(Namespaces))

struct statsRow {
  cli::human::Count Size, Items;
  cli::human::Rate Inserts, Lookups, Evictions, Hits, Misses;
  cli::human::Count ValueTooLarge, Namespaces;
};
REFL_DESCRIBE(statsRow, "main.statsRow", REFL_FIELD(Size), REFL_FIELD(Items), REFL_FIELD(Inserts), REFL_FIELD(Lookups),
              REFL_FIELD(Evictions), REFL_FIELD(Hits), REFL_FIELD(Misses), REFL_FIELD(ValueTooLarge),
              REFL_FIELD(Namespaces))

// The rows of "inspect" for the change from previous to current: per flow of the
// previous reply, the deltas of all its directors summed (a director or flow missing
// from current counts as all zeros); sorted by --sort, ties by flow name; cut to top
// when top is positive.
std::vector<flowStats> inspectChanges(const inspectReply& previous, const inspectReply& current, std::string_view sort,
                                      base::Int top);
// The summed change of "stats", over the directors of the previous reply.
tolvane::state::Stats statsChange(const statsReply& previous, const statsReply& current);
// Every director's keys once, in ascending byte order; views into the reply.
std::vector<std::string_view> mergedKeys(const listKeysReply& reply);
// Calls fn with every director's items, by key in ascending byte order; a key that
// several directors hold takes the value of the first director by name (as
// itemList::Merged). The reply is used up.
void forEachMergedItem(listItemsReply&& reply, const std::function<void(const itemRow&)>& fn);

// A change as printed: the sizes as counts, the activity counters per second of elapsed.
inspectRow inspectRowOf(const flowStats& row, base::Duration elapsed);
statsRow statsRowOf(const tolvane::state::Stats& change, base::Duration elapsed);

// The command bodies. "inspect" and "stats" keep the previous reply between passes.
body inspectBody(inspectConfig cfg, flows path);
body statsBody(statsConfig cfg, flows path);
body listKeysBody(listKeysConfig cfg, flows path);
body listItemsBody(listItemsConfig cfg, flows path);

}  // namespace tallyscope
