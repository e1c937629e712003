#include "simd/ascii/ascii.h"

#include <cstdint>
#include <cstring>

#include "base/attributes.h"
#include "simd/cpu/cpu.h"
#include "simd/cpu/kernel.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace simd::ascii {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHigh = 0x8080808080808080ull;

std::uint64_t Load64(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
std::uint32_t Load32(const char* p) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

// Some byte below 0x20 or above 0x7E. As a whole-word answer this is exact: a borrow or
// carry between bytes only arises next to a byte that already fails.
template <class W>
bool NotPrintable(W w, W ones) {
  W high = ones * 0x80;
  W below = (w - ones * 0x20) & ~w & high;
  W above = ((w + ones * 0x01) | w) & high;
  return (below | above) != 0;
}

bool NotPrintable(unsigned char c) { return c < 0x20 || c > 0x7E; }

#if defined(__x86_64__)
TV_AVX2_INLINE __m256i ld(const char* q) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)); }

// The kernels start on a 64-byte boundary: placed across one, the 256-byte loop ran some
// 40% slower on texts of a few KiB.
[[gnu::aligned(64)]] TV_AVX2 bool ValidStringAVX2(std::string_view s) {
  const char* p = s.data();
  std::size_t n = s.size();
  // 256-byte blocks while that many remain, then one each of 128, 64, 32 and 16 bytes
  // where they fit, then the last 16 bytes (possibly testing some twice).
  while (n >= 256) {
    __m256i a = _mm256_or_si256(_mm256_or_si256(ld(p), ld(p + 32)), _mm256_or_si256(ld(p + 64), ld(p + 96)));
    __m256i b = _mm256_or_si256(_mm256_or_si256(ld(p + 128), ld(p + 160)), _mm256_or_si256(ld(p + 192), ld(p + 224)));
    if (_mm256_movemask_epi8(_mm256_or_si256(a, b))) return false;
    p += 256;
    n -= 256;
  }
  if (n >= 128) {
    __m256i a = _mm256_or_si256(_mm256_or_si256(ld(p), ld(p + 32)), _mm256_or_si256(ld(p + 64), ld(p + 96)));
    if (_mm256_movemask_epi8(a)) return false;
    p += 128;
    n -= 128;
  }
  if (n >= 64) {
    if (_mm256_movemask_epi8(_mm256_or_si256(ld(p), ld(p + 32)))) return false;
    p += 64;
    n -= 64;
  }
  if (n >= 32) {
    if (_mm256_movemask_epi8(ld(p))) return false;
    p += 32;
    n -= 32;
  }
  if (n > 16) {
    if (_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)))) return false;
    p += 16;
    n -= 16;
  }
  // The caller guarantees at least 16 bytes in all, so the last 16 lie inside the text.
  return _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16))) == 0;
}

TV_AVX2_INLINE __m256i BadPrint(__m256i v) {
  // As signed bytes, printable is 32..126; bytes from 0x80 up are negative.
  __m256i lo = _mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), v);
  __m256i hi = _mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x7E));
  return _mm256_or_si256(lo, hi);
}

bool Bad16(const char* q) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  __m128i bad = _mm_or_si128(_mm_cmpgt_epi8(_mm_set1_epi8(0x20), v), _mm_cmpgt_epi8(v, _mm_set1_epi8(0x7E)));
  return _mm_movemask_epi8(bad) != 0;
}

[[gnu::aligned(64)]] TV_AVX2 bool ValidPrintStringAVX2(std::string_view s) {
  const char* p = s.data();
  std::size_t n = s.size();
  while (n >= 128) {
    __m256i bad = _mm256_or_si256(_mm256_or_si256(BadPrint(ld(p)), BadPrint(ld(p + 32))),
                                  _mm256_or_si256(BadPrint(ld(p + 64)), BadPrint(ld(p + 96))));
    if (!_mm256_testz_si256(bad, bad)) return false;
    p += 128;
    n -= 128;
  }
  if (n >= 64) {
    __m256i bad = _mm256_or_si256(BadPrint(ld(p)), BadPrint(ld(p + 32)));
    if (!_mm256_testz_si256(bad, bad)) return false;
    p += 64;
    n -= 64;
  }
  if (n >= 32) {
    __m256i bad = BadPrint(ld(p));
    if (!_mm256_testz_si256(bad, bad)) return false;
    p += 32;
    n -= 32;
  }
  if (n > 16) {
    if (Bad16(p)) return false;
    p += 16;
    n -= 16;
  }
  return !Bad16(p + n - 16);
}
#endif

// Texts of 16 bytes and more go to the kernel chosen for the processor.
using TextCheck = bool (*)(std::string_view);

TextCheck ChooseValidString() {
#if defined(__x86_64__)
  if (cpu::X86() & cpu::x86::AVX2) return &ValidStringAVX2;
#endif
  return &ValidStringScalar;
}

TextCheck ChooseValidPrintString() {
#if defined(__x86_64__)
  if (cpu::X86() & cpu::x86::AVX2) return &ValidPrintStringAVX2;
#endif
  return &ValidPrintStringScalar;
}

constexpr cpu::Kernel<ChooseValidString> validString;
constexpr cpu::Kernel<ChooseValidPrintString> validPrintString;

}  // namespace

bool ValidStringScalar(std::string_view s) {
  const char* p = s.data();
  std::size_t n = s.size();
  for (; n >= 8; p += 8, n -= 8) {
    if (Load64(p) & kHigh) return false;
  }
  if (n >= 4) {
    if (Load32(p) & 0x80808080u) return false;
    p += 4;
    n -= 4;
  }
  for (; n > 0; ++p, --n) {
    if (static_cast<unsigned char>(*p) >= 0x80) return false;
  }
  return true;
}

bool ValidPrintStringScalar(std::string_view s) {
  const char* p = s.data();
  std::size_t n = s.size();
  for (; n >= 8; p += 8, n -= 8) {
    if (NotPrintable<std::uint64_t>(Load64(p), kOnes)) return false;
  }
  if (n >= 4) {
    if (NotPrintable<std::uint32_t>(Load32(p), 0x01010101u)) return false;
    p += 4;
    n -= 4;
  }
  for (; n > 0; ++p, --n) {
    if (NotPrintable(static_cast<unsigned char>(*p))) return false;
  }
  return true;
}

bool ValidString(std::string_view s) { return s.size() >= 16 ? validString(s) : ValidStringScalar(s); }

bool ValidPrintString(std::string_view s) { return s.size() >= 16 ? validPrintString(s) : ValidPrintStringScalar(s); }

}  // namespace simd::ascii
