// The job schema's decoders: any input decodes into each record without a fault (trees
// nest at most the engine's depth), round trips agree, and a decoded tree is
// validated, measured, given and relieved of its defaults, and encoded again; some
// decoded trees are also stacked deeper than decoding accepts (fuzz/deep_tree.h).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/deep_tree.h"
#include "fuzz/proto_round_trip.h"
#include "tolvane/job/protobuf/job.pb.h"

using namespace tolvane::job::protobuf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  Graph g;
  if (fuzz::RoundTrip(in, &g)) {
    base::Ignore(g.Validate());  // any verdict; only a fault matters
    std::uint64_t length = g.Root.Length();
    g.Root.ExpandDefaults();
    g.Root.CollapseDefaults();
    if (g.Root.Length() != length) std::abort();  // inheritance leaves NextLength alone
    if (g.Marshal().err) std::abort();
    if (fuzz::TakesDeepChain(in)) fuzz::CheckDeepChain(g.Root, static_cast<int>(size % 97));
  }
  fuzz::RoundTrip<Header>(in);
  fuzz::RoundTrip<Node>(in);
  fuzz::RoundTrip<TraceContext>(in);
  fuzz::RoundTrip<Execution>(in);
  return 0;
}
