// CRC-32 with a caller-chosen reversed polynomial: table maker and checksum.
//
//   static const base::crc32::Table table = base::crc32::MakeTable(base::crc32::kCastagnoli);
//   std::uint32_t sum = base::crc32::Checksum(data, table);
//
// A table is immutable once made and may be shared by threads; Checksum keeps no state.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace base::crc32 {

// Reversed polynomials.
inline constexpr std::uint32_t kIEEE = 0xedb88320;
inline constexpr std::uint32_t kCastagnoli = 0x82f63b78;
inline constexpr std::uint32_t kKoopman = 0xeb31d82e;

using Table = std::array<std::uint32_t, 256>;

constexpr Table MakeTable(std::uint32_t poly) {
  Table t{};
  for (std::uint32_t i = 0; i < 256; i++) {
    std::uint32_t crc = i;
    for (int j = 0; j < 8; j++) crc = (crc & 1) ? (crc >> 1) ^ poly : crc >> 1;
    t[i] = crc;
  }
  return t;
}

// Continues the checksum crc over data (start from 0).
constexpr std::uint32_t Update(std::uint32_t crc, const Table& t, std::string_view data) {
  crc = ~crc;
  for (char c : data) crc = t[(crc ^ static_cast<unsigned char>(c)) & 0xff] ^ (crc >> 8);
  return ~crc;
}

constexpr std::uint32_t Checksum(std::string_view data, const Table& t) { return Update(0, t, data); }

}  // namespace base::crc32
