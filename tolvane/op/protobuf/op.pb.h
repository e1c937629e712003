// The operation records of the schema "op/protobuf/op.proto" (package "op"): plain
// records whose members are the schema's fields in field-number order, with their field
// tables for the wire engine (encoding/proto), which also give the JSON key annotations
// that encoders by reflection read.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "encoding/proto/message.h"
#include "encoding/proto/package.h"
#include "tolvane/packet/protobuf/compact_id.h"

namespace tolvane::op::protobuf {

// The gzip-compressed file descriptor (op.descriptor.cc, made by
// scripts/proto-descriptor.py).
std::string_view CompressedFileDescriptor();

// The schema file: its name, compressed descriptor and decode errors.
struct Package : encoding::proto::PackageErrorsOf<Package> {
  static constexpr std::string_view kName = "op";
  static constexpr std::string_view kFile = "op/protobuf/op.proto";
  static std::string_view FileDescriptor() { return CompressedFileDescriptor(); }
};

// The package's skip routine: the length of the field at the front of data.
inline base::Result<std::int64_t> skipOp(std::span<const std::uint8_t> data) {
  return encoding::proto::Skip(data, Package::Errors());
}

// Registers the schema (after the packages it uses).
void Init();

// The kind of an operation.
enum Code : std::int32_t {
  NONE = 0,
  NEW_JOB = 1,
  NEW_TEST = 2,
  JOB_RESULT = 11,
  TEST_RESULT = 12,
};
PROTO_ENUM(Code, Package, "op.Code", PROTO_PATH(0), PROTO_VALUE(NONE), PROTO_VALUE(NEW_JOB), PROTO_VALUE(NEW_TEST),
           PROTO_VALUE(JOB_RESULT), PROTO_VALUE(TEST_RESULT));

// The outcome of an operation, of a job node's promotion and of an execution.
enum Status : std::int32_t {
  SUCCESS = 0,
  FAILURE = 1,
  DISCARD = 2,
  EXPIRATION = 3,
  THROTTLE = 4,
  ABORT = 5,
  LATE = 6,
};
PROTO_ENUM(Status, Package, "op.Status", PROTO_PATH(1), PROTO_VALUE(SUCCESS), PROTO_VALUE(FAILURE),
           PROTO_VALUE(DISCARD), PROTO_VALUE(EXPIRATION), PROTO_VALUE(THROTTLE), PROTO_VALUE(ABORT), PROTO_VALUE(LATE));

using packet::protobuf::CompactID;

// Field number 5 is reserved.
struct Header {
  CompactID Id;
  Code Opcode = NONE;
  protobuf::Status Status = SUCCESS;
  std::uint32_t Attempt = 0;
  std::uint64_t NextLength = 0;
  CompactID Snapshot;
  PROTO_MESSAGE(Header);
};
PROTO_FIELDS(Header, Package, "op.Header", PROTO_PATH(0), PROTO_FIELD(Id, 1, "id", .json = "id"),
             PROTO_FIELD(Opcode, 2, "opcode", .json = "opcode,omitempty"),
             PROTO_FIELD(Status, 3, "status", .json = "status,omitempty"),
             PROTO_FIELD(Attempt, 4, "attempt", .json = "attempt,omitempty"),
             PROTO_FIELD(NextLength, 6, "next_length", .json = "next_length,omitempty"),
             PROTO_FIELD(Snapshot, 7, "snapshot", .json = "snapshot"));

// Every member is 32 bits wide.
struct Change {
  std::uint32_t TimeDelta = 0;
  Code Opcode = NONE;
  protobuf::Status Status = SUCCESS;
  std::uint32_t Attempt = 0;
  std::uint32_t NextLength = 0;
  std::uint32_t PayloadOffset = 0;
  PROTO_MESSAGE(Change);
};
PROTO_FIELDS(Change, Package, "op.Change", PROTO_PATH(3),
             PROTO_FIELD(TimeDelta, 1, "time_delta", .json = "time_delta,omitempty"),
             PROTO_FIELD(Opcode, 2, "opcode", .json = "opcode,omitempty"),
             PROTO_FIELD(Status, 3, "status", .json = "status,omitempty"),
             PROTO_FIELD(Attempt, 4, "attempt", .json = "attempt,omitempty"),
             PROTO_FIELD(NextLength, 5, "next_length", .json = "next_length,omitempty"),
             PROTO_FIELD(PayloadOffset, 6, "payload_offset", .json = "payload_offset,omitempty"));

struct Timeline {
  CompactID Id;
  std::uint64_t BaseTimestamp = 0;
  Code Opcode = NONE;
  std::uint64_t PayloadOffset = 0;
  std::uint64_t PayloadLength = 0;
  std::uint64_t NextLength = 0;
  std::vector<Change> Changes;
  protobuf::Status Status = SUCCESS;
  std::uint32_t Attempt = 0;
  PROTO_MESSAGE(Timeline);
};
PROTO_FIELDS(Timeline, Package, "op.Timeline", PROTO_PATH(2), PROTO_FIELD(Id, 1, "id", .json = "id"),
             PROTO_FIELD(BaseTimestamp, 2, "base_timestamp", .json = "base_timestamp,omitempty"),
             PROTO_FIELD(Opcode, 3, "opcode", .json = "opcode,omitempty"),
             PROTO_FIELD(PayloadOffset, 4, "payload_offset", .json = "payload_offset,omitempty"),
             PROTO_FIELD(PayloadLength, 5, "payload_length", .json = "payload_length,omitempty"),
             PROTO_FIELD(NextLength, 6, "next_length", .json = "next_length,omitempty"),
             PROTO_FIELD(Changes, 7, "changes", .json = "changes"),
             PROTO_FIELD(Status, 8, "status", .json = "status,omitempty"),
             PROTO_FIELD(Attempt, 9, "attempt", .json = "attempt,omitempty"));

struct Snapshot {
  std::vector<Timeline> Timelines;
  PROTO_MESSAGE(Snapshot);
};
PROTO_FIELDS(Snapshot, Package, "op.Snapshot", PROTO_PATH(1),
             PROTO_FIELD(Timelines, 1, "timelines", .json = "timelines"));

}  // namespace tolvane::op::protobuf
