// tallyscope's option records, the sentinel that asks for another pass, and the watch
// loop that every command body runs in.
//
// Option records are plain values, not synchronised; errAgain() is made once at start-up
// and then only read.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "base/context.h"
#include "base/duration.h"
#include "base/error.h"
#include "base/refl.h"
#include "base/result.h"
#include "base/url.h"
#include "tolvane/rpc/client.h"
#include "tolvane/rpc/defaults.h"

namespace tallyscope {

// One pass of a command: the pass's context, the shared client, and the time since the
// previous pass started (zero for the first pass).
using body =
    std::function<base::Error(const base::Context& ctx, const tolvane::rpc::Client& client, base::Duration elapsed)>;

struct commonConfig {
  base::URL Tolvane;
  std::chrono::nanoseconds Timeout{};
  std::chrono::nanoseconds Period{};
  bool Watch{};

  // Runs fn once, then at every tick of a --period ticker: again after errAgain(), and
  // with --watch after every success, until a signal (success) or an error (returned
  // as it is). Before every pass from the third on, an empty line goes to standard
  // output. ("do" is a keyword.)
  base::Error do_(const body& fn) const;
};
REFL_DESCRIBE(commonConfig, "main.commonConfig",
              REFL_FIELD(Tolvane, .flag = "-c,--tolvane", .help = "Address of the tolvane RPC endpoint",
                         .def = tolvane::rpc::kDefaultURL),
              REFL_FIELD(Timeout, .flag = "-t,--timeout", .help = "Time limit for the requests sent to tolvane",
                         .def = "5s"),
              REFL_FIELD(Period, .flag = "-p,--period", .help = "Time period used when watching for changes",
                         .def = "1s"),
              REFL_FIELD(Watch, .flag = "-w,--watch", .help = "Run the command at regular intervals to report changes"))

struct inspectConfig : commonConfig {
  base::Int Top{};
  std::string Sort;
};
REFL_DESCRIBE(inspectConfig, "main.inspectConfig", REFL_EMBED(commonConfig),
              REFL_FIELD(Top, .flag = "-n,--top", .help = "Show the top-N namespaces", .def = "-"),
              REFL_FIELD(Sort, .flag = "-s,--sort", .help = "Dimension to sort by", .def = "-"))

struct listKeysConfig : commonConfig {};
REFL_DESCRIBE(listKeysConfig, "main.listKeysConfig", REFL_EMBED(commonConfig))

struct listItemsConfig : commonConfig {};
REFL_DESCRIBE(listItemsConfig, "main.listItemsConfig", REFL_EMBED(commonConfig))

struct statsConfig : commonConfig {};
REFL_DESCRIBE(statsConfig, "main.statsConfig", REFL_EMBED(commonConfig))

// "again": a body returns this very value to be run once more at the next tick. Only
// the value itself counts, not an error wrapping it or one with the same text.
const base::Error& errAgain();

// The package's start-up: the sentinel above.
void Init();

}  // namespace tallyscope
