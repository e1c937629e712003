// The execution-result record of the schema "gx/protobuf/gx.proto" (package "gx"): the
// result of executing one job node, holding the results of the nodes that followed it
// in Next, the node's spans, its state entries and its transaction variables. A plain
// record with its field table for the wire engine (encoding/proto), which also gives
// the JSON key annotations that encoders by reflection read. A result owns the results
// below it; a tree of any depth is dropped without one nested call per level
// (pbtypes::TreeList).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/proto/message.h"
#include "encoding/proto/package.h"
#include "tolvane/internal/pbtypes/tree.h"
#include "tolvane/op/protobuf/op.pb.h"
#include "tolvane/state/protobuf/state.pb.h"
#include "tracing/tracing.pb.h"

namespace tolvane::gx::protobuf {

// The gzip-compressed file descriptor (gx.descriptor.cc, made by
// scripts/proto-descriptor.py).
std::string_view CompressedFileDescriptor();

// The schema file: its name, compressed descriptor and decode errors.
struct Package : encoding::proto::PackageErrorsOf<Package> {
  static constexpr std::string_view kName = "gx";
  static constexpr std::string_view kFile = "gx/protobuf/gx.proto";
  static std::string_view FileDescriptor() { return CompressedFileDescriptor(); }
};

// The package's skip routine: the length of the field at the front of data.
inline base::Result<std::int64_t> skipGx(std::span<const std::uint8_t> data) {
  return encoding::proto::Skip(data, Package::Errors());
}

// Registers the schema (after op, state and tracing).
void Init();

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
  PROTO_MESSAGE(Execution);
};
inline internal::pbtypes::TreeList<Execution>& TreeChildrenOf(Execution& e) { return e.Next; }
PROTO_FIELDS(Execution, Package, "gx.Execution", PROTO_PATH(0), PROTO_FIELD(Node, 1, "node", .json = "node,omitempty"),
             PROTO_FIELD(Status, 2, "status", .json = "status,omitempty"),
             PROTO_FIELD(Code, 3, "code", .json = "code,omitempty"),
             PROTO_FIELD(Reason, 4, "reason", .json = "reason,omitempty"),
             PROTO_FIELD(Content, 6, "content", .json = "content,omitempty"),
             PROTO_FIELD(ContentType, 7, "content_type", .json = "content_type,omitempty"),
             PROTO_FIELD(Next, 8, "next", .json = "next"), PROTO_FIELD(Spans, 9, "spans", .json = "spans"),
             PROTO_FIELD(State, 10, "state", .json = "state"),
             PROTO_FIELD(TransactionVariables, 11, "transaction_variables", .json = "transaction_variables"));

}  // namespace tolvane::gx::protobuf
