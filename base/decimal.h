// Decimal digits of 64-bit integers on hot paths (the JSON codec's numbers and map keys,
// time stamps): one writer, two digits at a time from the last, and one reader, eight
// digits a word at a time. Parsing with error texts is base/strconv.h.
//
//   char buf[base::decimal::kMaxLength];
//   std::string_view text(buf, base::decimal::WriteInt(buf, -42) - buf);  // "-42"
//   std::size_t i = 0;
//   std::uint64_t v = base::decimal::ReadDigits(p, i, n, 19);  // i is past the digits
#pragma once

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

// The number of decimal digits of v (1 for 0).
constexpr int Length(std::uint64_t v) {
  int n = 1;
  while (v >= 10000) {
    v /= 10000;
    n += 4;
  }
  return n + (v >= 10) + (v >= 100) + (v >= 1000);
}

// Writes the digits of v at p (room for Length(v) bytes) and returns the end.
inline char* WriteUint(char* p, std::uint64_t v) {
  if (v < 10) {
    *p = static_cast<char>('0' + v);
    return p + 1;
  }
  char* end = p + Length(v);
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
