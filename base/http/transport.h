// The client side of HTTP: one request-reply exchange per RoundTrip.
//
//   base::http::Transport t;                        // proxies from the environment
//   auto [resp, err] = t.RoundTrip(ctx, req);       // a reply of any status is a reply
//   ... read resp.Body, then resp.Body->Close() ...
//
// A Transport is safe for concurrent use: its connection pool is locked, and each
// exchange runs on its caller's thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "base/http/message.h"
#include "base/http/proxy.h"
#include "base/result.h"
#include "base/url.h"

namespace base::http {

class RoundTripper {
 public:
  virtual ~RoundTripper() = default;
  // Sends req and reads the reply's status line and header fields; the body is read
  // through the response's Body, still bound to ctx. Takes and closes req.Body.
  virtual Result<Response> RoundTrip(const Context& ctx, Request& req) = 0;
};

// A failed exchange: `Post "http://127.0.0.1:1/rpc": connection refused`. It is a
// base::URLError, so As<base::URLError> finds transport failures too, with the same
// message: Op is the method as a word ("Post", "Get"), URL has no password, and Err is
// the reason, reachable as the cause (the context's error when the context ended).
class URLError : public base::URLError {
 public:
  using base::URLError::URLError;
  std::string Message() const override;
};

// The libcurl transport. Connections are kept open and reused across exchanges;
// redirects are never followed, no cookie is kept, nothing is retried. An exchange is
// aborted as soon as its context ends, and nothing is sent when it has already ended.
// Safe for concurrent use.
class Transport : public RoundTripper {
 public:
  using ProxyFunc = std::function<Result<std::optional<URL>>(const URL&)>;

  // Proxies as ProxyConfig::FromEnvironment() says, read now.
  Transport();
  // proxy gives the proxy for each request URL (nullopt: connect directly).
  explicit Transport(ProxyFunc proxy);
  ~Transport() override;
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  Result<Response> RoundTrip(const Context& ctx, Request& req) override;
  // Closes the connections that no exchange uses.
  void CloseIdleConnections();

  struct Pool;

 private:
  ProxyFunc proxy_;
  std::shared_ptr<Pool> pool_;
};

// The process-wide transport, made on first use with the environment's proxies.
Transport& DefaultTransport();

}  // namespace base::http
