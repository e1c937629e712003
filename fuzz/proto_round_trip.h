// The round trip every schema record's decoder must survive in the fuzz targets: any
// input decodes without a fault, and whatever is accepted encodes, in exactly its
// measured size, to bytes that decode to a record encoding the same way again; the text
// and JSON forms never fail hard.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include "encoding/json/json.h"

namespace fuzz {

// Gives the decoded record (empty when the input was refused) for further checks.
template <class T>
bool RoundTrip(std::string_view in, T* decoded = nullptr) {
  T m;
  if (m.Unmarshal(in)) return false;
  auto [first, err] = m.Marshal();
  if (err || first.size() != m.Size()) std::abort();
  T again;
  if (again.Unmarshal(first)) std::abort();
  auto [second, err2] = again.Marshal();
  if (err2 || second != first) std::abort();
  if (m.String().empty() != first.empty()) std::abort();  // a text for every written field
  base::Ignore(encoding::json::Marshal(m));  // NaN has no JSON form: an error, not a fault
  if (decoded) *decoded = std::move(m);
  return true;
}

}  // namespace fuzz
