// The packet records of the schema "packet/protobuf/packet.proto" (package "packet"):
// the packet header, a range of packet identifiers and ranges by offset. Plain records
// with the JSON key annotations that encoders by reflection read.
#pragma once

#include <cstdint>
#include <map>

#include "base/error.h"
#include "base/refl.h"
#include "tolvane/packet/protobuf/compact_id.h"

namespace tolvane::packet::protobuf {

// The kind of a packet.
enum Type : std::int32_t {
  UNTYPED = 0,
  JOB = 1,
  OP = 2,
  RESULT = 3,  // deprecated
  SNAPSHOT = 4,
};

enum Compression : std::int32_t {
  UNCOMPRESSED = 0,
  GZIP = 1,
  SNAPPY = 2,
  ZSTD = 3,
};

struct Header {
  protobuf::Type Type = UNTYPED;
  std::uint64_t Time = 0;  // fixed64 on the wire
  std::uint64_t NextLength = 0;
  protobuf::Compression Compression = UNCOMPRESSED;

  // Time and NextLength must fit a signed 64-bit number:
  //   "with time=%d exceeds the 2^63-1 maximum timestamp"
  //   "with length=%d exceeds the 2^63-1 maximum payload length"
  base::Error Validate() const;
};

struct Range {
  CompactID Begin;
  CompactID End;
};

struct RangeByOffset {
  std::map<std::int64_t, Range> Ranges;
};

REFL_DESCRIBE(Header, "protobuf.Header", REFL_FIELD(Type, .json = "type,omitempty"), REFL_FIELD(Time, .json = "time,omitempty"),
              REFL_FIELD(NextLength, .json = "next_length,omitempty"),
              REFL_FIELD(Compression, .json = "compression,omitempty"))
REFL_DESCRIBE(Range, "protobuf.Range", REFL_FIELD(Begin, .json = "begin"), REFL_FIELD(End, .json = "end"))
REFL_DESCRIBE(RangeByOffset, "protobuf.RangeByOffset", REFL_FIELD(Ranges, .json = "ranges"))

}  // namespace tolvane::packet::protobuf
