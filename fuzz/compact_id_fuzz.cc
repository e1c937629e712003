// CompactID decoders: the binary form and the JSON form never crash, and whatever they
// accept encodes back to a form that decodes to the same value.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tolvane/packet/protobuf/compact_id.h"

using tolvane::packet::protobuf::CompactID;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);

  CompactID bin;
  bin.bytes[0] = 0x5a;
  if (!bin.Unmarshal(in)) {
    std::string wire = bin.Marshal();
    if (wire.size() > in.size() || in.substr(0, wire.size()) != wire) std::abort();
    CompactID again;
    if (again.Unmarshal(wire) || again != bin) std::abort();
  } else if (bin.bytes[0] != 0x5a || size <= 16) {
    std::abort();  // failures leave the value as it was, and only long inputs fail
  }

  CompactID js;
  if (!js.UnmarshalJSON(in)) {
    std::string out;
    if (js.MarshalJSON(&out)) std::abort();  // an accepted value always encodes
    CompactID again;
    if (again.UnmarshalJSON(out) || again != js) std::abort();
  }
  return 0;
}
