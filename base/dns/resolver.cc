/*
 * Implements the Resolver lookups on top of c-ares. Each query-based lookup checks its context,
 * then Run starts one request on a fresh Channel; the c-ares callback fills a state struct on the
 * caller's stack, and Run waits for its done flag or for the context to end. Address lookups go
 * through ares_getaddrinfo (GetAddrInfo). Record lookups go through ares_search (Search), and
 * SearchParsed passes the raw answer to a c-ares parser and then to a read lambda. Literal
 * addresses are answered without sending a query, and LookupPort reads a services file instead of
 * querying. SRV answers are sorted by priority and shuffled by weight.
 */
#include "base/dns/resolver.h"

#include <ares.h>
#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "base/dns/answer.h"
#include "base/dns/channel.h"
#include "base/dns/services.h"

namespace base::dns {
namespace {

// DNS record type numbers and class IN, as they appear on the wire.
constexpr int kTypeNS = 2, kTypeMX = 15, kTypeTXT = 16, kTypeSRV = 33, kClassIN = 1;
// 16 << 20 is 16,777,216 bytes (16 MiB).
constexpr std::size_t kMaxServicesFile = 16 << 20;

// A name that c-ares can be handed: a NUL byte would cut it short and look up another
// name, so such a name does not exist.
bool Askable(std::string_view name) { return !name.empty() && name.find('\0') == std::string_view::npos; }

// An address literal, IPv4 or IPv6 with an optional "%zone".
std::optional<IPAddr> ParseLiteral(std::string_view text) {
  // The copy gives inet_pton a NUL-terminated string.
  std::string s(text);
  std::uint8_t buf[16];
  char out[INET6_ADDRSTRLEN];
  if (s.find('\0') != std::string::npos) return std::nullopt;
  // The address comes back in inet_ntop's canonical text, and an IPv4 address never has a zone.
  if (inet_pton(AF_INET, s.c_str(), buf) == 1) return IPAddr{inet_ntop(AF_INET, buf, out, sizeof out), ""};
  std::string zone;
  if (auto pct = s.find('%'); pct != std::string::npos) {
    zone = s.substr(pct + 1);
    s.resize(pct);
    if (zone.empty()) return std::nullopt;
  }
  // Canonical text shortens forms such as "0:0::1" to "::1".
  if (inet_pton(AF_INET6, s.c_str(), buf) == 1) return IPAddr{inet_ntop(AF_INET6, buf, out, sizeof out), zone};
  return std::nullopt;
}

// Any family other than AF_INET is read as IPv6, so callers must pass only IPv4 or IPv6 addresses
// (LookupIPAddr filters them before calling).
IPAddr FromSockaddr(const sockaddr* sa) {
  char out[INET6_ADDRSTRLEN] = "";
  if (sa->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, out, sizeof out);
    return IPAddr{out, ""};
  }
  const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(sa);
  inet_ntop(AF_INET6, &sin6->sin6_addr, out, sizeof out);
  IPAddr a{out, ""};
  // A nonzero scope id becomes the interface name, or its number as text if the index has no name.
  if (sin6->sin6_scope_id != 0) {
    char ifname[IF_NAMESIZE];
    a.Zone = if_indextoname(sin6->sin6_scope_id, ifname) ? ifname : std::to_string(sin6->sin6_scope_id);
  }
  return a;
}

// Starts one request on a channel of its own and waits for its callback or the end of
// ctx. State holds what the callback fills, with `done` and `status` members.
template <class State, class Start>
Error Run(const Context& ctx, const Config& config, std::string_view name, State& state, Start start) {
  Channel ch(config);  // after state: destroying the channel may still run the callback
  // If the channel reports an error, the request is never started.
  if (Error err = ch.Err(name)) return err;
  start(ch.get());
  if (Error err = ch.Wait(ctx, state.done)) return err;
  // The status is read only once Wait has seen done, so it is the callback's final value.
  if (state.status != ARES_SUCCESS) return StatusError(name, state.status);
  return {};
}

struct FreeAddrInfo {
  void operator()(ares_addrinfo* ai) const { ares_freeaddrinfo(ai); }
};
using AddrInfo = std::unique_ptr<ares_addrinfo, FreeAddrInfo>;

struct AddrInfoState {
  bool done = false;
  int status = ARES_SUCCESS;
  AddrInfo info;
};

// The name is copied into a std::string so that c-ares gets a NUL-terminated string that lives
// until Run returns.
Result<AddrInfo> GetAddrInfo(const Context& ctx, const Config& config, std::string_view host) {
  AddrInfoState state;
  const std::string name(host);
  Error err = Run(ctx, config, host, state, [&](ares_channel ch) {
    ares_addrinfo_hints hints{};
    hints.ai_family = AF_UNSPEC;
    // ARES_AI_CANONNAME asks for the canonical name that LookupCNAME reads from info->name.
    hints.ai_flags = ARES_AI_CANONNAME;
    ares_getaddrinfo(
        ch, name.c_str(), nullptr, &hints,
        [](void* arg, int status, int, ares_addrinfo* res) {
          auto* s = static_cast<AddrInfoState*>(arg);
          s->done = true;
          s->status = status;
          // The unique_ptr takes ownership of the result, which is freed with ares_freeaddrinfo;
          // res can be null.
          s->info.reset(res);
        },
        &state);
  });
  if (err) return err;
  // A success status with no result still counts as not found, so callers can dereference info.
  if (!state.info) return NotFound(host);
  return std::move(state.info);
}

struct AnswerState {
  bool done = false;
  int status = ARES_SUCCESS;
  std::vector<std::uint8_t> msg;
};

// The answer of a search (name, then with the search domains) for records of type.
Result<std::vector<std::uint8_t>> Search(const Context& ctx, const Config& config, std::string_view name, int type) {
  if (auto err = ctx.Err()) return err;
  if (!Askable(name)) return NotFound(name);
  AnswerState state;
  const std::string n(name);
  Error err = Run(ctx, config, name, state, [&](ares_channel ch) {
    ares_search(
        ch, n.c_str(), kClassIN, type,
        [](void* arg, int status, int, unsigned char* abuf, int alen) {
          auto* s = static_cast<AnswerState*>(arg);
          s->done = true;
          s->status = status;
          // The answer is copied into state so it outlives the callback; on failure msg stays
          // empty.
          if (status == ARES_SUCCESS && abuf != nullptr && alen > 0) s->msg.assign(abuf, abuf + alen);
        },
        &state);
  });
  if (err) return err;
  return std::move(state.msg);
}

// Searches for name's records of type and reads the answer with one of c-ares' record
// parsers: read(parsed records, the answer) gives the result.
template <class Parsed, class Free, class Read>
auto SearchParsed(const Context& ctx, const Config& config, std::string_view name, int type,
                  int (*parse)(const unsigned char*, int, Parsed**), Free free, Read read)
    -> Result<decltype(read(std::declval<Parsed*>(), std::declval<const std::vector<std::uint8_t>&>()))> {
  auto [msg, err] = Search(ctx, config, name, type);
  if (err) return err;
  Parsed* parsed = nullptr;
  // A parse failure is reported with the parser's status code for the name.
  if (int rc = parse(msg.data(), static_cast<int>(msg.size()), &parsed); rc != ARES_SUCCESS) {
    return StatusError(name, rc);
  }
  // read gets the raw message as well as the parsed records (LookupSRV reads the canonical name
  // from it). It must copy everything it keeps, because parsed is freed right after.
  auto out = read(parsed, msg);
  free(parsed);
  return out;
}

void FreeData(void* data) { ares_free_data(data); }

// RFC 2782: within one priority, records are taken at random, each with a chance in
// proportion to its weight (records of weight 0 are rarely taken first).
void ShuffleByWeight(std::vector<SRV>::iterator first, std::vector<SRV>::iterator last) {
  // Seeded per lookup: SRV lookups are rare, and a generator kept per thread would
  // weigh on every thread's start.
  std::minstd_rand rng{std::random_device{}()};
  // Each round picks one record from [first, last), moves it to the front, and continues on the
  // rest. Example with weights 0, 10, 30: sum is 40 and pick falls in 0..39. The weight-0 record
  // is stepped over because seen does not grow on it; pick below 10 takes the second record, any
  // other pick takes the third.
  for (; last - first > 1; ++first) {
    std::uint32_t sum = 0;
    for (auto it = first; it != last; ++it) sum += it->Weight;
    if (sum == 0) return;  // all weights zero: the order of the answer
    // The upper bound is inclusive, hence sum - 1.
    std::uint32_t pick = std::uniform_int_distribution<std::uint32_t>(0, sum - 1)(rng);
    auto it = first;
    for (std::uint32_t seen = it->Weight; seen <= pick; seen += it->Weight) ++it;
    // rotate moves the chosen record to first and keeps the others in their order.
    std::rotate(first, it, it + 1);
  }
}

// The file's text, or its first kMaxServicesFile bytes.
std::optional<std::string> ReadServicesFile(const std::string& path) {
  // A file that cannot be opened gives nullopt, which LookupPort treats as "no port found".
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  char buf[65536];
  // The file is read in 64 KiB chunks. A short last chunk still has gcount > 0 and is appended;
  // the read after it returns 0 and ends the loop.
  while (text.size() < kMaxServicesFile && in.read(buf, sizeof buf).gcount() > 0) {
    text.append(buf, static_cast<std::size_t>(in.gcount()));
  }
  return text;
}

}  // namespace

