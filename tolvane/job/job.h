// Start-up of the job package, which pulls in that of the whole service library the
// programs carry (tracing, errors, packet, op, ordering, synchronize, service, the wire
// schemas and the small packages buffer, fastitoa and list): its own error
// classes, the "errors_async" metrics vector, bit masks, estimators and the process
// start time. Each program's main calls Init() before its entry.
//
// What Init makes is only read afterwards, from any thread; an estimator is atomic and
// may be shared.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>

#include "base/time.h"
#include "tolvane/errors/errors.h"
#include "tolvane/internal/metrics/metrics.h"

namespace tolvane::job {

void Init();

// "job" and its children: "marshal job", "unmarshal job", "validate job".
const errors::Family& Classes();

// tolvane_graph_errors_async, label "type".
const internal::metrics::Vec<prometheus::Counter>& ErrorsAsync();

// Bit n set for every n of the list; numbers of 32 or more set none.
constexpr std::uint32_t MaskOf(std::initializer_list<int> numbers) {
  std::uint32_t m = 0;
  for (int n : numbers) {
    if (n >= 0 && n < 32) m |= std::uint32_t{1} << n;
  }
  return m;
}

// The highest number of the full mask.
inline constexpr int kMaxNumber = 6;

// {0}, {1, 4}, {2, 3, 6} and every number from 0 to kMaxNumber.
const std::array<std::uint32_t, 4>& Masks();

// A signed 64-bit estimate, safe to share between tasks; observe keeps the latest value.
class estimator {
 public:
  std::int64_t load() const { return v_.load(std::memory_order_relaxed); }
  void observe(std::int64_t n) { v_.store(n, std::memory_order_relaxed); }

 private:
  std::atomic<std::int64_t> v_{0};
};

std::array<estimator, 4>& Estimators();

// When the package's start-up ran.
const base::Time& StartTime();

}  // namespace tolvane::job
