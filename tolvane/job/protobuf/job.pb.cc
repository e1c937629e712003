#include "tolvane/job/protobuf/job.pb.h"

#include "base/startup.h"
#include "tolvane/internal/pbtypes/pbtypes.h"
#include "tolvane/internal/strcache/cache.h"
#include "tolvane/packet/protobuf/init.h"
#include "tracing/tracing.h"

namespace tolvane::job::protobuf {
namespace {
// The enum and records in file order (a macro argument cannot hold the list).
void Register() {
  encoding::proto::RegisterPackage<Package, Flags, Header, Graph, Execution, Edge, Node, TraceContext, Tag>();
}
}  // namespace

void Init() {
  BASE_STARTUP_ONCE({
    base::Init();
    encoding::proto::Init();
    internal::strcache::Init();
    internal::pbtypes::Init();
    packet::protobuf::Init();
    tracing::Init();
    op::protobuf::Init();
    state::protobuf::Init();
    Register();
  });
}

}  // namespace tolvane::job::protobuf
