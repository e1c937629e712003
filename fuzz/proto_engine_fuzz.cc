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
#include "fuzz/proto_round_trip.h"

namespace {

template <class T>
void RoundTrip(std::string_view in) {
  using fuzz::Deterministic;
  T m;
  std::string first;
  if (!fuzz::DecodesAndRoundTrips(in, m, &first)) return;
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
