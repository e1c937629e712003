#include "cmd/tallyscope/items.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "encoding/json/walk.h"
#include "encoding/json/walk_records.h"

namespace tallyscope {
namespace {

using encoding::json::Walker;

// The members of a director's reply, as the codec matches them exactly.
constexpr std::array<std::string_view, 4> kMembers = {"JobName", "JobType", "Flows", "Items"};
enum member { kJobName, kJobType, kFlows, kItems };

// A text field's value: a string, or null (which leaves the text as it is).
bool skipText(Walker& w, std::string* scratch) {
  std::string_view s;
  return w.String(&s, scratch) || w.TakeWord("null");
}

// A list of texts, or null.
bool skipTexts(Walker& w, std::string* scratch) {
  if (w.TakeWord("null")) return true;
  if (!w.Take('[')) return false;
  for (int more = w.Next(']', true); more != 0; more = w.Next(']', false)) {
    if (more < 0 || !skipText(w, scratch)) return false;
  }
  return true;
}

}  // namespace

itemList::itemList(listItemsReply&& reply) {
  std::size_t size = 0, count = 0;
  for (const auto& [director, r] : reply) {
    for (const auto& [key, value] : r.Items) size += key.size() + value.size();
    count += r.Items.size();
  }
  grow(size);
  items_.reserve(count);
  for (auto& [director, r] : reply) {
    for (const auto& [key, value] : r.Items) add(key, value);
    directors_.push_back(items_.size());
    r.Items.clear();
  }
}

void itemList::grow(std::size_t n) {
  if (text_.Room(textSize_, n)) throw std::bad_alloc();
}

base::Error itemList::UnmarshalJSON(std::string_view raw) {
  return encoding::json::WalkOrUnmarshal<listItemsReply>(raw, this, [&] {
    // The texts take no more room than they do in the reply, unless invalid UTF-8 in
    // it is replaced.
    grow(raw.size());
    return walk(raw);
  });
}

// The usual reply, whose items come in ascending key order; anything else (items out
// of order, a repeated key) is left to the codec.
bool itemList::walk(std::string_view raw) {
  Walker w(raw);
  std::string scratch, keyScratch, valueScratch;
  auto member = [&](std::size_t m) {
    if (m == kFlows) return skipTexts(w, &scratch);
    if (m != kItems) return skipText(w, &scratch);
    if (w.TakeWord("null")) return true;
    if (!w.Take('{')) return false;
    const std::size_t first = items_.size();
    for (int next = w.Next('}', true); next != 0; next = w.Next('}', false)) {
      std::string_view key, value;
      if (next < 0 || !w.String(&key, &keyScratch) || !w.Take(':')) return false;
      if (!w.String(&value, &valueScratch) && !w.TakeWord("null")) return false;
      if (items_.size() > first && !(keyOf(items_.size() - 1) < key)) return false;
      add(key, value);
    }
    return true;
  };
  auto record = [&](std::string_view) { directors_.push_back(items_.size()); };
  return encoding::json::WalkRecordsByName(w, &scratch, kMembers, member, record);
}

std::uint64_t itemList::headOf(std::size_t i, std::size_t skip) const {
  const std::size_t from = items_[i].key + skip, size = items_[i].keySize - skip;
  if (size == 0) return 0;
  std::uint64_t w = 0;
  if (textSize_ - from >= 8) {
    std::memcpy(&w, text_.data() + from, 8);
  } else {
    std::memcpy(&w, text_.data() + from, textSize_ - from);
  }
  if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
  return size >= 8 ? w : w & ~(~std::uint64_t{0} >> (8 * size));
}

std::vector<std::size_t> itemList::Merged() const {
  std::vector<std::size_t> order;
  order.reserve(items_.size());
  // Each director's next key, with the eight bytes after the beginning that all keys
  // share read as a number: a smaller number is a smaller key, and only equal numbers
  // need the keys compared.
  struct run {
    std::uint64_t head;
    std::size_t at, end;
  };
  std::vector<run> heads;
  std::size_t begin = 0;
  std::string_view lowest, highest;  // of all keys: every key begins as both do
  for (std::size_t end : directors_) {
    if (begin < end) {
      if (heads.empty() || keyOf(begin) < lowest) lowest = keyOf(begin);
      if (heads.empty() || keyOf(end - 1) > highest) highest = keyOf(end - 1);
      heads.push_back(run{0, begin, end});
    }
    begin = end;
  }
  const std::size_t skip = static_cast<std::size_t>(
      std::mismatch(lowest.begin(), lowest.end(), highest.begin(), highest.end()).first - lowest.begin());
  for (run& r : heads) r.head = headOf(r.at, skip);
  auto key = [&](const run& r) { return keyOf(r.at); };
  std::vector<std::size_t> holders;  // the heads at the smallest key, in director order
  while (heads.size() > 1) {
    std::size_t least = 0;
    bool tied = false;
    for (std::size_t i = 1; i < heads.size(); i++) {
      if (heads[i].head < heads[least].head) {
        least = i;
        tied = false;
      } else if (heads[i].head == heads[least].head) {
        tied = true;
      }
    }
    if (!tied) {
      run& r = heads[least];
      order.push_back(r.at);
      if (++r.at == r.end) {
        heads.erase(heads.begin() + static_cast<std::ptrdiff_t>(least));
      } else {
        r.head = headOf(r.at, skip);
      }
      continue;
    }
    // One comparison per other director finds the smallest key and who else holds it.
    holders.assign(1, 0);
    for (std::size_t i = 1; i < heads.size(); i++) {
      const int c = key(heads[i]).compare(key(heads[holders[0]]));
      if (c < 0) {
        holders.assign(1, i);
      } else if (c == 0) {
        holders.push_back(i);
      }
    }
    order.push_back(heads[holders[0]].at);
    // The same key in the other directors is passed over.
    bool ended = false;
    for (std::size_t h : holders) {
      run& r = heads[h];
      if (++r.at == r.end) {
        ended = true;
      } else {
        r.head = headOf(r.at, skip);
      }
    }
    if (ended) std::erase_if(heads, [](const run& r) { return r.at == r.end; });
  }
  if (!heads.empty()) {
    for (std::size_t i = heads[0].at; i < heads[0].end; ++i) order.push_back(i);
  }
  return order;
}

}  // namespace tallyscope
