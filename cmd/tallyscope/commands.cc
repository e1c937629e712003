/*
 * Maps each command name to a function that runs its body through commonConfig::do_, the watch
 * loop. inspect also switches the heap to huge pages before its first pass.
 */
#include "cmd/tallyscope/commands.h"

#include "base/heap.h"
#include "cmd/tallyscope/reports.h"

namespace tallyscope {

// The two replies that every pass of inspect keeps are large trees of small blocks.
base::Error inspect(inspectConfig cfg, flows path) {
  // This runs before do_ starts, so the setting is in place before the first pass.
  base::GrowHeapInHugePages();
  return cfg.do_(inspectBody(cfg, std::move(path)));
}
base::Error listKeys(listKeysConfig cfg, flows path) { return cfg.do_(listKeysBody(cfg, std::move(path))); }
base::Error listItems(listItemsConfig cfg, flows path) { return cfg.do_(listItemsBody(cfg, std::move(path))); }
base::Error stats(statsConfig cfg, flows path) { return cfg.do_(statsBody(cfg, std::move(path))); }

cli::CommandSet commands() {
  return cli::CommandSet{
      {"inspect", cli::CommandFunc{.Func = inspect}},
      {"list-keys", cli::CommandFunc{.Func = listKeys}},
      {"list-items", cli::CommandFunc{.Func = listItems}},
      {"stats", cli::CommandFunc{.Func = stats}},
  };
}

}  // namespace tallyscope
