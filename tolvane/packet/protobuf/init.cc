#include "tolvane/packet/protobuf/init.h"

#include "base/startup.h"

namespace tolvane::packet::protobuf {

void Init() {
  BASE_STARTUP_ONCE({ base::Init(); });
}

}  // namespace tolvane::packet::protobuf
