// The job records of the schema "job/protobuf/job.proto" (package "job"): a job graph's
// header with its tree of nodes, the graph (a header with executions), executions and
// their edges, the trace context with its baggage, and the bit values of a node's flags.
// Plain records whose members are the schema's fields in field-number order, with their
// field tables for the wire engine (encoding/proto), which also give the JSON key
// annotations that encoders by reflection read. A node owns its children; a tree of any
// depth is dropped without one nested call per level (pbtypes::TreeList).
//
// The hand-written operations on the tree (validation, traversal, default inheritance,
// total length) are in graph.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "encoding/proto/message.h"
#include "encoding/proto/package.h"
#include "tolvane/internal/pbtypes/tree.h"
#include "tolvane/internal/pbtypes/u128.h"
#include "tolvane/internal/strcache/string.h"
#include "tolvane/op/protobuf/op.pb.h"
#include "tolvane/packet/protobuf/compact_id.h"
#include "tolvane/state/protobuf/state.pb.h"
#include "tracing/id.h"

namespace tolvane::job::protobuf {

using internal::pbtypes::U128;
using packet::protobuf::CompactID;
// Qualified in the records: String() is also the name of their text form.
namespace strcache = internal::strcache;

// The gzip-compressed file descriptor (job.descriptor.cc, made by
// scripts/proto-descriptor.py).
std::string_view CompressedFileDescriptor();

// The schema file: its name, compressed descriptor and decode errors.
struct Package : encoding::proto::PackageErrorsOf<Package> {
  static constexpr std::string_view kName = "job";
  static constexpr std::string_view kFile = "job/protobuf/job.proto";
  static std::string_view FileDescriptor() { return CompressedFileDescriptor(); }
};

// The package's skip routine: the length of the field at the front of data.
inline base::Result<std::int64_t> skipJob(std::span<const std::uint8_t> data) {
  return encoding::proto::Skip(data, Package::Errors());
}

// Registers the schema (after the packages it uses).
void Init();

// Single bits; a combination has no name.
enum Flags : std::int32_t {
  DEFAULT = 0,
  DONT_EXECUTE = 1,
  RECEIVE_PARENT_PAYLOAD = 2,
  ENABLE_ORDERING_WATERMARKS = 4,
};
PROTO_ENUM(Flags, Package, "job.Flags", PROTO_PATH(0), PROTO_VALUE(DEFAULT), PROTO_VALUE(DONT_EXECUTE),
           PROTO_VALUE(RECEIVE_PARENT_PAYLOAD), PROTO_VALUE(ENABLE_ORDERING_WATERMARKS));

struct Tag {
  strcache::String Name;
  strcache::String Value;
  PROTO_MESSAGE(Tag);
};
PROTO_FIELDS(Tag, Package, "job.Tag", PROTO_PATH(6), PROTO_FIELD(Name, 1, "name", .json = "name"),
             PROTO_FIELD(Value, 2, "value", .json = "value"));

// Field numbers 3 to 6 are reserved.
struct TraceContext {
  tracing::TraceID TraceID;
  tracing::SpanID SpanID;
  std::vector<Tag> Baggage;
  std::uint64_t TraceStartTime = 0;
  PROTO_MESSAGE(TraceContext);
};
PROTO_FIELDS(TraceContext, Package, "job.TraceContext", PROTO_PATH(5),
             PROTO_FIELD(TraceID, 1, "trace_id", .json = "traceId"),
             PROTO_FIELD(SpanID, 2, "span_id", .json = "spanId,omitempty"),
             PROTO_FIELD(Baggage, 7, "baggage", .json = "baggage,omitempty"),
             PROTO_FIELD(TraceStartTime, 8, "trace_start_time", .json = "traceStartTime,omitempty",
                         .type = encoding::proto::Type::kFixed64));

struct Edge {
  std::uint32_t ExecutionId = 0;
  std::uint32_t Statuses = 0;
  std::uint32_t WaitMilliseconds = 0;
  PROTO_MESSAGE(Edge);
};
PROTO_FIELDS(Edge, Package, "job.Edge", PROTO_PATH(3),
             PROTO_FIELD(ExecutionId, 1, "execution_id", .json = "execution_id,omitempty"),
             PROTO_FIELD(Statuses, 2, "statuses", .json = "statuses,omitempty"),
             PROTO_FIELD(WaitMilliseconds, 3, "wait_milliseconds", .json = "wait_milliseconds,omitempty"));

struct Execution {
  std::uint32_t JobId = 0;
  std::uint32_t Attempt = 0;
  std::vector<Edge> Edges;
  PROTO_MESSAGE(Execution);
};
PROTO_FIELDS(Execution, Package, "job.Execution", PROTO_PATH(2),
             PROTO_FIELD(JobId, 1, "job_id", .json = "job_id,omitempty"),
             PROTO_FIELD(Attempt, 2, "attempt", .json = "attempt,omitempty"),
             PROTO_FIELD(Edges, 3, "edges", .json = "edges"));

// One job of a job graph; its children, in order, in Next. Field numbers 5, 29 and 31
// are reserved.
struct Node {
  internal::pbtypes::TreeList<Node> Next;
  strcache::String Name;
  strcache::String Type;
  op::protobuf::Status On = op::protobuf::SUCCESS;
  std::uint64_t Seed = 0;
  std::uint32_t ScheduleAfter = 0;
  std::uint32_t ExpireAfter = 0;
  std::uint32_t BackoffCoefficient = 0;
  std::uint32_t BackoffMinDelay = 0;
  std::uint32_t BackoffMaxDelay = 0;
  std::uint32_t ExecutionTimeout = 0;
  std::uint64_t NextLength = 0;
  std::uint32_t BatchMaxBytes = 0;
  std::uint32_t BatchMaxCount = 0;
  std::uint32_t BatchTimeout = 0;
  U128 BatchKey;
  strcache::String NetworkSecurityProfile;
  float FlowControlIncrease = 0;
  float FlowControlDecrease = 0;
  float FlowControlLowerLimit = 0;
  float FlowControlUpperLimit = 0;
  std::vector<state::protobuf::Variable> TransactionVariables;
  strcache::String QueueName;
  U128 SortKey;
  protobuf::Flags Flags = DEFAULT;
  std::uint64_t SynchronizationKey = 0;
  std::uint32_t ConcurrencyLimit = 0;
  std::uint32_t ConcurrencyIndex = 0;
  PROTO_MESSAGE(Node);

