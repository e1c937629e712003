// Records and payloads of the codec benchmark, shared by its translation units.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/refl.h"

namespace state {
struct Stats {
  std::int64_t Size{}, Items{}, Inserts{}, Lookups{}, Evictions{}, Hits{}, Misses{}, ValueTooLarge{}, Namespaces{};
  friend bool operator==(const Stats&, const Stats&) = default;
};
REFL_DESCRIBE(Stats, "state.Stats", REFL_FIELD(Size), REFL_FIELD(Items), REFL_FIELD(Inserts), REFL_FIELD(Lookups),
              REFL_FIELD(Evictions), REFL_FIELD(Hits), REFL_FIELD(Misses), REFL_FIELD(ValueTooLarge),
              REFL_FIELD(Namespaces))
}  // namespace state

namespace api {
using Flows = std::optional<std::vector<std::string>>;
struct StateInspectRequest {
  std::string JobName, JobType;
  api::Flows Flows;
  friend bool operator==(const StateInspectRequest&, const StateInspectRequest&) = default;
};
REFL_DESCRIBE(StateInspectRequest, "api.StateInspectRequest", REFL_FIELD(JobName), REFL_FIELD(JobType),
              REFL_FIELD(Flows))
struct StateInspectResponse {
  std::string JobName, JobType;
  api::Flows Flows;
  std::map<std::string, state::Stats> Stats;
  friend bool operator==(const StateInspectResponse&, const StateInspectResponse&) = default;
};
REFL_DESCRIBE(StateInspectResponse, "api.StateInspectResponse", REFL_FIELD(JobName), REFL_FIELD(JobType),
              REFL_FIELD(Flows), REFL_FIELD(Stats))
struct StateListItemsResponse {
  std::string JobName, JobType;
  api::Flows Flows;
  std::map<std::string, std::string> Items;
  friend bool operator==(const StateListItemsResponse&, const StateListItemsResponse&) = default;
};
REFL_DESCRIBE(StateListItemsResponse, "api.StateListItemsResponse", REFL_FIELD(JobName), REFL_FIELD(JobType),
              REFL_FIELD(Flows), REFL_FIELD(Items))
}  // namespace api

namespace bench {
using Inspect = std::map<std::string, api::StateInspectResponse>;
using Items = std::map<std::string, api::StateListItemsResponse>;

// simdjson's on-demand parser, compiled for the processors it is tuned for
// (json_codec_bench_simdjson.cc); the document is padded once, outside the timing.
struct SimdjsonInput;
SimdjsonInput* NewSimdjsonInput(const std::string& text);
void DeleteSimdjsonInput(SimdjsonInput* in);
bool SimdjsonInspect(SimdjsonInput& in, Inspect& out);
bool SimdjsonItems(SimdjsonInput& in, Items& out);
bool SimdjsonRequest(SimdjsonInput& in, api::StateInspectRequest& out);
void SetStat(state::Stats& s, std::string_view k, std::int64_t x);

// The entry for key, made when missing; keys that arrive in ascending order go in at
// the end without a search (the codec under test does the same).
template <class M>
typename M::mapped_type& At(M& m, std::string_view key) {
  if (m.empty() || std::prev(m.end())->first < key) {
    return m.emplace_hint(m.end(), std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple())
        ->second;
  }
  return m[std::string(key)];
}
}  // namespace bench