Result<std::vector<std::string>> Resolver::LookupAddr(const Context& ctx, std::string_view addr) const {
  if (auto err = ctx.Err()) return err;
  auto ip = ParseLiteral(addr);
  if (!ip) return Make<DNSError>(std::string(addr), "unrecognized address");
  std::uint8_t bytes[16];
  // The normalized IPv4 text from ParseLiteral never contains ':', so this is enough to tell the
  // two families apart.
  const int family = ip->IP.find(':') == std::string::npos ? AF_INET : AF_INET6;
  // The normalized text, without its zone, is parsed again into the 4 or 16 raw bytes that
  // ares_gethostbyaddr takes.
  if (inet_pton(family, ip->IP.c_str(), bytes) != 1) return Make<DNSError>(std::string(addr), "unrecognized address");
  struct State {
    bool done = false;
    int status = ARES_SUCCESS;
    std::vector<std::string> names;
  } state;
  Error err = Run(ctx, config_, addr, state, [&](ares_channel ch) {
    ares_gethostbyaddr(
        ch, bytes, family == AF_INET ? 4 : 16, family,
        [](void* arg, int status, int, hostent* h) {
          auto* s = static_cast<State*>(arg);
          s->done = true;
          s->status = status;
          // On failure names stays empty, and Run turns the status into the error.
          if (status != ARES_SUCCESS || h == nullptr) return;
          auto add = [&](const char* name) {
            // The primary name comes first, then the aliases in order, with repeats dropped.
            if (std::find(s->names.begin(), s->names.end(), name) == s->names.end()) s->names.emplace_back(name);
          };
          if (h->h_name != nullptr) add(h->h_name);
          for (char** a = h->h_aliases; a != nullptr && *a != nullptr; a++) add(*a);
        },
        &state);
  });
  if (err) return err;
  return std::move(state.names);
}

