/*
 * Implements ID by viewing its 16 big-endian bytes as one unsigned 128-bit number, so comparison,
 * stepping and distance run on that number and wrap modulo 2^128. The decimal text is built from
 * the two 64-bit halves with the limb arithmetic of base10.h. The binary form goes through
 * CompactID. Parsing accumulates digits into a 128-bit value that FromU128 turns back into bytes.
 */
#include "tolvane/packet/id.h"

#include <cstring>

#include "base/coding.h"
#include "base/quote.h"
#include "tolvane/packet/base10.h"
#include "tolvane/packet/protobuf/compact_id.h"

namespace tolvane::packet {
namespace {

using u128 = unsigned __int128;

// Bytes 0 to 7 form the high half, so hi is shifted up by 64 bits above lo.
u128 ToU128(const ID& id) {
  auto [hi, lo] = id.Uint128();
  return static_cast<u128>(hi) << 64 | lo;
}

ID FromU128(u128 v) { return ID::FromUint128(static_cast<std::uint64_t>(v >> 64), static_cast<std::uint64_t>(v)); }

int DigitValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

}  // namespace

// memcmp over big-endian bytes orders IDs as unsigned numbers. Its result is folded to -1, 0 or 1
// because only its sign is specified, not its magnitude.
int ID::Compare(const ID& o) const {
  int c = std::memcmp(bytes.data(), o.bytes.data(), bytes.size());
  return (c > 0) - (c < 0);
}

ID ID::Advance(std::uint64_t n) const { return FromU128(ToU128(*this) + n); }
ID ID::MoveBack(std::uint64_t n) const { return FromU128(ToU128(*this) - n); }
// Unsigned 128-bit subtraction wraps: ID(1).Dist(2^64) is 2^64 - 1, and the reverse is 2^128 -
// 2^64 + 1.
ID ID::Dist(const ID& o) const { return FromU128(ToU128(o) - ToU128(*this)); }

std::pair<std::uint64_t, bool> ID::Uint64() const {
  auto [hi, lo] = Uint128();
  return {lo, hi == 0};
}

std::pair<std::uint64_t, std::uint64_t> ID::Uint128() const {
  return {base::coding::LoadBigEndian64(bytes.data()), base::coding::LoadBigEndian64(bytes.data() + 8)};
}

// The sum is built in limbs as hi * (2^64)^1 + lo * (2^64)^0; for hi = 1 and lo = 0 this gives
// 18446744073709551616.
void ID::AppendText(std::string* out) const {
  auto [hi, lo] = Uint128();
  const std::uint64_t words[2] = {lo, hi};
  detail::base10 sum;
  for (int i = 1; i >= 0; i--) {
    detail::base10 w = detail::inc(detail::base10{}, words[i]);
    sum = detail::add(sum, detail::mul(w, detail::pow(detail::kTwoTo64, static_cast<std::uint64_t>(i))));
  }
  detail::AppendString(sum, out);
}

std::string ID::String() const {
  std::string s;
  AppendText(&s);
  return s;
}

base::Error ID::MarshalText(std::string* out) const {
  AppendText(out);
  return {};
}

base::Error ID::UnmarshalText(std::string_view text) {
  auto [id, err] = ParseID(text);
  if (err) return err;
  *this = id;
  return {};
}

// out grows by CompactID's Size() and MarshalTo fills only the new tail, so any text already in
// out stays in front.
void ID::Append(std::string* out) const {
  protobuf::CompactID c{bytes};
  std::size_t at = out->size();
  out->resize(at + static_cast<std::size_t>(c.Size()));
  // The span is exactly Size() bytes, the only length MarshalTo refuses is a shorter one.
  base::Ignore(c.MarshalTo(std::span<char>(out->data() + at, out->size() - at)));
}

std::string ID::Bytes() const {
  std::string out;
  Append(&out);
  return out;
}

base::Error ID::MarshalBinary(std::string* out) const {
  Append(out);
  return {};
}

// bytes changes only after Unmarshal succeeds, so a refused buffer, such as one of 17 bytes,
// leaves the ID as it was.
base::Error ID::UnmarshalBinary(std::string_view data) {
  protobuf::CompactID c;
  if (auto err = c.Unmarshal(data)) return err;
  bytes = c.bytes;
  return {};
}

namespace {

// Accumulates the digits modulo 2^128; false at the first byte that is no digit of the
// base.
bool Accumulate(std::string_view text, unsigned base, u128* out) {
  // Overflow wraps modulo 2^128 through unsigned arithmetic, and an empty text yields zero and
  // true.
  u128 v = 0;
  for (char ch : text) {
    int d = DigitValue(static_cast<unsigned char>(ch));
    if (d < 0 || static_cast<unsigned>(d) >= base) return false;
    v = v * base + static_cast<unsigned>(d);
  }
  *out = v;
  return true;
}

// Decimal only: one range check per byte.
bool AccumulateDecimal(std::string_view text, u128* out) {
  u128 v = 0;
  for (char ch : text) {
    // A byte below '0' wraps to a large unsigned value, so the single test d > 9 rejects bytes on
    // both sides of the digit range.
    unsigned d = static_cast<unsigned char>(ch) - unsigned{'0'};
    if (d > 9) return false;
    v = v * 10 + d;
  }
  *out = v;
  return true;
}

base::Error ErrBadDigits(std::string_view text) {
  return base::Errorf("invalid base-10 representation: {}", base::Quote(text));
}

}  // namespace

base::Result<std::pair<std::uint64_t, std::uint64_t>> ParseUint128(std::string_view text, int base) {
  // The base is checked before any digit is read.
  if (base < 2 || base > 36) return base::Errorf("unrecognized base: {}", base);
  u128 v = 0;
  bool ok = base == 10 ? AccumulateDecimal(text, &v) : Accumulate(text, static_cast<unsigned>(base), &v);
  if (!ok) return ErrBadDigits(text);
  return std::pair<std::uint64_t, std::uint64_t>{static_cast<std::uint64_t>(v >> 64), static_cast<std::uint64_t>(v)};
}

base::Result<ID> ParseID(std::string_view text) {
  u128 v = 0;
  if (!AccumulateDecimal(text, &v)) return ErrBadDigits(text);
  return FromU128(v);
}

}  // namespace tolvane::packet
