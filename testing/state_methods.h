// The fake service's State methods: simulated directors whose cache counters move on by
// one step with every call, the same way for the same seed.
//
//   fake_tolvane --directors=3 --flows=4 --keys=20 --overlap=5 --seed=1
//
// Every director holds every flow of the job asked about: the flows of the request, or
// "flow-1" to "flow-<flows>" (zero-padded to one width) when it names none. Lookups
// grow by a steady rate with a little jitter, a share of them hits, every miss inserts,
// the items grow to a capacity and evictions begin there. Each "State.Inspect" and
// "State.Stats" call advances its own method's clock by one step, so two calls of one
// method in a row differ by exactly one step's activity. Keys "key-<n>" (n from 1 to
// keys, zero-padded) belong to director n mod directors, every overlap-th key to the
// next director as well; each director's value names the director.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "testing/fake_registry.h"
#include "tolvane/api/state.h"

namespace tvtesting {

struct StateSimOptions {
  std::int64_t directors = 3;
  std::int64_t flows = 4;
  std::int64_t keys = 20;
  std::int64_t overlap = 5;  // 0: no key is shared
  std::uint64_t seed = 1;
};

class StateSim {
 public:
  explicit StateSim(StateSimOptions opts);

  // The counters of one director's flow after `step` steps.
  tolvane::state::Stats FlowStats(std::size_t director, std::string_view flow, std::int64_t step) const;

  void Inspect(const tolvane::api::StateInspectRequest& req,
               std::map<std::string, tolvane::api::StateInspectResponse>* reply);
  void Stats(const tolvane::api::StateStatsRequest& req, std::map<std::string, tolvane::api::StateStatsResponse>* reply);
  void ListKeys(const tolvane::api::StateListKeysRequest& req,
                std::map<std::string, tolvane::api::StateListKeysResponse>* reply) const;
  void ListItems(const tolvane::api::StateListItemsRequest& req,
                 std::map<std::string, tolvane::api::StateListItemsResponse>* reply) const;

  const std::vector<std::string>& directors() const { return directors_; }

 private:
  std::vector<std::string> flowsOf(const std::optional<std::vector<std::string>>& asked) const;
  std::string keyName(std::int64_t n) const;

  StateSimOptions opts_;
  std::vector<std::string> directors_;
  std::vector<std::string> defaultFlows_;
  std::atomic<std::int64_t> inspectStep_{0}, statsStep_{0};
};

// Reads the settings above (errors name the flag) and registers the four methods.
base::Error RegisterStateMethods(Registry& r, const Config& cfg);

}  // namespace tvtesting
