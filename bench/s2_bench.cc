// The S2 and snappy codecs against raw libsnappy calls, on 64 KiB and 4 MiB of text-like
// and of random bytes:
//   Block/Decode/{S2,Snappy}/...    our block decoder and RawUncompress on the same
//                                   libsnappy blocks
//   Block/Decode/S2Native/...       our decoder on our own default-level blocks
//   Block/Encode/{S2Default,S2Better,S2Best,Snappy}/...   block encoders; "ratio" is
//                                   compressed size over input size
//   Stream/{s2,snappy}/{Compress,Decompress}/...  the registry's codecs (framing, CRC,
//                                   256 KiB or 64 KiB blocks) beside
//   Raw/Snappy/{Compress,Uncompress}/...          one libsnappy call on the whole input
// Compare bytes_per_second of lines with the same data and size in one run.
#include <benchmark/benchmark.h>
#include <snappy.h>

#include <string>

#include "base/io.h"
#include "felsward/encoding/s2/block.h"
#include "felsward/encoding/s2/s2.h"
#include "felsward/encoding/s2/samples.h"
#include "felsward/encoding/snappy/snappy.h"

namespace {

namespace s2 = felsward::encoding::s2;
namespace enc = felsward::encoding;

std::string Data(bool text, std::size_t n) { return text ? s2::samples::Text(n) : s2::samples::Random(n); }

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

void StreamCompress(benchmark::State& state, bool text, std::size_t n, enc::Code code) {
  std::string src = Data(text, n);
  base::StringStreamWriter out;
  auto e = code.NewEncoder(&out);
  for (auto _ : state) {
    out.str().clear();
    e->Reset(&out);
    if (auto [k, err] = e->Write(src.data(), n); err) state.SkipWithError(err.Text().c_str());
    if (auto err = e->Close()) state.SkipWithError(err.Text().c_str());
  }
  Report(state, n, out.str().size());
}

void StreamDecompress(benchmark::State& state, bool text, std::size_t n, enc::Code code) {
  std::string src = Data(text, n);
  base::StringStreamWriter out;
  auto e = code.NewEncoder(&out);
  base::Ignore(e->Write(src.data(), n));  // checked below through the decoded bytes
  base::Ignore(e->Close());
  std::string dst(n, '\0');
  base::StringReader in(out.str());
  auto d = code.NewDecoder(&in);
  for (auto _ : state) {
    in = base::StringReader(out.str());
    d->Reset(&in);
    std::size_t got = 0;
    for (;;) {
      auto [k, err] = d->Read(dst.data() + got, n - got);
      got += k;
      if (err || got == n) break;
    }
    benchmark::DoNotOptimize(dst.data());
  }
  if (dst != src) state.SkipWithError("decoded bytes differ");
  Report(state, n, out.str().size());
}

void RawCompress(benchmark::State& state, bool text, std::size_t n) { BlockEncode(state, text, n, -1); }

void RawUncompress(benchmark::State& state, bool text, std::size_t n) { BlockDecode(state, text, n, false, false); }

void Register() {
  s2::Init();
  felsward::encoding::snappy::Init();
  for (bool text : {true, false}) {
    for (std::size_t n : {std::size_t{64} << 10, std::size_t{4} << 20}) {
      std::string tail = std::string(text ? "Text/" : "Random/") + std::to_string(n);
      auto add = [&](const std::string& name, auto fn, auto... args) {
        benchmark::RegisterBenchmark((name + "/" + tail).c_str(), fn, text, n, args...);
      };
      add("Block/Decode/S2", BlockDecode, true, false);
      add("Block/Decode/Snappy", BlockDecode, false, false);
      add("Block/Decode/S2Native", BlockDecode, true, true);
      add("Block/Encode/S2Default", BlockEncode, 0);
      add("Block/Encode/S2Better", BlockEncode, 1);
      add("Block/Encode/S2Best", BlockEncode, 2);
      add("Block/Encode/Snappy", BlockEncode, -1);
      add("Stream/s2/Compress", StreamCompress, s2::kCode);
      add("Stream/s2/Decompress", StreamDecompress, s2::kCode);
      add("Stream/snappy/Compress", StreamCompress, felsward::encoding::snappy::kCode);
      add("Stream/snappy/Decompress", StreamDecompress, felsward::encoding::snappy::kCode);
      add("Raw/Snappy/Compress", RawCompress);
      add("Raw/Snappy/Uncompress", RawUncompress);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
