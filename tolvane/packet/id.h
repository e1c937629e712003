// ID: the 16-byte packet and job identifier, an unsigned 128-bit number (byte 0 most
// significant). Its text form is the decimal number; its binary form is the compact
// form of CompactID. Arithmetic wraps modulo 2^128.
//
// An ID is a plain value, not synchronised.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/error.h"
#include "base/result.h"

namespace tolvane::packet {

class ID {
 public:
  static constexpr std::string_view kTypeText = "packet.ID";

  constexpr ID() = default;
  static constexpr ID FromUint128(std::uint64_t hi, std::uint64_t lo) {
    ID id;
    for (int i = 0; i < 8; i++) {
      id.bytes[i] = static_cast<std::uint8_t>(hi >> (56 - 8 * i));
      id.bytes[8 + i] = static_cast<std::uint8_t>(lo >> (56 - 8 * i));
    }
    return id;
  }

  std::array<std::uint8_t, 16> bytes{};

  bool IsZero() const { return *this == ID(); }
  bool Equal(const ID& o) const { return *this == o; }
  int Compare(const ID& o) const;
  bool Before(const ID& o) const { return Compare(o) < 0; }
  bool After(const ID& o) const { return Compare(o) > 0; }

  ID Advance(std::uint64_t n) const;
  ID MoveBack(std::uint64_t n) const;
  ID Next() const { return Advance(1); }
  ID Prev() const { return MoveBack(1); }
  // o minus this, modulo 2^128.
  ID Dist(const ID& o) const;

  // The low half, and whether the high half is zero.
  std::pair<std::uint64_t, bool> Uint64() const;
  // The high half and the low half.
  std::pair<std::uint64_t, std::uint64_t> Uint128() const;

  // The decimal text.
  std::string String() const;
  void AppendText(std::string* out) const;
  base::Error MarshalText(std::string* out) const;
  // Parses with ParseID; the value is left as it is on an error.
  base::Error UnmarshalText(std::string_view text);

  // The compact binary form: significant bytes, least significant first.
  std::string Bytes() const;
  void Append(std::string* out) const;
  base::Error MarshalBinary(std::string* out) const;
  base::Error UnmarshalBinary(std::string_view data);

  static constexpr int Size() { return 16; }

  friend bool operator==(const ID&, const ID&) = default;
  friend std::strong_ordering operator<=>(const ID& a, const ID& b) { return a.Compare(b) <=> 0; }
};

// Decimal digits only; the empty text is zero; a number of 2^128 or more wraps.
// Errors: "invalid base-10 representation: %q" with the whole text (the zero ID comes
// with it).
base::Result<ID> ParseID(std::string_view text);

// The 128-bit parser behind ParseID, for bases 2 to 36 (digits, then letters in either
// case); "unrecognized base: %d" outside them. The same wording as for base 10 reports a
// bad digit whatever the base.
base::Result<std::pair<std::uint64_t, std::uint64_t>> ParseUint128(std::string_view text, int base);

}  // namespace tolvane::packet

template <>
struct fmt::formatter<tolvane::packet::ID> : fmt::formatter<std::string_view> {
  auto format(const tolvane::packet::ID& id, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(id.String(), ctx);
  }
};
