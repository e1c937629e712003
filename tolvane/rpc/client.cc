#include "tolvane/rpc/client.h"

#include "base/scope.h"

namespace tolvane::rpc {

base::Error Client::CallWith(const base::Context& ctx, std::string_view method, const Value& params,
                             Target& result) const {
  if (Codec == nullptr) return base::New("rpc: client has no codec");
  base::URL url = URL;  // the codec may change its copy
  auto [req, err] = Codec->NewRequest(method, &url, params);
  if (err) return err;

  if (req.Method.empty()) req.Method = "POST";
  if (!req.URL) req.URL = url;
  if (req.Proto.empty()) {
    req.Proto = "HTTP/1.1";
    req.ProtoMajor = 1;
    req.ProtoMinor = 1;
  }
  for (const auto& [name, values] : Header) {
    for (const auto& v : values) req.Header.Add(name, v);
  }
  if (req.Body == nullptr) req.Body = std::make_unique<readCloser>();

  base::Context callCtx = ctx;
  base::CancelFunc cancel;
  if (Timeout.count() > 0) std::tie(callCtx, cancel) = base::WithTimeout(ctx, Timeout);
  base::ScopeGuard cancelAtEnd([&] { cancel(); });  // an empty CancelFunc does nothing

  base::http::RoundTripper& transport = Transport != nullptr ? *Transport : base::http::DefaultTransport();
  auto [resp, rtErr] = transport.RoundTrip(callCtx, req);
  if (rtErr) return rtErr;
  base::Error readErr = Codec->ReadResponse(resp, result);
  // The body has been read to its end or given up on; the reply's outcome is readErr.
  if (resp.Body != nullptr) base::Ignore(resp.Body->Close());
  return readErr;
}

}  // namespace tolvane::rpc
