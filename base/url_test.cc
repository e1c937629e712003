#include "base/url.h"

#include <gtest/gtest.h>

#include "base/hooks.h"

namespace base {
namespace {

static_assert(TextMarshaler<URL> && TextUnmarshaler<URL>);

TEST(URL, Parse) {
  struct Case {
    std::string in;
    URL want;
    std::string hostname, port, text;  // text: String(), when it differs from in
  };
  auto url = [](std::string scheme, std::string user, std::string host, std::string path) {
    URL u;
    u.Scheme = std::move(scheme);
    u.User = std::move(user);
    u.Host = std::move(host);
    u.Path = std::move(path);
    return u;
  };
  auto with = [](URL u, auto edit) {
    edit(u);
    return u;
  };
  const Case cases[] = {
      {"http://user:pass@example.com:8080/path/a%20b?q=1&r=2#frag%20x",
       with(url("http", "user:pass", "example.com:8080", "/path/a b"),
            [](URL& u) {
              u.RawQuery = "q=1&r=2";
              u.Fragment = "frag x";
            }),
       "example.com", "8080", ""},
      {"HTTP://Example.COM", url("http", "", "Example.COM", ""), "Example.COM", "", "http://Example.COM"},
      {"http://localhost:7070", url("http", "", "localhost:7070", ""), "localhost", "7070", ""},
      {"http://[::1]:9000/x", url("http", "", "[::1]:9000", "/x"), "::1", "9000", ""},
      {"http://[fe80::1%25en0]/", url("http", "", "[fe80::1%en0]", "/"), "fe80::1%en0", "", ""},
      {"http://h:/", url("http", "", "h:", "/"), "h", "", ""},
      {"mailto:joe@example.com",
       with(URL{},
            [](URL& u) {
              u.Scheme = "mailto";
              u.Opaque = "joe@example.com";
            }),
       "", "", ""},
      {"localhost:8080",
       with(URL{},
            [](URL& u) {
              u.Scheme = "localhost";
              u.Opaque = "8080";
            }),
       "", "", ""},
      {"/relative/path?x", with(url("", "", "", "/relative/path"), [](URL& u) { u.RawQuery = "x"; }), "", "", ""},
      {"file:///etc/hosts", url("file", "", "", "/etc/hosts"), "", "", ""},
      {"file:/etc/hosts", with(url("file", "", "", "/etc/hosts"), [](URL& u) { u.OmitHost = true; }), "", "", ""},
      {"http://x/a%2Fb", with(url("http", "", "x", "/a/b"), [](URL& u) { u.RawPath = "/a%2Fb"; }), "x", "", ""},
      {"http://x/?", with(url("http", "", "x", "/"), [](URL& u) { u.ForceQuery = true; }), "x", "", ""},
      {"http://x/#", url("http", "", "x", "/"), "x", "", "http://x/"},
      {"//host/p", url("", "", "host", "/p"), "host", "", ""},
      {"*", url("", "", "", "*"), "", "", ""},
      {"", URL{}, "", "", ""},
      {"./a:b", url("", "", "", "./a:b"), "", "", ""},
  };
  for (const auto& c : cases) {
    auto [u, err] = ParseURL(c.in);
    ASSERT_FALSE(err) << c.in << ": " << err.Text();
    EXPECT_EQ(u.Scheme, c.want.Scheme) << c.in;
    EXPECT_EQ(u.Opaque, c.want.Opaque) << c.in;
    EXPECT_EQ(u.User, c.want.User) << c.in;
    EXPECT_EQ(u.Host, c.want.Host) << c.in;
    EXPECT_EQ(u.Path, c.want.Path) << c.in;
    EXPECT_EQ(u.RawPath, c.want.RawPath) << c.in;
    EXPECT_EQ(u.RawQuery, c.want.RawQuery) << c.in;
    EXPECT_EQ(u.Fragment, c.want.Fragment) << c.in;
    EXPECT_EQ(u.ForceQuery, c.want.ForceQuery) << c.in;
    EXPECT_EQ(u.OmitHost, c.want.OmitHost) << c.in;
    EXPECT_EQ(u.Hostname(), c.hostname) << c.in;
    EXPECT_EQ(u.Port(), c.port) << c.in;
    EXPECT_EQ(u.String(), c.text.empty() ? c.in : c.text) << c.in;
  }
}

TEST(URL, ParseErrors) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {":", R"(parse ":": missing protocol scheme)"},
      {"http://[::1", R"(parse "http://[::1": missing ']' in host)"},
      {"http://h:x/", R"(parse "http://h:x/": invalid port ":x" after host)"},
      {"http://[::1]x/", R"(parse "http://[::1]x/": invalid port "x" after host)"},
      {"http://a b.com/", R"(parse "http://a b.com/": invalid character " " in host name)"},
      {"http://%41/", R"(parse "http://%41/": invalid URL escape "%41")"},
      {"http://x/%zz", R"(parse "http://x/%zz": invalid URL escape "%zz")"},
      {"http://x/%4", R"(parse "http://x/%4": invalid URL escape "%4")"},
      {"http://x\n/", R"(parse "http://x\n/": net/url: invalid control character in URL)"},
      {"1http://x", R"(parse "1http://x": first path segment in URL cannot contain colon)"},
      {"http://us er@h/", R"(parse "http://us er@h/": net/url: invalid userinfo)"},
      {"http://u:%zz@h/", R"(parse "http://u:%zz@h/": invalid URL escape "%zz")"},
      // The fragment's error names the whole text; the others the text before "#".
      {"http://x/#%zz", R"(parse "http://x/#%zz": invalid URL escape "%zz")"},
      {"http://h:x/#f", R"(parse "http://h:x/": invalid port ":x" after host)"},
  };
  for (const auto& c : cases) {
    auto [u, err] = ParseURL(c.in);
    EXPECT_EQ(err.Text(), c.want) << c.in;
    EXPECT_NE(As<URLError>(err), nullptr) << c.in;
  }
}

TEST(URL, TextHooks) {
  URL u;
  ASSERT_FALSE(u.UnmarshalText("http://127.0.0.1:7070/rpc"));
  EXPECT_EQ(u.Host, "127.0.0.1:7070");
  Error err = u.UnmarshalText("http://[::1");
  EXPECT_EQ(err.Text(), R"(parse "http://[::1": missing ']' in host)");
  EXPECT_EQ(u.Host, "127.0.0.1:7070");  // unchanged by a failure
  std::string out = "url=";
  ASSERT_FALSE(u.MarshalText(&out));
  EXPECT_EQ(out, "url=http://127.0.0.1:7070/rpc");
  EXPECT_EQ(fmt::format("{}", u), "http://127.0.0.1:7070/rpc");
}

TEST(URL, Escaping) {
  EXPECT_EQ(QueryEscape("a b&c=d/\xc3\xa9~"), "a+b%26c%3Dd%2F%C3%A9~");
  EXPECT_EQ(PathEscape("a b/c;d?"), "a%20b%2Fc%3Bd%3F");
  auto [v, err] = QueryUnescape("a+b%26%c3%A9");
  EXPECT_FALSE(err);
  EXPECT_EQ(v, "a b&\xc3\xa9");
  EXPECT_EQ(QueryUnescape("%g1").err.Text(), R"(invalid URL escape "%g1")");
  EXPECT_EQ(QueryUnescape("abc%").err.Text(), R"(invalid URL escape "%")");
  URL u;
  u.Scheme = "http";
  u.Host = "h";
  u.Path = "/a b?c";
  u.Fragment = "x y!";
  EXPECT_EQ(u.String(), "http://h/a%20b%3Fc#x%20y!");
  URL rel;
  rel.Path = "a:b";
  EXPECT_EQ(rel.String(), "./a:b");  // not a scheme
}

}  // namespace
}  // namespace base
