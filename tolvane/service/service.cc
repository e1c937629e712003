#include "tolvane/service/service.h"

#include "base/startup.h"
#include "tolvane/internal/netsplit/netsplit.h"
#include "tolvane/service/debug/debug.h"

namespace tolvane::service {
namespace {

resolver* defaultResolver;
base::Error errNoTargets;

}  // namespace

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
    defaultResolver = new resolver();
    errNoTargets = base::New("the service has no targets");
  });
}

Resolver& DefaultResolver() {
  Init();
  return *defaultResolver;
}

const base::Error& ErrNoTargets() {
  Init();
  return errNoTargets;
}

}  // namespace tolvane::service
