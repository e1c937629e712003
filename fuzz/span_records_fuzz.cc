// The span records' decoders: any input decodes into each of the 17 records without a
// fault, and whatever one accepts encodes to bytes that decode to a record encoding the
// same way again, of exactly the measured size; the text and JSON forms never fail hard.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "encoding/json/json.h"
#include "fuzz/proto_round_trip.h"
#include "tracing/tracing.pb.h"

namespace {

template <class T>
void RoundTrip(std::string_view in) {
  T m;
  std::string first;
  if (!fuzzing::DecodesAndRoundTrips(in, m, &first)) return;
  if (m.String().empty() != first.empty()) std::abort();  // a text for every written field
  base::Ignore(encoding::json::Marshal(m));  // NaN measures have no JSON form; that is an error, not a fault
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  RoundTrip<tracing::TraceContext>(in);
  RoundTrip<tracing::Span>(in);
  RoundTrip<tracing::Log>(in);
  RoundTrip<tracing::Event>(in);
  RoundTrip<tracing::Tag>(in);
  RoundTrip<tracing::Exchange>(in);
  RoundTrip<tracing::Request>(in);
  RoundTrip<tracing::Response>(in);
  RoundTrip<tracing::Field>(in);
  RoundTrip<tracing::Error>(in);
  RoundTrip<tracing::TraceRef>(in);
  RoundTrip<tracing::SpanRef>(in);
  RoundTrip<tracing::SpanLogs>(in);
  RoundTrip<tracing::Measure>(in);
  RoundTrip<tracing::SpanMeasures>(in);
  RoundTrip<tracing::Sample>(in);
  RoundTrip<tracing::Series>(in);
  return 0;
}
