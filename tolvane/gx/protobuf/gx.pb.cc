#include "tolvane/gx/protobuf/gx.pb.h"

#include "base/startup.h"
#include "tracing/tracing.h"

namespace tolvane::gx::protobuf {
namespace {
// The record (a macro argument cannot hold the list).
void Register() { encoding::proto::RegisterPackage<Package, Execution>(); }
}  // namespace

void Init() {
  BASE_STARTUP_ONCE({
    base::Init();
    encoding::proto::Init();
    op::protobuf::Init();
    state::protobuf::Init();
    tracing::Init();
    Register();
  });
}

}  // namespace tolvane::gx::protobuf
