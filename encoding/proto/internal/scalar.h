// Scalar members on the wire: whether a value is written (not zero), its varint value and
// back, the size of its encoding and the encoding itself, written in front of a
// position. Schema type t decides; Raw is the value a member's ScalarOf gives.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/coding.h"
#include "encoding/proto/wire.h"

namespace encoding::proto::internal {

template <class Raw>
constexpr bool NotZero(Raw r) {
  return r != Raw{};  // NaN is unequal to zero (written); negative zero is equal (not written)
}

template <Type t, class Raw>
constexpr std::uint64_t VarintValue(Raw r) {
  if constexpr (t == Type::kBool) {
    return r ? 1 : 0;
  } else if constexpr (t == Type::kSint32) {
    auto x = static_cast<std::int32_t>(r);
    return static_cast<std::uint32_t>(static_cast<std::uint32_t>(x) << 1 ^ static_cast<std::uint32_t>(x >> 31));
  } else if constexpr (t == Type::kSint64) {
    auto x = static_cast<std::int64_t>(r);
    return static_cast<std::uint64_t>(x) << 1 ^ static_cast<std::uint64_t>(x >> 63);
  } else if constexpr (std::is_enum_v<Raw>) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::underlying_type_t<Raw>>(r)));
  } else {
    static_assert(std::is_integral_v<Raw>, "proto: a varint field needs an integer, enum or bool member");
    if constexpr (std::is_signed_v<Raw>) {
      return static_cast<std::uint64_t>(static_cast<std::int64_t>(r));  // sign-extended: 10 bytes when negative
    } else {
      return static_cast<std::uint64_t>(r);
    }
  }
}

template <Type t, class Raw>
constexpr Raw FromVarint(std::uint64_t u) {
  if constexpr (t == Type::kBool) {
    return static_cast<Raw>(u != 0);
  } else if constexpr (t == Type::kSint32) {
    auto x = static_cast<std::uint32_t>(u);
    return static_cast<Raw>(static_cast<std::int32_t>(x >> 1 ^ (0u - (x & 1))));
  } else if constexpr (t == Type::kSint64) {
    return static_cast<Raw>(static_cast<std::int64_t>(u >> 1 ^ (0ull - (u & 1))));
  } else if constexpr (std::is_enum_v<Raw>) {
    return static_cast<Raw>(static_cast<std::underlying_type_t<Raw>>(u));  // the low bits of its width
  } else {
    return static_cast<Raw>(u);
  }
}

template <Type t, class Raw>
constexpr std::size_t ScalarSize(Raw r) {
  constexpr int wire = WireTypeOf(t);
  if constexpr (wire == kWireFixed64) {
    return 8;
  } else if constexpr (wire == kWireFixed32) {
    return 4;
  } else {
    return static_cast<std::size_t>(base::coding::VarintLength(VarintValue<t>(r)));
  }
}

template <Type t, class Raw>
inline std::uint8_t* PutScalarBefore(std::uint8_t* pos, Raw r) {
  constexpr int wire = WireTypeOf(t);
  if constexpr (wire == kWireFixed64) {
    pos -= 8;
    if constexpr (t == Type::kDouble) {
      base::coding::StoreFixed64(pos, std::bit_cast<std::uint64_t>(static_cast<double>(r)));
    } else {
      base::coding::StoreFixed64(pos, static_cast<std::uint64_t>(r));
    }
  } else if constexpr (wire == kWireFixed32) {
    pos -= 4;
    if constexpr (t == Type::kFloat) {
      base::coding::StoreFixed32(pos, std::bit_cast<std::uint32_t>(static_cast<float>(r)));
    } else {
      base::coding::StoreFixed32(pos, static_cast<std::uint32_t>(r));
    }
  } else {
    pos = base::coding::PutVarintBefore(pos, VarintValue<t>(r));
  }
  return pos;
}

}  // namespace encoding::proto::internal
