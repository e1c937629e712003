// Protocol-buffer wire primitives: schema types and their wire types, keys, varints read
// from [p, end) without ever reading past end, the decoder's error values, and the skip
// routine that passes over one field of any wire type (groups included).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/coding.h"
#include "base/error.h"
#include "base/result.h"

namespace encoding::proto {

// Schema field types, numbered as in the standard file descriptor record.
enum class Type : std::uint8_t {
  kAuto = 0,  // deduced from the member's C++ type
  kDouble = 1,
  kFloat = 2,
  kInt64 = 3,
  kUint64 = 4,
  kInt32 = 5,
  kFixed64 = 6,
  kFixed32 = 7,
  kBool = 8,
  kString = 9,
  kMessage = 11,
  kBytes = 12,
  kUint32 = 13,
  kEnum = 14,
  kSfixed32 = 15,
  kSfixed64 = 16,
  kSint32 = 17,
  kSint64 = 18,
};

enum WireType : int {
  kWireVarint = 0,
  kWireFixed64 = 1,
  kWireBytes = 2,
  kWireStartGroup = 3,
  kWireEndGroup = 4,
  kWireFixed32 = 5,
};

constexpr int WireTypeOf(Type t) {
  switch (t) {
    case Type::kDouble:
    case Type::kFixed64:
    case Type::kSfixed64:
      return kWireFixed64;
    case Type::kFloat:
    case Type::kFixed32:
    case Type::kSfixed32:
      return kWireFixed32;
    case Type::kString:
    case Type::kBytes:
    case Type::kMessage:
      return kWireBytes;
    default:
      return kWireVarint;
  }
}

constexpr std::uint64_t MakeKey(int number, int wireType) {
  return static_cast<std::uint64_t>(number) << 3 | static_cast<std::uint64_t>(wireType);
}

// Records nest at most this deep when decoded: a record at a deeper level fails.
inline constexpr int kMaxDepth = 10000;

// The three decode errors each schema package makes for itself at start-up; recognised
// by identity within that package.
struct PackageErrors {
  base::Error invalidLength = base::New("proto: negative length found during unmarshaling");
  base::Error intOverflow = base::New("proto: integer overflow");
  base::Error unexpectedEndOfGroup = base::New("proto: unexpected end of group");
};

using VarintStatus = base::coding::Status;

// Reads one varint from [p, end): 7 bits a byte at shifts 0, 7, ... 63. v holds the bits
// read so far even on failure (decoders keep them, as the wire format's reference code
// does); p moves past every byte read. Reaching shift 64 is kOverflow (so at most 10
// bytes), running out of data kTruncated.
inline VarintStatus ReadVarint(const std::uint8_t*& p, const std::uint8_t* end, std::uint64_t& v) {
  return base::coding::GetVarint64KeepingBits(&p, end, &v);
}

// The error of a failed varint: the platform's "unexpected EOF" or the package's overflow.
base::Error VarintError(VarintStatus s, const PackageErrors& errs);

// The length of the one field at the front of data, groups included: the package's skip
// routine. It checks only what it reads; its caller checks that the field ends in data.
base::Result<std::int64_t> Skip(std::span<const std::uint8_t> data, const PackageErrors& errs);

// Decoder messages, made on the failure path only.
base::Error ErrEndGroupForNonGroup(std::string_view record);  // proto: Span: wiretype end group for non-group
base::Error ErrIllegalTag(std::string_view record, std::int32_t number, int wireType);
base::Error ErrWrongWireType(int wireType, std::string_view member);  // proto: wrong wireType = 0 for field Context
base::Error ErrTooDeep(std::string_view record);                      // proto: Node: nested deeper than 10000 levels

}  // namespace encoding::proto
