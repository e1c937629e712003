// The span records' wire code against libprotobuf's generated code for the same schema
// (tracing.proto compiled by protoc under the package name "pbpeer"), on the same span:
// 20 logs, 20 tags, 10 measures, a context with parents and baggage, an exchange with
// request, response and error; and on a batch of 1000 such spans. Both sides start from
// equal records and produce the same bytes (checked before the runs). Compare the
// Ours/x and Libprotobuf/x lines of one run (bytes_per_second).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pbpeer_tracing.pb.h"
#include "tracing/example_span.h"
#include "tracing/tracing.pb.h"

namespace bench {

// A batch as the execution results hold spans: one list field.
struct SpanBatch {
  std::vector<tracing::Span> Spans;
  PROTO_MESSAGE(SpanBatch);
};
PROTO_FIELDS(SpanBatch, tracing::Package, "tracing.SpanBatch", PROTO_PATH(17), PROTO_FIELD(Spans, 1, "spans"));

}  // namespace bench

namespace {

constexpr int kBatch = 1000;

struct Inputs {
  tracing::Span span = tracing::ExampleSpan(20, 20, 10);
  bench::SpanBatch batch;
  pbpeer::Span peerSpan;
  pbpeer::SpanBatch peerBatch;
  std::string spanBytes, batchBytes;

  Inputs() {
    for (int i = 0; i < kBatch; i++) {
      tracing::Span s = span;
      s.Name += std::to_string(i);
      s.Time = tracing::Timestamp(s.Time.Nanos() + i);
      batch.Spans.push_back(std::move(s));
    }
    spanBytes = Must(span.Marshal());
    batchBytes = Must(batch.Marshal());
    // The peer's records are what its parser makes of our bytes; its encoding must be ours.
    if (!peerSpan.ParseFromString(spanBytes) || !peerBatch.ParseFromString(batchBytes))
      Fail("libprotobuf cannot parse");
    if (peerSpan.SerializeAsString() != spanBytes || peerBatch.SerializeAsString() != batchBytes) {
      Fail("the encodings differ");
    }
    if (peerSpan.ByteSizeLong() != span.Size() || peerBatch.ByteSizeLong() != batch.Size()) Fail("the sizes differ");
    tracing::Span back;
    if (back.Unmarshal(peerSpan.SerializeAsString()) || !back.Equal(span)) Fail("decoding differs");
  }

  static std::string Must(base::Result<std::string> r) {
    if (r.err) Fail(r.err.Text().c_str());
    return std::move(r.value);
  }
  [[noreturn]] static void Fail(const char* what) {
    std::fprintf(stderr, "span_proto_bench: %s\n", what);
    std::exit(1);
  }
};

const Inputs& In() {
  static const Inputs in;
  return in;
}

// Runs op once per iteration and counts bytes of wire data per run.
template <class Op>
void Loop(benchmark::State& state, std::size_t bytes, Op op) {
  for (auto _ : state) {
    if (!op()) state.SkipWithError("failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

template <class T>
bool Keep(T&& v) {
  benchmark::DoNotOptimize(v);
  return true;
}

// Decoding starts from a fresh record each time, on both sides.
template <class R>
bool DecodeOurs(const std::string& b) {
  R r;
  return !r.Unmarshal(b) && Keep(r);
}
template <class R>
bool DecodePeer(const std::string& b) {
  R r;
  return r.ParseFromString(b) && Keep(r);
}

void Ours_Encode(benchmark::State& s) {
  Loop(s, In().spanBytes.size(), [] { return Keep(In().span.Marshal()); });
}
void Libprotobuf_Encode(benchmark::State& s) {
  Loop(s, In().spanBytes.size(), [] { return Keep(In().peerSpan.SerializeAsString()); });
}
void Ours_Size(benchmark::State& s) {
  Loop(s, In().spanBytes.size(), [] { return Keep(In().span.Size()); });
}
void Libprotobuf_Size(benchmark::State& s) {
  Loop(s, In().spanBytes.size(), [] { return Keep(In().peerSpan.ByteSizeLong()); });
}
void Ours_Decode(benchmark::State& s) {
  Loop(s, In().spanBytes.size(), [] { return DecodeOurs<tracing::Span>(In().spanBytes); });
}
void Libprotobuf_Decode(benchmark::State& s) {
  Loop(s, In().spanBytes.size(), [] { return DecodePeer<pbpeer::Span>(In().spanBytes); });
}
void Ours_EncodeBatch(benchmark::State& s) {
  Loop(s, In().batchBytes.size(), [] { return Keep(In().batch.Marshal()); });
}
void Libprotobuf_EncodeBatch(benchmark::State& s) {
  Loop(s, In().batchBytes.size(), [] { return Keep(In().peerBatch.SerializeAsString()); });
}
void Ours_SizeBatch(benchmark::State& s) {
  Loop(s, In().batchBytes.size(), [] { return Keep(In().batch.Size()); });
}
void Libprotobuf_SizeBatch(benchmark::State& s) {
  Loop(s, In().batchBytes.size(), [] { return Keep(In().peerBatch.ByteSizeLong()); });
}
void Ours_DecodeBatch(benchmark::State& s) {
  Loop(s, In().batchBytes.size(), [] { return DecodeOurs<bench::SpanBatch>(In().batchBytes); });
}
void Libprotobuf_DecodeBatch(benchmark::State& s) {
  Loop(s, In().batchBytes.size(), [] { return DecodePeer<pbpeer::SpanBatch>(In().batchBytes); });
}

BENCHMARK(Ours_Encode);
BENCHMARK(Libprotobuf_Encode);
BENCHMARK(Ours_Size);
BENCHMARK(Libprotobuf_Size);
BENCHMARK(Ours_Decode);
BENCHMARK(Libprotobuf_Decode);
BENCHMARK(Ours_EncodeBatch);
BENCHMARK(Libprotobuf_EncodeBatch);
BENCHMARK(Ours_SizeBatch);
BENCHMARK(Libprotobuf_SizeBatch);
BENCHMARK(Ours_DecodeBatch);
BENCHMARK(Libprotobuf_DecodeBatch);

}  // namespace

BENCHMARK_MAIN();
