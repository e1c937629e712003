// The interning cache under 1, 4 and 8 threads, every load a hit: all threads loading
// the same 1000 texts, or each thread its own 1000. Beside it, the same loads through a
// map under one std::shared_mutex, the plain read-write lock that the cache's striped
// lock replaces. Compare items_per_second across thread counts (scaling) and between the
// two locks; run with real time (UseRealTime), so the figures are throughput. The
// Control lines (a hash of the text, nothing shared) show what the machine itself allows.
#include <benchmark/benchmark.h>

#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "tolvane/internal/strcache/cache.h"

namespace {

using tolvane::internal::strcache::Cache;
using tolvane::internal::strcache::String;

constexpr int kTexts = 1000;
constexpr int kMaxThreads = 8;

// Job-like names of 16 to 40 bytes; set t of kMaxThreads + 1 (the last one is shared).
const std::vector<std::vector<std::string>>& TextSets() {
  static const auto* sets = [] {
    auto* s = new std::vector<std::vector<std::string>>(kMaxThreads + 1);
    for (int t = 0; t <= kMaxThreads; t++) {
      for (int i = 0; i < kTexts; i++) {
        (*s)[t].push_back("flow-" + std::to_string(t) + "-fetch-orders-" +
                          std::string(static_cast<std::size_t>(i % 24), 'x') + std::to_string(i));
      }
    }
    return s;
  }();
  return *sets;
}

const std::vector<std::string>& TextsFor(const benchmark::State& state, bool shared) {
  return TextSets()[shared ? kMaxThreads : static_cast<std::size_t>(state.thread_index())];
}

Cache& WarmCache() {
  static Cache* cache = [] {
    auto* c = new Cache(10000);
    for (const auto& set : TextSets()) {
      for (const auto& t : set) c->Load(t);
    }
    return c;
  }();
  return *cache;
}

// The plain lock, for comparison: one shared_mutex over one map.
struct SharedMutexMap {
  std::shared_mutex mu;
  std::unordered_map<std::string_view, String> map;
  String Load(std::string_view key) {
    std::shared_lock lock(mu);
    auto it = map.find(key);
    return it == map.end() ? String() : it->second;
  }
};

SharedMutexMap& WarmMap() {
  static SharedMutexMap* m = [] {
    auto* m = new SharedMutexMap;
    for (const auto& set : TextSets()) {
      for (const auto& t : set) {
        String s(t);
        m->map.emplace(s.view(), s);
      }
    }
    return m;
  }();
  return *m;
}

template <class Loader>
void RunLoads(benchmark::State& state, Loader& loader, bool shared) {
  const auto& texts = TextsFor(state, shared);
  // Threads start at different points of the shared list, as independent decoders would.
  std::size_t i = static_cast<std::size_t>(state.thread_index()) * 127;
  for (auto _ : state) {
    auto s = loader.Load(texts[i++ % kTexts]);
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations());
}

void Cache_Hits_SameTexts(benchmark::State& state) { RunLoads(state, WarmCache(), true); }
void Cache_Hits_OwnTexts(benchmark::State& state) { RunLoads(state, WarmCache(), false); }
void SharedMutex_Hits_SameTexts(benchmark::State& state) { RunLoads(state, WarmMap(), true); }
void SharedMutex_Hits_OwnTexts(benchmark::State& state) { RunLoads(state, WarmMap(), false); }

// The ceiling of the machine: the hash of the text and nothing shared.
struct HashOnly {
  std::size_t Load(std::string_view key) { return std::hash<std::string_view>()(key); }
};
void Control_HashOnly(benchmark::State& state) {
  HashOnly h;
  RunLoads(state, h, true);
}

BENCHMARK(Control_HashOnly)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(Cache_Hits_SameTexts)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(Cache_Hits_OwnTexts)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(SharedMutex_Hits_SameTexts)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(SharedMutex_Hits_OwnTexts)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

// Misses: a cache of 1000 entries cycling through 9000 texts evicts on every load.
void Cache_Misses(benchmark::State& state) {
  static Cache* cache = new Cache(1000);
  const auto& sets = TextSets();
  std::size_t i = static_cast<std::size_t>(state.thread_index()) * 977;
  for (auto _ : state) {
    std::size_t k = i++ % (sets.size() * kTexts);
    String s = cache->Load(sets[k / kTexts][k % kTexts]);
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Cache_Misses)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
