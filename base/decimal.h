// Decimal digits of 64-bit integers on hot paths (the JSON codec's numbers and map keys,
// time stamps): one writer and one reader, both eight digits a word at a time. Parsing
// with error texts is base/strconv.h.
//
//   char buf[base::decimal::kMaxLength];
//   std::string_view text(buf, base::decimal::WriteInt(buf, -42) - buf);  // "-42"
//   std::size_t i = 0;
//   std::uint64_t v = base::decimal::ReadDigits(p, i, n, 19);  // i is past the digits
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/coding.h"

namespace base::decimal {

// The longest text: the 20 digits of the largest uint64, or '-' and the 19 of the
// smallest int64.
inline constexpr std::size_t kMaxLength = 20;

inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

namespace detail {
// 10^t for t = 1 to 19, and 0 where 1 would be: a bit length of 1 to 3 (0 to 7) gives
// t = 0 in Length, and one digit.
inline constexpr std::uint64_t kPowersOf10[] = {0ull,
                                                10ull,
                                                100ull,
                                                1000ull,
                                                10000ull,
                                                100000ull,
                                                1000000ull,
                                                10000000ull,
                                                100000000ull,
                                                1000000000ull,
                                                10000000000ull,
                                                100000000000ull,
                                                1000000000000ull,
                                                10000000000000ull,
                                                100000000000000ull,
                                                1000000000000000ull,
                                                10000000000000000ull,
                                                100000000000000000ull,
                                                1000000000000000000ull,
                                                10000000000000000000ull};
}  // namespace detail

// The number of decimal digits of v (1 for 0): the bit length scaled to log10, then one
// comparison with the power of ten that the estimate may fall short of.
constexpr int Length(std::uint64_t v) {
  // 1233 / 4096 is log10(2) to five places: t is v's digit count or one less (and at
  // most 19).
  const int t = ((64 - std::countl_zero(v | 1)) * 1233) >> 12;
  return t + (v >= detail::kPowersOf10[t]);
}

namespace detail {

// The eight decimal digits of x < 10^8 (leading zeros included) as ASCII, first digit in
// the lowest byte: halves, quarters and digits split in the lanes of one word at once,
// dividing by 100 and 10 as multiplications that are exact in these ranges.
inline std::uint64_t EightDigits(std::uint64_t x) {
  const std::uint64_t hi = x / 10000;
  std::uint64_t m = hi | (x - hi * 10000) << 32;  // two lanes of 32 bits, values < 10^4
  std::uint64_t q = ((m * 10486) >> 20) & 0x0000007F0000007Full;
  m = q | (m - q * 100) << 16;  // four lanes of 16 bits, values < 100
  q = ((m * 103) >> 10) & 0x000F000F000F000Full;
  m = q | (m - q * 10) << 8;  // eight lanes of 8 bits, one digit each
  return m + 0x3030303030303030ull;
}

// The last n (1 to 8) bytes of the word w of EightDigits, stored at p.
inline void StoreLast(char* p, std::uint64_t w, int n) {
  w >>= 8 * (8 - n);
  char b[8];
  std::memcpy(b, &w, 8);
  if (n >= 4) {
    std::memcpy(p, b, 4);
    std::memcpy(p + n - 4, b + n - 4, 4);
  } else {
    p[0] = b[0];
    if (n > 1) p[1] = b[1];
    if (n > 2) p[2] = b[2];
  }
}

}  // namespace detail

// Writes the digits of v at p (room for Length(v) bytes) and returns the end: eight
// digits a word at a time where words hold bytes first-lowest, else two at a time.
inline char* WriteUint(char* p, std::uint64_t v) {
  if (v < 10) {
    *p = static_cast<char>('0' + v);
    return p + 1;
  }
  const int len = Length(v);
  char* end = p + len;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t k8 = 100000000ull;
    if (v < k8) {
      detail::StoreLast(p, detail::EightDigits(v), len);
      return end;
    }
    std::uint64_t low = v % k8;
    v /= k8;
    if (v >= k8) {
      const std::uint64_t mid = v % k8;
      v /= k8;
      const std::uint64_t w = detail::EightDigits(mid);
      std::memcpy(end - 16, &w, 8);
    }
    const std::uint64_t w = detail::EightDigits(low);
    std::memcpy(end - 8, &w, 8);
    detail::StoreLast(p, detail::EightDigits(v), len > 16 ? len - 16 : len - 8);
    return end;
  }
  char* q = end;
  while (v >= 100) {
    std::uint64_t rest = v / 100;
    q -= 2;
    std::memcpy(q, kDigitPairs + (v - rest * 100) * 2, 2);
    v = rest;
  }
  if (v < 10) {
    *--q = static_cast<char>('0' + v);
  } else {
    std::memcpy(q - 2, kDigitPairs + v * 2, 2);
  }
  return end;
}

// The same with a '-' before a negative value's digits (room for kMaxLength bytes).
inline char* WriteInt(char* p, std::int64_t v) {
  if (v >= 0) return WriteUint(p, static_cast<std::uint64_t>(v));
  *p = '-';
  // Negated in unsigned arithmetic, so the smallest int64 comes out right.
  return WriteUint(p + 1, 0 - static_cast<std::uint64_t>(v));
}

inline void AppendUint(std::string& out, std::uint64_t v) {
  char buf[kMaxLength];
  out.append(buf, WriteUint(buf, v));
}

inline void AppendInt(std::string& out, std::int64_t v) {
  char buf[kMaxLength];
  out.append(buf, WriteInt(buf, v));
}

// Per byte of an 8-byte word (first byte lowest): zero when the byte is an ASCII digit.
// (Adding 6 may carry out of a byte that is no digit, but only into later bytes, so the
// first non-digit is always found.)
constexpr std::uint64_t NonDigitBytes(std::uint64_t w) {
  return ((w & 0xF0F0F0F0F0F0F0F0ull) ^ 0x3030303030303030ull) |
         (((w + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) ^ 0x3030303030303030ull);
}

// The number written by eight ASCII digits (first digit in the lowest byte).
constexpr std::uint64_t EightDigitsValue(std::uint64_t w) {
  w -= 0x3030303030303030ull;
  w = (w * 10) + (w >> 8);  // pairs of digits in every other byte
  return (((w & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
          (((w >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
         32;
}

inline constexpr std::uint64_t kPow10[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The value of the decimal digits at p[i..n), at most `limit` of them; i is moved past
// the digits taken. With a limit of 19 or less the value cannot overflow. Digits are
// taken a word at a time where eight bytes are left: a whole word of eight, or the
// leading digits of a word, aligned and padded with '0' bytes.
inline std::uint64_t ReadDigits(const char* p, std::size_t& i, std::size_t n, std::size_t limit) {
  std::uint64_t v = 0;
  std::size_t start = i;
  while (n - i >= 8) {
    std::uint64_t w = coding::LoadFixed64(p + i);
    std::uint64_t nd = NonDigitBytes(w);
    std::size_t k = nd == 0 ? 8 : static_cast<std::size_t>(__builtin_ctzll(nd)) >> 3;
    if (i - start + k > limit) break;
    if (k == 0) return v;
    if (k < 8) w = (w << (8 * (8 - k))) | (0x3030303030303030ull >> (8 * k));
    v = v * kPow10[k] + EightDigitsValue(w);
    i += k;
    if (k < 8) return v;
  }
  std::size_t lim = n < start + limit ? n : start + limit;
  while (i < lim && static_cast<unsigned char>(p[i] - '0') < 10) v = v * 10 + static_cast<unsigned>(p[i++] - '0');
  return v;
}

}  // namespace base::decimal
