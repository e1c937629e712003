#include "tolvane/service/service.h"

#include "base/startup.h"
#include "tolvane/internal/netsplit/netsplit.h"
#include "tolvane/service/debug/debug.h"

namespace tolvane::service {

base::Result<std::vector<std::string>> resolver::Resolve(const base::Context& ctx, std::string_view service) {
  auto [host, port] = internal::netsplit::SplitHostPort(service);
  auto [addrs, err] = dns().LookupHost(ctx, host);
  debug::LookupHost(host, addrs, err);
  if (err) return err;
  if (port.empty() || port == "0") return addrs;
  std::vector<std::string> targets;
  targets.reserve(addrs.size());
  for (const auto& a : addrs) {
    targets.push_back(a.find(':') == std::string::npos ? a + ":" + port : "[" + a + "]:" + port);
  }
  return targets;
}

void Init() {
  BASE_STARTUP_ONCE({
    base::Init();
    debug::Init();
    DefaultResolver();
    ErrNoTargets();
  });
}

Resolver& DefaultResolver() {
  // Its lookups write the trace, whose level is read at start-up. Never destroyed:
  // lookups may still run on other threads while the process exits.
  static resolver* const r = (debug::Init(), new resolver());
  return *r;
}

const base::Error& ErrNoTargets() {
  static const base::Error e = base::New("the service has no targets");
  return e;
}

}  // namespace tolvane::service
