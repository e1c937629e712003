#include "tolvane/packet/protobuf/init.h"

#include "base/startup.h"
#include "tolvane/packet/protobuf/packet.pb.h"

namespace tolvane::packet::protobuf {
namespace {
// The serialized file descriptor, gzip-compressed.
constexpr unsigned char kFileDescriptor[] = {
#include "tolvane/packet/protobuf/packet.descriptor.inc"
};

// The enums and records in file order (a macro argument cannot hold the list).
void Register() { encoding::proto::RegisterPackage<Package, Type, Compression, Header, Range, RangeByOffset>(); }
}  // namespace

std::string_view Package::FileDescriptor() { return encoding::proto::DescriptorBytes(kFileDescriptor); }

void Init() {
  BASE_STARTUP_ONCE({
    base::Init();
    encoding::proto::Init();
    Register();
  });
}

}  // namespace tolvane::packet::protobuf
