// U128: a 16-byte schema value, kept exactly as stored (no byte order applied). On the
// wire it is its 16 bytes, in text 32 lower-case hexadecimal digits, in JSON a string of
// those digits. A plain value.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/debug_form.h"
#include "base/error.h"
#include "base/result.h"

namespace tolvane::internal::pbtypes {

struct U128 {
  static constexpr std::string_view kTypeText = "pbtypes.U128";

  std::array<std::uint8_t, 16> bytes{};

  // The 16 bytes as 32 lower-case hexadecimal digits, in stored order.
  std::string String() const;
  // "U128(" + String() + ")".
  std::string GoString() const;

  static constexpr int Size() { return 16; }
  // The value's own 16 bytes, not a copy.
  std::span<const std::uint8_t, 16> Marshal() const { return bytes; }
  // Copies as many of the 16 bytes as fit to the front of buf and gives that count;
  // never fails.
  base::Result<int> MarshalTo(std::span<std::uint8_t> buf) const {
    std::size_t n = buf.size() < bytes.size() ? buf.size() : bytes.size();
    if (n > 0) std::memcpy(buf.data(), bytes.data(), n);
    return static_cast<int>(n);
  }
  base::Result<int> MarshalTo(std::span<char> buf) const {
    return MarshalTo(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(buf.data()), buf.size()));
  }
  // Exactly 16 bytes, else "cannot decode a U128 from a byte sequence of length %d"
  // and the value is unchanged.
  base::Error Unmarshal(std::string_view data);
  base::Error Unmarshal(std::span<const std::uint8_t> data);

  // The JSON string of String().
  base::Error MarshalJSON(std::string* out) const;
  // A JSON string of 32 hexadecimal digits (either case), or those digits bare. A text
  // whose half-length is not 16 fails with "cannot decode a U128 from a string of length
  // %d" (so JSON null fails too); a non-digit with the hex decoder's error. The value
  // changes only on success.
  base::Error UnmarshalJSON(std::string_view json);

  friend bool operator==(const U128&, const U128&) = default;
  friend auto operator<=>(const U128&, const U128&) = default;
};

}  // namespace tolvane::internal::pbtypes

// {} prints the text, {:#} the debug form.
template <>
struct fmt::formatter<tolvane::internal::pbtypes::U128> : base::DebugFormFormatter<tolvane::internal::pbtypes::U128> {};
