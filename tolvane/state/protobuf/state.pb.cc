#include "tolvane/state/protobuf/state.pb.h"

#include "base/startup.h"

namespace tolvane::state::protobuf {
namespace {
// The enums and records in file order (a macro argument cannot hold the list).
void Register() { encoding::proto::RegisterPackage<Package, Entry, Variable>(); }
}  // namespace

void Init() {
  BASE_STARTUP_ONCE({
    base::Init();
    encoding::proto::Init();
    Register();
  });
}

}  // namespace tolvane::state::protobuf
