// The wire engine against libprotobuf's generated code for the same schema files, on
// the same payloads in one binary: encoding (a new buffer per call) and decoding (a new
// record per call) of a job graph of 10000 nodes and of an execution result with 100
// spans. Before the first run each payload is checked: both sides write the same bytes
// and read each other's bytes back to them. Compare Ours/x with Peer/x (bytes_per_second).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/schemas_bench_data.h"
#include "gx/protobuf/gx.pb.h"
#include "job/protobuf/job.pb.h"
#include "tolvane/gx/protobuf/gx.pb.h"
#include "tolvane/job/protobuf/job.pb.h"

namespace {

namespace ours = tolvane::job::protobuf;
namespace theirs = peer::job;

// Copies the contiguous bytes member of any ID-like value into a std::string, the form
// libprotobuf's bytes setters take.
std::string Bytes(const auto& id) {
  return std::string(reinterpret_cast<const char*>(id.bytes.data()), id.bytes.size());
}

void ToPeer(const tolvane::state::protobuf::Variable& v, peer::state::Variable* p) {
  p->set_name(v.Name);
  p->set_value(v.Value);
}

// Recurses into children first through add_next, so the peer tree has the same shape and order as
// ours. Recursion depth equals the graph's depth. Setter order does not change libprotobuf's
// output, which is written in field-number order.
void ToPeer(const ours::Node& n, theirs::Node* p) {
  for (const ours::Node& child : n.Next) ToPeer(child, p->add_next());
  p->set_name(n.Name.str());
  p->set_type(n.Type.str());
  // The enum casts assume both schemas number their values alike. The byte comparison in
  // GraphPayload catches any mismatch.
  p->set_on(static_cast<peer::op::Status>(n.On));
  p->set_seed(n.Seed);
  p->set_schedule_after(n.ScheduleAfter);
  p->set_expire_after(n.ExpireAfter);
  p->set_backoff_coefficient(n.BackoffCoefficient);
  p->set_backoff_min_delay(n.BackoffMinDelay);
  p->set_backoff_max_delay(n.BackoffMaxDelay);
  p->set_execution_timeout(n.ExecutionTimeout);
  p->set_next_length(n.NextLength);
  p->set_batch_max_bytes(n.BatchMaxBytes);
  p->set_batch_max_count(n.BatchMaxCount);
  p->set_batch_timeout(n.BatchTimeout);
  p->set_batch_key(Bytes(n.BatchKey));
  p->set_network_security_profile(n.NetworkSecurityProfile.str());
  p->set_flow_control_increase(n.FlowControlIncrease);
  p->set_flow_control_decrease(n.FlowControlDecrease);
  p->set_flow_control_lower_limit(n.FlowControlLowerLimit);
  p->set_flow_control_upper_limit(n.FlowControlUpperLimit);
  for (const auto& v : n.TransactionVariables) ToPeer(v, p->add_transaction_variables());
  p->set_queue_name(n.QueueName.str());
  p->set_sort_key(Bytes(n.SortKey));
  p->set_flags(static_cast<theirs::Flags>(n.Flags));
  p->set_synchronization_key(n.SynchronizationKey);
  p->set_concurrency_limit(n.ConcurrencyLimit);
  p->set_concurrency_index(n.ConcurrencyIndex);
}

void ToPeer(const ours::Edge& e, theirs::Edge* p) {
  p->set_execution_id(e.ExecutionId);
  p->set_statuses(e.Statuses);
  p->set_wait_milliseconds(e.WaitMilliseconds);
}

// Every field of our graph must be copied here. A missed one leaves the peer's bytes shorter, and
// GraphPayload then aborts.
theirs::Graph ToPeer(const ours::Graph& g) {
  theirs::Graph p;
  p.set_flows(g.Flows);
  ToPeer(g.Root, p.mutable_root());
  auto* tc = p.mutable_trace_context();
  tc->set_trace_id(Bytes(g.TraceContext.TraceID));
  tc->set_span_id(Bytes(g.TraceContext.SpanID));
  for (const auto& t : g.TraceContext.Baggage) {
    auto* b = tc->add_baggage();
    b->set_name(t.Name.str());
    b->set_value(t.Value.str());
  }
  tc->set_trace_start_time(g.TraceContext.TraceStartTime);
  p.set_content_length(g.ContentLength);
  p.set_content_type(g.ContentType.str());
  for (const auto& v : g.TransactionVariables) ToPeer(v, p.add_transaction_variables());
  p.set_parent_id(g.ParentId.Marshal());
  p.set_payload_from_id(g.PayloadFromId.Marshal());
  for (const auto& x : g.Executions) {
    auto* e = p.add_executions();
    e->set_job_id(x.JobId);
    e->set_attempt(x.Attempt);
    for (const auto& edge : x.Edges) ToPeer(edge, e->add_edges());
  }
  ToPeer(g.EntryPoint, p.mutable_entry_point());
  return p;
}

// Aborts instead of calling SkipWithError because the payload checks run in constructors outside
// any benchmark state. A failed decode inside a loop also makes the comparison meaningless.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "schemas bench: %s\n", what);
  std::abort();
}

// The payload in both forms, checked once: equal bytes both ways.
struct GraphPayload {
  // Members initialize in declaration order: record must come before peer, which is converted from
  // it.
  ours::Graph record = bench::MakeGraph(10000);
  theirs::Graph peer = ToPeer(record);
  std::string wire;

