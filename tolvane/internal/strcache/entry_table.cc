#include "tolvane/internal/strcache/entry_table.h"

#include <functional>
#include <utility>

namespace tolvane::internal::strcache {

std::uint64_t EntryTable::Hash(std::string_view key) { return std::hash<std::string_view>()(key) | kUsed; }

const String* EntryTable::Find(std::string_view key, std::uint64_t hash) const {
  if (slots_.empty()) return nullptr;
  for (std::size_t i = Home(hash);; i = (i + 1) & (slots_.size() - 1)) {
    const Slot& s = slots_[i];
    if (s.tag == 0) return nullptr;
    if (s.tag == hash && s.key.view() == key) return &s.value;
  }
}

const String& EntryTable::Insert(String key, String value, std::uint64_t hash) {
  if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
  std::size_t i = Home(hash);
  for (;; i = (i + 1) & (slots_.size() - 1)) {
    Slot& s = slots_[i];
    if (s.tag == 0) break;
    if (s.tag == hash && s.key.view() == key.view()) return s.value;
  }
  Slot& s = slots_[i];
  s.tag = hash;
  s.key = std::move(key);
  s.value = std::move(value);
  count_++;
  return s.value;
}

// Backward-shift deletion: every later slot of the run that may move into the hole
// (its home is not between the hole and itself) does, so no lookup stops early.
void EntryTable::Erase(std::string_view key, std::uint64_t hash) {
  if (slots_.empty()) return;
  const std::size_t mask = slots_.size() - 1;
  std::size_t hole = Home(hash);
  for (;; hole = (hole + 1) & mask) {
    const Slot& s = slots_[hole];
    if (s.tag == 0) return;
    if (s.tag == hash && s.key.view() == key) break;
  }
  for (std::size_t j = (hole + 1) & mask; slots_[j].tag != 0; j = (j + 1) & mask) {
    std::size_t home = Home(slots_[j].tag);
    // Distances along the ring: j may move back to the hole when its home is not in
    // (hole, j].
    if (((j - home) & mask) >= ((j - hole) & mask)) {
      slots_[hole] = std::move(slots_[j]);
      hole = j;
    }
  }
  slots_[hole] = Slot();
  count_--;
}

void EntryTable::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_ = std::vector<Slot>(old.empty() ? 16 : old.size() * 2);
  const std::size_t mask = slots_.size() - 1;
  for (Slot& s : old) {
    if (s.tag == 0) continue;
    std::size_t i = Home(s.tag);
    while (slots_[i].tag != 0) i = (i + 1) & mask;
    slots_[i] = std::move(s);
  }
}

}  // namespace tolvane::internal::strcache
