// Limb numbers for the decimal text of 128-bit identifiers: limbs below 10^10, least
// significant first; no limbs is zero. Every 128-bit value needs at most four limbs; the
// fixed room keeps the conversion free of heap allocation.
//
// Plain values and functions without state: safe from any thread.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace tolvane::packet::detail {

inline constexpr std::uint64_t kLimbBase = 10'000'000'000ULL;

struct base10 {
  static constexpr int kRoom = 8;
  std::array<std::uint64_t, kRoom> limb{};
  int n = 0;

  friend constexpr bool operator==(const base10&, const base10&) = default;
};

// x + v.
constexpr base10 inc(base10 x, std::uint64_t v) {
  for (int i = 0; v != 0 && i < base10::kRoom; i++) {
    if (i == x.n) x.limb[x.n++] = 0;
    std::uint64_t s = x.limb[i] + v % kLimbBase;
    v /= kLimbBase;
    if (s >= kLimbBase) {
      s -= kLimbBase;
      v++;
    }
    x.limb[i] = s;
  }
  return x;
}

constexpr base10 add(const base10& x, const base10& y) {
  base10 r;
  r.n = std::max(x.n, y.n);
  std::uint64_t carry = 0;
  for (int i = 0; i < r.n; i++) {
    std::uint64_t s = (i < x.n ? x.limb[i] : 0) + (i < y.n ? y.limb[i] : 0) + carry;
    carry = s >= kLimbBase;
    r.limb[i] = carry ? s - kLimbBase : s;
  }
  if (carry != 0 && r.n < base10::kRoom) r.limb[r.n++] = carry;
  return r;
}

// Schoolbook product. A partial sum needs up to 67 bits, so it is formed in 128 bits;
// since it stays below 2^67 and 10^10 = 2^10 * 5^10, its quotient is taken in 64 bits as
// (p >> 10) / 5^10.
constexpr base10 mul(const base10& x, const base10& y) {
  base10 r;
  if (x.n == 0 || y.n == 0) return r;
  r.n = std::min(x.n + y.n, base10::kRoom);
  for (int i = 0; i < x.n; i++) {
    std::uint64_t carry = 0;
    int j = 0;
    for (; j < y.n && i + j < r.n; j++) {
      unsigned __int128 p = static_cast<unsigned __int128>(x.limb[i]) * y.limb[j] + r.limb[i + j] + carry;
      std::uint64_t q = static_cast<std::uint64_t>(p >> 10) / 9'765'625ULL;
      r.limb[i + j] = static_cast<std::uint64_t>(p) - q * kLimbBase;
      carry = q;
    }
    if (i + j < r.n) r.limb[i + j] = carry;
  }
  while (r.n > 0 && r.limb[r.n - 1] == 0) r.n--;
  return r;
}

inline constexpr base10 kOne = inc(base10{}, 1);
// 2^64, made from 2^64 - 1, whose lowest limb takes the 1 without a carry.
inline constexpr base10 kTwoTo64 = inc(inc(base10{}, ~std::uint64_t{0}), 1);

// b to the power e by squaring and multiplying over the bits of e.
constexpr base10 pow(base10 b, std::uint64_t e) {
  base10 r = kOne;
  while (e != 0) {
    if (e & 1) r = mul(r, b);
    e >>= 1;
    if (e != 0) b = mul(b, b);
  }
  return r;
}

// The most significant limb without leading zeros, every lower one as ten digits.
inline void AppendString(const base10& x, std::string* out) {
  if (x.n == 0) {
    out->push_back('0');
    return;
  }
  char buf[base10::kRoom * 10];
  char* end = buf + sizeof buf;
  char* p = end;
  for (int i = 0; i < x.n - 1; i++) {
    std::uint64_t v = x.limb[i];
    for (int k = 0; k < 10; k++) {
      *--p = static_cast<char>('0' + v % 10);
      v /= 10;
    }
  }
  std::uint64_t v = x.limb[x.n - 1];
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  out->append(p, end);
}

}  // namespace tolvane::packet::detail
