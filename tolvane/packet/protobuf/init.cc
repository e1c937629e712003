#include "tolvane/packet/protobuf/init.h"

#include "base/startup.h"
#include "tolvane/packet/protobuf/packet.pb.h"

namespace tolvane::packet::protobuf {
namespace {
// The enums and records in file order (a macro argument cannot hold the list).
void Register() { encoding::proto::RegisterPackage<Package, Type, Compression, Header, Range, RangeByOffset>(); }
}  // namespace

void Init() {
  BASE_STARTUP_ONCE({
    base::Init();
    encoding::proto::Init();
    Register();
  });
}

}  // namespace tolvane::packet::protobuf