Result<std::string> Resolver::LookupCNAME(const Context& ctx, std::string_view host) const {
  if (auto err = ctx.Err()) return err;
  if (!Askable(host)) return NotFound(host);
  auto [info, err] = GetAddrInfo(ctx, config_, host);
  if (err) return err;
  std::vector<std::pair<std::string, std::string>> aliases;
  // Collects each alias-to-name pair of the CNAME chain c-ares followed.
  for (const ares_addrinfo_cname* c = info->cnames; c != nullptr; c = c->next) {
    if (c->alias != nullptr && c->name != nullptr) aliases.emplace_back(c->alias, c->name);
  }
  // The chain is resolved starting from c-ares' canonical name, or from host itself when c-ares
  // gives none.
  return FollowAliases(info->name != nullptr ? info->name : std::string(host), aliases);
}

Result<std::vector<std::string>> Resolver::LookupHost(const Context& ctx, std::string_view host) const {
  if (auto err = ctx.Err()) return err;
  // A literal is returned exactly as written, not normalized: "0:0::1" stays "0:0::1" here, while
  // LookupIPAddr returns "::1".
  if (ParseLiteral(host)) return std::vector<std::string>{std::string(host)};
  auto [addrs, err] = LookupIPAddr(ctx, host);
  if (err) return err;
  std::vector<std::string> out;
  out.reserve(addrs.size());
  for (const auto& a : addrs) out.push_back(a.String());
  return out;
}

