#include "felsward/encoding/s2/crc.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "base/coding.h"
#include "base/crc32.h"
#include "felsward/log/log.h"
#include "simd/cpu/cpu.h"

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

namespace felsward::encoding::s2 {

namespace internal {
std::uint32_t Crc32cByTable(std::string_view data) {
  return base::crc32::Checksum(data, felsward::log::CastagnoliTable());
}
}  // namespace internal

#if defined(__x86_64__)
namespace {

// The CRC register (not inverted) advanced over n bytes, from the register crc.
__attribute__((target("sse4.2"))) std::uint64_t Advance(std::uint64_t crc, const char* p, std::size_t n) {
  for (; n >= 8; p += 8, n -= 8) crc = _mm_crc32_u64(crc, base::coding::LoadFixed64(p));
  for (; n > 0; p++, n--) crc = _mm_crc32_u8(static_cast<std::uint32_t>(crc), static_cast<unsigned char>(*p));
  return crc;
}

// Each of the three streams covers this many bytes per round.
constexpr std::size_t kStripe = 2048;

// The register after kStripe zero bytes, as a function of the register before: linear
// over GF(2), so four tables of 256 entries hold it.
struct ShiftTables {
  std::array<std::array<std::uint32_t, 256>, 4> t;
};

__attribute__((target("sse4.2"))) ShiftTables MakeShiftTables() {
  static const char zeros[kStripe] = {};
  std::uint32_t basis[32];
  for (int i = 0; i < 32; i++) basis[i] = static_cast<std::uint32_t>(Advance(1u << i, zeros, kStripe));
  ShiftTables s;
  for (int k = 0; k < 4; k++) {
    for (int b = 0; b < 256; b++) {
      std::uint32_t v = 0;
      for (int bit = 0; bit < 8; bit++) {
        if (b & (1 << bit)) v ^= basis[8 * k + bit];
      }
      s.t[k][b] = v;
    }
  }
  return s;
}

inline std::uint32_t Shift(const ShiftTables& s, std::uint32_t crc) {
  return s.t[0][crc & 0xff] ^ s.t[1][(crc >> 8) & 0xff] ^ s.t[2][(crc >> 16) & 0xff] ^ s.t[3][crc >> 24];
}

__attribute__((target("sse4.2"))) std::uint32_t Crc32cInstruction(std::string_view data) {
  static const ShiftTables shift = MakeShiftTables();
  const char* p = data.data();
  std::size_t n = data.size();
  std::uint64_t crc = 0xffffffffu;
  // Three independent streams keep the instruction's pipeline full; the register of a
  // stream that started at zero is joined to the one before it by shifting that one
  // over the stream's length.
  while (n >= 3 * kStripe) {
    std::uint64_t a = crc, b = 0, c = 0;
    for (std::size_t i = 0; i < kStripe; i += 8) {
      a = _mm_crc32_u64(a, base::coding::LoadFixed64(p + i));
      b = _mm_crc32_u64(b, base::coding::LoadFixed64(p + kStripe + i));
      c = _mm_crc32_u64(c, base::coding::LoadFixed64(p + 2 * kStripe + i));
    }
    std::uint32_t ab = Shift(shift, static_cast<std::uint32_t>(a)) ^ static_cast<std::uint32_t>(b);
    crc = Shift(shift, ab) ^ static_cast<std::uint32_t>(c);
    p += 3 * kStripe;
    n -= 3 * kStripe;
  }
  return ~static_cast<std::uint32_t>(Advance(crc, p, n));
}

}  // namespace

std::uint32_t Crc32c(std::string_view data) {
  static const bool hasInstruction = (simd::cpu::X86() & simd::cpu::x86::SSE42) != 0;
  return hasInstruction ? Crc32cInstruction(data) : internal::Crc32cByTable(data);
}

#else

std::uint32_t Crc32c(std::string_view data) { return internal::Crc32cByTable(data); }

#endif

}  // namespace felsward::encoding::s2
