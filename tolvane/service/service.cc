#include "tolvane/service/service.h"

#include <netdb.h>
#include <sys/socket.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/startup.h"
#include "tolvane/internal/netsplit/netsplit.h"
#include "tolvane/service/debug/debug.h"

namespace tolvane::service {
namespace {

resolver* defaultResolver;
base::Error errNoTargets;

base::Result<std::vector<std::string>> GetAddrInfo(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  int rc = getaddrinfo(host.c_str(), nullptr, &hints, &res);
  if (rc != 0) return base::Errorf("lookup {}: {}", host, gai_strerror(rc));
  std::vector<std::string> out;
  for (addrinfo* p = res; p; p = p->ai_next) {
    char buf[NI_MAXHOST];
    if (getnameinfo(p->ai_addr, p->ai_addrlen, buf, sizeof buf, nullptr, 0, NI_NUMERICHOST) != 0) continue;
    std::string a(buf);
    bool seen = false;
    for (const auto& o : out) seen = seen || o == a;
    if (!seen) out.push_back(std::move(a));
  }
  freeaddrinfo(res);
  return out;
}

class systemLookup : public HostLookup {
 public:
  base::Result<std::vector<std::string>> LookupHost(const base::Context& ctx, std::string_view host) override {
    if (auto err = ctx.Err()) return err;
    struct Pending {
      std::mutex mu;
      std::condition_variable cv;
      bool done = false;
      bool ended = false;
      base::Result<std::vector<std::string>> result;
    };
    auto p = std::make_shared<Pending>();
    std::thread([p, h = std::string(host)] {
      auto r = GetAddrInfo(h);
      std::lock_guard lock(p->mu);
      p->result = std::move(r);
      p->done = true;
      p->cv.notify_all();
    }).detach();
    auto wake = ctx.OnDone([p] {
      std::lock_guard lock(p->mu);
      p->ended = true;
      p->cv.notify_all();
    });
    std::unique_lock lock(p->mu);
    p->cv.wait(lock, [&] { return p->done || p->ended; });
    if (p->done) return std::move(p->result);
    return ctx.Err();
  }
};

}  // namespace

std::shared_ptr<HostLookup> SystemLookup() {
  static auto* lookup = new std::shared_ptr<HostLookup>(std::make_shared<systemLookup>());
  return *lookup;
}

base::Result<std::vector<std::string>> resolver::Resolve(const base::Context& ctx, std::string_view service) {
  std::shared_ptr<HostLookup> dns = dns_ ? dns_ : SystemLookup();
  auto [host, port] = internal::netsplit::SplitHostPort(service);
  auto [addrs, err] = dns->LookupHost(ctx, host);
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
