/*
 * Holds the op package's once-only start-up, which starts its dependencies first, and its error
 * family and error value, each made on first call.
 */
#include "tolvane/op/op.h"

#include "base/startup.h"
#include "tolvane/packet/packet.h"

namespace tolvane::op {

void Init() {
  BASE_STARTUP_ONCE({
    base::Init();
    errors::Init();
    packet::Init();
  });
}

const errors::Family& Classes() {
  static const errors::Family classes = errors::NewFamily("operation");
  return classes;
}

const base::Error& ErrSnapshotTooLarge() {
  static const base::Error e = base::New("snapshot is too large");
  return e;
}

}  // namespace tolvane::op
