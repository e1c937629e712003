// Decimal text of packet identifiers against a plain unsigned __int128 conversion, on
// the same values: formatting and parsing per call. Compare the ID/x and Int128/x
// lines of one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tolvane/packet/id.h"

namespace {

using u128 = unsigned __int128;

// Mixed widths, as identifiers in replies have: small counters to full 128-bit values.
std::vector<u128> Values() {
  // A fixed seed gives every run and every benchmark in this file the same 1024 values, so the ID
  // and Int128 lines measure identical inputs.
  std::mt19937_64 rng(42);
  std::vector<u128> v;
  for (int i = 0; i < 1024; i++) {
    // bits falls in 1..128. For example, bits 5 keeps x & 31, a value below 32. The 128 case is
    // taken apart because shifting a 128-bit one by 128 is undefined.
    int bits = 1 + static_cast<int>(rng() % 128);
    u128 x = static_cast<u128>(rng()) << 64 | rng();
    v.push_back(bits == 128 ? x : x & ((static_cast<u128>(1) << bits) - 1));
  }
  return v;
}

// Digits are written backward from the end of buf. For 305 the buffer ends '3','0','5', and the
// result starts at p. The do-while emits "0" for zero, and 40 bytes exceed the 39 digits of the
// largest 128-bit value.
std::string ReferenceFormat(u128 v) {
  char buf[40];
  char* p = buf + sizeof buf;
  do {
    *--p = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  } while (v != 0);
  return std::string(p, buf + sizeof buf);
}

// An empty string returns true with *out set to 0. Any non-digit rejects the whole string without
// writing *out.
bool ReferenceParse(const std::string& s, u128* out) {
  u128 v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  *out = v;
  return true;
}

void ID_Format(benchmark::State& state) {
  std::vector<tolvane::packet::ID> ids;
  for (u128 v : Values()) {
    // The 128-bit value is split into its high and low 64-bit halves, in that argument order.
    ids.push_back(tolvane::packet::ID::FromUint128(static_cast<std::uint64_t>(v >> 64), static_cast<std::uint64_t>(v)));
  }
  std::size_t i = 0;
  for (auto _ : state) {
    // i++ & 1023 cycles through the vector without a bounds check, which relies on Values()
    // returning exactly 1024 entries.
    std::string s = ids[i++ & 1023].String();
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(ID_Format);

void Int128_Format(benchmark::State& state) {
  auto values = Values();
  std::size_t i = 0;
  for (auto _ : state) {
    std::string s = ReferenceFormat(values[i++ & 1023]);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(Int128_Format);

void ID_Parse(benchmark::State& state) {
  std::vector<std::string> texts;
  // Both parse benchmarks read texts made by ReferenceFormat, so they parse the same strings.
  for (u128 v : Values()) texts.push_back(ReferenceFormat(v));
  std::size_t i = 0;
  for (auto _ : state) {
    auto r = tolvane::packet::ParseID(texts[i++ & 1023]);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(ID_Parse);

void Int128_Parse(benchmark::State& state) {
  std::vector<std::string> texts;
  for (u128 v : Values()) texts.push_back(ReferenceFormat(v));
  std::size_t i = 0;
  for (auto _ : state) {
    u128 v;
    bool ok = ReferenceParse(texts[i++ & 1023], &v);
    // Both the result and the value go through DoNotOptimize so the parse cannot be dropped as
    // unused.
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(Int128_Parse);

}  // namespace

BENCHMARK_MAIN();
