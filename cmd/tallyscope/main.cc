// tallyscope: reports on the state caches that the tolvane service keeps for one job.
#include "base/context.h"
#include "base/heap.h"
#include "cli/cli.h"
#include "cmd/tallyscope/commands.h"
#include "cmd/tallyscope/config.h"
#include "tolvane/job/job.h"
#include "tolvane/op/op.h"

int main() {
  base::KeepFreedMemory();
  cli::Init();
  tolvane::op::Init();
  tolvane::job::Init();
  tallyscope::Init();
  cli::ExecContext(base::Context::TODO(), tallyscope::commands());
}
