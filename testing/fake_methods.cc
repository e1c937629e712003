// The fake service's method groups. Add a group here with one line.
#include "testing/fake_registry.h"

#include "encoding/json/json.h"
#include "testing/ordering_methods.h"
#include "testing/state_methods.h"

namespace tvtesting {
namespace {

// {"status": 404, "error": "no such job"}
struct failParams {
  std::int64_t Status = 0;
  std::string Error;
};
REFL_DESCRIBE(failParams, "fake.failParams", REFL_FIELD(Status, .json = "status"), REFL_FIELD(Error, .json = "error"))

// Methods that only prove the path: Fake.Echo answers with its parameters, Fake.Fail
// with the error its parameters describe.
base::Error RegisterFakeMethods(Registry& r, const Config&) {
  r.Add<encoding::json::RawMessage, encoding::json::RawMessage>(
      "Fake.Echo", [](const encoding::json::RawMessage& params, encoding::json::RawMessage* reply) {
        *reply = params;
        return base::Error();
      });
  r.Add<failParams, encoding::json::RawMessage>("Fake.Fail", [](const failParams& p, encoding::json::RawMessage*) {
    base::Error err = base::New(p.Error);
    return p.Status == 0 ? err : tolvane::rpc::NewErrorWithStatus(err, static_cast<int>(p.Status));
  });
  return {};
}

}  // namespace

base::Error RegisterMethods(Registry& r, const Config& cfg) {
  for (auto group : {RegisterFakeMethods, RegisterStateMethods, RegisterOrderingMethods}) {
    if (base::Error err = group(r, cfg)) return err;
  }
  return {};
}

}  // namespace tvtesting
