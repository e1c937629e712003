// The round trip that the fuzz targets of wire records check: a record decoded from any
// accepted input encodes, in exactly its measured size, to bytes that decode to a record
// with the same deterministic encoding (maps in key order).
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzzing {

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

}  // namespace fuzzing
