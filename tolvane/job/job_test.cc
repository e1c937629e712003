/*
 * Checks that the job start-up builds its error class family, masks, estimators and start time,
 * registers the wire schemas and the small packages' values, and claims its metric names in the
 * process-wide registry.
 */
#include "tolvane/job/job.h"

#include <gtest/gtest.h>

#include <prometheus/histogram.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "encoding/proto/registry.h"
#include "list/list.h"
#include "tolvane/internal/buffer/buffer.h"
#include "tolvane/internal/fastitoa/fastitoa.h"
#include "tolvane/internal/pbtypes/pbtypes.h"
#include "tolvane/internal/strcache/cache.h"
#include "tolvane/op/op.h"
#include "tolvane/synchronize/synchronize.h"

namespace tolvane::job {
namespace {

TEST(Startup, ClassesAndValues) {
  Init();
  struct Case {
    const errors::Family& f;
    const char* root;
  };
  // The job family is checked beside op's family. Both must follow the same shape: a root with no
  // parent, and children named "<verb> <root>" whose parent is that root.
  const Case cases[] = {{Classes(), "job"}, {op::Classes(), "operation"}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.f.root->full(), c.root);
    EXPECT_EQ(c.f.root->parent(), nullptr);
    EXPECT_EQ(c.f.marshal->full(), std::string("marshal ") + c.root);
    EXPECT_EQ(c.f.unmarshal->full(), std::string("unmarshal ") + c.root);
    EXPECT_EQ(c.f.validate->full(), std::string("validate ") + c.root);
    EXPECT_EQ(c.f.validate->parent(), c.f.root.get());
  }
  EXPECT_EQ(op::ErrSnapshotTooLarge().Text(), "snapshot is too large");

  // Worked values: {0} gives 0x1, {1, 4} gives 0x12, {2, 3, 6} gives 0x4 + 0x8 + 0x40 = 0x4c, and
  // 0 through 6 gives 0x7f.
  EXPECT_EQ(Masks(), (std::array<std::uint32_t, 4>{0x1, 0x12, 0x4c, 0x7f}));
  // 31 sets the top bit, while 32 and 40 fall outside the range and set nothing.
  EXPECT_EQ(MaskOf({31, 32, 40}), 0x80000000u);

  // The shared estimators start at zero, and this test observes only a local estimator, which
  // keeps a negative value as it is.
  for (auto& e : Estimators()) EXPECT_EQ(e.load(), 0);
  estimator e;
  e.observe(-5);
  EXPECT_EQ(e.load(), -5);

  // Start-up may have run before this test began (another test, or the first call).
  EXPECT_FALSE(StartTime().IsZero());
  // The start time must be set and must not lie in the future.
  EXPECT_FALSE(StartTime().After(base::Time::Now()));
}

// The wire schemas are registered by the start-up of job and op, and the small packages'
// values exist.
TEST(Startup, SchemasAndSmallPackages) {
  Init();
  op::Init();
  for (const char* name : {"op.Code", "op.Status", "packet.Type", "packet.Compression", "job.Flags"}) {
    EXPECT_NE(encoding::proto::LookupEnum(name), nullptr) << name;
  }
  for (const char* name : {"op.Header", "op.Change", "state.Entry", "state.Variable", "packet.RangeByOffset",
                           "job.Header", "job.Graph", "job.Node", "job.Tag", "gx.Execution", "tracing.Span"}) {
    EXPECT_NE(encoding::proto::LookupMessage(name), nullptr) << name;
  }
  EXPECT_NE(encoding::proto::LookupMapType("packet.RangeByOffset.RangesEntry"), nullptr);
  for (const char* file : {"op/protobuf/op.proto", "state/protobuf/state.proto", "packet/protobuf/packet.proto",
                           "job/protobuf/job.proto", "gx/protobuf/gx.proto", "tracing.proto"}) {
    EXPECT_FALSE(encoding::proto::LookupFile(file).empty()) << file;
  }

  EXPECT_EQ(internal::pbtypes::ErrJSONRequired().Text(), "the protobuf field requires a json encoded value");
  EXPECT_EQ(internal::buffer::ErrInvalidWhence().Text(), "buffer.Reader.Seek: invalid whence");
  EXPECT_EQ(internal::buffer::ErrNegativePosition().Text(), "buffer.Reader.Seek: negative position");
  // Entry i holds the text of i - 1: the front is "-1", entry 1 is "0" and entry 601 is "600".
  const auto& texts = internal::fastitoa::Table();
  EXPECT_EQ(texts.front(), "-1");
  EXPECT_EQ(texts[1], "0");
  EXPECT_EQ(texts[601], "600");
  EXPECT_EQ(list::NodeType(), typeid(list::Node));
  // The shared string cache is made with a capacity of 10000.
  EXPECT_EQ(internal::strcache::Shared().capacity(), 10000);
}

TEST(Startup, MetricsVectorsRegistered) {
  Init();
  auto& registry = internal::metrics::DefaultRegistry();
  struct Case {
    std::string name;
    std::vector<std::string> labels;
    std::vector<std::string> got;
  };
  const Case cases[] = {
      {"tolvane_synchronization_inflight_total",
       {"integration_id", "source_id"},
       {synchronize::InflightTotal().family->GetName()}},
      {"tolvane_synchronization_waiting_total",
       {"integration_id", "source_id"},
       {synchronize::WaitingTotal().family->GetName()}},
      {"tolvane_synchronization_resource_locked_total",
       {"integration_id", "source_id"},
       {synchronize::ResourceLockedTotal().family->GetName()}},
      {"tolvane_graph_errors_async", {"type"}, {ErrorsAsync().family->GetName()}},
  };
  for (const auto& c : cases) {
    // Each accessor's family must carry the expected registered name.
    EXPECT_EQ(c.got[0], c.name);
    // The name is taken in the process-wide registry: a second family of any kind under
    // it is refused.
    EXPECT_THROW(prometheus::BuildHistogram().Name(c.name).Register(registry), std::invalid_argument) << c.name;
  }
  // Label names come back in the order they were declared.
  EXPECT_EQ(synchronize::InflightTotal().labels, (std::vector<std::string>{"integration_id", "source_id"}));
  EXPECT_EQ(ErrorsAsync().labels, (std::vector<std::string>{"type"}));

  // Help texts show in a collection once a series exists.
  auto& series = ErrorsAsync().family->Add({{"type", "probe"}});
  auto& sync = synchronize::WaitingTotal().family->Add({{"integration_id", "i"}, {"source_id", "s"}});
  std::map<std::string, std::string> help;
  for (const auto& mf : registry.Collect()) help[mf.name] = mf.help;
  EXPECT_EQ(help["tolvane_graph_errors_async"], "Graph data model migration errors in the asynchronous path.");
  // Synchronize's vectors carry an empty help text, unlike errors_async.
  EXPECT_EQ(help["tolvane_synchronization_waiting_total"], "");
  // Removing the probe series leaves the registry's series as they were before this test.
  ErrorsAsync().family->Remove(&series);
  synchronize::WaitingTotal().family->Remove(&sync);
}

}  // namespace
}  // namespace tolvane::job
