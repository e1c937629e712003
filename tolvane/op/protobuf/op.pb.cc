#include "tolvane/op/protobuf/op.pb.h"

#include "base/startup.h"
#include "tolvane/packet/protobuf/init.h"

namespace tolvane::op::protobuf {
namespace {
// The enums and records in file order (a macro argument cannot hold the list).
void Register() { encoding::proto::RegisterPackage<Package, Code, Status, Header, Snapshot, Timeline, Change>(); }
}  // namespace

void Init() {
  BASE_STARTUP_ONCE({
    base::Init();
    encoding::proto::Init();
    packet::protobuf::Init();
    Register();
  });
}

}  // namespace tolvane::op::protobuf
