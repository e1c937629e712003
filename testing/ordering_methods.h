// The fake service's Ordering methods: simulated directors that all hold the same
// ordering queues, each queue's statistics made from the seed, the queue key and the
// director, so that equal settings give equal answers.
//
//   fake_tolvane --directors=3 --queues=12 --list-limit=0 --seed=1
//                --now=2024-06-01T12:00:00Z --errors=director-2
//
// Queue i (1 to queues) has the key "type-<i mod 3 + 1>/job-<i mod 2 + 1>/<flows>/queue-<i>"
// (i zero-padded to one width), flows "flow-1:flow-2" for even i and "flow-1" for odd
// i. "Ordering.List" answers the keys that match every non-empty field of the request,
// at most list-limit of them per director (0: no limit), Truncated when it cut some.
// "Ordering.Inspect" answers every director; a key it does not hold gets zero
// statistics (no creation time). Times lie around `now` (default: the wall clock at
// start, to the second): creation hours before it, pushes and pops seconds before it,
// the next frontier seconds after it; sort keys hold those times in their first half.
// "Ordering.Pause" and "Ordering.Resume" pause and resume every director, which
// "Ordering.Stats" and "Ordering.Inspect" then report. The directors named in `errors`
// (comma-separated) add one entry to the Errors of their List, Inspect and Stats answers.
//
// An OrderingSim answers from any number of server threads at once: its queues are fixed
// when it is made and its pause flags are atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/time.h"
#include "testing/fake_registry.h"
#include "tolvane/api/ordering.h"

namespace tvtesting {

struct OrderingSimOptions {
  std::int64_t directors = 3;
  std::int64_t queues = 12;
  std::int64_t listLimit = 0;
  std::uint64_t seed = 1;
  base::Time now;
  std::set<std::string> failing;  // directors that report an error
};

class OrderingSim {
 public:
  explicit OrderingSim(OrderingSimOptions opts);

  void List(const tolvane::api::OrderingListRequest& req,
            std::map<std::string, tolvane::api::OrderingListResponse>* reply) const;
  void Inspect(const tolvane::api::OrderingInspectRequest& req,
               std::map<std::string, tolvane::api::OrderingInspectResponse>* reply) const;
  void Stats(std::map<std::string, tolvane::api::OrderingStatsResponse>* reply) const;
  void SetPaused(bool paused);

  const std::vector<tolvane::job::ordering::QueueKey>& keys() const { return keys_; }
  const std::vector<std::string>& directors() const { return directors_; }

 private:
  OrderingSimOptions opts_;
  std::vector<std::string> directors_;
  std::vector<tolvane::job::ordering::QueueKey> keys_;
  std::map<std::string, std::size_t> index_;  // queue key text -> position in keys_
  std::unique_ptr<std::atomic<bool>[]> paused_;
};

// Reads the settings above (errors name the flag) and registers the five methods.
base::Error RegisterOrderingMethods(Registry& r, const Config& cfg);
// The settings it reads besides the shared "directors" and "seed".
std::span<const Setting> OrderingSettings();

}  // namespace tvtesting
