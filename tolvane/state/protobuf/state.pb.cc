#include "tolvane/state/protobuf/state.pb.h"

#include "base/startup.h"

namespace tolvane::state::protobuf {
namespace {
// The serialized file descriptor, gzip-compressed.
constexpr unsigned char kFileDescriptor[] = {
#include "tolvane/state/protobuf/state.descriptor.inc"
};

// The enums and records in file order (a macro argument cannot hold the list).
void Register() { encoding::proto::RegisterPackage<Package, Entry, Variable>(); }
}  // namespace

std::string_view Package::FileDescriptor() { return encoding::proto::DescriptorBytes(kFileDescriptor); }

void Init() {
  BASE_STARTUP_ONCE({
    base::Init();
    encoding::proto::Init();
    Register();
  });
}

}  // namespace tolvane::state::protobuf
