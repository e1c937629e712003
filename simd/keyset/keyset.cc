/*
 * Builds key sets, which copy each key of up to 16 bytes into a zero-padded 16-byte slot with its
 * length kept beside it. It searches them by comparing the zero-padded query with each slot: SSE
 * on x86-64 or NEON on arm64 when the processor feature is present, otherwise two 64-bit word
 * comparisons. The search is a Kernel, chosen at its first call and again after each feature
 * override. New refuses to build a set when the vector path is off at that moment.
 */
#include "simd/keyset/keyset.h"

#include <cstring>

#include "simd/cpu/cpu.h"
#include "simd/cpu/kernel.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace simd::keyset {
namespace {

// Both New and the search chooser use this test.
bool VectorPath() {
#if defined(__x86_64__)
  return (cpu::X86() & cpu::x86::AVX) != 0;
#elif defined(__aarch64__)
  return (cpu::ARM64() & cpu::arm64::ASIMD) != 0;
#else
  return false;
#endif
}

#if defined(__x86_64__)
// One 16-byte comparison per slot, four slots per step while four remain.
std::size_t LookupSSE(const std::uint8_t* slots, std::size_t count, const std::uint8_t* block) {
  __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  auto eq = [&](std::size_t i) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slots + 16 * i));
    // cmpeq gives 0xFF for each equal byte, so the 16-bit mask is 0xFFFF only when the whole slot
    // matches.
    return _mm_movemask_epi8(_mm_cmpeq_epi8(s, k)) == 0xFFFF;
  };
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    // Bit j of m marks a match at slot i + j, and ctz picks the lowest. For example, matches at i
    // + 1 and i + 3 give m = 0b1010, ctz 1, and the result i + 1, the first match.
    int m = eq(i) | eq(i + 1) << 1 | eq(i + 2) << 2 | eq(i + 3) << 3;
    if (m) return i + __builtin_ctz(m);
  }
  // The last zero to three slots are compared one at a time.
  for (; i < count; ++i) {
    if (eq(i)) return i;
  }
  return count;
}
#elif defined(__aarch64__)
std::size_t LookupNEON(const std::uint8_t* slots, std::size_t count, const std::uint8_t* block) {
  uint8x16_t k = vld1q_u8(block);
  for (std::size_t i = 0; i < count; ++i) {
    // vceqq sets each equal lane to 0xFF, so the minimum over the lanes is 0xFF only when all 16
    // bytes are equal.
    if (vminvq_u8(vceqq_u8(vld1q_u8(slots + 16 * i), k)) == 0xFF) return i;
  }
  return count;
}
#endif

// The slot search with a vector comparison per slot; keys of up to 16 bytes.
std::size_t LookupVector(const KeySet& ks, std::string_view key) {
  // Zero padding makes the query comparable to a slot; Lookup has already refused keys over 16
  // bytes, so the copy fits.
  alignas(16) std::uint8_t block[16] = {};
  std::memcpy(block, key.data(), key.size());
#if defined(__x86_64__)
  return LookupSSE(ks.bytes().data(), ks.size(), block);
#elif defined(__aarch64__)
  return LookupNEON(ks.bytes().data(), ks.size(), block);
#else
  return ks.LookupScalar(key);
#endif
}

using Search = std::size_t (*)(const KeySet&, std::string_view);

Search ChooseLookup() {
  if (VectorPath()) return &LookupVector;
  // A lambda with no captures converts to the plain Search pointer the Kernel stores.
  return [](const KeySet& ks, std::string_view key) { return ks.LookupScalar(key); };
}

constexpr cpu::Kernel<ChooseLookup> lookup;

}  // namespace

KeyCheck checkKeys(std::span<const std::string_view> keys) {
  KeyCheck c;
  for (std::string_view k : keys) {
    if (k.size() > c.maxLength) c.maxLength = k.size();
    if (k.find('\0') != std::string_view::npos) c.hasZeroByte = true;
  }
  return c;
}

std::optional<KeySet> New(std::span<const std::string_view> keys) {
  KeyCheck c = checkKeys(keys);
  // A zero byte is refused because padding is zero bytes too: "a" and "a\0" would fill identical
  // slots with lengths 1 and 2, and Find would return the first of them for both.
  if (c.hasZeroByte || c.maxLength > 16 || !VectorPath()) return std::nullopt;
  KeySet ks;
  // The slots are zero-filled first, so copying just the key's bytes leaves its padding in place.
  ks.slots_.assign(16 * keys.size(), 0);
  ks.lengths_.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::memcpy(ks.slots_.data() + 16 * i, keys[i].data(), keys[i].size());
    // The cast cannot lose bits, since every key here is at most 16 bytes.
    ks.lengths_.push_back(static_cast<std::uint8_t>(keys[i].size()));
  }
  return ks;
}

std::optional<KeySet> New(std::span<const std::string> keys) {
  // The views point into the caller's strings, which is enough because New copies their bytes.
  std::vector<std::string_view> views(keys.begin(), keys.end());
  return New(std::span<const std::string_view>(views));
}

std::size_t KeySet::LookupScalar(std::string_view key) const {
  std::size_t count = lengths_.size();
  if (key.size() > 16) return count;
  std::uint8_t block[16] = {};
  std::memcpy(block, key.data(), key.size());
  std::uint64_t lo, hi;
  // memcpy reads the 8-byte halves without any alignment requirement on the buffer.
  std::memcpy(&lo, block, 8);
  std::memcpy(&hi, block + 8, 8);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t a, b;
    std::memcpy(&a, slots_.data() + 16 * i, 8);
    std::memcpy(&b, slots_.data() + 16 * i + 8, 8);
    if (a == lo && b == hi) return i;
  }
  return count;
}

std::size_t KeySet::Lookup(std::string_view key) const {
  // Long keys are rejected before the kernel because LookupVector copies the key into a 16-byte
  // buffer.
  if (key.size() > 16) return lengths_.size();
  return lookup(*this, key);
}

}  // namespace simd::keyset
