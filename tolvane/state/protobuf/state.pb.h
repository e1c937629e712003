// The state records of the schema "state/protobuf/state.proto" (package "state"): a
// key/value state entry and a named transaction variable. Plain records with their field
// tables for the wire engine (encoding/proto), which also give the JSON key annotations
// that encoders by reflection read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "encoding/proto/message.h"
#include "encoding/proto/package.h"

namespace tolvane::state::protobuf {

// The gzip-compressed file descriptor (state.descriptor.cc, made by
// scripts/proto-descriptor.py).
std::string_view CompressedFileDescriptor();

// The schema file: its name, compressed descriptor and decode errors.
struct Package : encoding::proto::PackageErrorsOf<Package> {
  static constexpr std::string_view kName = "state";
  static constexpr std::string_view kFile = "state/protobuf/state.proto";
  static std::string_view FileDescriptor() { return CompressedFileDescriptor(); }
};

// The package's skip routine: the length of the field at the front of data.
inline base::Result<std::int64_t> skipState(std::span<const std::uint8_t> data) {
  return encoding::proto::Skip(data, Package::Errors());
}

// Registers the schema.
void Init();

struct Entry {
  std::string Key;
  std::string Value;
  std::uint32_t Duration = 0;
  PROTO_MESSAGE(Entry);
};
PROTO_FIELDS(Entry, Package, "state.Entry", PROTO_PATH(0), PROTO_FIELD(Key, 1, "key", .json = "key,omitempty"),
             PROTO_FIELD(Value, 2, "value", .json = "value,omitempty"),
             PROTO_FIELD(Duration, 3, "duration", .json = "duration,omitempty"));

struct Variable {
  std::string Name;
  std::string Value;
  PROTO_MESSAGE(Variable);
};
PROTO_FIELDS(Variable, Package, "state.Variable", PROTO_PATH(1), PROTO_FIELD(Name, 1, "name", .json = "name,omitempty"),
             PROTO_FIELD(Value, 2, "value", .json = "value,omitempty"));

}  // namespace tolvane::state::protobuf
