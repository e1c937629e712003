/*
 * Holds the package's three labelled metrics vectors and creates them once at start-up. Each
 * accessor calls Init first, so a vector exists before its first use and callers need no set-up
 * order.
 */
#include "tolvane/synchronize/synchronize.h"

#include "base/startup.h"

namespace tolvane::synchronize {
namespace {
namespace metrics = internal::metrics;
// Filled only by Register, which runs inside BASE_STARTUP_ONCE, and read through the accessors
// below.
metrics::Vec<prometheus::Gauge> inflight, waiting;
metrics::Vec<prometheus::Counter> resourceLocked;

void Register() {
  const std::vector<std::string> labels = {"integration_id", "source_id"};
  inflight = metrics::NewGaugeVec("tolvane", "synchronization", "inflight_total", "", labels);
  waiting = metrics::NewGaugeVec("tolvane", "synchronization", "waiting_total", "", labels);
  resourceLocked = metrics::NewCounterVec("tolvane", "synchronization", "resource_locked_total", "", labels);
}
}  // namespace

void Init() {
  BASE_STARTUP_ONCE({
    base::Init();
    Register();
  });
}

const internal::metrics::Vec<prometheus::Gauge>& InflightTotal() {
  Init();
  return inflight;
}
const internal::metrics::Vec<prometheus::Gauge>& WaitingTotal() {
  Init();
  return waiting;
}
const internal::metrics::Vec<prometheus::Counter>& ResourceLockedTotal() {
  Init();
  return resourceLocked;
}

}  // namespace tolvane::synchronize
