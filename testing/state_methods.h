// The fake service's State methods: simulated directors whose cache counters move on by
// one step with every call, or with time, the same way for the same seed.
//
//   fake_tolvane --directors=3 --flows=4 --keys=20 --overlap=5 --seed=1 [--step-time=1s]
//
// Every director holds every flow of the job asked about: the flows of the request, or
// "flow-1" to "flow-<flows>" (zero-padded to one width) when it names none. Lookups
// grow by a steady rate with a little jitter, a share of them hits, every miss inserts,
// the items grow to a capacity and evictions begin there. Each "State.Inspect" and
// "State.Stats" call advances its own method's clock by one step, so two calls of one
// method in a row differ by exactly one step's activity. With a positive step time
// instead, both methods answer the counters at the wall-clock time since the start, one
// step per step time and in between a steady part of the next step, so that the rates a
// tool computes do not depend on how often it asks. Keys "key-<n>" (n from 1 to
// keys, zero-padded) belong to director n mod directors, every overlap-th key to the
// next director as well; each director's value names the director.
//
// A StateSim answers from any number of server threads at once: its settings are fixed
// when it is made and its step counters are atomic.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/duration.h"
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
  base::Duration stepTime{};  // zero: one step per call
};

class StateSim {
 public:
  explicit StateSim(StateSimOptions opts);

  // The counters of one director's flow after `step` steps.
  tolvane::state::Stats FlowStats(std::size_t director, std::string_view flow, std::int64_t step) const;
  // The counters `elapsed` after the start with a positive step time: those of the
  // whole steps passed, plus the elapsed share of the next step's growth.
  tolvane::state::Stats FlowStatsAt(std::size_t director, std::string_view flow, base::Duration elapsed) const;

  void Inspect(const tolvane::api::StateInspectRequest& req,
               std::map<std::string, tolvane::api::StateInspectResponse>* reply);
  void Stats(const tolvane::api::StateStatsRequest& req,
             std::map<std::string, tolvane::api::StateStatsResponse>* reply);
  void ListKeys(const tolvane::api::StateListKeysRequest& req,
                std::map<std::string, tolvane::api::StateListKeysResponse>* reply) const;
  void ListItems(const tolvane::api::StateListItemsRequest& req,
                 std::map<std::string, tolvane::api::StateListItemsResponse>* reply) const;

  const std::vector<std::string>& directors() const { return directors_; }

 private:
  std::vector<std::string> flowsOf(const std::optional<std::vector<std::string>>& asked) const;
  std::string keyName(std::int64_t n) const;
  // A point on the simulated time line: whole steps, and millionths of the next one.
  struct point {
    std::int64_t step = 0, millionths = 0;
  };
  // Where one call of a method stands: at the method's next step, or at the time since
  // the start.
  point next(std::atomic<std::int64_t>& calls) const;
  point at(base::Duration elapsed) const;
  tolvane::state::Stats statsAt(std::size_t director, std::string_view flow, point p) const;

  StateSimOptions opts_;
  std::vector<std::string> directors_;
  std::vector<std::string> defaultFlows_;
  std::atomic<std::int64_t> inspectStep_{0}, statsStep_{0};
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Reads the settings above (errors name the flag) and registers the four methods.
base::Error RegisterStateMethods(Registry& r, const Config& cfg);
// The settings it reads besides the shared "directors" and "seed".
std::span<const Setting> StateSettings();

}  // namespace tvtesting
