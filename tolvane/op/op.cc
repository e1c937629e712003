#include "tolvane/op/op.h"

#include "base/startup.h"
#include "tolvane/op/protobuf/op.pb.h"
#include "tolvane/packet/packet.h"

namespace tolvane::op {
namespace {
errors::Family classes;
base::Error errSnapshotTooLarge;
}  // namespace

void Init() {
  BASE_STARTUP_ONCE({
    base::Init();
    errors::Init();
    packet::Init();
    protobuf::Init();
    classes = errors::NewFamily("operation");
    errSnapshotTooLarge = base::New("snapshot is too large");
  });
}

const errors::Family& Classes() {
  Init();
  return classes;
}

const base::Error& ErrSnapshotTooLarge() {
  Init();
  return errSnapshotTooLarge;
}

}  // namespace tolvane::op
