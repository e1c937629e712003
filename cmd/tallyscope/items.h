// The reply of "State.ListItems" as list-items uses it: every director's items as
// offsets into one text of their keys and values, rather than a tree of strings.
//
// An itemList is a plain value: not synchronised, and a const one may be read from
// several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytebuffer.h"
#include "base/error.h"
#include "base/refl.h"
#include "tolvane/api/state.h"

namespace tallyscope {

using listItemsReply = std::map<std::string, tolvane::api::StateListItemsResponse>;

// One row of "list-items": views into the list it was made from.
struct itemRow {
  std::string_view Key;
  std::string_view Value;
};
REFL_DESCRIBE(itemRow, "main.itemRow", REFL_FIELD(Key), REFL_FIELD(Value))

class itemList {
 public:
  itemList() = default;
  // The items of a decoded reply; the reply is used up director by director.
  explicit itemList(listItemsReply&& reply);

  // Decodes a reply, a JSON object from director name to StateListItemsResponse, as
  // the codec decodes a listItemsReply (through encoding::json::WalkOrUnmarshal).
  base::Error UnmarshalJSON(std::string_view raw);

  // The items of all directors by key in ascending byte order, as positions for row();
  // a key that several directors hold takes the value of the first director by name.
  std::vector<std::size_t> Merged() const;
  itemRow row(std::size_t i) const {
    const std::size_t end = i + 1 < items_.size() ? items_[i + 1].key : textSize_;
    const std::string_view all(text_.data() + items_[i].key, end - items_[i].key);
    return itemRow{all.substr(0, items_[i].keySize), all.substr(items_[i].keySize)};
  }
  std::size_t size() const { return items_.size(); }

 private:
  // An item's key starts at `key`, its value follows it and runs to the next item's key.
  struct item {
    std::size_t key, keySize;
  };
  std::string_view keyOf(std::size_t i) const {
    return std::string_view(text_.data() + items_[i].key, items_[i].keySize);
  }
  // Up to eight bytes of item i's key from offset skip on, as a big-endian number with
  // zero bytes after the key's end.
  std::uint64_t headOf(std::size_t i, std::size_t skip) const;
  bool walk(std::string_view raw);
  void add(std::string_view key, std::string_view value) {
    const std::size_t n = key.size() + value.size();
    if (text_.capacity() - textSize_ < n) grow(n);
    items_.push_back(item{textSize_, key.size()});
    if (!key.empty()) std::memcpy(text_.data() + textSize_, key.data(), key.size());
    if (!value.empty()) std::memcpy(text_.data() + textSize_ + key.size(), value.data(), value.size());
    textSize_ += n;
  }
  // Room for n more bytes of text, as a string's would grow.
  void grow(std::size_t n);

  base::ByteBuffer text_;  // textSize_ bytes of it
  std::size_t textSize_ = 0;
  base::PodArray<item> items_;          // director by director, each in ascending key order
  std::vector<std::size_t> directors_;  // where each director's items end, in name order
};

}  // namespace tallyscope
