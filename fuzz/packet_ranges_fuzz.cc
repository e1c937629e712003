// The packet and operation schemas' decoders: any input decodes without a fault, map
// entries included, and round trips agree; a decoded packet header is validated.
#include <cstdint>
#include <string_view>

#include "fuzz/proto_round_trip.h"
#include "tolvane/op/protobuf/op.pb.h"
#include "tolvane/packet/protobuf/packet.pb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  fuzz::RoundTrip<tolvane::packet::protobuf::RangeByOffset>(in);
  fuzz::RoundTrip<tolvane::packet::protobuf::Range>(in);
  tolvane::packet::protobuf::Header h;
  if (fuzz::RoundTrip(in, &h)) base::Ignore(h.Validate());  // any verdict
  fuzz::RoundTrip<tolvane::op::protobuf::Header>(in);
  fuzz::RoundTrip<tolvane::op::protobuf::Snapshot>(in);
  return 0;
}
