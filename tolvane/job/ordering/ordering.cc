/*
 * Start-up of the ordering package: runs base's and packet's start-up once.
 */
#include "tolvane/job/ordering/ordering.h"

#include "base/startup.h"
#include "tolvane/packet/packet.h"

namespace tolvane::job::ordering {

void Init() {
  BASE_STARTUP_ONCE({
    base::Init();
    packet::Init();
  });
}

}  // namespace tolvane::job::ordering
