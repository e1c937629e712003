// Resolution of a service name (a host with an optional port) into its targets, with the
// lookup trace of tolvane/service/debug written for each one.
//
// A Resolver holds no state of its own: any number of threads may use one at once.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/dns/resolver.h"
#include "base/error.h"
#include "base/result.h"

namespace tolvane::service {

void Init();

class Resolver {
 public:
  virtual ~Resolver() = default;
  // The targets of a service name: each address with the name's port.
  virtual base::Result<std::vector<std::string>> Resolve(const base::Context& ctx, std::string_view service) = 0;
};

// A Resolver over a platform DNS resolver; an empty one means base::dns::Default().
// Besides Resolve, it answers every lookup of that resolver by passing it on unchanged.
// Holds no state of its own: any number of threads may use one at once.
class resolver : public Resolver {
 public:
  explicit resolver(std::shared_ptr<base::dns::Resolver> dns = nullptr) : dns_(std::move(dns)) {}
  base::Result<std::vector<std::string>> Resolve(const base::Context& ctx, std::string_view service) override;

  base::Result<std::vector<std::string>> LookupAddr(const base::Context& ctx, std::string_view addr) const {
    return dns().LookupAddr(ctx, addr);
  }
  base::Result<std::string> LookupCNAME(const base::Context& ctx, std::string_view host) const {
    return dns().LookupCNAME(ctx, host);
  }
  base::Result<std::vector<std::string>> LookupHost(const base::Context& ctx, std::string_view host) const {
    return dns().LookupHost(ctx, host);
  }
  base::Result<std::vector<base::dns::IPAddr>> LookupIPAddr(const base::Context& ctx, std::string_view host) const {
    return dns().LookupIPAddr(ctx, host);
  }
  base::Result<std::vector<base::dns::MX>> LookupMX(const base::Context& ctx, std::string_view name) const {
    return dns().LookupMX(ctx, name);
  }
  base::Result<std::vector<base::dns::NS>> LookupNS(const base::Context& ctx, std::string_view name) const {
    return dns().LookupNS(ctx, name);
  }
  base::Result<int> LookupPort(const base::Context& ctx, std::string_view network, std::string_view service) const {
    return dns().LookupPort(ctx, network, service);
  }
  base::Result<base::dns::SRVAnswer> LookupSRV(const base::Context& ctx, std::string_view service,
                                               std::string_view proto, std::string_view name) const {
    return dns().LookupSRV(ctx, service, proto, name);
  }
  base::Result<std::vector<std::string>> LookupTXT(const base::Context& ctx, std::string_view name) const {
    return dns().LookupTXT(ctx, name);
  }

 private:
  // The held resolver, or the platform's default one when none is held.
  const base::dns::Resolver& dns() const { return dns_ ? *dns_ : *base::dns::Default(); }

  std::shared_ptr<base::dns::Resolver> dns_;
};

// The process-wide default resolver, made at start-up.
Resolver& DefaultResolver();

// "the service has no targets"
const base::Error& ErrNoTargets();

}  // namespace tolvane::service
