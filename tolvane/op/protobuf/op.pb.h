// The operation records of the schema "op/protobuf/op.proto" (package "op"): plain
// records whose members are the schema's fields in field-number order, with the JSON
// key annotations that encoders by reflection read.
#pragma once

#include <cstdint>
#include <vector>

#include "base/refl.h"
#include "tolvane/packet/protobuf/compact_id.h"

namespace tolvane::op::protobuf {

// The kind of an operation.
enum Code : std::int32_t {
  NONE = 0,
  NEW_JOB = 1,
  NEW_TEST = 2,
  JOB_RESULT = 11,
  TEST_RESULT = 12,
};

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

using packet::protobuf::CompactID;

// Field number 5 is reserved.
struct Header {
  CompactID Id;
  Code Opcode = NONE;
  protobuf::Status Status = SUCCESS;
  std::uint32_t Attempt = 0;
  std::uint64_t NextLength = 0;
  CompactID Snapshot;
};

// Every member is 32 bits wide.
struct Change {
  std::uint32_t TimeDelta = 0;
  Code Opcode = NONE;
  protobuf::Status Status = SUCCESS;
  std::uint32_t Attempt = 0;
  std::uint32_t NextLength = 0;
  std::uint32_t PayloadOffset = 0;
};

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
};

struct Snapshot {
  std::vector<Timeline> Timelines;
};

REFL_DESCRIBE(Header, "protobuf.Header", REFL_FIELD(Id, .json = "id"), REFL_FIELD(Opcode, .json = "opcode,omitempty"),
              REFL_FIELD(Status, .json = "status,omitempty"), REFL_FIELD(Attempt, .json = "attempt,omitempty"),
              REFL_FIELD(NextLength, .json = "next_length,omitempty"), REFL_FIELD(Snapshot, .json = "snapshot"))
REFL_DESCRIBE(Change, "protobuf.Change", REFL_FIELD(TimeDelta, .json = "time_delta,omitempty"),
              REFL_FIELD(Opcode, .json = "opcode,omitempty"), REFL_FIELD(Status, .json = "status,omitempty"),
              REFL_FIELD(Attempt, .json = "attempt,omitempty"), REFL_FIELD(NextLength, .json = "next_length,omitempty"),
              REFL_FIELD(PayloadOffset, .json = "payload_offset,omitempty"))
REFL_DESCRIBE(Timeline, "protobuf.Timeline", REFL_FIELD(Id, .json = "id"),
              REFL_FIELD(BaseTimestamp, .json = "base_timestamp,omitempty"),
              REFL_FIELD(Opcode, .json = "opcode,omitempty"), REFL_FIELD(PayloadOffset, .json = "payload_offset,omitempty"),
              REFL_FIELD(PayloadLength, .json = "payload_length,omitempty"),
              REFL_FIELD(NextLength, .json = "next_length,omitempty"), REFL_FIELD(Changes, .json = "changes"),
              REFL_FIELD(Status, .json = "status,omitempty"), REFL_FIELD(Attempt, .json = "attempt,omitempty"))
REFL_DESCRIBE(Snapshot, "protobuf.Snapshot", REFL_FIELD(Timelines, .json = "timelines"))

}  // namespace tolvane::op::protobuf
