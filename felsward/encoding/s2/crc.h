// CRC-32C of the framing chunks (the checksum of a chunk's uncompressed bytes) and its
// masked form. The processor's CRC-32C instruction does the work where it has one, in
// three interleaved streams; elsewhere the storage library's CRC-32C table does (the one
// of its log package, which sits below the codecs).
//
// Stateless and safe for use from any number of tasks.
#pragma once

#include <cstdint>
#include <string_view>

namespace felsward::encoding::s2 {

// The standard CRC-32C of data ("123456789" gives 0xe3069283).
std::uint32_t Crc32c(std::string_view data);

// The checksum as the framing stores it: rotated right by 15 bits, plus a constant, so
// that the checksum of bytes that hold checksums is not trivially related to them.
constexpr std::uint32_t MaskChecksum(std::uint32_t crc) { return ((crc >> 15) | (crc << 17)) + 0xa282ead8u; }

// The masked CRC-32C of data.
inline std::uint32_t MaskedCrc32c(std::string_view data) { return MaskChecksum(Crc32c(data)); }

namespace internal {
// The table path alone, for tests that compare it with the instruction path.
std::uint32_t Crc32cByTable(std::string_view data);
}  // namespace internal

}  // namespace felsward::encoding::s2
