/*
 * Implements the simulated Ordering service. The OrderingSim constructor fixes the director names,
 * the queue keys and an index from key text to position. List, Inspect and Stats then only read
 * that state and the per-director atomic pause flags that SetPaused writes. Each figure comes from
 * figure() applied to the seed, the queue's position, the director's position and a small index,
 * so one index means one number in both Inspect and Stats. RegisterOrderingMethods parses the
 * flags, builds one shared simulator and registers the five handlers over it.
 */
#include "testing/ordering_methods.h"

#include <fmt/format.h>

#include <chrono>
#include <mutex>
#include <string_view>
#include <tuple>

#include "base/quote.h"
#include "encoding/json/json.h"
#include "tolvane/rpc/error.h"

namespace tvtesting {
namespace {

using namespace std::chrono_literals;
using tolvane::api::OrderingInspectResponse;
using tolvane::job::ordering::QueueKey;
using tolvane::job::ordering::QueueStatsJob;
using tolvane::job::ordering::SortKey;

// A number for one (queue, director, figure), the same for the same seed.
std::uint64_t figure(std::uint64_t seed, std::size_t queue, std::size_t director, std::uint64_t what) {
  // Each of the three parts is folded into the running value with xor, multiply and shift steps.
  // Unsigned arithmetic wraps modulo 2^64, so the same inputs give the same number on every run.
  std::uint64_t h = 0xcbf29ce484222325ULL ^ seed;
  for (std::uint64_t part : {static_cast<std::uint64_t>(queue), static_cast<std::uint64_t>(director), what}) {
    h = (h ^ part) * 0x100000001b3ULL;
    h ^= h >> 29;
    h *= 0xd6e8feb86659fd93ULL;
    h ^= h >> 32;
  }
  return h;
}

// A sort key holding a time in its first half (order-preserving signed form) and a
// sequence number in its second.
SortKey sortKeyAt(const base::Time& t, std::uint64_t seq) {
  // Flipping the top bit of the two's-complement nanoseconds turns signed order into unsigned
  // order. -1 ns becomes 0x7FFF…FFFF and 0 ns becomes 0x8000…0000, so earlier times still sort
  // lower.
  return SortKey::FromUint128(static_cast<std::uint64_t>(t.UnixNanos()) ^ (std::uint64_t{1} << 63), seq);
}

base::Duration seconds(std::uint64_t n) { return std::chrono::seconds(static_cast<std::int64_t>(n)); }

// A reply already encoded: large lists are encoded once and sent as they are after.
class encodedReply final : public tolvane::rpc::Value {
 public:
  explicit encodedReply(std::shared_ptr<const std::string> json) : json_(std::move(json)) {}
  // The string is shared with the list cache, so sending a cached reply encodes nothing again.
  base::Result<std::string> MarshalJSON() const override { return *json_; }

