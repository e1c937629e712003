// The tokenizer's value scan against RapidJSON's reader validating the same bytes (a
// handler that accepts every event), on two service replies: "State.Inspect" (objects
// and integers) and "State.ListItems" (strings, some escaped or non-ASCII). Compare the
// Tokenizer/x and RapidJSON/x lines (bytes_per_second) of one run; the SSE2 lines are the
// tokenizer with the processor features cleared (the classifier for processors without
// AVX2).
#include <benchmark/benchmark.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <random>
#include <string>

#include "encoding/json/internal/token.h"
#include "simd/cpu/cpu.h"

namespace {

std::string InspectReply() {
  std::mt19937_64 rng(7);
  std::string s = "{";
  for (int d = 0; d < 8; ++d) {
    if (d) s += ",";
    s += "\"director-" + std::to_string(d) + ".tolvane.internal:4771\":{\"JobName\":\"ingest-orders\",";
    s += "\"JobType\":\"stream\",\"Flows\":[";
    for (int f = 0; f < 30; ++f) s += (f ? ",\"flow-" : "\"flow-") + std::to_string(f) + "\"";
    s += "],\"Stats\":{";
    for (int f = 0; f < 30; ++f) {
      if (f) s += ",";
      s += "\"flow-" + std::to_string(f) + "\":{";
      const char* names[] = {"Size", "Items",  "Inserts",       "Lookups",   "Evictions",
                             "Hits", "Misses", "ValueTooLarge", "Namespaces"};
      for (int i = 0; i < 9; ++i) {
        if (i) s += ",";
        s += std::string("\"") + names[i] + "\":" + std::to_string(rng() >> (rng() % 60));
      }
      s += "}";
    }
    s += "}}";
  }
  return s + "}";
}

std::string ItemsReply() {
  std::mt19937 rng(8);
  std::string s = "{";
  for (int d = 0; d < 4; ++d) {
    if (d) s += ",";
    s += "\"director-" + std::to_string(d) + "\":{\"JobName\":\"ingest-orders\",\"JobType\":\"stream\",";
    s += "\"Flows\":null,\"Items\":{";
    for (int i = 0; i < 200; ++i) {
      if (i) s += ",";
      s += "\"order/" + std::to_string(rng()) + "\":\"";
      switch (i % 4) {
        case 0:
          s += "{\\\"customer\\\":\\\"Zo\\u00eb\\\",\\\"total\\\":" + std::to_string(rng() % 10000) + "}";
          break;
        case 1:
          s += "caf\xc3\xa9 cr\xc3\xa8me, rue de la Paix " + std::to_string(rng() % 100);
          break;
        default:
          s += "status=shipped carrier=post tracking=" + std::to_string(rng());
          break;
      }
      s += "\"";
    }
    s += "}}";
  }
  return s + "}";
}

const std::string& Payload(int which) {
  static const std::string inspect = InspectReply(), items = ItemsReply();
  return which == 0 ? inspect : items;
}

// As the entry points do: the input-wide hints once per input, then one value scan.
void Tokenizer(benchmark::State& state, int which, bool hints) {
  const std::string& in = Payload(which);
  for (auto _ : state) {
    encoding::json::internal::decoder d{hints ? encoding::json::internal::internalParseFlags(in) : 0};
    encoding::json::internal::Token t = d.parseValue(in);
    if (t.err) state.SkipWithError(t.err.Text().c_str());
    benchmark::DoNotOptimize(t.value.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(in.size()));
}

void TokenizerSSE2(benchmark::State& state, int which) {
  simd::cpu::ScopedFeatures none(0, 0, 0);
  Tokenizer(state, which, true);
}

void RapidJSON(benchmark::State& state, int which) {
  const std::string& in = Payload(which);
  for (auto _ : state) {
    rapidjson::Reader reader;
    rapidjson::MemoryStream ms(in.data(), in.size());
    rapidjson::BaseReaderHandler<> handler;
    reader.Parse<rapidjson::kParseDefaultFlags>(ms, handler);
    if (reader.HasParseError()) state.SkipWithError("rapidjson rejected the payload");
    benchmark::DoNotOptimize(reader.GetErrorOffset());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(in.size()));
}

BENCHMARK_CAPTURE(Tokenizer, Inspect, 0, true);
BENCHMARK_CAPTURE(Tokenizer, InspectNoHints, 0, false);
BENCHMARK_CAPTURE(TokenizerSSE2, Inspect, 0);
BENCHMARK_CAPTURE(RapidJSON, Inspect, 0);
BENCHMARK_CAPTURE(Tokenizer, ListItems, 1, true);
BENCHMARK_CAPTURE(Tokenizer, ListItemsNoHints, 1, false);
BENCHMARK_CAPTURE(TokenizerSSE2, ListItems, 1);
BENCHMARK_CAPTURE(RapidJSON, ListItems, 1);

}  // namespace

BENCHMARK_MAIN();
