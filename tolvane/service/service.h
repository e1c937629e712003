// Resolution of a service name (a host with an optional port) into its targets.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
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

// The host lookup of the platform's DNS resolver.
class HostLookup {
 public:
  virtual ~HostLookup() = default;
  // The addresses of host, in the resolver's order.
  virtual base::Result<std::vector<std::string>> LookupHost(const base::Context& ctx, std::string_view host) = 0;
};

// The system's resolver (getaddrinfo). A lookup that the context ends first returns the
// context's error at once; the system call finishes on its own thread.
std::shared_ptr<HostLookup> SystemLookup();

// A Resolver over a platform resolver; an empty one means SystemLookup().
class resolver : public Resolver {
 public:
  explicit resolver(std::shared_ptr<HostLookup> dns = nullptr) : dns_(std::move(dns)) {}
  base::Result<std::vector<std::string>> Resolve(const base::Context& ctx, std::string_view service) override;

 private:
  std::shared_ptr<HostLookup> dns_;
};

// The process-wide default resolver, made at start-up.
Resolver& DefaultResolver();

// "the service has no targets"
const base::Error& ErrNoTargets();

}  // namespace tolvane::service
