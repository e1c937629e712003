// queuewarden: looks at and steers the ordering queues of the tolvane service.
#include "base/context.h"
#include "base/heap.h"
#include "cli/cli.h"
#include "cmd/queuewarden/commands.h"
#include "tolvane/job/job.h"

int main() {
  base::KeepFreedMemory();
  cli::Init();
  tolvane::job::Init();
  cli::ExecContext(base::Context::TODO(), queuewarden::commands());
}
