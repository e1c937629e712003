// The round trip every wire record's decoder must survive in the fuzz targets: any input
// decodes without a fault, and whatever is accepted encodes, in exactly its measured
// size, to bytes that decode to a record with the same deterministic encoding (maps in
// key order); the text and JSON forms never fail hard.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include "encoding/json/json.h"

namespace fuzz {

template <class T>
std::string Deterministic(const T& m) {
  std::string out;
  if (m.XXX_Marshal(&out, true)) std::abort();
  return out;
}

// Decodes in into m; false when it is refused. Otherwise checks the round trip, aborting
// on a fault, and gives m's encoding in *encoding.
template <class T>
bool DecodesAndRoundTrips(std::string_view in, T& m, std::string* encoding) {
  if (m.Unmarshal(in)) return false;
  auto [first, err] = m.Marshal();
  if (err || first.size() != m.Size()) std::abort();
  T again;
  if (again.Unmarshal(first)) std::abort();
  if (Deterministic(again) != Deterministic(m)) std::abort();
  *encoding = std::move(first);
  return true;
}

// The round trip and the text and JSON forms; gives the decoded record (untouched when
// the input was refused) for further checks.
template <class T>
bool RoundTrip(std::string_view in, T* decoded = nullptr) {
  T m;
  std::string first;
  if (!DecodesAndRoundTrips(in, m, &first)) return false;
  if (m.String().empty() != first.empty()) std::abort();  // a text for every written field
  base::Ignore(encoding::json::Marshal(m));               // NaN has no JSON form: an error, not a fault
  if (decoded) *decoded = std::move(m);
  return true;
}

}  // namespace fuzz
