// tallyscope: reports on the state caches that the tolvane service keeps for one job.
#include <malloc.h>

#include "base/context.h"
#include "cli/cli.h"
#include "cmd/tallyscope/commands.h"
#include "cmd/tallyscope/config.h"
#include "tolvane/job/job.h"
#include "tolvane/op/op.h"

int main() {
  // One command and the process ends: memory freed on the way (the reply's text once it
  // is decoded, buffers as they grow) is kept for reuse instead of going back to the
  // system and being faulted in afresh, which costs more than the work on a large reply.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  cli::Init();
  tolvane::op::Init();
  tolvane::job::Init();
  tallyscope::Init();
  cli::ExecContext(base::Context::TODO(), tallyscope::commands());
}
