/*
 * Chooses a proxy for a URL from a ProxyConfig: ProxyFor picks the HTTP or HTTPS proxy text by
 * scheme, parses NoProxy into Matchers on every call, asks UseProxy whether the host is excepted,
 * and only then parses the proxy text into a URL. Addresses are kept as 16 bytes, IPv4 mapped into
 * IPv6 form, so one prefix match serves both families.
 */
#include "base/http/proxy.h"

#include <arpa/inet.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/http/header.h"
#include "base/quote.h"

namespace base::http {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

std::string EnvAny(const char* a, const char* b) {
  std::string v = Env(a);
  // An empty upper-case variable counts as unset, so the lower-case one is used.
  return v.empty() ? Env(b) : v;
}

// An address in 16-byte form; IPv4 addresses as IPv4-mapped IPv6 ones.
using IP = std::array<unsigned char, 16>;

std::optional<IP> ParseIP(std::string_view text) {
  std::string s(text);
  IP ip{};
  in_addr v4{};
  if (inet_pton(AF_INET, s.c_str(), &v4) == 1) {
    ip[10] = ip[11] = 0xff;
    std::memcpy(ip.data() + 12, &v4, 4);
    return ip;
  }
  if (inet_pton(AF_INET6, s.c_str(), ip.data()) == 1) return ip;
  return std::nullopt;
}

bool IsV4(const IP& ip) {
  static constexpr unsigned char prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  return std::memcmp(ip.data(), prefix, 12) == 0;
}

bool IsLoopback(const IP& ip) {
  // Every 127.x.x.x address is loopback for IPv4; for IPv6 only ::1 is.
  if (IsV4(ip)) return ip[12] == 127;
  static constexpr IP one = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return ip == one;
}

bool PrefixMatch(const IP& a, const IP& b, int bits) {
  for (int i = 0; i < 16 && bits > 0; i++, bits -= 8) {
    // A final partial byte compares its top bits only: with 12 bits, byte 0 is compared whole and
    // byte 1 by its top 4 bits.
    unsigned mask = bits >= 8 ? 0xffu : (0xffu << (8 - bits)) & 0xffu;
    if ((a[i] & mask) != (b[i] & mask)) return false;
  }
  return true;
}

// host:port, [v6]:port; false when there is no port separator.
bool SplitHostPort(std::string_view s, std::string_view* host, std::string_view* port) {
  if (!s.empty() && s.front() == '[') {
    auto close = s.find(']');
    if (close == std::string_view::npos || close + 1 >= s.size() || s[close + 1] != ':') return false;
    *host = s.substr(1, close - 1);
    *port = s.substr(close + 2);
    return true;
  }
  auto colon = s.rfind(':');
  // A name with more than one colon and no brackets, such as a bare IPv6 address, has no port.
  if (colon == std::string_view::npos || s.find(':') != colon) return false;
  *host = s.substr(0, colon);
  *port = s.substr(colon + 1);
  return true;
}

struct Matchers {
  bool all = false;
  struct IPMatch {
    IP ip;
    int bits;  // 128 for a single address
    std::string port;
  };
  struct DomainMatch {
    std::string host;  // with a leading "."
    std::string port;
    bool matchHost;  // also the domain itself
  };
  std::vector<IPMatch> ips;
  std::vector<DomainMatch> domains;
};

Matchers ParseNoProxy(std::string_view list) {
  Matchers m;
  while (!list.empty()) {
    auto comma = list.find(',');
    // Entries are trimmed and lower-cased; empty ones from ",," are skipped, and "*" excepts every
    // host at once.
    std::string p = ascii::ToLower(TrimOWS(list.substr(0, comma)));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    if (p.empty()) continue;
    if (p == "*") {
      m.all = true;
      return m;
    }
    if (auto slash = p.find('/'); slash != std::string::npos) {
      auto ip = ParseIP(std::string_view(p).substr(0, slash));
      std::string_view bitsText = std::string_view(p).substr(slash + 1);
      int bits = 0;
      bool ok = ip.has_value() && !bitsText.empty() && bitsText.size() <= 3;
      for (char c : bitsText) {
        if (c < '0' || c > '9') ok = false;
        else bits = bits * 10 + (c - '0');
      }
      if (ok) {
        int max = IsV4(*ip) && p.find(':') == std::string::npos ? 32 : 128;
        if (bits <= max) {
          m.ips.push_back({*ip, max == 32 ? bits + 96 : bits, ""});
          continue;
        }
      }
    }
    // A slash entry that is not a valid CIDR range falls through to here and is treated as a host
    // name.
    std::string_view phost = p, pport;
    if (std::string_view h, pt; SplitHostPort(p, &h, &pt)) {
      if (h.empty()) continue;
      phost = h;
      pport = pt;
    } else if (p.size() > 2 && p.front() == '[' && p.back() == ']') {
      phost = std::string_view(p).substr(1, p.size() - 2);
    }
    if (auto ip = ParseIP(phost)) {
      m.ips.push_back({*ip, 128, std::string(pport)});
      continue;
    }
    if (phost.empty()) continue;
    // "*.example.com" becomes ".example.com"; a name without a leading dot gets one and also
    // matches itself, so "example.com" matches both "a.example.com" and "example.com".
    if (phost.substr(0, 2) == "*.") phost.remove_prefix(1);
    bool matchHost = false;
    std::string host(phost);
    if (host[0] != '.') {
      matchHost = true;
      host = "." + host;
    }
    m.domains.push_back({std::move(host), std::string(pport), matchHost});
  }
  return m;
}

bool UseProxy(const Matchers& m, const URL& u) {
  std::string host = ascii::ToLower(u.Hostname());
  std::string port = u.Port();
  if (port.empty()) port = u.Scheme == "https" ? "443" : "80";
  if (host == "localhost") return false;
  auto ip = ParseIP(host);
  if (ip && IsLoopback(*ip)) return false;
  if (m.all) return false;
  if (ip) {
    for (const auto& im : m.ips) {
      if (PrefixMatch(im.ip, *ip, im.bits) && (im.port.empty() || im.port == port)) return false;
    }
  }
  for (const auto& dm : m.domains) {
    // The stored host begins with ".", so "notexample.com" does not count as a suffix of
    // ".example.com".
    bool suffix = host.size() >= dm.host.size() &&
                  host.compare(host.size() - dm.host.size(), dm.host.size(), dm.host) == 0;
    if (suffix || (dm.matchHost && host == std::string_view(dm.host).substr(1))) {
      if (dm.port.empty() || dm.port == port) return false;
    }
  }
  return true;
}

Result<std::optional<URL>> ParseProxy(const std::string& proxy) {
  if (proxy.empty()) return std::optional<URL>();
  auto [u, err] = ParseURL(proxy);
  if (err || u.Scheme.empty() || u.Host.empty()) {
    auto [u2, err2] = ParseURL("http://" + proxy);
    if (!err2 && !u2.Host.empty()) return std::optional<URL>(std::move(u2));
  }
  if (err) return Errorf("invalid proxy address {}: {}", Quote(proxy), Wrap(err));
  if (u.Host.empty()) return Errorf("invalid proxy address {}: missing host", Quote(proxy));
  return std::optional<URL>(std::move(u));
}

}  // namespace

ProxyConfig ProxyConfig::FromEnvironment() {
  ProxyConfig c;
  c.CGI = !Env("REQUEST_METHOD").empty();
  c.HTTPProxy = c.CGI ? Env("http_proxy") : EnvAny("HTTP_PROXY", "http_proxy");
  c.HTTPSProxy = EnvAny("HTTPS_PROXY", "https_proxy");
  c.NoProxy = EnvAny("NO_PROXY", "no_proxy");
  return c;
}

Result<std::optional<URL>> ProxyConfig::ProxyFor(const URL& u) const {
  std::string scheme = ascii::ToLower(u.Scheme);
  const std::string* proxy = scheme == "https" ? &HTTPSProxy : scheme == "http" ? &HTTPProxy : nullptr;
  if (proxy == nullptr || proxy->empty()) return std::optional<URL>();
  // Excepted URLs get a direct connection before the proxy text is parsed, so a malformed proxy
  // text gives no error for them.
  if (!UseProxy(ParseNoProxy(NoProxy), u)) return std::optional<URL>();
  return ParseProxy(*proxy);
}

}  // namespace base::http