  GraphPayload() {
    auto [bytes, err] = record.Marshal();
    if (err) Fail("our graph does not encode");
    wire = bytes;
    // Equal bytes require both encoders to emit the same fields, in the same order, with the same
    // encodings.
    if (peer.SerializeAsString() != wire) Fail("the two encodings of the graph differ");
    ours::Graph back;
    // Unmarshal returns an error that tests true on failure. The round trip through our encoder
    // must reproduce the original bytes.
    if (back.Unmarshal(peer.SerializeAsString()) || back.Marshal().value != wire)
      Fail("we misread libprotobuf's graph");
    theirs::Graph peerBack;
    // Checks the reverse direction: libprotobuf parses our bytes and must write them back
    // unchanged.
    if (!peerBack.ParseFromString(wire) || peerBack.SerializeAsString() != wire) Fail("libprotobuf misreads our graph");
  }
};

const GraphPayload& Graph() {
  // Built on the first call, under C++'s thread-safe static initialization. It is never destroyed,
  // so the checks run before the first graph benchmark times anything.
  static const GraphPayload* p = new GraphPayload;
  return *p;
}

void Ours_Graph_Encode(benchmark::State& state) {
  const auto& g = Graph();
  for (auto _ : state) {
    auto r = g.record.Marshal();
    benchmark::DoNotOptimize(r.value.data());
  }
  // Both sides report the same wire size per iteration, so their bytes_per_second figures compare
  // directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g.wire.size()));
}
void Peer_Graph_Encode(benchmark::State& state) {
  const auto& g = Graph();
  for (auto _ : state) {
    std::string s = g.peer.SerializeAsString();
    benchmark::DoNotOptimize(s.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g.wire.size()));
}
void Ours_Graph_Decode(benchmark::State& state) {
  const auto& g = Graph();
  for (auto _ : state) {
    // A fresh record each iteration puts allocation and construction into the decode time, as the
    // header describes.
    ours::Graph m;
    if (m.Unmarshal(g.wire)) Fail("decode");
    // Touching the decoded children keeps the decode from being optimized away.
    benchmark::DoNotOptimize(m.Root.Next.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g.wire.size()));
}
void Peer_Graph_Decode(benchmark::State& state) {
  const auto& g = Graph();
  for (auto _ : state) {
    theirs::Graph m;
    if (!m.ParseFromString(g.wire)) Fail("decode");
    benchmark::DoNotOptimize(m.root().next_size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g.wire.size()));
}

// The execution result's peer record is what libprotobuf makes of our bytes; it must
// write them back unchanged, and we must read its bytes back to the same record.
struct ExecutionPayload {
  // Unlike the graph, peer is not built field by field; the constructor fills it by parsing our
  // wire bytes.
  tolvane::gx::protobuf::Execution record = bench::MakeExecution(100);
  peer::gx::Execution peer;
  std::string wire;

  ExecutionPayload() {
    auto [bytes, err] = record.Marshal();
    if (err) Fail("our execution does not encode");
    wire = bytes;
    if (!peer.ParseFromString(wire) || peer.SerializeAsString() != wire) Fail("libprotobuf misreads our execution");
    // The span count and the last span's name are compared to confirm libprotobuf read the
    // repeated field, not only echoed bytes.
    if (peer.spans_size() != 100 || peer.spans(99).name() != record.Spans[99].Name) Fail("the peer's spans differ");
    tolvane::gx::protobuf::Execution back;
    // The bytes libprotobuf writes must decode into a record that re-encodes to the original wire.
    if (back.Unmarshal(peer.SerializeAsString()) || back.Marshal().value != wire)
      Fail("we misread libprotobuf's execution");
  }
};

const ExecutionPayload& Exec() {
  static const ExecutionPayload* p = new ExecutionPayload;
  return *p;
}

void Ours_Execution_Encode(benchmark::State& state) {
  const auto& x = Exec();
  for (auto _ : state) {
    auto r = x.record.Marshal();
    benchmark::DoNotOptimize(r.value.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * x.wire.size()));
}
void Peer_Execution_Encode(benchmark::State& state) {
  const auto& x = Exec();
  for (auto _ : state) {
    std::string s = x.peer.SerializeAsString();
    benchmark::DoNotOptimize(s.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * x.wire.size()));
}
void Ours_Execution_Decode(benchmark::State& state) {
  const auto& x = Exec();
  for (auto _ : state) {
    tolvane::gx::protobuf::Execution m;
    if (m.Unmarshal(x.wire)) Fail("decode");
    // DoNotOptimize on the span storage keeps the decode observable.
    benchmark::DoNotOptimize(m.Spans.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * x.wire.size()));
}
void Peer_Execution_Decode(benchmark::State& state) {
  const auto& x = Exec();
  for (auto _ : state) {
    peer::gx::Execution m;
    if (!m.ParseFromString(x.wire)) Fail("decode");
    benchmark::DoNotOptimize(m.spans_size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * x.wire.size()));
}

// Registration order is the order the benchmarks run and are listed in.
BENCHMARK(Ours_Graph_Encode);
BENCHMARK(Peer_Graph_Encode);
BENCHMARK(Ours_Graph_Decode);
BENCHMARK(Peer_Graph_Decode);
BENCHMARK(Ours_Execution_Encode);
BENCHMARK(Peer_Execution_Encode);
BENCHMARK(Ours_Execution_Decode);
BENCHMARK(Peer_Execution_Decode);

}  // namespace

BENCHMARK_MAIN();
