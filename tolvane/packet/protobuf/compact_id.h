// CompactID: a 16-byte packet identifier (unsigned 128-bit, byte 0 most significant)
// as the service's wire schemas carry it: only its significant bytes, least
// significant first. Also a hexadecimal text and a JSON string form.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/error.h"
#include "base/result.h"

namespace tolvane::packet::protobuf {

struct CompactID {
  static constexpr std::string_view kTypeText = "protobuf.CompactID";

  std::array<std::uint8_t, 16> bytes{};

  // Number of significant bytes: 16 minus the index of the first non-zero byte.
  int Size() const;
  // The compact form in a new list of exactly Size() bytes.
  std::string Marshal() const;
  // Writes the compact form to the front of buf; a buf shorter than Size() fails
  // ("cannot encode packet id into buffer of size %d") and is left untouched.
  base::Result<int> MarshalTo(std::span<std::uint8_t> buf) const;
  base::Result<int> MarshalTo(std::span<char> buf) const;
  // Reads a compact form of at most 16 bytes; more fail
  // ("cannot decode packet id from buffer of size %d") and leave the value as it is.
  base::Error Unmarshal(std::span<const std::uint8_t> data);
  base::Error Unmarshal(std::string_view data);

  // 32 lower-case hexadecimal digits in byte order.
  std::string String() const;
  base::Error MarshalJSON(std::string* out) const;
  // A JSON string of 32 hexadecimal digits (either case); the digits alone are read the
  // same way. The value is changed only on success.
  base::Error UnmarshalJSON(std::string_view raw);

  friend bool operator==(const CompactID&, const CompactID&) = default;
};

}  // namespace tolvane::packet::protobuf

template <>
struct fmt::formatter<tolvane::packet::protobuf::CompactID> : fmt::formatter<std::string_view> {
  auto format(const tolvane::packet::protobuf::CompactID& id, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(id.String(), ctx);
  }
};
