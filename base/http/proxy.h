// Proxy selection from the environment: HTTP_PROXY / http_proxy for http URLs,
// HTTPS_PROXY / https_proxy for https URLs, NO_PROXY / no_proxy for exceptions.
// Requests to "localhost" and to loopback addresses never go through a proxy.
//
// A ProxyConfig is a plain value (FromEnvironment reads the environment when called);
// ProxyFor only reads it, so a const one may be shared by threads.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "base/url.h"

namespace base::http {

struct ProxyConfig {
  std::string HTTPProxy;
  std::string HTTPSProxy;
  // Comma-separated exceptions: "*", host names ("example.com" also matches its
  // subdomains, ".example.com" and "*.example.com" only them), IP addresses, CIDR
  // ranges, each optionally with ":port".
  std::string NoProxy;
  // In a CGI environment (REQUEST_METHOD set) HTTP_PROXY may have come from a request
  // header, so only the lower-case http_proxy is taken.
  bool CGI = false;

  static ProxyConfig FromEnvironment();

  // The proxy for a request to u; nullopt for a direct connection. A proxy text
  // without a scheme is taken as http. Errors read: invalid proxy address "x": <why>.
  Result<std::optional<URL>> ProxyFor(const URL& u) const;
};

}  // namespace base::http
