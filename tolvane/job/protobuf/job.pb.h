// The job records of the schema "job/protobuf/job.proto" (package "job"): a job graph's
// header with its tree of nodes, the graph (a header with executions), executions and
// their edges, the trace context with its baggage, and the bit values of a node's flags.
// Plain records whose members are the schema's fields in field-number order, with the
// JSON key annotations that encoders by reflection read. A node owns its children; a
// tree of any depth is dropped without one nested call per level (pbtypes::TreeList).
//
// The hand-written operations on the tree (validation, traversal, default inheritance,
// total length) are in graph.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/refl.h"
#include "tolvane/internal/pbtypes/tree.h"
#include "tolvane/internal/pbtypes/u128.h"
#include "tolvane/internal/strcache/string.h"
#include "tolvane/op/protobuf/op.pb.h"
#include "tolvane/packet/protobuf/compact_id.h"
#include "tolvane/state/protobuf/state.pb.h"
#include "tracing/id.h"

namespace tolvane::job::protobuf {

using internal::pbtypes::U128;
using internal::strcache::String;
using packet::protobuf::CompactID;

// Single bits; a combination has no name.
enum Flags : std::int32_t {
  DEFAULT = 0,
  DONT_EXECUTE = 1,
  RECEIVE_PARENT_PAYLOAD = 2,
  ENABLE_ORDERING_WATERMARKS = 4,
};

struct Tag {
  String Name;
  String Value;
};

// Field numbers 3 to 6 are reserved.
struct TraceContext {
  tracing::TraceID TraceID;
  tracing::SpanID SpanID;
  std::vector<Tag> Baggage;
  std::uint64_t TraceStartTime = 0;  // fixed64 on the wire
};

struct Edge {
  std::uint32_t ExecutionId = 0;
  std::uint32_t Statuses = 0;
  std::uint32_t WaitMilliseconds = 0;
};

struct Execution {
  std::uint32_t JobId = 0;
  std::uint32_t Attempt = 0;
  std::vector<Edge> Edges;
};

// One job of a job graph; its children, in order, in Next. Field numbers 5, 29 and 31
// are reserved.
struct Node {
  internal::pbtypes::TreeList<Node> Next;
  String Name;
  String Type;
  op::protobuf::Status On = op::protobuf::SUCCESS;
  std::uint64_t Seed = 0;  // fixed64 on the wire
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
  String NetworkSecurityProfile;
  float FlowControlIncrease = 0;
  float FlowControlDecrease = 0;
  float FlowControlLowerLimit = 0;
  float FlowControlUpperLimit = 0;
  std::vector<state::protobuf::Variable> TransactionVariables;
  String QueueName;
  U128 SortKey;
  protobuf::Flags Flags = DEFAULT;
  std::uint64_t SynchronizationKey = 0;  // fixed64 on the wire
  std::uint32_t ConcurrencyLimit = 0;
  std::uint32_t ConcurrencyIndex = 0;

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

// Field numbers 3, 4, 5, 9, 13, 14 and 15 are reserved.
struct Header {
  std::string Flows;
  Node Root;
  protobuf::TraceContext TraceContext;
  std::int64_t ContentLength = 0;
  String ContentType;
  std::vector<state::protobuf::Variable> TransactionVariables;
  CompactID ParentId;
  CompactID PayloadFromId;
  Edge EntryPoint;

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
  String ContentType;
  std::vector<state::protobuf::Variable> TransactionVariables;
  CompactID ParentId;
  CompactID PayloadFromId;
  std::vector<Execution> Executions;
  Edge EntryPoint;

