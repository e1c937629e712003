// The payloads of the schema benchmarks, made the same way on every run: a job graph of
// many nodes with realistic names (a fifth of them repeated, so that interning matters)
// and an execution result with many spans.
#pragma once

#include "tolvane/gx/protobuf/gx.pb.h"
#include "tolvane/job/protobuf/job.pb.h"

namespace bench {

// A tree of `nodes` job nodes under one root (fan-out 1 to 8), every field set, every
// custom-type field non-empty.
tolvane::job::protobuf::Graph MakeGraph(int nodes);

// An execution result with `spans` spans (logs, tags, a measure, an exchange) and two
// child results.
tolvane::gx::protobuf::Execution MakeExecution(int spans);

}  // namespace bench
