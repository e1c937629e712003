// Request and reply records of the "State." methods. Their JSON keys are the field
// names as written; a reply body maps each director's name to its response record.
// An absent flow list (std::nullopt) is written as null.
//
// Plain records, not synchronised.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/refl.h"
#include "tolvane/state/stats.h"

namespace tolvane::api {

using FlowList = std::optional<std::vector<std::string>>;

// Fields are encoded in declaration order, so JobName, JobType, Flows is also the order of the
// JSON keys; the other requests and responses below start with the same three fields.
struct StateInspectRequest {
  std::string JobName;
  std::string JobType;
  // std::nullopt encodes as null. A present list is written as an array, even when it holds only
  // an empty name ([""]).
  FlowList Flows;
};
// The field list given here sets which keys exist and the order they are written in; adding a
// member without listing it leaves it out of the JSON.
REFL_DESCRIBE(StateInspectRequest, "api.StateInspectRequest", REFL_FIELD(JobName), REFL_FIELD(JobType),
              REFL_FIELD(Flows))

struct StateListKeysRequest {
  std::string JobName;
  std::string JobType;
  FlowList Flows;
};
REFL_DESCRIBE(StateListKeysRequest, "api.StateListKeysRequest", REFL_FIELD(JobName), REFL_FIELD(JobType),
              REFL_FIELD(Flows))

struct StateListItemsRequest {
  std::string JobName;
  std::string JobType;
  FlowList Flows;
};
REFL_DESCRIBE(StateListItemsRequest, "api.StateListItemsRequest", REFL_FIELD(JobName), REFL_FIELD(JobType),
              REFL_FIELD(Flows))

struct StateStatsRequest {
  std::string JobName;
  std::string JobType;
  FlowList Flows;
};
REFL_DESCRIBE(StateStatsRequest, "api.StateStatsRequest", REFL_FIELD(JobName), REFL_FIELD(JobType), REFL_FIELD(Flows))

struct StateInspectResponse {
  std::string JobName;
  std::string JobType;
  FlowList Flows;
  // Keyed by flow name. Decoding matches keys regardless of case, so "stats" and "hits" fill Stats
  // and its Hits.
  std::map<std::string, state::Stats> Stats;  // by flow name
};
REFL_DESCRIBE(StateInspectResponse, "api.StateInspectResponse", REFL_FIELD(JobName), REFL_FIELD(JobType),
              REFL_FIELD(Flows), REFL_FIELD(Stats))

struct StateListKeysResponse {
  std::string JobName;
  std::string JobType;
  FlowList Flows;
  // Keys must arrive as a JSON array; a bare string makes Unmarshal return an error.
  std::vector<std::string> Keys;
};
REFL_DESCRIBE(StateListKeysResponse, "api.StateListKeysResponse", REFL_FIELD(JobName), REFL_FIELD(JobType),
              REFL_FIELD(Flows), REFL_FIELD(Keys))

struct StateListItemsResponse {
  std::string JobName;
  std::string JobType;
  FlowList Flows;
  // Each key maps to a string value, decoded from a JSON object of strings.
  std::map<std::string, std::string> Items;
};
REFL_DESCRIBE(StateListItemsResponse, "api.StateListItemsResponse", REFL_FIELD(JobName), REFL_FIELD(JobType),
              REFL_FIELD(Flows), REFL_FIELD(Items))

struct StateStatsResponse {
  std::string JobName;
  std::string JobType;
  FlowList Flows;
  // A single Stats value, unlike the per-flow map of StateInspectResponse.
  state::Stats Stats;
};
REFL_DESCRIBE(StateStatsResponse, "api.StateStatsResponse", REFL_FIELD(JobName), REFL_FIELD(JobType), REFL_FIELD(Flows),
              REFL_FIELD(Stats))

}  // namespace tolvane::api
