// EntryTable: the cache's map from key text to value text, as one flat array of slots
// (open addressing, linear probing, a power-of-two size kept at most three quarters
// full, deletion by shifting later slots back), each slot holding the key's hash, the
// key and the value. A lookup reads one slot run and the key's bytes. Not synchronised:
// the cache's lock guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tolvane/internal/strcache/string.h"

namespace tolvane::internal::strcache {

class EntryTable {
 public:
  // The hash of a key text, as the table's functions take it.
  static std::uint64_t Hash(std::string_view key);

  // The value stored under key, or nullptr.
  const String* Find(std::string_view key, std::uint64_t hash) const;
  // Stores key -> value unless key is present; gives the value stored under key.
  const String& Insert(String key, String value, std::uint64_t hash);
  void Erase(std::string_view key, std::uint64_t hash);
  std::size_t size() const { return count_; }

 private:
  // A slot is in use when its tag is not zero: the hash with its top bit set.
  struct Slot {
    std::uint64_t tag = 0;
    String key;
    String value;
  };
  static constexpr std::uint64_t kUsed = std::uint64_t{1} << 63;

  std::size_t Home(std::uint64_t tag) const { return static_cast<std::size_t>(tag) & (slots_.size() - 1); }
  void Grow();

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

}  // namespace tolvane::internal::strcache
