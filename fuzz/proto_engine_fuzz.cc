// The wire engine's decoder on records of every member kind (maps, optional and pointer
// members, lists of strings and custom values, a record that lists itself): any input
// decodes without a fault; whatever one accepts encodes, in exactly the measured size, to
// bytes that decode to a record with the same deterministic encoding; merging a record
// gives what decoding its encoding gives.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "encoding/proto/enginetest_test.h"

namespace {

template <class T>
std::string Deterministic(const T& m) {
  std::string out;
  if (m.XXX_Marshal(&out, true)) std::abort();
  return out;
}

template <class T>
void RoundTrip(std::string_view in) {
  T m;
  if (m.Unmarshal(in)) return;
  auto [first, err] = m.Marshal();
  if (err || first.size() != m.Size()) std::abort();
  T again;
  if (again.Unmarshal(first)) std::abort();
  std::string det = Deterministic(m);
  if (Deterministic(again) != det) std::abort();

  T merged, decoded;
  if (merged.Unmarshal(in) || decoded.Unmarshal(in)) std::abort();
  merged.XXX_Merge(m);
  if (decoded.Unmarshal(first)) std::abort();
  if (Deterministic(merged) != Deterministic(decoded)) std::abort();
  (void)m.String();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  RoundTrip<enginetest::All>(in);
  RoundTrip<enginetest::Tree>(in);
  RoundTrip<enginetest::Leaf>(in);
  return 0;
}