  // Header::Validate of Root; nothing else is looked at.
  base::Error Validate() const;
};

REFL_DESCRIBE(Tag, "protobuf.Tag", REFL_FIELD(Name, .json = "name"), REFL_FIELD(Value, .json = "value"))
REFL_DESCRIBE(TraceContext, "protobuf.TraceContext", REFL_FIELD(TraceID, .json = "traceId"),
              REFL_FIELD(SpanID, .json = "spanId,omitempty"), REFL_FIELD(Baggage, .json = "baggage,omitempty"),
              REFL_FIELD(TraceStartTime, .json = "traceStartTime,omitempty"))
REFL_DESCRIBE(Edge, "protobuf.Edge", REFL_FIELD(ExecutionId, .json = "execution_id,omitempty"),
              REFL_FIELD(Statuses, .json = "statuses,omitempty"),
              REFL_FIELD(WaitMilliseconds, .json = "wait_milliseconds,omitempty"))
REFL_DESCRIBE(Execution, "protobuf.Execution", REFL_FIELD(JobId, .json = "job_id,omitempty"),
              REFL_FIELD(Attempt, .json = "attempt,omitempty"), REFL_FIELD(Edges, .json = "edges"))
REFL_DESCRIBE(Node, "protobuf.Node", REFL_FIELD(Next, .json = "next"), REFL_FIELD(Name, .json = "name"),
              REFL_FIELD(Type, .json = "type"), REFL_FIELD(On, .json = "on,omitempty"), REFL_FIELD(Seed, .json = "seed,omitempty"),
              REFL_FIELD(ScheduleAfter, .json = "schedule_after,omitempty"),
              REFL_FIELD(ExpireAfter, .json = "expire_after,omitempty"),
              REFL_FIELD(BackoffCoefficient, .json = "backoff_coefficient,omitempty"),
              REFL_FIELD(BackoffMinDelay, .json = "backoff_min_delay,omitempty"),
              REFL_FIELD(BackoffMaxDelay, .json = "backoff_max_delay,omitempty"),
              REFL_FIELD(ExecutionTimeout, .json = "execution_timeout,omitempty"),
              REFL_FIELD(NextLength, .json = "next_length,omitempty"),
              REFL_FIELD(BatchMaxBytes, .json = "batch_max_bytes,omitempty"),
              REFL_FIELD(BatchMaxCount, .json = "batch_max_count,omitempty"),
              REFL_FIELD(BatchTimeout, .json = "batch_timeout,omitempty"), REFL_FIELD(BatchKey, .json = "batch_key"),
              REFL_FIELD(NetworkSecurityProfile, .json = "network_security_profile"),
              REFL_FIELD(FlowControlIncrease, .json = "flow_control_increase,omitempty"),
              REFL_FIELD(FlowControlDecrease, .json = "flow_control_decrease,omitempty"),
              REFL_FIELD(FlowControlLowerLimit, .json = "flow_control_lower_limit,omitempty"),
              REFL_FIELD(FlowControlUpperLimit, .json = "flow_control_upper_limit,omitempty"),
              REFL_FIELD(TransactionVariables, .json = "transaction_variables"),
              REFL_FIELD(QueueName, .json = "queue_name"), REFL_FIELD(SortKey, .json = "sort_key"),
              REFL_FIELD(Flags, .json = "flags,omitempty"),
              REFL_FIELD(SynchronizationKey, .json = "synchronization_key,omitempty"),
              REFL_FIELD(ConcurrencyLimit, .json = "concurrency_limit,omitempty"),
              REFL_FIELD(ConcurrencyIndex, .json = "concurrency_index,omitempty"))
// The members Header and Graph share, up to where Graph adds its executions.
#define TOLVANE_JOB_HEADER_JSON_FIELDS                                                                   \
  REFL_FIELD(Flows, .json = "flows,omitempty"), REFL_FIELD(Root, .json = "root"),                      \
      REFL_FIELD(TraceContext, .json = "trace_context"),                                               \
      REFL_FIELD(ContentLength, .json = "content_length,omitempty"),                                   \
      REFL_FIELD(ContentType, .json = "content_type"),                                                 \
      REFL_FIELD(TransactionVariables, .json = "transaction_variables"),                               \
      REFL_FIELD(ParentId, .json = "parent_id"), REFL_FIELD(PayloadFromId, .json = "payload_from_id")
REFL_DESCRIBE(Header, "protobuf.Header", TOLVANE_JOB_HEADER_JSON_FIELDS, REFL_FIELD(EntryPoint, .json = "entry_point"))
REFL_DESCRIBE(Graph, "protobuf.Graph", TOLVANE_JOB_HEADER_JSON_FIELDS, REFL_FIELD(Executions, .json = "executions"),
              REFL_FIELD(EntryPoint, .json = "entry_point"))
#undef TOLVANE_JOB_HEADER_JSON_FIELDS

}  // namespace tolvane::job::protobuf