  // Part of graph.h: the checks of this node alone (its children are not looked at).
  base::Error Validate() const;
  // fn(index, child) for each direct child in order, until fn gives false; true when it
  // never did.
  bool Range(const std::function<bool(std::int64_t, Node&)>& fn);
  // fn(node) for this node and every node below it in pre-order; a node for which fn
  // gives false is not descended into, and the walk ends there with false.
  bool Walk(const std::function<bool(Node&)>& fn);
  // Fills child's zero inherited fields (Type, Seed, ExpireAfter, BackoffCoefficient,
  // BackoffMinDelay, BackoffMaxDelay, ExecutionTimeout) from this node.
  void ExpandDefaultsIn(Node& child) const;
  // ExpandDefaultsIn top-down over the whole subtree; this node does not change.
  void ExpandDefaults();
  // Clears child's inherited fields that equal this node's.
  void CollapseDefaultsIn(Node& child) const;
  // CollapseDefaultsIn bottom-up over the whole subtree; this node does not change.
  void CollapseDefaults();
  // The sum of NextLength over this node and every node below it, modulo 2^64.
  std::uint64_t Length() const;
};
inline internal::pbtypes::TreeList<Node>& TreeChildrenOf(Node& n) { return n.Next; }
PROTO_FIELDS(Node, Package, "job.Node", PROTO_PATH(4), PROTO_FIELD(Next, 1, "next", .json = "next"),
             PROTO_FIELD(Name, 2, "name", .json = "name"), PROTO_FIELD(Type, 3, "type", .json = "type"),
             PROTO_FIELD(On, 4, "on", .json = "on,omitempty"),
             PROTO_FIELD(Seed, 6, "seed", .json = "seed,omitempty", .type = encoding::proto::Type::kFixed64),
             PROTO_FIELD(ScheduleAfter, 7, "schedule_after", .json = "schedule_after,omitempty"),
             PROTO_FIELD(ExpireAfter, 8, "expire_after", .json = "expire_after,omitempty"),
             PROTO_FIELD(BackoffCoefficient, 9, "backoff_coefficient", .json = "backoff_coefficient,omitempty"),
             PROTO_FIELD(BackoffMinDelay, 10, "backoff_min_delay", .json = "backoff_min_delay,omitempty"),
             PROTO_FIELD(BackoffMaxDelay, 11, "backoff_max_delay", .json = "backoff_max_delay,omitempty"),
             PROTO_FIELD(ExecutionTimeout, 12, "execution_timeout", .json = "execution_timeout,omitempty"),
             PROTO_FIELD(NextLength, 13, "next_length", .json = "next_length,omitempty"),
             PROTO_FIELD(BatchMaxBytes, 14, "batch_max_bytes", .json = "batch_max_bytes,omitempty"),
             PROTO_FIELD(BatchMaxCount, 15, "batch_max_count", .json = "batch_max_count,omitempty"),
             PROTO_FIELD(BatchTimeout, 16, "batch_timeout", .json = "batch_timeout,omitempty"),
             PROTO_FIELD(BatchKey, 17, "batch_key", .json = "batch_key"),
             PROTO_FIELD(NetworkSecurityProfile, 18, "network_security_profile", .json = "network_security_profile"),
             PROTO_FIELD(FlowControlIncrease, 19, "flow_control_increase", .json = "flow_control_increase,omitempty"),
             PROTO_FIELD(FlowControlDecrease, 20, "flow_control_decrease", .json = "flow_control_decrease,omitempty"),
             PROTO_FIELD(FlowControlLowerLimit, 21, "flow_control_lower_limit",
                         .json = "flow_control_lower_limit,omitempty"),
             PROTO_FIELD(FlowControlUpperLimit, 22, "flow_control_upper_limit",
                         .json = "flow_control_upper_limit,omitempty"),
             PROTO_FIELD(TransactionVariables, 23, "transaction_variables", .json = "transaction_variables"),
             PROTO_FIELD(QueueName, 24, "queue_name", .json = "queue_name"),
             PROTO_FIELD(SortKey, 25, "sort_key", .json = "sort_key"),
             PROTO_FIELD(Flags, 26, "flags", .json = "flags,omitempty"),
             PROTO_FIELD(SynchronizationKey, 27, "synchronization_key", .json = "synchronization_key,omitempty",
                         .type = encoding::proto::Type::kFixed64),
             PROTO_FIELD(ConcurrencyLimit, 28, "concurrency_limit", .json = "concurrency_limit,omitempty"),
             PROTO_FIELD(ConcurrencyIndex, 30, "concurrency_index", .json = "concurrency_index,omitempty"));

// Field numbers 3, 4, 5, 9, 13, 14 and 15 are reserved.
struct Header {
  std::string Flows;
  Node Root;
  protobuf::TraceContext TraceContext;
  std::int64_t ContentLength = 0;
  strcache::String ContentType;
  std::vector<state::protobuf::Variable> TransactionVariables;
  CompactID ParentId;
  CompactID PayloadFromId;
  Edge EntryPoint;
  PROTO_MESSAGE(Header);

