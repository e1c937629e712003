/*
 * Builds the fixed inputs of the schema benchmarks: a job graph and an execution result, each
 * filled from a random generator seeded with a constant, so every run sees the same payload.
 * MakeNode draws each node field from one shared generator and a shared list of names. MakeGraph
 * grows those nodes into a tree level by level. Because the order of draws decides every value,
 * adding or moving a single rng() call changes all later nodes. MakeExecution has its own
 * generator, so its output does not depend on how many nodes a graph had.
 */
#include "bench/schemas_bench_data.h"

#include <array>
#include <random>
#include <string>
#include <vector>

namespace bench {
namespace {

using tolvane::job::protobuf::Graph;
using tolvane::job::protobuf::Node;

constexpr std::array kVerbs = {"fetch", "store", "notify", "transform", "validate", "enrich", "route", "archive"};
constexpr std::array kNouns = {"orders", "invoices", "customers", "events", "payments", "shipments", "refunds"};
constexpr std::array kRegions = {"eu-west-1", "us-east-2", "ap-south-1"};
constexpr std::array kTypes = {"http-request", "sql-query", "kafka-produce", "s3-put", "lambda-invoke", "transform"};
constexpr std::array kProfiles = {"default", "internal-only", "pci-restricted"};

// The modulo by N keeps the index inside the array; for example, a draw of 10 on kRegions (N = 3)
// picks index 1.
template <class T, std::size_t N>
const T& Pick(std::mt19937_64& rng, const std::array<T, N>& a) {
  return a[rng() % N];
}

// Each element takes the truncated bits of a new draw, so one call advances the generator by N
// draws.
template <class B, std::size_t N>
void Fill(std::mt19937_64& rng, std::array<B, N>& bytes) {
  for (auto& b : bytes) b = static_cast<B>(rng());
  bytes[0] |= 1;  // never all zero
}

// Makes node i. Once any name exists, one draw in five reuses an earlier name, and the list grows
// only on fresh names. Otherwise a new name is built from a verb, a noun, a region and i, such as
// "store-events-us-east-2-7" for i = 7, and appended to the list.
Node MakeNode(std::mt19937_64& rng, std::vector<std::string>& names, int i) {
  Node n;
  if (!names.empty() && rng() % 5 == 0) {
    n.Name = names[rng() % names.size()];  // a fifth of the names repeat earlier ones
  } else {
    names.push_back(std::string(Pick(rng, kVerbs)) + "-" + Pick(rng, kNouns) + "-" + Pick(rng, kRegions) + "-" +
                    std::to_string(i));
    n.Name = names.back();
  }
  n.Type = Pick(rng, kTypes);
  n.On = rng() % 4 == 0 ? tolvane::op::protobuf::DISCARD : tolvane::op::protobuf::SUCCESS;
  n.Seed = rng();
  n.ScheduleAfter = static_cast<std::uint32_t>(rng() % 60000);
  n.ExpireAfter = static_cast<std::uint32_t>(rng() % 3600000);
  n.BackoffCoefficient = 2;
  n.BackoffMinDelay = 100;
  // Lies between 10000 and 59999, so it always stays above the fixed BackoffMinDelay of 100.
  n.BackoffMaxDelay = static_cast<std::uint32_t>(10000 + rng() % 50000);
  n.ExecutionTimeout = static_cast<std::uint32_t>(1000 + rng() % 30000);
  n.NextLength = rng() % 1000000;
  n.BatchMaxBytes = 1 << 20;
  n.BatchMaxCount = static_cast<std::uint32_t>(rng() % 500);
  n.BatchTimeout = 250;
  Fill(rng, n.BatchKey.bytes);
  n.NetworkSecurityProfile = Pick(rng, kProfiles);
  n.FlowControlIncrease = 1.5f;
  n.FlowControlDecrease = 0.5f;
  n.FlowControlLowerLimit = 1;
  n.FlowControlUpperLimit = static_cast<float>(rng() % 1000);
  for (int v = 0; v < static_cast<int>(rng() % 3); v++) {
    n.TransactionVariables.push_back({"tenant-" + std::to_string(v), "acme-" + std::to_string(rng() % 100)});
  }
  n.QueueName = "queue-" + std::string(Pick(rng, kRegions)) + "-" + std::to_string(rng() % 16);
  Fill(rng, n.SortKey.bytes);
  n.Flags = static_cast<tolvane::job::protobuf::Flags>(rng() % 8);
  n.SynchronizationKey = rng();
  n.ConcurrencyLimit = static_cast<std::uint32_t>(rng() % 64);
  n.ConcurrencyIndex = static_cast<std::uint32_t>(rng() % 64);
  return n;
}

}  // namespace

// Grows the tree breadth first from a root made as node 0, numbering nodes in creation order and
// stopping as soon as `nodes` exist; for nodes <= 1 only the root is made. The Executions list and
// the entry point are fixed and do not follow the tree's shape.
Graph MakeGraph(int nodes) {
  std::mt19937_64 rng(20240611);
  std::vector<std::string> names;
  Graph g;
  g.Flows = "orders:eu:retry";
  g.Root = MakeNode(rng, names, 0);
  // Breadth first: each node gets 1 to 8 children until the count is reached. Children
  // are added in order, so pointers into earlier levels stay valid only per level.
  std::vector<Node*> level{&g.Root};
  int made = 1;
  while (made < nodes) {
    std::vector<Node*> next;
    for (Node* parent : level) {
      int kids = 1 + static_cast<int>(rng() % 8);
      // Reserving the whole fan-out before pushing keeps this vector from reallocating, so the
      // child pointers collected below stay valid while the next level is built.
      parent->Next.reserve(static_cast<std::size_t>(kids));
      for (int k = 0; k < kids && made < nodes; k++) parent->Next.push_back(MakeNode(rng, names, made++));
      // A parent's children are queued for the next level even when the count cut them short.
      for (Node& child : parent->Next) next.push_back(&child);
      if (made >= nodes) break;
    }
    level = std::move(next);
  }
  Fill(rng, g.TraceContext.TraceID.bytes);
  Fill(rng, g.TraceContext.SpanID.bytes);
  g.TraceContext.Baggage = {{"tenant", "acme"}, {"request-id", "7f3c2a"}};
  g.TraceContext.TraceStartTime = 1718000000000000000u;
  g.ContentLength = 4096;
  g.ContentType = "application/json";
  g.TransactionVariables = {{"region", "eu-west-1"}, {"attempt", "1"}};
  Fill(rng, g.ParentId.bytes);
  Fill(rng, g.PayloadFromId.bytes);
  for (int e = 0; e < 50; e++) {
    tolvane::job::protobuf::Execution x;
    x.JobId = static_cast<std::uint32_t>(e + 1);
    x.Attempt = 1;
    // Execution e points at jobs e + 2 and e + 3; the first one (JobId 1) points at jobs 2 and 3.
    x.Edges = {{static_cast<std::uint32_t>(e + 2), 1, 100}, {static_cast<std::uint32_t>(e + 3), 4, 0}};
    g.Executions.push_back(std::move(x));
  }
  g.EntryPoint = {1, 1, 0};
  return g;
}

// Builds one failed execution with `spans` spans of identical shape and two bare child results.
// Only the random byte fields, the durations and the measure values differ between spans.
tolvane::gx::protobuf::Execution MakeExecution(int spans) {
  std::mt19937_64 rng(20240612);
  tolvane::gx::protobuf::Execution x;
  x.Node = "fetch-orders-eu-west-1-17";
  x.Status = tolvane::op::protobuf::FAILURE;
  x.Code = 503;
  x.Reason = "upstream answered 503 Service Unavailable";
  x.Content.assign(1024, 'c');
  x.ContentType = "application/json";
  for (int i = 0; i < spans; i++) {
    tracing::Span s;
    Fill(rng, s.Context.TraceID.bytes);
    Fill(rng, s.Context.SpanID.bytes);
    Fill(rng, s.Context.NextTraceID.bytes);
    s.Context.Baggage = {{"tenant", "acme"}};
    Fill(rng, s.ID.bytes);
    s.Name = "http.request GET /v1/orders/" + std::to_string(i);
    s.Time = tracing::Timestamp(static_cast<std::int64_t>(1718000000000000000 + i * 1000));
    s.Duration = tracing::Duration(static_cast<std::int64_t>(rng() % 1000000000));
    for (int l = 0; l < 3; l++) {
      s.Logs.push_back({tracing::Timestamp(static_cast<std::int64_t>(1718000000000000000 + l)), "event",
                        "retrying after " + std::to_string(l * 100) + "ms"});
    }
    s.Tags = {{"http.method", "GET"}, {"http.status_code", "503"}, {"peer.service", "orders"}, {"component", "client"}};
    s.Measures.push_back({"latency_ms", tracing::Timestamp(1718000000000000000), static_cast<double>(rng() % 1000),
                          tracing::OBSERVATION});
    s.Attributes = {{"retry", "true"}};
    s.Service = "tolvane-director";
    s.Process = "director-3";
    s.Version = "2.41.0";
    x.Spans.push_back(std::move(s));
  }
  x.State = {{"cursor", "0x7f3c2a", 60}, {"offset", "1024", 0}};
  x.TransactionVariables = {{"region", "eu-west-1"}};
  for (int c = 0; c < 2; c++) {
    tolvane::gx::protobuf::Execution child;
    child.Node = "notify-customers-" + std::to_string(c);
    child.Reason = "ok";
    x.Next.push_back(std::move(child));
  }
  return x;
}

}  // namespace bench
