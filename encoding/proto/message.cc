/*
 * Defines the package's fixed errors as function-local statics, a start-up hook that builds them
 * once after base, and the two buffer-size error texts the encoder returns.
 */
#include "encoding/proto/message.h"

#include "base/startup.h"

namespace encoding::proto {

const base::Error& ErrVarintOverflow() {
  static const base::Error e = base::New("varint overflowed 64 bits integer");
  return e;
}

const base::Error& ErrUnknownWireType() {
  static const base::Error e = base::New("unknown wire type");
  return e;
}

void Init() {
  // Building both errors here creates their statics at start-up rather than on first failure.
  BASE_STARTUP_ONCE({
    base::Init();
    ErrVarintOverflow();
    ErrUnknownWireType();
  });
}

namespace internal {

base::Error ErrShortBuffer(std::string_view record, std::size_t have, std::size_t need) {
  return base::Errorf("proto: {}: a buffer of {} bytes cannot hold the record's {}", record, have, need);
}

base::Error ErrSizeChanged(std::string_view record, std::size_t measured, std::size_t written) {
  // The written count comes first in the text, even though measured is the earlier argument.
  return base::Errorf("proto: {}: {} bytes written where {} were measured", record, written, measured);
}

}  // namespace internal
}  // namespace encoding::proto