Result<std::vector<IPAddr>> Resolver::LookupIPAddr(const Context& ctx, std::string_view host) const {
  if (auto err = ctx.Err()) return err;
  if (auto ip = ParseLiteral(host)) return std::vector<IPAddr>{*ip};
  if (!Askable(host)) return NotFound(host);
  auto [info, err] = GetAddrInfo(ctx, config_, host);
  if (err) return err;
  std::vector<IPAddr> out;
  for (const ares_addrinfo_node* n = info->nodes; n != nullptr; n = n->ai_next) {
    // Nodes with no address or with another family are skipped before FromSockaddr, which assumes
    // IPv6 for anything not IPv4.
    if (n->ai_addr == nullptr || (n->ai_family != AF_INET && n->ai_family != AF_INET6)) continue;
    IPAddr a = FromSockaddr(n->ai_addr);
    // Repeated addresses are dropped, keeping the order of first appearance.
    if (std::find(out.begin(), out.end(), a) == out.end()) out.push_back(std::move(a));
  }
  if (out.empty()) return NotFound(host);
  return out;
}

Result<std::vector<MX>> Resolver::LookupMX(const Context& ctx, std::string_view name) const {
  return SearchParsed(ctx, config_, name, kTypeMX, ares_parse_mx_reply, FreeData, [](ares_mx_reply* reply, auto&) {
    std::vector<MX> out;
    for (auto* r = reply; r != nullptr; r = r->next) out.push_back(MX{r->host, r->priority});
    // The stable sort keeps the answer's order among records with equal preference.
    std::stable_sort(out.begin(), out.end(), [](const MX& a, const MX& b) { return a.Pref < b.Pref; });
    return out;
  });
}

Result<std::vector<NS>> Resolver::LookupNS(const Context& ctx, std::string_view name) const {
  return SearchParsed(ctx, config_, name, kTypeNS, ares_parse_ns_reply, ares_free_hostent, [](hostent* h, auto&) {
    std::vector<NS> out;
    // ares_parse_ns_reply returns the name server names as the hostent's aliases.
    for (char** a = h->h_aliases; a != nullptr && *a != nullptr; a++) out.push_back(NS{*a});
    return out;
  });
}

