/*
 * Builds and frees the counted byte blocks behind String, and turns a String into JSON or its
 * debug form; decoded texts, from the wire or from JSON, go through the shared cache's Load.
 */
#include "tolvane/internal/strcache/string.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/quote.h"
#include "encoding/json/json.h"
#include "tolvane/internal/strcache/cache.h"

namespace tolvane::internal::strcache {

// One allocation holds the header with the bytes right after it, where data() points. The count
// starts at 1 for the String that takes the block. The empty text gets no block, so a Rep is never
// empty.
String::Rep* String::Rep::Make(std::string_view s) {
  if (s.empty()) return nullptr;
  void* mem = ::operator new(sizeof(Rep) + s.size());
  Rep* r = new (mem) Rep{{1}, s.size()};
  std::memcpy(r->data(), s.data(), s.size());
  return r;
}

void String::Rep::Free(Rep* r) {
  // Ends the header's lifetime, then frees the block with the plain operator delete that matches
  // the operator new in Make.
  r->~Rep();
  ::operator delete(r);
}

base::Error String::Unmarshal(std::string_view data) {
  *this = Load(data);
  return {};
}

base::Error String::MarshalJSON(std::string* out) const {
  return encoding::json::Append(out, view(), encoding::json::AppendEscapeHTML);
}

base::Error String::UnmarshalJSON(std::string_view json) {
  std::string text;
  // The JSON is decoded into a local first, so a failed decode returns before *this is touched.
  if (base::Error err = encoding::json::Unmarshal(json, &text)) return err;
  *this = Load(text);
  return {};
}

std::string String::GoString() const { return "String(" + base::Quote(view()) + ")"; }

}  // namespace tolvane::internal::strcache
