// Key sets: a short list of short keys in 16-byte zero-padded slots, searched with a
// few vector comparisons instead of a map lookup (record member names).
//
//   auto ks = simd::keyset::New(names);           // std::nullopt: use a map instead
//   std::size_t i = ks->Lookup(key);              // i == ks->size(): no slot matches
//   if (i < ks->size() && ks->KeyLength(i) == key.size()) ... hit
//
// A slot match alone does not prove a hit: "Name\0" matches the slot of "Name", so
// callers confirm the length (Find does both).
//
// A key set is not changed after New: any number of threads may look up in one at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace simd::keyset {

class KeySet {
 public:
  // Index of the first slot equal to the key padded with zero bytes to 16, or size()
  // when none is (and for keys longer than 16 bytes).
  std::size_t Lookup(std::string_view key) const;
  // Lookup with the length confirmed: the index of the key itself, or size().
  std::size_t Find(std::string_view key) const {
    std::size_t i = Lookup(key);
    return i < lengths_.size() && lengths_[i] == key.size() ? i : lengths_.size();
  }

  std::size_t size() const { return lengths_.size(); }
  std::size_t KeyLength(std::size_t i) const { return lengths_[i]; }
  // 16 bytes per key: the key's bytes followed by zero bytes.
  std::span<const std::uint8_t> bytes() const { return slots_; }

  // The portable search; Lookup uses it when the vector path is off.
  std::size_t LookupScalar(std::string_view key) const;

 private:
  friend std::optional<KeySet> New(std::span<const std::string_view> keys);
  std::vector<std::uint8_t> slots_;
  std::vector<std::uint8_t> lengths_;
};

struct KeyCheck {
  std::size_t maxLength = 0;
  bool hasZeroByte = false;
};
// The length of the longest key and whether any key holds a zero byte.
KeyCheck checkKeys(std::span<const std::string_view> keys);

// A key set over the keys in order, or nullopt when a key holds a zero byte, a key is
// longer than 16 bytes, or the processor has neither AVX (x86) nor Advanced SIMD (arm64).
std::optional<KeySet> New(std::span<const std::string_view> keys);
std::optional<KeySet> New(std::span<const std::string> keys);

}  // namespace simd::keyset