Result<int> Resolver::LookupPort(const Context& ctx, std::string_view network, std::string_view service) const {
  if (auto err = ctx.Err()) return err;
  const std::string name = std::string(network) + "/" + std::string(service);
  std::vector<std::string_view> protocols;
  // With no network given, tcp is tried first, then udp.
  if (network.empty()) protocols = {"tcp", "udp"};
  else if (network == "tcp" || network == "tcp4" || network == "tcp6") protocols = {"tcp"};
  else if (network == "udp" || network == "udp4" || network == "udp6") protocols = {"udp"};
  else return Make<DNSError>(name, "unknown network");
  // The network is checked first, so an empty service yields 0 only for a known network.
  if (service.empty()) return 0;
  // More than 5 digits is rejected before stoi, so stoi cannot overflow. "65536" passes that check
  // but fails the range check; "00080" gives 80.
  if (std::all_of(service.begin(), service.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    if (service.size() > 5) return Make<DNSError>(name, "invalid port");
    int port = std::stoi(std::string(service));
    if (port > 65535) return Make<DNSError>(name, "invalid port");
    return port;
  }
  auto text = ReadServicesFile(config_.ServicesFile.empty() ? "/etc/services" : config_.ServicesFile);
  for (auto proto : protocols) {
    // An unreadable services file skips the search and ends in the "unknown port" error.
    if (!text) break;
    if (auto port = FindServicePort(*text, proto, service)) return *port;
  }
  return Make<DNSError>(name, "unknown port", true);
}

Result<SRVAnswer> Resolver::LookupSRV(const Context& ctx, std::string_view service, std::string_view proto,
                                      std::string_view name) const {
  std::string target(name);
  // A non-empty service or proto gives the name "_service._proto.name"; with both empty, the name
  // is looked up as given.
  if (!service.empty() || !proto.empty()) target = fmt::format("_{}._{}.{}", service, proto, name);
  // read can return only the SRVAnswer, so the canonical-name error is passed out through this
  // capture.
  Error cnameErr;
  auto [out, err] = SearchParsed(ctx, config_, target, kTypeSRV, ares_parse_srv_reply, FreeData,
                                 [&](ares_srv_reply* reply, const std::vector<std::uint8_t>& msg) {
                                   SRVAnswer a;
                                   for (auto* r = reply; r != nullptr; r = r->next) {
                                     a.Addrs.push_back(SRV{r->host, r->port, r->priority, r->weight});
                                   }
                                   auto [cname, cerr] = CanonicalName(msg);
                                   a.CNAME = std::move(cname);
                                   cnameErr = std::move(cerr);
                                   return a;
                                 });
  if (err) return err;
  // A failure to read the canonical name fails the whole lookup, even when SRV records were
  // parsed.
  if (cnameErr) return Make<DNSError>(target, cnameErr.Text());
  auto& a = out.Addrs;
  std::stable_sort(a.begin(), a.end(), [](const SRV& x, const SRV& y) { return x.Priority < y.Priority; });
  // After the sort by ascending priority, each run of records with equal priority is shuffled by
  // weight; last is the first record whose priority differs.
  for (auto first = a.begin(); first != a.end();) {
    auto last = std::find_if(first, a.end(), [&](const SRV& s) { return s.Priority != first->Priority; });
    ShuffleByWeight(first, last);
    first = last;
  }
  return std::move(out);
}

Result<std::vector<std::string>> Resolver::LookupTXT(const Context& ctx, std::string_view name) const {
  return SearchParsed(ctx, config_, name, kTypeTXT, ares_parse_txt_reply_ext, FreeData, [](ares_txt_ext* reply, auto&) {
    std::vector<std::string> out;
    for (auto* r = reply; r != nullptr; r = r->next) {
      // record_start marks the first string of a new TXT record, and the strings of one record are
      // joined: "ab" then "cd" give "abcd". The out.empty() check makes back() valid even if the
      // first string lacks the mark.
      if (r->record_start || out.empty()) out.emplace_back();
      out.back().append(reinterpret_cast<const char*>(r->txt), r->length);
    }
    return out;
  });
}

const std::shared_ptr<Resolver>& Default() {
  // The shared_ptr is created on first call (thread-safe for a function-local static) and is never
  // deleted, so the default Resolver is not destroyed at program exit.
  static auto* r = new std::shared_ptr<Resolver>(std::make_shared<Resolver>());
  return *r;
}

}  // namespace base::dns
