/*
 * Runs the job package's start-up once, after the start-up of every package it uses, and builds
 * its values: the error class family, the errors_async counter vector, four bit masks, four
 * estimators and the start time. Each accessor calls Init first, so a value read before main calls
 * Init still exists.
 */
#include "tolvane/job/job.h"

#include "base/startup.h"
#include "list/list.h"
#include "tolvane/gx/protobuf/gx.pb.h"
#include "tolvane/internal/buffer/buffer.h"
#include "tolvane/internal/fastitoa/fastitoa.h"
#include "tolvane/job/ordering/ordering.h"
#include "tolvane/job/protobuf/job.pb.h"
#include "tolvane/op/op.h"
#include "tolvane/packet/packet.h"
#include "tolvane/service/service.h"
#include "tolvane/synchronize/synchronize.h"
#include "tracing/tracing.h"

namespace tolvane::job {
namespace {
internal::metrics::Vec<prometheus::Counter> errorsAsync;
std::array<std::uint32_t, 4> masks;
errors::Family classes;
std::array<estimator, 4>* estimators;
base::Time startTime;

void Startup() {
  errorsAsync = internal::metrics::NewCounterVec(
      "tolvane", "graph", "errors_async", "Graph data model migration errors in the asynchronous path.", {"type"});
  // Worked values: {1, 4} gives 0x12. The full mask is (1 << 7) - 1 = 0x7f, covering bits 0 to
  // kMaxNumber.
  masks = {MaskOf({0}), MaskOf({1, 4}), MaskOf({2, 3, 6}), (std::uint32_t{1} << (kMaxNumber + 1)) - 1};
  classes = errors::NewFamily("job");
  // The array lives as a function-local static, and the namespace pointer only refers to it.
  static std::array<estimator, 4> all;
  estimators = &all;
  startTime = base::Time::Now();
}
}  // namespace

void Init() {
  // The packages used are started first, so their values exist before Startup builds this
  // package's own.
  BASE_STARTUP_ONCE({
    base::Init();
    tracing::Init();
    errors::Init();
    packet::Init();
    op::Init();
    ordering::Init();
    synchronize::Init();
    service::Init();
    internal::buffer::Init();
    internal::fastitoa::Init();
    list::Init();
    protobuf::Init();
    gx::protobuf::Init();
    Startup();
  });
}

const errors::Family& Classes() {
  Init();
  return classes;
}
const internal::metrics::Vec<prometheus::Counter>& ErrorsAsync() {
  Init();
  return errorsAsync;
}
const std::array<std::uint32_t, 4>& Masks() {
  Init();
  return masks;
}
std::array<estimator, 4>& Estimators() {
  Init();
  return *estimators;
}
const base::Time& StartTime() {
  Init();
  return startTime;
}

}  // namespace tolvane::job
