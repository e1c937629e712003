// Base64 encode/decode and the ASCII checks, AVX2 kernels against the scalar paths, on
// 64 B, 4 KiB and 1 MiB inputs. Compare the Vector/x and Scalar/x lines of one run.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "simd/ascii/ascii.h"
#include "simd/base64/base64.h"
#include "simd/cpu/cpu.h"

namespace {

using simd::base64::Encoding;

// The generator is reseeded with 1 on every call, so a given n always yields the same bytes and
// the vector and scalar runs see equal input.
std::vector<std::uint8_t> RandomBytes(std::size_t n) {
  std::mt19937 rng(1);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

// The zeroed features are in force only while NewEncoding runs; the Encode and Decode loops run
// after this scope has ended.
Encoding Make(bool vector) {
  if (vector) return simd::base64::NewEncoding(simd::base64::kStdAlphabet);
  simd::cpu::ScopedFeatures none(0, 0, 0);
  return simd::base64::NewEncoding(simd::base64::kStdAlphabet);
}

void Encode(benchmark::State& state, bool vector) {
  Encoding enc = Make(vector);
  // A run skipped here never enters the timed loop.
  if (vector && !enc.VectorEncode()) state.SkipWithError("no AVX2 on this processor");
  auto src = RandomBytes(static_cast<std::size_t>(state.range(0)));
  std::string dst(enc.EncodedLen(src.size()), '\0');
  for (auto _ : state) {
    enc.Encode(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void Decode(benchmark::State& state, bool vector) {
  Encoding enc = Make(vector);
  if (vector && !enc.VectorDecode()) state.SkipWithError("no AVX2 on this processor");
  // An input of range / 4 * 3 bytes encodes to about range characters. For example, 4096 gives
  // 3072 bytes and 4096 characters, which is why throughput is counted on the text.
  auto src = RandomBytes(static_cast<std::size_t>(state.range(0)) / 4 * 3);
  std::string text = enc.EncodeToString(src);
  std::vector<std::uint8_t> dst(enc.DecodedLen(text.size()));
  for (auto _ : state) {
    auto r = enc.Decode(dst.data(), text.data(), text.size());
    benchmark::DoNotOptimize(r.value);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

std::string PrintableText(std::size_t n) {
  std::mt19937 rng(2);
  std::string s(n, ' ');
  // Only codes 0x20 to 0x7E are produced, so both checks succeed and have to read the whole
  // string.
  for (char& c : s) c = static_cast<char>(0x20 + rng() % 95);
  return s;
}

void Ascii(benchmark::State& state, bool vector, bool print) {
  if (vector && !(simd::cpu::X86() & simd::cpu::x86::AVX2)) state.SkipWithError("no AVX2 on this processor");
  std::string s = PrintableText(static_cast<std::size_t>(state.range(0)));
  // Unlike in Make, this override spans the timed loop, so every check runs under it. The scalar
  // runs clear only the x86 features and pass the ARM ones through unchanged.
  simd::cpu::ScopedFeatures features(vector ? simd::cpu::X86() : 0, simd::cpu::ARM(), simd::cpu::ARM64());
  for (auto _ : state) {
    bool ok = print ? simd::ascii::ValidPrintString(s) : simd::ascii::ValidString(s);
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Every benchmark below runs once per size.
void Sizes(benchmark::internal::Benchmark* b) { b->Arg(64)->Arg(4 << 10)->Arg(1 << 20); }

BENCHMARK_CAPTURE(Encode, Vector, true)->Apply(Sizes);
BENCHMARK_CAPTURE(Encode, Scalar, false)->Apply(Sizes);
BENCHMARK_CAPTURE(Decode, Vector, true)->Apply(Sizes);
BENCHMARK_CAPTURE(Decode, Scalar, false)->Apply(Sizes);
BENCHMARK_CAPTURE(Ascii, ValidStringVector, true, false)->Apply(Sizes);
BENCHMARK_CAPTURE(Ascii, ValidStringScalar, false, false)->Apply(Sizes);
BENCHMARK_CAPTURE(Ascii, ValidPrintStringVector, true, true)->Apply(Sizes);
BENCHMARK_CAPTURE(Ascii, ValidPrintStringScalar, false, true)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
