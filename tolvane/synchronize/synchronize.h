// Start-up of the synchronize package: its three metrics vectors.
#pragma once

#include "tolvane/internal/metrics/metrics.h"

namespace tolvane::synchronize {

void Init();

// tolvane_synchronization_inflight_total, labels integration_id and source_id.
const internal::metrics::Vec<prometheus::Gauge>& InflightTotal();
// tolvane_synchronization_waiting_total, same labels.
const internal::metrics::Vec<prometheus::Gauge>& WaitingTotal();
// tolvane_synchronization_resource_locked_total, same labels.
const internal::metrics::Vec<prometheus::Counter>& ResourceLockedTotal();

}  // namespace tolvane::synchronize
