// tallyscope's commands: each copies its option record, builds its body around the copy
// and the job path, and runs it in the watch loop.
#pragma once

#include "base/error.h"
#include "cli/cli.h"
#include "cmd/tallyscope/config.h"
#include "cmd/tallyscope/flows.h"

namespace tallyscope {

base::Error inspect(inspectConfig cfg, flows path);
base::Error listKeys(listKeysConfig cfg, flows path);
base::Error listItems(listItemsConfig cfg, flows path);
base::Error stats(statsConfig cfg, flows path);

// The program's command table.
cli::CommandSet commands();

}  // namespace tallyscope
