// The flat replies of tallyscope's list-items and queuewarden's list against the codec's
// decoding into the reply maps: on any input the same error text, or the same rows.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/io.h"
#include "cmd/queuewarden/commands.h"
#include "cmd/queuewarden/keys.h"
#include "cmd/tallyscope/items.h"
#include "encoding/json/json.h"

namespace {

// Decodes text into *v as the client reads a reply, as one value of a stream; or, with
// hookAlone, as the codec hands a reply's data to a hook: text is the value itself, and
// the reply map is decoded from it by Unmarshal.
template <class T>
base::Error decode(std::string_view text, T* v, bool hookAlone) {
  if (hookAlone) {
    if constexpr (requires { v->UnmarshalJSON(text); }) {
      return v->UnmarshalJSON(text);
    } else {
      return encoding::json::Unmarshal(text, v);
    }
  }
  base::StringReader r(text);
  encoding::json::Decoder dec(&r);
  return dec.Decode(v);
}

std::string textOf(const base::Error& err) { return err ? err.Text() : ""; }

void checkItems(std::string_view text, bool hookAlone) {
  tallyscope::listItemsReply reply;
  const base::Error want = decode(text, &reply, hookAlone);
  tallyscope::itemList list;
  if (textOf(decode(text, &list, hookAlone)) != textOf(want)) std::abort();
  if (want) return;
  std::map<std::string, std::string> merged;
  for (const auto& [director, d] : reply) merged.insert(d.Items.begin(), d.Items.end());
  const std::vector<std::size_t> order = list.Merged();
  if (order.size() != merged.size()) std::abort();
  auto it = merged.begin();
  for (std::size_t i : order) {
    if (list.row(i).Key != it->first || list.row(i).Value != it->second) std::abort();
    ++it;
  }
}

void checkKeys(std::string_view text, bool hookAlone) {
  queuewarden::listReply reply;
  const base::Error want = decode(text, &reply, hookAlone);
  queuewarden::keyList list;
  if (textOf(decode(text, &list, hookAlone)) != textOf(want)) std::abort();
  if (want) return;
  for (std::string_view director : {std::string_view(), std::string_view("d1")}) {
    auto [rows, truncated] = queuewarden::listRows(reply, director);
    auto [order, flatTruncated] = list.Rows(director);
    if (truncated != flatTruncated || rows.size() != order.size()) std::abort();
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (list.row(order[i]).Director != rows[i].Director || list.row(order[i]).QueueKey != rows[i].QueueKey)
        std::abort();
      // By director, then key text, whatever the reply's order.
      if (i > 0 &&
          std::pair(rows[i].Director, rows[i].QueueKey) < std::pair(rows[i - 1].Director, rows[i - 1].QueueKey)) {
        std::abort();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkItems(text, false);
  checkKeys(text, false);
  // The hooks alone, as a structured reply's data reaches them: the exact text of one
  // JSON value.
  if (encoding::json::Valid(text) && !text.empty() && text.front() > ' ' && text.back() > ' ') {
    checkItems(text, true);
    checkKeys(text, true);
  }
  return 0;
}
