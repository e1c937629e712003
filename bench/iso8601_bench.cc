// ISO 8601 parsing per call: the UTC fast path, and the strict RFC 3339 fallback for a
// numeric offset, against base::ParseRFC3339 on the same texts.
#include <benchmark/benchmark.h>

#include <string>

#include "base/time.h"
#include "encoding/iso8601/iso8601.h"

namespace {

void Iso8601(benchmark::State& state, std::string text) {
  for (auto _ : state) {
    auto r = encoding::iso8601::Parse(text);
    benchmark::DoNotOptimize(r.value);
  }
}

void RFC3339(benchmark::State& state, std::string text) {
  for (auto _ : state) {
    auto r = base::ParseRFC3339(text);
    benchmark::DoNotOptimize(r.value);
  }
}

BENCHMARK_CAPTURE(Iso8601, UTC, std::string("2021-04-03T05:06:07Z"));
BENCHMARK_CAPTURE(Iso8601, UTCNano, std::string("2021-04-03T05:06:07.123456789Z"));
BENCHMARK_CAPTURE(Iso8601, Offset, std::string("2021-04-03T05:06:07.123+07:00"));
BENCHMARK_CAPTURE(RFC3339, UTC, std::string("2021-04-03T05:06:07Z"));
BENCHMARK_CAPTURE(RFC3339, UTCNano, std::string("2021-04-03T05:06:07.123456789Z"));

}  // namespace

BENCHMARK_MAIN();
