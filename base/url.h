// URLs: parsing and the text form, for the endpoint option and the RPC client.
//
// A URL is a plain value, not synchronised; parsing and the text form keep no state.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "base/result.h"

namespace base {

// scheme://[userinfo@]host[:port]/path[?query][#fragment]
struct URL {
  static constexpr std::string_view kTypeText = "url.URL";

  std::string Scheme;
  std::string Opaque;    // for scheme:opaque forms
  std::string User;      // userinfo as written (escaped), without "@"
  std::string Host;      // host or host:port ([v6]:port kept in brackets)
  std::string Path;      // unescaped
  std::string RawPath;   // escaped form when it differs from the default escaping
  std::string RawQuery;  // without "?"
  std::string Fragment;  // unescaped, without "#"
  bool ForceQuery = false;
  bool OmitHost = false;  // "scheme:/path": no "//" and no host in the text

  std::string Hostname() const;  // host without port and brackets
  std::string Port() const;
  std::string EscapedPath() const;
  std::string String() const;
  bool IsAbs() const { return !Scheme.empty(); }

  // Text hook: the command framework and the codecs fill a URL through it.
  Error UnmarshalText(std::string_view text);
  Error MarshalText(std::string* out) const;
};

// A failed URL operation: `<Op> <Quote(URL)>: <Err>`; Unwrap gives Err.
class URLError : public ErrorBase {
 public:
  URLError(std::string op, std::string url, Error err) : Op(std::move(op)), URL(std::move(url)), Err(std::move(err)) {}
  std::string Message() const override;
  Error Unwrap() const override { return Err; }
  std::string Op, URL;
  Error Err;
};

// Errors read: parse "x": <reason>, e.g. parse ":": missing protocol scheme
Result<URL> ParseURL(std::string_view raw);

std::string QueryEscape(std::string_view s);
std::string PathEscape(std::string_view s);
Result<std::string> QueryUnescape(std::string_view s);

}  // namespace base

template <>
struct fmt::formatter<base::URL> : fmt::formatter<std::string_view> {
  auto format(const base::URL& u, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(u.String(), ctx);
  }
};
