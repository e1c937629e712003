// The S2 block codec against libsnappy on 64 KiB and 4 MiB of text-like and random
// bytes (the stream adapters are in codecs_bench.cc):
//   Block/Decode/{S2,Snappy}/...   our block decoder and RawUncompress on the same
//                                  libsnappy blocks
//   Block/Decode/S2Native/...      our decoder on our own default-level blocks
//   Block/Encode/{S2Default,S2Better,S2Best,Snappy}/...   one block of the whole input;
//                                  "ratio" is its size over the input's
//   Paired/{Decode,EncodeDefault,EncodeBetter,EncodeBest}/...   ours and libsnappy's call
//                                  in turns, each timed on its own, so that a busy
//                                  machine loads both alike: s2_MBps, snappy_MBps and
//                                  s2_over_snappy, our time over libsnappy's
// Compare bytes_per_second of lines with the same data and size in one run.
#include <benchmark/benchmark.h>
#include <snappy.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>

#include "felsward/encoding/encodingtest/samples.h"
#include "felsward/encoding/s2/block.h"

namespace {

namespace s2 = felsward::encoding::s2;
namespace samples = felsward::encoding::encodingtest;

std::string Data(bool text, std::size_t n) { return text ? samples::TextLike(n) : samples::Random(n); }

void Report(benchmark::State& state, std::size_t in, std::size_t out) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in));
  state.counters["ratio"] = static_cast<double>(out) / static_cast<double>(in);
}

void BlockDecode(benchmark::State& state, bool text, std::size_t n, bool ours, bool native) {
  std::string src = Data(text, n), block(s2::MaxEncodedLen(n), '\0');
  if (native) {
    block.resize(s2::EncodeBlock(block.data(), src));
  } else {
    snappy::Compress(src.data(), src.size(), &block);
  }
  std::string dst(n, '\0');
  for (auto _ : state) {
    if (ours) {
      if (auto err = s2::DecodeBlock(block, dst.data(), n)) state.SkipWithError(err.Text().c_str());
    } else if (!snappy::RawUncompress(block.data(), block.size(), dst.data())) {
      state.SkipWithError("RawUncompress failed");
    }
    benchmark::DoNotOptimize(dst.data());
  }
  if (dst != src) state.SkipWithError("decoded bytes differ");
  Report(state, n, block.size());
}

// level -1 is libsnappy's RawCompress.
void BlockEncode(benchmark::State& state, bool text, std::size_t n, int level) {
  std::string src = Data(text, n), dst(std::max(s2::MaxEncodedLen(n), snappy::MaxCompressedLength(n)), '\0');
  std::size_t len = 0;
  for (auto _ : state) {
    if (level < 0) {
      snappy::RawCompress(src.data(), n, dst.data(), &len);
    } else {
      len = s2::EncodeBlock(dst.data(), src, static_cast<s2::Level>(level));
    }
    benchmark::DoNotOptimize(dst.data());
  }
  Report(state, n, len);
}

// Our call and libsnappy's on the same input in turns; level -1 decodes the same
// libsnappy block with both, other levels encode.
void Paired(benchmark::State& state, bool text, std::size_t n, int level) {
  const std::string src = Data(text, n);
  std::string block, dst(std::max(s2::MaxEncodedLen(n), snappy::MaxCompressedLength(n)), '\0');
  snappy::Compress(src.data(), src.size(), &block);
  std::function<void()> ours, theirs;
  if (level < 0) {
    ours = [&] { base::Ignore(s2::DecodeBlock(block, dst.data(), n)); };  // checked below
    theirs = [&] { snappy::RawUncompress(block.data(), block.size(), dst.data()); };
  } else {
    ours = [&] { benchmark::DoNotOptimize(s2::EncodeBlock(dst.data(), src, static_cast<s2::Level>(level))); };
    theirs = [&] {
      std::size_t len;
      snappy::RawCompress(src.data(), n, dst.data(), &len);
    };
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration to{}, tt{};
  bool oursFirst = true;
  for (auto _ : state) {
    for (bool mine : oursFirst ? std::array{true, false} : std::array{false, true}) {
      const auto t0 = Clock::now();
      (mine ? ours : theirs)();
      (mine ? to : tt) += Clock::now() - t0;
    }
    oursFirst = !oursFirst;
  }
  if (level < 0 && (s2::DecodeBlock(block, dst.data(), n) || dst.compare(0, n, src) != 0)) {
    state.SkipWithError("decoded bytes differ");
  }
  auto mbps = [&](Clock::duration t) {
    return static_cast<double>(state.iterations() * n) / 1e6 / std::chrono::duration<double>(t).count();
  };
  state.counters["s2_MBps"] = mbps(to);
  state.counters["snappy_MBps"] = mbps(tt);
  state.counters["s2_over_snappy"] = std::chrono::duration<double>(to) / std::chrono::duration<double>(tt);
}

}  // namespace

int main(int argc, char** argv) {
  for (bool text : {true, false}) {
    for (std::size_t n : {std::size_t{64} << 10, std::size_t{4} << 20}) {
      std::string tail = std::string(text ? "/Text/" : "/Random/") + std::to_string(n);
      auto add = [&](const std::string& name, auto fn, auto... args) {
        benchmark::RegisterBenchmark((name + tail).c_str(), fn, text, n, args...);
      };
      add("Block/Decode/S2", BlockDecode, true, false);
      add("Block/Decode/Snappy", BlockDecode, false, false);
      add("Block/Decode/S2Native", BlockDecode, true, true);
      add("Block/Encode/S2Default", BlockEncode, 0);
      add("Block/Encode/S2Better", BlockEncode, 1);
      add("Block/Encode/S2Best", BlockEncode, 2);
      add("Block/Encode/Snappy", BlockEncode, -1);
      add("Paired/Decode", Paired, -1);
      add("Paired/EncodeDefault", Paired, 0);
      add("Paired/EncodeBetter", Paired, 1);
      add("Paired/EncodeBest", Paired, 2);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
