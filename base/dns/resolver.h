// The platform's DNS resolver: host, address, canonical-name, mail-exchanger, name-server,
// service, text-record and port lookups, on c-ares.
//
//   base::dns::Resolver r;                      // /etc/resolv.conf and /etc/hosts
//   auto [addrs, err] = r.LookupHost(ctx, "svc.example");
//   auto [mx, merr] = r.LookupMX(ctx, "example");
//
// Every lookup runs on the caller's thread with a c-ares channel of its own and ends as
// soon as its context does (returning the context's error unchanged); no thread is left
// behind. Failed lookups return a DNSError ("lookup <name>: no such host"). Names are
// returned as c-ares gives them, without the root's trailing dot.
//
// Thread-safety: a Resolver is immutable after construction; any number of threads may
// look up through one at once. Nothing of c-ares runs until the first lookup.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/result.h"

namespace base::dns {

// How a Resolver finds its servers and names; every field left empty takes the system's
// configuration.
struct Config {
  // Name servers as "ip" or "ip:port" ("[ipv6]:port"), used instead of resolv.conf's.
  std::vector<std::string> Servers;
  // Search domains, used instead of resolv.conf's when set (an empty list: none).
  std::optional<std::vector<std::string>> Domains;
  std::string ResolvConf;    // empty: /etc/resolv.conf
  std::string ServicesFile;  // empty: /etc/services
  // How long each server is given to answer one try, and how many tries each gets;
  // zero: resolv.conf's or c-ares' own (5 s, 4 tries).
  std::chrono::milliseconds Timeout{0};
  int Tries = 0;
};

// A failed lookup: "lookup <Name>: <Err>".
class DNSError : public ErrorBase {
 public:
  DNSError(std::string name, std::string err, bool notFound = false, bool timeout = false)
      : Name(std::move(name)), Err(std::move(err)), IsNotFound(notFound), IsTimeout(timeout) {}
  std::string Message() const override { return "lookup " + Name + ": " + Err; }

  std::string Name;
  std::string Err;
  bool IsNotFound;  // the name (or record) does not exist
  bool IsTimeout;   // no server answered in time
};

// An address with its IPv6 zone (the interface of a link-local address), if any.
struct IPAddr {
  std::string IP;  // "127.0.0.1", "::1"
  std::string Zone;
  std::string String() const { return Zone.empty() ? IP : IP + "%" + Zone; }
  bool operator==(const IPAddr&) const = default;
};

struct MX {
  std::string Host;
  std::uint16_t Pref = 0;
  bool operator==(const MX&) const = default;
};

struct NS {
  std::string Host;
  bool operator==(const NS&) const = default;
};

struct SRV {
  std::string Target;
  std::uint16_t Port = 0;
  std::uint16_t Priority = 0;
  std::uint16_t Weight = 0;
  bool operator==(const SRV&) const = default;
};

// The answer of LookupSRV: the canonical name of the name asked for, and the records.
struct SRVAnswer {
  std::string CNAME;
  std::vector<SRV> Addrs;
};

class Resolver {
 public:
  explicit Resolver(Config config = {}) : config_(std::move(config)) {}

  // The names of an address: the hosts file's, else the PTR records'.
  Result<std::vector<std::string>> LookupAddr(const Context& ctx, std::string_view addr) const;
  // The canonical name of host, after every CNAME; host's own name when it has none.
  Result<std::string> LookupCNAME(const Context& ctx, std::string_view host) const;
  // The addresses of host as texts (an address literal is its own answer), IPv4 and
  // IPv6, in the order of RFC 6724.
  Result<std::vector<std::string>> LookupHost(const Context& ctx, std::string_view host) const;
  // As LookupHost, as addresses with their zones.
  Result<std::vector<IPAddr>> LookupIPAddr(const Context& ctx, std::string_view host) const;
  // Sorted by preference; records of equal preference in the order of the answer.
  Result<std::vector<MX>> LookupMX(const Context& ctx, std::string_view name) const;
  Result<std::vector<NS>> LookupNS(const Context& ctx, std::string_view name) const;
  // The port of a service name or number for network "tcp", "udp" (either with "4" or
  // "6") or "" (tcp, then udp), from the services file.
  Result<int> LookupPort(const Context& ctx, std::string_view network, std::string_view service) const;
  // The records of _service._proto.name (of name itself when service and proto are both
  // empty), sorted by priority and, within one priority, shuffled by weight (RFC 2782).
  Result<SRVAnswer> LookupSRV(const Context& ctx, std::string_view service, std::string_view proto,
                              std::string_view name) const;
  // One text per record: the record's character-strings joined.
  Result<std::vector<std::string>> LookupTXT(const Context& ctx, std::string_view name) const;

  const Config& config() const { return config_; }

 private:
  Config config_;
};

// The process-wide resolver over the system's configuration, made on first use.
const std::shared_ptr<Resolver>& Default();

}  // namespace base::dns
