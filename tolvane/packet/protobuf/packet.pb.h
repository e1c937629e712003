// The packet records of the schema "packet/protobuf/packet.proto" (package "packet"):
// the packet header, a range of packet identifiers and ranges by offset (the one map
// field of the system's schemas). Plain records with their field tables for the wire
// engine (encoding/proto), which also give the JSON key annotations that encoders by
// reflection read. Init() is in init.h.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>

#include "base/error.h"
#include "encoding/proto/message.h"
#include "encoding/proto/package.h"
#include "tolvane/packet/protobuf/compact_id.h"

namespace tolvane::packet::protobuf {

// The gzip-compressed file descriptor (packet.descriptor.cc, made by
// scripts/proto-descriptor.py).
std::string_view CompressedFileDescriptor();

// The schema file: its name, compressed descriptor and decode errors.
struct Package : encoding::proto::PackageErrorsOf<Package> {
  static constexpr std::string_view kName = "packet";
  static constexpr std::string_view kFile = "packet/protobuf/packet.proto";
  static std::string_view FileDescriptor() { return CompressedFileDescriptor(); }
};

// The package's skip routine: the length of the field at the front of data.
inline base::Result<std::int64_t> skipPacket(std::span<const std::uint8_t> data) {
  return encoding::proto::Skip(data, Package::Errors());
}

// The kind of a packet.
enum Type : std::int32_t {
  UNTYPED = 0,
  JOB = 1,
  OP = 2,
  RESULT = 3,  // deprecated
  SNAPSHOT = 4,
};
PROTO_ENUM(Type, Package, "packet.Type", PROTO_PATH(0), PROTO_VALUE(UNTYPED), PROTO_VALUE(JOB), PROTO_VALUE(OP),
           PROTO_VALUE(RESULT), PROTO_VALUE(SNAPSHOT));

enum Compression : std::int32_t {
  UNCOMPRESSED = 0,
  GZIP = 1,
  SNAPPY = 2,
  ZSTD = 3,
};
PROTO_ENUM(Compression, Package, "packet.Compression", PROTO_PATH(1), PROTO_VALUE(UNCOMPRESSED), PROTO_VALUE(GZIP),
           PROTO_VALUE(SNAPPY), PROTO_VALUE(ZSTD));

struct Header {
  protobuf::Type Type = UNTYPED;
  std::uint64_t Time = 0;
  std::uint64_t NextLength = 0;
  protobuf::Compression Compression = UNCOMPRESSED;
  PROTO_MESSAGE(Header);

  // Time and NextLength must fit a signed 64-bit number:
  //   "with time=%d exceeds the 2^63-1 maximum timestamp"
  //   "with length=%d exceeds the 2^63-1 maximum payload length"
  base::Error Validate() const;
};
PROTO_FIELDS(Header, Package, "packet.Header", PROTO_PATH(0), PROTO_FIELD(Type, 1, "type", .json = "type,omitempty"),
             PROTO_FIELD(Time, 2, "time", .json = "time,omitempty", .type = encoding::proto::Type::kFixed64),
             PROTO_FIELD(NextLength, 3, "next_length", .json = "next_length,omitempty"),
             PROTO_FIELD(Compression, 4, "compression", .json = "compression,omitempty"));

struct Range {
  CompactID Begin;
  CompactID End;
  PROTO_MESSAGE(Range);
};
PROTO_FIELDS(Range, Package, "packet.Range", PROTO_PATH(1), PROTO_FIELD(Begin, 1, "begin", .json = "begin"),
             PROTO_FIELD(End, 2, "end", .json = "end"));

struct RangeByOffset {
  std::map<std::int64_t, Range> Ranges;
  PROTO_MESSAGE(RangeByOffset);
};
PROTO_FIELDS(RangeByOffset, Package, "packet.RangeByOffset", PROTO_PATH(2),
             PROTO_FIELD(Ranges, 1, "ranges", .json = "ranges"));

}  // namespace tolvane::packet::protobuf