  // The whole tree under Root: the first node in pre-order that breaks a rule, else a
  // name declared more than once ("job named %q declared %d times").
  base::Error Validate() const;
};

// A header with executions. Field numbers 3, 4, 5, 9, 13 and 14 are reserved.
struct Graph {
  std::string Flows;
  Node Root;
  protobuf::TraceContext TraceContext;
  std::int64_t ContentLength = 0;
  strcache::String ContentType;
  std::vector<state::protobuf::Variable> TransactionVariables;
  CompactID ParentId;
  CompactID PayloadFromId;
  std::vector<Execution> Executions;
  Edge EntryPoint;
  PROTO_MESSAGE(Graph);

  // Header::Validate of Root; nothing else is looked at.
  base::Error Validate() const;
};

// The fields Header and Graph share, up to where Graph adds its executions.
#define TOLVANE_JOB_HEADER_FIELDS                                                                          \
  PROTO_FIELD(Flows, 1, "flows", .json = "flows,omitempty"), PROTO_FIELD(Root, 2, "root", .json = "root"), \
      PROTO_FIELD(TraceContext, 6, "trace_context", .json = "trace_context"),                              \
      PROTO_FIELD(ContentLength, 7, "content_length", .json = "content_length,omitempty"),                 \
      PROTO_FIELD(ContentType, 8, "content_type", .json = "content_type"),                                 \
      PROTO_FIELD(TransactionVariables, 10, "transaction_variables", .json = "transaction_variables"),     \
      PROTO_FIELD(ParentId, 11, "parent_id", .json = "parent_id"),                                         \
      PROTO_FIELD(PayloadFromId, 12, "payload_from_id", .json = "payload_from_id")
PROTO_FIELDS(Header, Package, "job.Header", PROTO_PATH(0), TOLVANE_JOB_HEADER_FIELDS,
             PROTO_FIELD(EntryPoint, 16, "entry_point", .json = "entry_point"));
PROTO_FIELDS(Graph, Package, "job.Graph", PROTO_PATH(1), TOLVANE_JOB_HEADER_FIELDS,
             PROTO_FIELD(Executions, 15, "executions", .json = "executions"),
             PROTO_FIELD(EntryPoint, 16, "entry_point", .json = "entry_point"));
#undef TOLVANE_JOB_HEADER_FIELDS

}  // namespace tolvane::job::protobuf