 private:
  std::shared_ptr<const std::string> json_;
};

template <class Response>
void observeFailure(const OrderingSimOptions& opts, const std::string& director, Response* r) {
  // Works for each response type that has ObserveError; only the directors named in failing get
  // the error.
  if (opts.failing.count(director)) r->ObserveError(base::Errorf("simulated failure in {}", director));
}

}  // namespace

OrderingSim::OrderingSim(OrderingSimOptions opts) : opts_(std::move(opts)) {
  for (std::int64_t d = 1; d <= opts_.directors; d++) directors_.push_back(fmt::format("director-{}", d));
  // One pause flag per director; array new with () value-initialises them, so every director
  // starts unpaused.
  paused_ = std::make_unique<std::atomic<bool>[]>(directors_.size());
  // width is the digit count of queues, at least 1: with 12 queues it is 2, giving queue-01 to
  // queue-12.
  const std::size_t width = std::to_string(std::max<std::int64_t>(opts_.queues, 1)).size();
  keys_.reserve(static_cast<std::size_t>(opts_.queues));
  for (std::int64_t i = 1; i <= opts_.queues; i++) {
    // For i = 2 the key parts are type-3, job-1, flows flow-1:flow-2 and queue-02.
    keys_.push_back(QueueKey::Of(fmt::format("type-{}", i % 3 + 1), fmt::format("job-{}", i % 2 + 1),
                                 i % 2 == 0 ? "flow-1:flow-2" : "flow-1", fmt::format("queue-{:0{}}", i, width)));
    index_.emplace(keys_.back().String(), keys_.size() - 1);
  }
}

void OrderingSim::List(const tolvane::api::OrderingListRequest& req,
                       std::map<std::string, tolvane::api::OrderingListResponse>* reply) const {
  auto matches = [&](const QueueKey& k) {
    // An empty request field matches every key, and Flows must equal the key's flows as a whole.
    return (req.JobType.empty() || req.JobType == k.JobType) && (req.JobName.empty() || req.JobName == k.JobName) &&
           (req.Flows.empty() || req.Flows == k.Flows);
  };
  for (const auto& name : directors_) {
    auto& r = (*reply)[name];
    for (const auto& k : keys_) {
      if (!matches(k)) continue;
      // The limit is checked before adding the next match, so Truncated is set only when at least
      // one more match remains. With list-limit 2 and exactly 2 matches, the list is complete and
      // not truncated.
      if (opts_.listLimit > 0 && r.QueueKeys.size() == static_cast<std::size_t>(opts_.listLimit)) {
        r.Truncated = true;
        break;
      }
      r.QueueKeys.push_back(k);
    }
    observeFailure(opts_, name, &r);
  }
}

void OrderingSim::Inspect(const tolvane::api::OrderingInspectRequest& req,
                          std::map<std::string, OrderingInspectResponse>* reply) const {
  auto found = index_.find(req.QueueKey.String());
  for (std::size_t d = 0; d < directors_.size(); d++) {
    OrderingInspectResponse& r = (*reply)[directors_[d]];
    r.QueueKey = req.QueueKey;
    observeFailure(opts_, directors_[d], &r);
    // An unknown key still gets an entry per director, with the key echoed, any simulated error
    // and default statistics.
    if (found == index_.end()) continue;
    const std::size_t q = found->second;
    auto h = [&](std::uint64_t what) { return figure(opts_.seed, q, d, what); };
    const base::Time& now = opts_.now;
    auto& s = r.Stats;
    s.CreatedAt = now.Add(-seconds(3600 + h(0) % 86400));
    // Every fourth queue position (3, 7, 11, …) is forced empty, which also means it gets no Head.
    s.Count = q % 4 == 3 ? 0 : static_cast<base::Int>(h(1) % 500);
    s.Paused = paused_[d].load();
    s.PushCount = s.Count + 1000 + static_cast<std::int64_t>(h(2) % 100000);
    // PopCount is PushCount minus Count, so pushes minus pops equals the number of queued jobs.
    s.PopCount = s.PushCount - s.Count;
    s.Watermark = sortKeyAt(now.Add(-seconds(60 + h(3) % 60)), 0);
    // h(4) is used again for LastPush's time, so the last push happened at the time held in
    // MaxSortKey.
    s.MaxSortKey = sortKeyAt(now.Add(-seconds(h(4) % 60)), h(5) % 1000);
    s.LastPush = QueueStatsJob{tolvane::packet::ID::FromUint128(h(6) >> 20, h(7)),
                               static_cast<base::Int>(h(8) % 3),
                               s.MaxSortKey,
                               now.Add(-seconds(h(4) % 60)),
                               seconds(h(9) % 10),
                               base::Time()};
    s.LastPop = QueueStatsJob{tolvane::packet::ID::FromUint128(h(10) >> 20, h(11)),
                              static_cast<base::Int>(h(12) % 3),
                              s.Watermark,
                              now.Add(-seconds(180 + h(13) % 60)),
                              0s,
                              now.Add(-seconds(h(14) % 60))};
    if (s.Count > 0) {
      s.Head = QueueStatsJob{tolvane::packet::ID::FromUint128(0, h(15)),
                             0,
                             sortKeyAt(now.Add(-90s), 1),
                             now.Add(-90s),
                             seconds(h(16) % 30),
                             base::Time()};
    }
    // The next frontier lies 1 to 30 seconds after now, and its watermark key holds that same
    // time.
    s.NextFrontierTime = now.Add(seconds(1 + h(17) % 30));
    s.NextFrontierWatermark = sortKeyAt(s.NextFrontierTime, 0);
    r.Watermark = s.Watermark;
    // Stats sums this same figure 18, so its totals agree with the Inspect answers.
    r.InflightJobs = static_cast<base::Int>(h(18) % 5);
  }
}

void OrderingSim::Stats(std::map<std::string, tolvane::api::OrderingStatsResponse>* reply) const {
  for (std::size_t d = 0; d < directors_.size(); d++) {
    auto& r = (*reply)[directors_[d]];
    r.Queues = static_cast<base::Int>(keys_.size());
    for (std::size_t q = 0; q < keys_.size(); q++) {
      const auto inflight = static_cast<base::Int>(figure(opts_.seed, q, d, 18) % 5);
      r.InflightJobs += inflight;
      if (inflight > 0) r.InflightQueues++;
      // Counts the positions that Inspect does not force to an empty Count.
      if (q % 4 != 3) r.Watermarks++;
    }
    (paused_[d].load() ? r.PausedDirectors : r.UnpausedDirectors) = 1;
    observeFailure(opts_, directors_[d], &r);
  }
}

void OrderingSim::SetPaused(bool paused) {
  // Each store is atomic, so concurrent handlers read the flags without a lock.
  for (std::size_t d = 0; d < directors_.size(); d++) paused_[d].store(paused);
}

base::Error RegisterOrderingMethods(Registry& r, const Config& cfg) {
  OrderingSimOptions opts;
  // The seed goes through an int64 because NonNegativeInts fills int64 values; a negative one is
  // refused.
  std::int64_t seed = static_cast<std::int64_t>(opts.seed);
  if (base::Error err = cfg.NonNegativeInts({{"directors", &opts.directors},
                                             {"queues", &opts.queues},
                                             {"list-limit", &opts.listLimit},
                                             {"seed", &seed}})) {
    return err;
  }
  opts.seed = static_cast<std::uint64_t>(seed);
  if (cfg.Has("now")) {
    auto [t, err] = base::ParseRFC3339(cfg.String("now"));
    if (err)
      return base::Errorf("invalid value {} for flag --now: {}", base::Quote(cfg.String("now")), base::Wrap(err));
    opts.now = t;
  } else {
    const base::Time now = base::Time::Now();
    opts.now = base::Time::Unix(now.UnixSeconds(), 0);
  }
  const std::string failing = cfg.String("errors");
  // Splits on commas: "director-2,director-3" gives two names, and an empty value gives none. A
  // trailing comma adds nothing, but two commas in a row add an empty name.
  for (std::string_view list = failing; !list.empty();) {
    auto cut = list.find(',');
    opts.failing.emplace(list.substr(0, cut));
    list = cut == std::string_view::npos ? std::string_view() : list.substr(cut + 1);
  }

  auto sim = std::make_shared<OrderingSim>(std::move(opts));
  using namespace tolvane::api;
  // The answers of "Ordering.List" by request, so that a benchmark measures the
  // client rather than the fake.
  struct listCache {
    std::mutex mu;
    // Keyed by the three filter fields, the only ones List reads; each distinct filter is encoded
    // once and kept for the life of the process.
    std::map<std::tuple<std::string, std::string, std::string>, std::shared_ptr<const std::string>> replies;
  };
  auto cache = std::make_shared<listCache>();
  r.Add("Ordering.List", [sim, cache](tolvane::rpc::Request& call, tolvane::rpc::ResponseWriter& w) {
    OrderingListRequest req;
    if (base::Error err = call.Decode(&req)) {
      w.WriteError(tolvane::rpc::NewErrorWithStatus(err, 400));
      return;
    }
    std::shared_ptr<const std::string> json;
    {
      std::lock_guard<std::mutex> lock(cache->mu);
      // Encoding happens under the lock, so concurrent first calls with one filter encode it once.
      // A failed encoding leaves the slot empty, and the next call tries again.
      auto& cached = cache->replies[{req.JobType, req.JobName, req.Flows}];
      if (!cached) {
        std::map<std::string, OrderingListResponse> reply;
        sim->List(req, &reply);
        auto [text, err] = encoding::json::Marshal(reply);
        if (err) {
          w.WriteError(err);
          return;
        }
        cached = std::make_shared<const std::string>(std::move(text));
      }
      json = cached;
    }
    w.WriteResponse(encodedReply(std::move(json)));
  });
  r.Add<OrderingInspectRequest, std::map<std::string, OrderingInspectResponse>>(
      "Ordering.Inspect", [sim](const OrderingInspectRequest& req, auto* reply) {
        sim->Inspect(req, reply);
        return base::Error();
      });
  r.Add<OrderingStatsRequest, std::map<std::string, OrderingStatsResponse>>(
      "Ordering.Stats", [sim](const OrderingStatsRequest&, auto* reply) {
        sim->Stats(reply);
        return base::Error();
      });
  r.Add<OrderingPauseRequest, std::map<std::string, OrderingPauseResponse>>(
      "Ordering.Pause", [sim](const OrderingPauseRequest&, auto* reply) {
        sim->SetPaused(true);
        // Pause and Resume answer with an empty entry for every director, so the reply names each
        // of them.
        for (const auto& name : sim->directors()) (*reply)[name];
        return base::Error();
      });
  r.Add<OrderingResumeRequest, std::map<std::string, OrderingResumeResponse>>(
      "Ordering.Resume", [sim](const OrderingResumeRequest&, auto* reply) {
        sim->SetPaused(false);
        for (const auto& name : sim->directors()) (*reply)[name];
        return base::Error();
      });
  return {};
}

std::span<const Setting> OrderingSettings() {
  static constexpr Setting kSettings[] = {
      {"queues", "N", "ordering queues queue-1 to queue-N, numbered to the width of N, held by every director", "12"},
      {"list-limit", "N", "Ordering.List answers at most N keys per director, then Truncated; 0: no limit", "0"},
      {"now", "TIME", "RFC 3339 time that the queue figures lie around", "the wall clock at start"},
      {"errors", "D1,D2", "directors that add an error to their Ordering.List, Inspect and Stats answers", ""},
  };
  return kSettings;
}

}  // namespace tvtesting
