// The fast decoding of a JSON object from names to records into a flat form of its own
// (the replies that list what every director holds): a Walker over the object's usual
// form, and the typed codec for anything else, so that the results and errors are the
// codec's. Templates only, instantiated in the loops of their callers; the functions
// themselves are stateless, and the caller's list and walker belong to one thread.
//
//   base::Error itemList::UnmarshalJSON(std::string_view raw) {
//     return encoding::json::WalkOrUnmarshal<listItemsReply>(raw, this, [&] { return walk(raw); });
//   }
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "encoding/json/json.h"
#include "encoding/json/walk.h"

namespace encoding::json {

// Decodes raw into *list: walk() reads the usual form into the list, emptied first, and
// returns false at anything else; then the list is emptied again, the codec decodes raw
// into a Reply (its error is the result), and the list is made from the Reply.
template <class Reply, class List, class Walk>
base::Error WalkOrUnmarshal(std::string_view raw, List* list, Walk&& walk) {
  *list = List();
  if (walk()) return {};
  *list = List();
  Reply reply;
  if (base::Error err = Unmarshal(raw, &reply)) return err;
  *list = List(std::move(reply));
  return {};
}

// Walks the usual form of an object from names to records: names in ascending byte order,
// each once; each value null or an object of the members named exactly as in members,
// each at most once; only white space after it. At each member, member(i) (i its place in
// members) reads the value from w and says whether it was of the usual form; after each
// record, record(name). False for anything else: repeated names (which replace earlier
// values), names that match only without regard to case and unknown members are the
// codec's to decode.
template <std::size_t N, class Member, class Record>
bool WalkRecordsByName(Walker& w, std::string* scratch, const std::array<std::string_view, N>& members, Member&& member,
                       Record&& record) {
  static_assert(N <= 32, "members are marked as seen in one word");
  std::string previous;
  bool any = false;
  if (!w.Take('{')) return false;
  for (int more = w.Next('}', true); more != 0; more = w.Next('}', false)) {
    std::string_view name;
    if (more < 0 || !w.String(&name, scratch) || !w.Take(':')) return false;
    if (any && !(std::string_view(previous) < name)) return false;
    previous.assign(name);
    any = true;
    if (!w.TakeWord("null")) {
      if (!w.Take('{')) return false;
      unsigned seen = 0;
      for (int field = w.Next('}', true); field != 0; field = w.Next('}', false)) {
        if (field < 0 || !w.String(&name, scratch) || !w.Take(':')) return false;
        std::size_t m = 0;
        while (m < N && members[m] != name) ++m;
        if (m == N || (seen & (1u << m)) != 0) return false;
        seen |= 1u << m;
        if (!member(m)) return false;
      }
    }
    record(std::string_view(previous));
  }
  return w.AtEnd();
}

}  // namespace encoding::json
