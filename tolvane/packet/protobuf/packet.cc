/*
 * Checks that a header's Time and NextLength fit a signed 64-bit number. Time is checked first, so
 * a header with both fields too large reports only Time.
 */
#include <limits>

#include "tolvane/packet/protobuf/packet.pb.h"

namespace tolvane::packet::protobuf {

base::Error Header::Validate() const {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (Time > kMax) return base::Errorf("with time={} exceeds the 2^63-1 maximum timestamp", Time);
  if (NextLength > kMax) return base::Errorf("with length={} exceeds the 2^63-1 maximum payload length", NextLength);
  return {};
}

}  // namespace tolvane::packet::protobuf
