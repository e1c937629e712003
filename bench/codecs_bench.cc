// The codec adapters against the raw library calls with the same settings, on 64 KiB and
// 4 MiB of text-like and random bytes, compressing and decompressing:
//   Compress/<codec>/<Adapter|Raw>/<text|random>/<size>, Decompress/... likewise.
// bytes_per_second counts input bytes for compression and output bytes for
// decompression; the "ratio" counter is compressed size over input size. Both ways of
// decompressing read the adapter's stream. The Paired lines run the two in turns and
// report adapter_over_raw, the adapter's time over the raw call's. A codec joins
// with one row of kCodecs: its Encoding and its raw calls.
#define ZLIB_CONST
#include <benchmark/benchmark.h>
#include <lz4frame.h>
#include <snappy.h>
#include <zlib.h>
#include <zstd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/io.h"
#include "felsward/encoding/encodingtest/samples.h"
#include "felsward/encoding/gzip/gzip.h"
#include "felsward/encoding/lz4/lz4.h"
#include "felsward/encoding/plain/plain.h"
#include "felsward/encoding/s2/block.h"
#include "felsward/encoding/s2/s2.h"
#include "felsward/encoding/snappy/snappy.h"
#include "felsward/encoding/zstd/zstd.h"

namespace {

namespace enc = felsward::encoding;

// The raw calls of one codec: whole buffers in one call, library contexts made once.
struct RawCalls {
  // Compresses src into dst (sized by the caller to bound(src.size())); the size.
  std::function<std::size_t(std::string_view src, char* dst, std::size_t cap)> compress;
  std::function<std::size_t(std::size_t n)> bound;
  // Decompresses src into dst, whose size is the original's; the size.
  std::function<std::size_t(std::string_view src, char* dst, std::size_t cap)> decompress;
};

struct CodecRow {
  std::string name;
  const enc::Encoding* codec;
  RawCalls raw;
};

[[noreturn]] void Die(const std::string& what) {
  fprintf(stderr, "bench_codecs: %s\n", what.c_str());
  std::abort();
}

RawCalls PlainCalls() {
  auto copy = [](std::string_view src, char* dst, std::size_t) {
    std::memcpy(dst, src.data(), src.size());
    return src.size();
  };
  return {copy, [](std::size_t n) { return n; }, copy};
}

// zlib at the adapter's default level (-1), gzip wrapping.
RawCalls GzipCalls() {
  static z_stream* d = [] {
    auto* z = new z_stream{};
    if (deflateInit2(z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) Die("deflateInit2");
    return z;
  }();
  static z_stream* i = [] {
    auto* z = new z_stream{};
    if (inflateInit2(z, 31) != Z_OK) Die("inflateInit2");
    return z;
  }();
  auto run = [](z_stream* z, bool deflating, std::string_view src, char* dst, std::size_t cap) {
    deflating ? deflateReset(z) : inflateReset(z);
    z->next_in = reinterpret_cast<const Bytef*>(src.data());
    z->avail_in = static_cast<uInt>(src.size());
    z->next_out = reinterpret_cast<Bytef*>(dst);
    z->avail_out = static_cast<uInt>(cap);
    int rc = deflating ? deflate(z, Z_FINISH) : inflate(z, Z_FINISH);
    if (rc != Z_STREAM_END) Die("zlib");
    return cap - z->avail_out;
  };
  return {[run](std::string_view s, char* p, std::size_t c) { return run(d, true, s, p, c); },
          [](std::size_t n) { return deflateBound(d, n) + 64; },
          [run](std::string_view s, char* p, std::size_t c) { return run(i, false, s, p, c); }};
}

// libzstd one-shot calls with the adapter's default settings: level 3, 256 KiB window,
// no checksum.
RawCalls ZstdCalls() {
  static ZSTD_CCtx* c = [] {
    ZSTD_CCtx* x = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(x, ZSTD_c_compressionLevel, enc::zstd::LibraryLevel(2));
    ZSTD_CCtx_setParameter(x, ZSTD_c_windowLog, 18);
    ZSTD_CCtx_setParameter(x, ZSTD_c_checksumFlag, 0);
    return x;
  }();
  static ZSTD_DCtx* d = ZSTD_createDCtx();
  return {[](std::string_view s, char* p, std::size_t cap) {
            std::size_t n = ZSTD_compress2(c, p, cap, s.data(), s.size());
            if (ZSTD_isError(n)) Die(ZSTD_getErrorName(n));
            return n;
          },
          [](std::size_t n) { return ZSTD_compressBound(n); },
          [](std::string_view s, char* p, std::size_t cap) {
            std::size_t n = ZSTD_decompressDCtx(d, p, cap, s.data(), s.size());
            if (ZSTD_isError(n)) Die(ZSTD_getErrorName(n));
            return n;
          }};
}

// liblz4 frames with the adapter's settings: 256 KiB independent blocks, content checksum,
// the fast level.
RawCalls Lz4Calls() {
  static LZ4F_preferences_t prefs = [] {
    LZ4F_preferences_t p{};
    p.frameInfo.blockSizeID = LZ4F_max256KB;
    p.frameInfo.blockMode = LZ4F_blockIndependent;
    p.frameInfo.contentChecksumFlag = LZ4F_contentChecksumEnabled;
    return p;
  }();
  static LZ4F_dctx* d = [] {
    LZ4F_dctx* x = nullptr;
    if (LZ4F_isError(LZ4F_createDecompressionContext(&x, LZ4F_VERSION))) Die("LZ4F dctx");
    return x;
  }();
  return {[](std::string_view s, char* p, std::size_t cap) {
            std::size_t n = LZ4F_compressFrame(p, cap, s.data(), s.size(), &prefs);
            if (LZ4F_isError(n)) Die(LZ4F_getErrorName(n));
            return n;
          },
          [](std::size_t n) { return LZ4F_compressFrameBound(n, &prefs); },
          [](std::string_view s, char* p, std::size_t cap) {
            std::size_t got = cap, took = s.size();
            std::size_t rc = LZ4F_decompress(d, p, &got, s.data(), &took, nullptr);
            if (rc != 0) Die("LZ4F_decompress");
            return got;
          }};
}

// The data chunks of a snappy or S2 stream decoded one after another into dst, without
// checksums: what the adapters do, less their reading, checking and copying.
template <class DecodeBlock>
std::size_t DecodeChunks(std::string_view s, char* dst, std::size_t cap, DecodeBlock decode) {
  std::size_t got = 0;
  for (std::size_t p = 0; p + 4 <= s.size();) {
    const auto type = static_cast<unsigned char>(s[p]);
    std::size_t len = static_cast<unsigned char>(s[p + 1]) | static_cast<unsigned char>(s[p + 2]) << 8 |
                      static_cast<std::size_t>(static_cast<unsigned char>(s[p + 3])) << 16;
    std::string_view body = s.substr(p + 4, len);
    if (type == 0x00) {
      got += decode(body.substr(4), dst + got, cap - got);
    } else if (type == 0x01) {
      std::memcpy(dst + got, body.data() + 4, body.size() - 4);
      got += body.size() - 4;
    }
    p += 4 + len;
  }
  return got;
}

std::size_t SnappyCompress(std::string_view s, char* p, std::size_t) {
  std::size_t n;
  snappy::RawCompress(s.data(), s.size(), p, &n);
  return n;
}

// libsnappy on the whole buffer; decompression is RawUncompress on each block of the
// adapter's stream.
RawCalls SnappyCalls() {
  return {SnappyCompress, [](std::size_t n) { return snappy::MaxCompressedLength(n); },
          [](std::string_view s, char* dst, std::size_t cap) {
            return DecodeChunks(s, dst, cap, [](std::string_view b, char* d, std::size_t room) {
              std::size_t n;
              if (!snappy::GetUncompressedLength(b.data(), b.size(), &n) || n > room ||
                  !snappy::RawUncompress(b.data(), b.size(), d)) {
                Die("snappy block");
              }
              return n;
            });
          }};
}

// libsnappy on the whole buffer; decompression is this code's block decoder on each
// block of the adapter's stream, whose repeat codes libsnappy does not read.
RawCalls S2Calls() {
  return {SnappyCompress, [](std::size_t n) { return snappy::MaxCompressedLength(n); },
          [](std::string_view s, char* dst, std::size_t cap) {
            return DecodeChunks(s, dst, cap, [](std::string_view b, char* d, std::size_t room) {
              auto [h, err] = enc::s2::ReadBlockHeader(b);
              if (err || h.decodedLen > room || enc::s2::DecodeBlock(b, d, h.decodedLen)) Die("s2 block");
              return h.decodedLen;
            });
          }};
}

const std::vector<CodecRow>& Codecs() {
  static const auto* rows = new std::vector<CodecRow>{
      {"plain", new enc::plain::Encoding(), PlainCalls()},
      {"gzip", new enc::gzip::Encoding(), GzipCalls()},
      {"snappy", new enc::snappy::Encoding(), SnappyCalls()},
      {"zstd", new enc::zstd::Encoding(), ZstdCalls()},
      {"s2", new enc::s2::Encoding(), S2Calls()},
      {"lz4", new enc::lz4::Encoding(), Lz4Calls()},
  };
  return *rows;
}

struct Input {
  std::string name;
  std::string data;
};

std::vector<Input> Inputs() {
  std::vector<Input> in;
  for (std::size_t size : {std::size_t{64} << 10, std::size_t{4} << 20}) {
    in.push_back({"text/" + std::to_string(size), enc::encodingtest::TextLike(size)});
    in.push_back({"random/" + std::to_string(size), enc::encodingtest::Random(size)});
  }
  return in;
}

std::string AdapterCompress(const CodecRow& row, std::string_view data) {
  base::StringStreamWriter out;
  auto e = row.codec->NewEncoder(&out);
  if (base::WriteFull(*e, data) || e->Close()) Die(row.name + ": compress");
  return std::move(out.str());
}

// One way of compressing or decompressing one input, set up to run again and again; it
// checks its output once.
struct Job {
  std::function<void()> run;
  std::size_t packed = 0;  // the compressed size
};

Job CompressAdapter(const CodecRow& row, const std::string& data) {
  auto out = std::make_shared<base::StringStreamWriter>();
  std::shared_ptr<enc::Encoder> e = row.codec->NewEncoder(out.get());
  auto run = [&row, &data, out, e] {
    out->str().clear();
    e->Reset(out.get());
    if (base::WriteFull(*e, data) || e->Close()) Die(row.name + ": compress");
    benchmark::DoNotOptimize(out->str().data());
  };
  run();
  return {run, out->str().size()};
}

Job CompressRaw(const CodecRow& row, const std::string& data) {
  auto out = std::make_shared<std::string>(row.raw.bound(data.size()), '\0');
  auto size = std::make_shared<std::size_t>();
  auto run = [&row, &data, out, size] {
    *size = row.raw.compress(data, out->data(), out->size());
    benchmark::DoNotOptimize(out->data());
  };
  run();
  return {run, *size};
}

// Reads straight into the destination, as a caller that knows the size does.
Job DecompressAdapter(const CodecRow& row, const std::string& data) {
  auto packed = std::make_shared<const std::string>(AdapterCompress(row, data));
  auto out = std::make_shared<std::string>(data.size(), '\0');
  std::shared_ptr<enc::Decoder> d = row.codec->NewDecoder(nullptr);
  auto run = [&row, packed, out, d] {
    base::StringReader in(*packed);
    d->Reset(&in);
    std::size_t pos = 0;
    char past;  // where the end of the stream shows once the destination is full
    for (;;) {
      const bool full = pos == out->size();
      auto [n, err] = full ? d->Read(&past, 1) : d->Read(out->data() + pos, out->size() - pos);
      if (err == base::ErrEOF() && n == 0) break;
      if (err || full) Die(row.name + ": decompress");
      pos += n;
    }
    if (pos != out->size()) Die(row.name + ": short output");
    benchmark::DoNotOptimize(out->data());
  };
  run();
  if (*out != data) Die(row.name + ": wrong output");
  return {run, packed->size()};
}

// Decodes the adapter's stream, so that only the way of decoding differs.
Job DecompressRaw(const CodecRow& row, const std::string& data) {
  auto packed = std::make_shared<const std::string>(AdapterCompress(row, data));
  auto out = std::make_shared<std::string>(data.size(), '\0');
  auto run = [&row, packed, out] {
    if (row.raw.decompress(*packed, out->data(), out->size()) != out->size()) Die(row.name + ": raw size");
    benchmark::DoNotOptimize(out->data());
  };
  run();
  if (*out != data) Die(row.name + ": raw output");
  return {run, packed->size()};
}

using MakeJob = Job (*)(const CodecRow&, const std::string&);

void Single(benchmark::State& state, const CodecRow& row, const std::string& data, MakeJob make) {
  Job job = make(row, data);
  for (auto _ : state) job.run();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
  state.counters["ratio"] = static_cast<double>(job.packed) / static_cast<double>(data.size());
}

// The adapter and the raw call in turns within each iteration, each timed on its own: on a
// busy machine both see the same load, so their ratio holds where the separate runs drift.
void Paired(benchmark::State& state, const CodecRow& row, const std::string& data, MakeJob adapter, MakeJob raw) {
  Job a = adapter(row, data), r = raw(row, data);
  using Clock = std::chrono::steady_clock;
  Clock::duration ta{}, tr{};
  bool adapterFirst = true;
  for (auto _ : state) {
    for (Job* j : adapterFirst ? std::array{&a, &r} : std::array{&r, &a}) {
      const auto t0 = Clock::now();
      j->run();
      (j == &a ? ta : tr) += Clock::now() - t0;
    }
    adapterFirst = !adapterFirst;
  }
  auto mbps = [&](Clock::duration t) {
    return static_cast<double>(state.iterations() * data.size()) / 1e6 / std::chrono::duration<double>(t).count();
  };
  state.counters["adapter_MBps"] = mbps(ta);
  state.counters["raw_MBps"] = mbps(tr);
  state.counters["adapter_over_raw"] = std::chrono::duration<double>(ta) / std::chrono::duration<double>(tr);
}

}  // namespace

int main(int argc, char** argv) {
  static const std::vector<Input> inputs = Inputs();
  struct Kind {
    std::string op;
    MakeJob adapter, raw;
  };
  const Kind kinds[] = {{"Compress", CompressAdapter, CompressRaw}, {"Decompress", DecompressAdapter, DecompressRaw}};
  for (const CodecRow& row : Codecs()) {
    for (const Input& in : inputs) {
      for (const Kind& k : kinds) {
        const std::string tail = "/" + row.name + "/";
        benchmark::RegisterBenchmark((k.op + tail + "Adapter/" + in.name).c_str(), Single, row, in.data, k.adapter);
        benchmark::RegisterBenchmark((k.op + tail + "Raw/" + in.name).c_str(), Single, row, in.data, k.raw);
        benchmark::RegisterBenchmark((k.op + tail + "Paired/" + in.name).c_str(), Paired, row, in.data, k.adapter,
                                     k.raw);
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
