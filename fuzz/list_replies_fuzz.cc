// The flat replies of tallyscope's list-items and queuewarden's list against the codec's
// decoding into the reply maps: on any input the same error text, or the same rows.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/io.h"
#include "cmd/queuewarden/commands.h"
#include "cmd/queuewarden/keys.h"
#include "cmd/tallyscope/items.h"
#include "encoding/json/json.h"

namespace {

// Decodes text into *v as the client reads a reply: as one value of a stream.
template <class T>
std::string decode(std::string_view text, T* v, bool hookAlone) {
  base::Error err;
  if (hookAlone) {
    err = v->UnmarshalJSON(text);
  } else {
    base::StringReader r(text);
    encoding::json::Decoder dec(&r);
    err = dec.Decode(v);
  }
  return err ? err.Text() : "";
}

void checkItems(std::string_view text, bool hookAlone) {
  tallyscope::listItemsReply reply;
  base::StringReader r(text);
  encoding::json::Decoder dec(&r);
  const base::Error want = dec.Decode(&reply);
  tallyscope::itemList list;
  const std::string got = decode(text, &list, hookAlone);
  if (got != (want ? want.Text() : "")) std::abort();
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
  base::StringReader r(text);
  encoding::json::Decoder dec(&r);
  const base::Error want = dec.Decode(&reply);
  queuewarden::keyList list;
  const std::string got = decode(text, &list, hookAlone);
  if (got != (want ? want.Text() : "")) std::abort();
  if (want) return;
  for (std::string_view director : {std::string_view(), std::string_view("d1")}) {
    auto [rows, truncated] = queuewarden::listRows(reply, director);
    auto [order, flatTruncated] = list.Rows(director);
    if (truncated != flatTruncated || rows.size() != order.size()) std::abort();
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (list.row(order[i]).Director != rows[i].Director || list.row(order[i]).QueueKey != rows[i].QueueKey) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkItems(text, false);
  checkKeys(text, false);
  // The hooks alone, as a structured reply's data reaches them: on any text that is one
  // JSON value.
  if (encoding::json::Valid(text)) {
    checkItems(text, true);
    checkKeys(text, true);
  }
  return 0;
}
