// SortKey: the 16-byte order of a job in an ordering queue, an unsigned 128-bit
// number with byte 0 most significant. The service stores signed 64-bit values in
// either half in order-preserving form (value + 2^63, big-endian).
//
// A SortKey is a plain value, not synchronised.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/error.h"

namespace tolvane::job::ordering {

struct SortKey {
  static constexpr std::string_view kTypeText = "ordering.SortKey";

  std::array<std::uint8_t, 16> bytes{};

  static SortKey FromUint128(std::uint64_t hi, std::uint64_t lo);
  // Bytes 0 to 7 and 8 to 15 as big-endian numbers.
  std::uint64_t Hi() const;
  std::uint64_t Lo() const;

  bool Less(const SortKey& o) const;
  bool LessOrEqual(const SortKey& o) const;
  bool IsZero() const;

  // "0x0" for zero, else "0x" and two digits per byte after the leading zero bytes
  // (the value 1 is "0x01").
  std::string String() const;
  // The 32 lower-case hexadecimal digits between double quotes; never fails.
  base::Error MarshalJSON(std::string* out) const;
  // Exactly a double quote, 32 hexadecimal digits (either case) and a double quote.
  // A bad digit gives the hexadecimal decoder's error with the bytes before it stored;
  // any other shape fails with "invalid SortKey: <raw>".
  base::Error UnmarshalJSON(std::string_view raw);

  friend bool operator==(const SortKey&, const SortKey&) = default;
};

}  // namespace tolvane::job::ordering

template <>
struct fmt::formatter<tolvane::job::ordering::SortKey> : fmt::formatter<std::string_view> {
  auto format(const tolvane::job::ordering::SortKey& k, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(k.String(), ctx);
  }
};
