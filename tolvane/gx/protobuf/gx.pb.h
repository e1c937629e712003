// The execution-result record of the schema "gx/protobuf/gx.proto" (package "gx"): the
// result of executing one job node, holding the results of the nodes that followed it
// in Next, the node's spans, its state entries and its transaction variables. A plain
// record with the JSON key annotations that encoders by reflection read; a result owns
// the results below it, and a tree of any depth is dropped without one nested call per
// level (pbtypes::TreeList).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/refl.h"
#include "tolvane/internal/pbtypes/tree.h"
#include "tolvane/op/protobuf/op.pb.h"
#include "tolvane/state/protobuf/state.pb.h"
#include "tracing/tracing.pb.h"

namespace tolvane::gx::protobuf {

// Field number 5 is reserved.
struct Execution {
  std::string Node;
  op::protobuf::Status Status = op::protobuf::SUCCESS;
  std::int32_t Code = 0;  // a plain number, not an enumeration
  std::string Reason;
  std::vector<std::uint8_t> Content;
  std::string ContentType;
  internal::pbtypes::TreeList<Execution> Next;
  std::vector<tracing::Span> Spans;
  std::vector<state::protobuf::Entry> State;
  std::vector<state::protobuf::Variable> TransactionVariables;
};
inline internal::pbtypes::TreeList<Execution>& TreeChildrenOf(Execution& e) { return e.Next; }

REFL_DESCRIBE(Execution, "protobuf.Execution", REFL_FIELD(Node, .json = "node,omitempty"),
              REFL_FIELD(Status, .json = "status,omitempty"), REFL_FIELD(Code, .json = "code,omitempty"),
              REFL_FIELD(Reason, .json = "reason,omitempty"), REFL_FIELD(Content, .json = "content,omitempty"),
              REFL_FIELD(ContentType, .json = "content_type,omitempty"), REFL_FIELD(Next, .json = "next"),
              REFL_FIELD(Spans, .json = "spans"), REFL_FIELD(State, .json = "state"),
              REFL_FIELD(TransactionVariables, .json = "transaction_variables"))

}  // namespace tolvane::gx::protobuf
