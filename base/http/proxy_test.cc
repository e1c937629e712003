/*
 * Checks which proxy ProxyConfig::ProxyFor picks for a range of URLs and settings, then which
 * environment variables ProxyConfig::FromEnvironment reads. The expected column maps a direct
 * connection to the empty string.
 */
#include "base/http/proxy.h"

#include <gtest/gtest.h>

namespace base::http {
namespace {

TEST(ProxyConfig, ProxyFor) {
  struct Case {
    const char* url;
    ProxyConfig cfg;
    const char* want;  // "" for a direct connection
  } cases[] = {
      {"http://tolvane.example:4771/rpc", {"http://proxy:3128", "", ""}, "http://proxy:3128"},
      {"http://tolvane.example/rpc", {"proxy:3128", "", ""}, "http://proxy:3128"},
      {"https://tolvane.example/rpc", {"http://p1", "http://p2", ""}, "http://p2"},
      {"https://tolvane.example/rpc", {"http://p1", "", ""}, ""},
      {"http://127.0.0.1:4771/rpc", {"http://proxy", "", ""}, ""},
      {"http://127.8.9.10/rpc", {"http://proxy", "", ""}, ""},
      {"http://localhost:4771/rpc", {"http://proxy", "", ""}, ""},
      {"http://[::1]:4771/rpc", {"http://proxy", "", ""}, ""},
      {"http://a.example.com/", {"http://proxy", "", "example.com"}, ""},
      {"http://example.com/", {"http://proxy", "", "example.com"}, ""},
      {"http://example.com/", {"http://proxy", "", ".example.com"}, "http://proxy"},
      {"http://a.example.com/", {"http://proxy", "", "*.example.com"}, ""},
      {"http://badexample.com/", {"http://proxy", "", "example.com"}, "http://proxy"},
      {"http://example.com:8080/", {"http://proxy", "", "example.com:80"}, "http://proxy"},
      {"http://example.com/", {"http://proxy", "", " other.org , Example.COM:80 "}, ""},
      {"http://10.1.2.3/", {"http://proxy", "", "10.0.0.0/8"}, ""},
      {"http://11.1.2.3/", {"http://proxy", "", "10.0.0.0/8"}, "http://proxy"},
      {"http://10.1.2.3:8080/", {"http://proxy", "", "10.1.2.3"}, ""},
      {"http://anything/", {"http://proxy", "", "*"}, ""},
      {"http://tolvane.example/", {"", "", ""}, ""},
  };
  for (const auto& c : cases) {
    auto [u, uerr] = ParseURL(c.url);
    ASSERT_FALSE(uerr) << c.url;
    auto [p, err] = c.cfg.ProxyFor(u);
    ASSERT_FALSE(err) << c.url << ": " << err.Text();
    // A null proxy stands for a direct connection and compares as "", so one column covers both
    // outcomes.
    EXPECT_EQ(p ? p->String() : std::string(), c.want) << c.url << " no_proxy=" << c.cfg.NoProxy;
  }
}

TEST(ProxyConfig, FromEnvironment) {
  setenv("HTTP_PROXY", "http://upper", 1);
  setenv("http_proxy", "http://lower", 1);
  setenv("no_proxy", "example.com", 1);
  unsetenv("NO_PROXY");
  unsetenv("REQUEST_METHOD");
  // With REQUEST_METHOD unset, upper-case HTTP_PROXY wins over http_proxy, and lower-case no_proxy
  // is read when NO_PROXY is absent.
  ProxyConfig c = ProxyConfig::FromEnvironment();
  EXPECT_EQ(c.HTTPProxy, "http://upper");
  EXPECT_EQ(c.NoProxy, "example.com");
  // Under CGI the upper-case name may come from a request's "Proxy:" field.
  setenv("REQUEST_METHOD", "GET", 1);
  EXPECT_EQ(ProxyConfig::FromEnvironment().HTTPProxy, "http://lower");
  // Unsets every variable the test set, so later tests in the same process do not see them.
  for (auto name : {"HTTP_PROXY", "http_proxy", "no_proxy", "REQUEST_METHOD"}) unsetenv(name);
}

}  // namespace
}  // namespace base::http
