// The execution-result and state schemas' decoders: any input decodes without a fault
// (result trees nest at most the engine's depth) and round trips agree; some decoded
// results are also stacked deeper than decoding accepts (fuzz/deep_tree.h).
#include <cstdint>
#include <string_view>

#include "fuzz/deep_tree.h"
#include "fuzz/proto_round_trip.h"
#include "tolvane/gx/protobuf/gx.pb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  tolvane::gx::protobuf::Execution e;
  if (fuzz::RoundTrip(in, &e) && fuzz::TakesDeepChain(in)) fuzz::CheckDeepChain(e, static_cast<int>(size % 97));
  fuzz::RoundTrip<tolvane::state::protobuf::Entry>(in);
  fuzz::RoundTrip<tolvane::state::protobuf::Variable>(in);
  return 0;
}
