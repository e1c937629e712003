// The fake service's method groups. Add a group here with one line.
#include "testing/fake_registry.h"

#include <algorithm>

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

// Settings that more than one group reads; a group's own list leaves them out.
constexpr Setting kSharedSettings[] = {
    {"directors", "N", "simulated directors, named director-1 to director-N", "3"},
    {"seed", "N", "seed of every simulated figure: equal settings give equal answers", "1"},
};

struct methodGroup {
  base::Error (*add)(Registry&, const Config&);
  std::span<const Setting> settings;
};

const methodGroup kGroups[] = {
    {RegisterFakeMethods, {}},
    {RegisterStateMethods, StateSettings()},
    {RegisterOrderingMethods, OrderingSettings()},
};

}  // namespace

std::vector<Setting> MethodSettings() {
  std::vector<Setting> all(std::begin(kSharedSettings), std::end(kSharedSettings));
  for (const methodGroup& g : kGroups) all.insert(all.end(), g.settings.begin(), g.settings.end());
  return all;
}

base::Error RegisterMethods(Registry& r, const Config& cfg) {
  const std::vector<Setting> known = MethodSettings();
  for (const auto& setting : cfg.values()) {
    const std::string& name = setting.first;
    if (std::none_of(known.begin(), known.end(), [&](const Setting& s) { return s.name == name; })) {
      return base::Errorf("unknown setting --{} (fake_tolvane --help lists them)", name);
    }
  }
  for (const methodGroup& g : kGroups) {
    if (base::Error err = g.add(r, cfg)) return err;
  }
  return {};
}

}  // namespace tvtesting
