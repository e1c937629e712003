/*
 * Simulates cache directors for a fake service by hashing: from a seed, a flow name and a director
 * index, simulate derives every counter, so equal inputs give equal Stats and nothing is stored
 * per flow. StateSim fixes the director names and default flows when it is made. It turns each
 * Inspect or Stats call into a point on a time line: a per-method call counter, or the wall-clock
 * time since construction when a step time is set. ListKeys and ListItems spread numbered keys
 * over the directors by index, and RegisterStateMethods binds the four RPC names to one shared
 * StateSim.
 */
#include "testing/state_methods.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

#include "base/quote.h"

namespace tvtesting {
namespace {

using tolvane::state::Stats;

// Scrambles a 64-bit value; all hashing below is built from repeated calls of it.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// hashOf(seed, s, a, b) in two steps: the text's part, which a flow's counters share,
// and then the numbers'.
std::uint64_t textHash(std::uint64_t seed, std::string_view s) {
  std::uint64_t h = mix(seed);
  // Each byte is folded in on its own, so the result depends on the order of the text as well as
  // its content.
  for (unsigned char c : s) h = mix(h ^ c);
  return h;
}

// Lets a caller hash a text once and reuse it with many number pairs, as simulate does for each
// parameter of a flow.
std::uint64_t hashOn(std::uint64_t text, std::uint64_t a, std::uint64_t b = 0) { return mix(mix(text ^ a) ^ b); }

std::uint64_t hashOf(std::uint64_t seed, std::string_view s, std::uint64_t a, std::uint64_t b = 0) {
  return hashOn(textHash(seed, s), a, b);
}

// Decimal width of n, at least 1: digits(12) is 2 and digits(0) is 1. It sets the zero padding of
// flow and key names so that they sort in numeric order.
std::size_t digits(std::int64_t n) { return std::to_string(std::max<std::int64_t>(n, 1)).size(); }

// A job's flows at `step` and `millionths` of the next: the counters grow at a steady
// rate, with jitter below a quarter of the rate so that they never fall; within a step
// the lookups move on linearly towards the next step's.
Stats simulate(std::uint64_t seed, std::string_view flow, std::size_t director, std::int64_t step,
               std::int64_t millionths) {
  // Hashed once per call; every parameter below reuses it.
  const std::uint64_t named = textHash(seed, flow);
  // Gives each director the slots director*16 + what. Here what runs only from 0 to 7, so no two
  // directors share a slot and one flow differs per director.
  auto h = [&](std::uint64_t what, std::uint64_t k = 0) { return hashOn(named, director * 16 + what, k); };
  // Every director starts 100 to 1099 steps in, so step 0 already shows large counters.
  const auto k = static_cast<std::int64_t>(100 + h(0) % 1000) + step;  // the director's uptime in steps
  const auto lookupRate = static_cast<std::int64_t>(50 + h(1) % 950);
  const auto hitPercent = static_cast<std::int64_t>(40 + h(2) % 55);
  const auto capacity = static_cast<std::int64_t>(1000 + h(3) % 200000);
  const auto itemSize = static_cast<std::int64_t>(64 + h(4) % 4000);
  // Jitter at a step lies in [0, lookupRate/4], e.g. 0..25 for rate 100. A step's growth is rate +
  // jitter(k+1) - jitter(k), at least rate - rate/4, which is at least 38, so Lookups rises
  // strictly.
  auto jitter = [&](std::int64_t at) {
    return static_cast<std::int64_t>(h(5, static_cast<std::uint64_t>(at)) %
                                     static_cast<std::uint64_t>(lookupRate / 4 + 1));
  };

  Stats s;
  s.Lookups = k * lookupRate + jitter(k);
  // Adds a linear share of the next step's growth. With rate 100, k 500, jitter(500) 10 and
  // jitter(501) 3, the step gives 50010 and the next gives 50103. At 500000 millionths the result
  // is 50010 + 93*500000/1000000 = 50056. At a boundary the guard skips the extra hash, and the
  // added part would be 0 there anyway.
  if (millionths > 0) s.Lookups += (lookupRate + jitter(k + 1) - jitter(k)) * millionths / 1'000'000;
  // Integer division floors, so Hits cannot fall while Lookups rises, and Hits + Misses equals
  // Lookups exactly.
  s.Hits = s.Lookups * hitPercent / 100;
  s.Misses = s.Lookups - s.Hits;
  // Every miss inserts. Once the inserts pass capacity, Items stays at capacity and the surplus
  // counts as evictions.
  s.Inserts = s.Misses;
  s.Items = std::min(s.Inserts, capacity);
  s.Evictions = s.Inserts - s.Items;
  s.Size = s.Items * itemSize;
  // Grows with the uptime at a per-flow divisor of 5 to 54, so it never falls either.
  s.ValueTooLarge = k / static_cast<std::int64_t>(5 + h(6) % 50);
  // Fixed per director and flow; it does not move with the step.
  s.Namespaces = static_cast<std::int64_t>(1 + h(7) % 8);
  return s;
}

// Copies the job fields of a request into a reply, so each director's answer repeats what was
// asked.
template <class Reply>
void echo(const auto& req, Reply* r) {
  r->JobName = req.JobName;
  r->JobType = req.JobType;
  r->Flows = req.Flows;
}

}  // namespace

StateSim::StateSim(StateSimOptions opts) : opts_(opts) {
  // Names run from director-1 to director-N; the vector index used everywhere else is the number
  // minus one.
  for (std::int64_t i = 1; i <= opts_.directors; i++) directors_.push_back(fmt::format("director-{}", i));
  const std::size_t width = digits(opts_.flows);
  // With 12 flows the width is 2, giving flow-01 to flow-12; the nested {} takes width as the
  // padding.
  for (std::int64_t i = 1; i <= opts_.flows; i++) defaultFlows_.push_back(fmt::format("flow-{:0{}}", i, width));
}

std::vector<std::string> StateSim::flowsOf(const std::optional<std::vector<std::string>>& asked) const {
  // An absent list and an empty list both mean the defaults; either way the result is a copy.
  return asked && !asked->empty() ? *asked : defaultFlows_;
}

// Padded to the width of the key count, so with 20 keys key-1 becomes key-01.
std::string StateSim::keyName(std::int64_t n) const { return fmt::format("key-{:0{}}", n, digits(opts_.keys)); }

Stats StateSim::statsAt(std::size_t director, std::string_view flow, point p) const {
  return simulate(opts_.seed, flow, director, p.step, p.millionths);
}

Stats StateSim::FlowStats(std::size_t director, std::string_view flow, std::int64_t step) const {
  return statsAt(director, flow, {step, 0});
}

Stats StateSim::FlowStatsAt(std::size_t director, std::string_view flow, base::Duration elapsed) const {
  return statsAt(director, flow, at(elapsed));
}

StateSim::point StateSim::at(base::Duration elapsed) const {
  // A negative elapsed time is clamped to 0, so the point never lies before the start.
  const std::int64_t step = opts_.stepTime.count(), t = std::max<std::int64_t>(elapsed.count(), 0);
  // A zero step time gives no position on the time line; the caller gets step 0.
  if (step <= 0) return {};
  // A 100ms step and 350ms elapsed give step 3 and 500000 millionths. The ratio is taken in
  // double, so the unit of Duration does not matter.
  return {t / step, static_cast<std::int64_t>(static_cast<double>(t % step) / static_cast<double>(step) * 1e6)};
}

StateSim::point StateSim::next(std::atomic<std::int64_t>& calls) const {
  // Time mode neither reads nor advances the call counter, so several calls within one step see
  // nearly the same counters.
  if (opts_.stepTime.count() > 0) return at(std::chrono::steady_clock::now() - start_);
  // fetch_add returns the value before the increment: the first call is step 0 and the next is
  // step 1. Concurrent calls each get a distinct step.
  return {calls.fetch_add(1), 0};
}

void StateSim::Inspect(const tolvane::api::StateInspectRequest& req,
                       std::map<std::string, tolvane::api::StateInspectResponse>* reply) {
  // One point serves the whole call, so every director and flow in the reply reflects the same
  // moment.
  const point p = next(inspectStep_);
  const auto flows = flowsOf(req.Flows);
  for (std::size_t d = 0; d < directors_.size(); d++) {
    // operator[] creates the director's entry, so every director appears even when the flow list
    // is empty.
    auto& r = (*reply)[directors_[d]];
    echo(req, &r);
    // Counters are keyed by flow name; a flow repeated in the request overwrites its own entry.
    for (const auto& f : flows) r.Stats[f] = statsAt(d, f, p);
  }
}

void StateSim::Stats(const tolvane::api::StateStatsRequest& req,
                     std::map<std::string, tolvane::api::StateStatsResponse>* reply) {
  // Has its own call counter, so Stats calls do not move Inspect's steps, and Inspect calls do not
  // move these.
  const point p = next(statsStep_);
  const auto flows = flowsOf(req.Flows);
  for (std::size_t d = 0; d < directors_.size(); d++) {
    auto& r = (*reply)[directors_[d]];
    echo(req, &r);
    // Unlike Inspect, folds all of a director's flows into one Stats with Merge, starting from the
    // reply's current value.
    for (const auto& f : flows) r.Stats = r.Stats.Merge(statsAt(d, f, p));
  }
}

void StateSim::ListKeys(const tolvane::api::StateListKeysRequest& req,
                        std::map<std::string, tolvane::api::StateListKeysResponse>* reply) const {
  // Echoes first so that each director has a reply even when it holds no keys; with no directors
  // the reply stays empty.
  for (const auto& name : directors_) echo(req, &(*reply)[name]);
  if (directors_.empty()) return;
  const auto n = directors_.size();
  for (std::int64_t k = 1; k <= opts_.keys; k++) {
    // Key k goes to index k mod n. With 3 directors, key-1 goes to director-2 and key-3 to
    // director-1.
    const auto owner = static_cast<std::size_t>(k) % n;
    (*reply)[directors_[owner]].Keys.push_back(keyName(k));
    // With overlap 3, key-3 and key-6 also go to the next index. This is skipped with one
    // director, whose next index would be the owner itself.
    if (opts_.overlap > 0 && k % opts_.overlap == 0 && n > 1) {
      (*reply)[directors_[(owner + 1) % n]].Keys.push_back(keyName(k));
    }
  }
}

void StateSim::ListItems(const tolvane::api::StateListItemsRequest& req,
                         std::map<std::string, tolvane::api::StateListItemsResponse>* reply) const {
  for (const auto& name : directors_) echo(req, &(*reply)[name]);
  if (directors_.empty()) return;
  const auto n = directors_.size();
  auto add = [&](std::size_t d, std::int64_t k) {
    // The hash part depends only on the seed and k, so directors holding the same key differ only
    // in the name prefix.
    std::string value = fmt::format("{}:{:016x}", directors_[d],
                                    hashOf(opts_.seed, "value", static_cast<std::uint64_t>(k)));
    (*reply)[directors_[d]].Items.emplace(keyName(k), std::move(value));
  };
  for (std::int64_t k = 1; k <= opts_.keys; k++) {
    const auto owner = static_cast<std::size_t>(k) % n;
    add(owner, k);
    // Uses the same placement as ListKeys, so both methods agree on which director holds which
    // key.
    if (opts_.overlap > 0 && k % opts_.overlap == 0 && n > 1) add((owner + 1) % n, k);
  }
}

base::Error RegisterStateMethods(Registry& r, const Config& cfg) {
  StateSimOptions opts;
  // The seed is read through a signed integer, because the reader fills int64 values, and is then
  // cast back to the unsigned field.
  std::int64_t seed = static_cast<std::int64_t>(opts.seed);
  if (base::Error err = cfg.NonNegativeInts({{"directors", &opts.directors},
                                             {"flows", &opts.flows},
                                             {"keys", &opts.keys},
                                             {"overlap", &opts.overlap},
                                             {"seed", &seed}})) {
    return err;
  }
  opts.seed = static_cast<std::uint64_t>(seed);
  // Set only when the flag is given; otherwise the zero default keeps one step per call.
  if (cfg.Has("step-time")) {
    const std::string text = cfg.String("step-time");
    auto [d, err] = base::ParseDuration(text);
    if (err) return base::Errorf("invalid value {} for flag --step-time: {}", base::Quote(text), base::Wrap(err));
    // A negative step time is refused here; a step time of zero means one step per call.
    if (d.count() < 0)
      return base::Errorf("invalid value {} for flag --step-time: must not be negative", base::Quote(text));
    opts.stepTime = d;
  }
  // Every handler captures this same StateSim, so all calls of the four methods share its step
  // counters and start time.
  auto sim = std::make_shared<StateSim>(opts);
  using namespace tolvane::api;
  r.Add<StateInspectRequest, std::map<std::string, StateInspectResponse>>(
      "State.Inspect", [sim](const StateInspectRequest& req, auto* reply) {
        sim->Inspect(req, reply);
        // The simulation has no failure path, so each handler returns an empty Error.
        return base::Error();
      });
  r.Add<StateStatsRequest, std::map<std::string, StateStatsResponse>>("State.Stats",
                                                                      [sim](const StateStatsRequest& req, auto* reply) {
                                                                        sim->Stats(req, reply);
                                                                        return base::Error();
                                                                      });
  r.Add<StateListKeysRequest, std::map<std::string, StateListKeysResponse>>(
      "State.ListKeys", [sim](const StateListKeysRequest& req, auto* reply) {
        sim->ListKeys(req, reply);
        return base::Error();
      });
  r.Add<StateListItemsRequest, std::map<std::string, StateListItemsResponse>>(
      "State.ListItems", [sim](const StateListItemsRequest& req, auto* reply) {
        sim->ListItems(req, reply);
        return base::Error();
      });
  return {};
}

std::span<const Setting> StateSettings() {
  // Static storage, so the returned span stays valid after the call.
  static constexpr Setting kSettings[] = {
      {"flows", "N",
       "flows of a job whose request names none: flow-1 to flow-N, numbered to the width of N (flow-01 with 10 or "
       "more)",
       "4"},
      {"keys", "N", "cache keys key-1 to key-N, numbered to the width of N, spread over the directors", "20"},
      {"overlap", "N", "every N-th key is held by the next director too; 0: none", "5"},
      {"step-time", "D",
       "0s: each State.Inspect or State.Stats call moves its counters one step on; 1s: one step "
       "a second of wall-clock time, so that printed rates do not depend on --period",
       "0s"},
  };
  return kSettings;
}

}  // namespace tvtesting
