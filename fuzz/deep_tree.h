// Trees deeper than decoding accepts, for the fuzz targets of recursive records: a
// decoded record's own fields are stacked level upon level, with its decoded children
// at the bottom, until the chain is deeper than any decoder takes; every operation on
// it must then complete (or, for JSON, fail) without overflowing the call stack, and
// agree with the others.
#pragma once

#include <cstdlib>
#include <string>

#include "encoding/json/json.h"
#include "encoding/proto/wire.h"
#include "fuzz/proto_round_trip.h"

namespace fuzz {

// Whether an input also takes the deep-chain check: one input in 32, so that the
// common path keeps its speed.
inline bool TakesDeepChain(std::string_view in) {
  return !in.empty() && static_cast<unsigned char>(in.back()) % 32 == 7;
}

template <class T>
void CheckDeepChain(const T& decoded, int extraLevels) {
  T level = decoded;
  level.Next.clear();
  T root = level;
  T* at = &root;
  for (int i = 0; i < encoding::proto::kMaxDepth + extraLevels; i++) {
    at->Next.push_back(level);
    at = &at->Next.back();
  }
  at->Next = decoded.Next;

  std::string want = Deterministic(root);
  T copy = root;
  if (Deterministic(copy) != want) std::abort();
  T merged;
  merged.XXX_Merge(root);
  if (Deterministic(merged) != want) std::abort();
  auto [b, err] = root.Marshal();
  if (err || b.size() != root.Size()) std::abort();
  T back;
  if (!back.Unmarshal(b)) std::abort();  // deeper than decoding accepts
  if (root.String().empty()) std::abort();
  if (!encoding::json::Marshal(root).err) std::abort();  // deeper than the JSON codec writes
}

}  // namespace fuzz
