// The reply of "Ordering.List" as "list" uses it: every director's queue keys in their
// text form, as ranges of one text, rather than four strings per key.
//
// A keyList is not synchronised, and row() keeps a hint for its next call: one thread
// uses a list at a time.
#pragma once

#include <cstddef>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytebuffer.h"
#include "base/error.h"
#include "base/refl.h"
#include "tolvane/api/ordering.h"

namespace queuewarden {

using listReply = std::map<std::string, tolvane::api::OrderingListResponse>;

// One row of "list": views into the list it was made from.
struct keyRow {
  std::string_view Director;
  std::string_view QueueKey;
};
REFL_DESCRIBE(keyRow, "main.keyRow", REFL_FIELD(Director), REFL_FIELD(QueueKey))

class keyList {
 public:
  keyList() = default;
  explicit keyList(const listReply& reply);

  // Decodes a reply, a JSON object from director name to OrderingListResponse, as the
  // codec decodes a listReply (through encoding::json::WalkOrUnmarshal).
  base::Error UnmarshalJSON(std::string_view raw);

  // The keys of every director that director matches (all when empty), sorted by
  // director, then key text, as positions for row(); and whether a matching director
  // said its list was cut short.
  std::pair<std::vector<std::size_t>, bool> Rows(std::string_view director) const;
  // Row i of the list. Rows come director by director, so the director of the row
  // before mostly holds this one too.
  keyRow row(std::size_t i) const {
    const std::size_t begin = last_ > 0 ? directors_[last_ - 1].end : 0;
    if (i < begin || i >= directors_[last_].end) last_ = directorOf(i);
    return keyRow{directors_[last_].name, keyOf(i)};
  }

 private:
  struct director {
    std::string name;
    std::size_t end;  // of its keys
    bool truncated;
  };
  std::string_view keyOf(std::size_t i) const {
    const std::size_t from = i > 0 ? keyEnd_[i - 1] : 0;
    return std::string_view(text_.data() + from, keyEnd_[i] - from);
  }
  // Room for n more bytes of key texts, as a string's would grow; appendKey stays
  // within the room made.
  void grow(std::size_t n);
  void appendKey(std::string_view text) {
    if (!text.empty()) std::memcpy(text_.data() + textSize_, text.data(), text.size());
    textSize_ += text.size();
    keyEnd_.push_back(textSize_);
  }
  // The director whose keys end first after key i.
  std::size_t directorOf(std::size_t i) const;
  bool walk(std::string_view raw);

  base::ByteBuffer text_;  // the key texts, one after the other: textSize_ bytes of it
  std::size_t textSize_ = 0;
  base::PodArray<std::size_t> keyEnd_;  // where each key's text ends
  std::vector<director> directors_;     // in name order
  mutable std::size_t last_ = 0;        // the director of the last row()
};

}  // namespace queuewarden
