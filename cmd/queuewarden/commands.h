// queuewarden's five commands. Each makes exactly one call to the service under the
// --timeout deadline and renders the reply on standard output.
//
// Each command runs on the thread that calls it; the helpers keep no state.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "cli/cli.h"
#include "cmd/queuewarden/config.h"
#include "cmd/queuewarden/keys.h"
#include "tolvane/api/ordering.h"

namespace queuewarden {

using statsReply = std::map<std::string, tolvane::api::OrderingStatsResponse>;

// The request of "list": the job's type and name, the flows joined by ":".
tolvane::api::OrderingListRequest listRequestOf(const listConfig& cfg);

// The rows of "list": every queue key of every director that director matches (all
// when empty), sorted by director, then key; and whether a matching director said its
// list was cut short (as keyList::Rows).
std::pair<std::vector<key>, bool> listRows(const listReply& reply, std::string_view director);

// The figures of "stats" summed over the directors; the sums wrap around rather than
// overflow.
statsRow statsSum(const statsReply& reply);

// Written after the "list" table when a matching director's list was cut short.
inline constexpr std::string_view kTruncatedWarning =
    "\nWARNING: not all matching queues may be present in the list above.";

base::Error list(listConfig cfg);
base::Error stats(statsConfig cfg);
base::Error inspect(inspectConfig cfg, queueKey k);
base::Error pause(pauseConfig cfg);
base::Error resume(resumeConfig cfg);

// The program's command table.
cli::CommandSet commands();

}  // namespace queuewarden
