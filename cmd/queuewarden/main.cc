// queuewarden: looks at and steers the ordering queues of the tolvane service.
#include <malloc.h>

#include "base/context.h"
#include "cli/cli.h"
#include "cmd/queuewarden/commands.h"
#include "tolvane/job/job.h"

int main() {
  // One command and the process ends: memory freed on the way (a reply once its rows
  // are made, a list as it grows) is kept for reuse instead of going back to the system
  // and being faulted in afresh, which costs more than the work on a large list.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  cli::Init();
  tolvane::job::Init();
  cli::ExecContext(base::Context::TODO(), queuewarden::commands());
}
