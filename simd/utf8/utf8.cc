#include "simd/utf8/utf8.h"

#include <cstdint>
#include <cstring>

#include "base/attributes.h"
#include "base/utf8.h"
#include "simd/ascii/ascii.h"
#include "simd/cpu/cpu.h"
#include "simd/cpu/kernel.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace simd::utf8 {
namespace {

#if defined(__x86_64__)
// Each pair of adjacent bytes is classified by three table lookups (the high and low
// nibble of the first byte, the high nibble of the second): the bits below mark the
// faults a pair can show, and a pair is bad when all three lookups share a bit. Third
// and fourth bytes of a sequence are checked by their distance to the lead byte.
constexpr std::uint8_t kTooShort = 1 << 0;      // lead then no continuation
constexpr std::uint8_t kTooLong = 1 << 1;       // ASCII then continuation
constexpr std::uint8_t kOverlong3 = 1 << 2;     // E0 then 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;      // F4 then 90..BF, or F5 and up
constexpr std::uint8_t kSurrogate = 1 << 4;     // ED then A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;     // C0 or C1
constexpr std::uint8_t kTooLarge1000 = 1 << 6;  // F5 and up then 80..8F
constexpr std::uint8_t kOverlong4 = 1 << 6;     // F0 then 80..8F
constexpr std::uint8_t kTwoConts = 1 << 7;      // continuation then continuation
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

TV_AVX2_INLINE __m256i Table(std::uint8_t a0, std::uint8_t a1, std::uint8_t a2, std::uint8_t a3, std::uint8_t a4,
                             std::uint8_t a5, std::uint8_t a6, std::uint8_t a7, std::uint8_t a8, std::uint8_t a9,
                             std::uint8_t a10, std::uint8_t a11, std::uint8_t a12, std::uint8_t a13, std::uint8_t a14,
                             std::uint8_t a15) {
  auto c = [](std::uint8_t v) { return static_cast<char>(v); };
  return _mm256_setr_epi8(c(a0), c(a1), c(a2), c(a3), c(a4), c(a5), c(a6), c(a7), c(a8), c(a9), c(a10), c(a11), c(a12),
                          c(a13), c(a14), c(a15), c(a0), c(a1), c(a2), c(a3), c(a4), c(a5), c(a6), c(a7), c(a8), c(a9),
                          c(a10), c(a11), c(a12), c(a13), c(a14), c(a15));
}

TV_AVX2_INLINE __m256i HighNibbles(__m256i v) {
  return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
}

// The block's bytes shifted by n (1 to 3) places, the last bytes of prev coming in.
template <int N>
TV_AVX2_INLINE __m256i Prev(__m256i input, __m256i prev) {
  return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(prev, input, 0x21), 16 - N);
}

struct AVX2State {
  __m256i error, prev;
};

TV_AVX2_INLINE void Check(AVX2State& s, __m256i input) {
  const __m256i prev1 = Prev<1>(input, s.prev);
  const __m256i byte1High = _mm256_shuffle_epi8(
      Table(kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTwoConts, kTwoConts,
            kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
            kTooShort | kTooLarge | kTooLarge1000 | kOverlong4),
      HighNibbles(prev1));
  constexpr std::uint8_t kLarge = kCarry | kTooLarge | kTooLarge1000;
  const __m256i byte1Low = _mm256_shuffle_epi8(
      Table(kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry, kCarry | kTooLarge,
            kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge | kSurrogate, kLarge, kLarge),
      _mm256_and_si256(prev1, _mm256_set1_epi8(0x0F)));
  const __m256i byte2High = _mm256_shuffle_epi8(
      Table(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
            kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
            kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
            kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
            kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge, kTooShort, kTooShort, kTooShort, kTooShort),
      HighNibbles(input));
  const __m256i special = _mm256_and_si256(_mm256_and_si256(byte1High, byte1Low), byte2High);
  // A byte two places after a lead of E0 and up, or three after one of F0 and up, must
  // be a continuation: exactly the pairs of continuations marked kTwoConts.
  const __m256i third = _mm256_subs_epu8(Prev<2>(input, s.prev), _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
  const __m256i fourth = _mm256_subs_epu8(Prev<3>(input, s.prev), _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
  const __m256i must23 = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
  s.error = _mm256_or_si256(s.error, _mm256_xor_si256(must23, special));
  s.prev = input;
}

TV_AVX2_INLINE __m256i Load(const char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

TV_AVX2 bool ValidAVX2(const char* p, std::size_t n) {
  AVX2State s{_mm256_setzero_si256(), _mm256_setzero_si256()};
  // Four blocks at a time. A run of them all ASCII after a complete sequence needs no
  // lookups (the last three bytes of the block before start no sequence that runs on);
  // any other run is checked block by block without further tests, since text that
  // mixes ASCII and other bytes would make a per-block test mispredict often.
  for (; n >= 128; p += 128, n -= 128) {
    const __m256i a = Load(p), b = Load(p + 32), c = Load(p + 64), d = Load(p + 96);
    if (_mm256_movemask_epi8(_mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d))) == 0) {
      const __m256i incomplete = _mm256_subs_epu8(
          s.prev, _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                   -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1),
                                   static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1)));
      if (_mm256_testz_si256(incomplete, incomplete)) {
        s.prev = d;
        continue;
      }
    }
    Check(s, a);
    Check(s, b);
    Check(s, c);
    Check(s, d);
  }
  for (; n >= 32; p += 32, n -= 32) Check(s, Load(p));
  // The tail padded with zero bytes, which also ends any sequence still open.
  alignas(32) char tail[32] = {};
  std::memcpy(tail, p, n);
  Check(s, _mm256_load_si256(reinterpret_cast<const __m256i*>(tail)));
  return _mm256_testz_si256(s.error, s.error);
}
#endif

bool ValidPortable(const char* p, std::size_t n) {
  std::string_view s(p, n);
  return ascii::ValidString(s) || ValidScalar(s);
}

// Texts of 64 bytes and more go to the kernel chosen for the processor.
using TextCheck = bool (*)(const char* p, std::size_t n);

TextCheck ChooseValid() {
#if defined(__x86_64__)
  if (cpu::X86() & cpu::x86::AVX2) return &ValidAVX2;
#endif
  return &ValidPortable;
}

constexpr cpu::Kernel<ChooseValid> validLong;

}  // namespace

bool ValidScalar(std::string_view s) { return base::utf8::Valid(s); }

bool Valid(std::string_view s) {
  if (s.size() < 64) return ascii::ValidStringScalar(s) || ValidScalar(s);
  return validLong(s.data(), s.size());
}

}  // namespace simd::utf8
