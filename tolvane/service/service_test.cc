/*
 * Tests resolver against a loopback DNS server that each test starts with fixed records. SetUp
 * writes a resolv.conf and a services file into a temporary directory and builds a platform
 * resolver that asks only that server. TearDown resets the trace level and removes the directory.
 * The cases cover how targets are formed, the trace written by Resolve, a deadline against a
 * silent server, the lookups passed on unchanged, and the process-wide default resolver.
 */
#include "tolvane/service/service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/dns/dnstest/dns_server.h"
#include "tolvane/service/debug/debug.h"

namespace tolvane::service {
namespace {

using namespace std::chrono_literals;
namespace t = base::dns::dnstest;

// A resolver whose platform resolver asks only a loopback DNS server of the test's own.
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto [s, err] = t::DNSServer::Start({
        t::A("v4.test", "127.0.0.2"),
        t::A("v4.test", "127.0.0.3"),
        t::AAAA("v6.test", "::1"),
        t::CNAME("alias.test", "v4.test"),
        t::MX("mail.test", 10, "mx.test"),
        t::NS("zone.test", "ns.test"),
        t::SRV("_http._tcp.svc.test", 1, 1, 8080, "v4.test"),
        t::TXT("txt.test", {"hello"}),
        t::PTR("7.8.9.127.in-addr.arpa", "v4.test"),
    });
    ASSERT_FALSE(err) << err.Text();
    server_ = std::move(s);
    // The process id in the directory name keeps test processes running at the same time apart.
    dir_ = std::filesystem::temp_directory_path() / ("tv-service-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "resolv.conf") << "nameserver 127.0.0.1\n";
    // This line lets LookupPort("tcp", "http") answer 80 without asking the server.
    std::ofstream(dir_ / "services") << "http 80/tcp\n";
    base::dns::Config c;
    c.Servers = {server_->Address()};
    // With no search domains, names are asked exactly as written.
    c.Domains = std::vector<std::string>{};
    c.ResolvConf = (dir_ / "resolv.conf").string();
    c.ServicesFile = (dir_ / "services").string();
    c.Timeout = 30s;
    // A single try with a long timeout, so the deadline test ends at its own 100 ms context
    // deadline rather than the resolver's timeout.
    c.Tries = 1;
    dns_ = std::make_shared<base::dns::Resolver>(c);
  }
  void TearDown() override {
    debug::SetLevel(0);
    std::filesystem::remove_all(dir_);
  }

  std::unique_ptr<t::DNSServer> server_;
  std::filesystem::path dir_;
  std::shared_ptr<base::dns::Resolver> dns_;
};

// Port "0" or no port gives the bare addresses, and an IPv6 address with a port is bracketed. A
// bracketed host name is looked up without its brackets, and an address literal resolves to
// itself.
TEST_F(ServiceTest, TargetsWithThePort) {
  resolver r(dns_);
  struct Case {
    const char* service;
    std::vector<std::string> want;
  } cases[] = {
      {"v4.test", {"127.0.0.2", "127.0.0.3"}},
      {"v4.test:0", {"127.0.0.2", "127.0.0.3"}},
      {"v4.test:8080", {"127.0.0.2:8080", "127.0.0.3:8080"}},
      {"[alias.test]:443", {"127.0.0.2:443", "127.0.0.3:443"}},
      {"v6.test:8080", {"[::1]:8080"}},
      {"v6.test:0", {"::1"}},
      {"127.0.0.1:9", {"127.0.0.1:9"}},
      {"[::1]:443", {"[::1]:443"}},
      {"::1", {"::1"}},  // a bare IPv6 address has no port
  };
  for (const auto& c : cases) {
    auto [targets, err] = r.Resolve(base::Context::Background(), c.service);
    ASSERT_FALSE(err) << c.service << ": " << err.Text();
    EXPECT_EQ(targets, c.want) << c.service;
  }
}

// The trace of a lookup as the standard logger writes it, without the date and time
// ("YYYY/MM/DD HH:MM:SS ").
std::string TraceOf(const std::function<void()>& lookup) {
  ::testing::internal::CaptureStderr();
  lookup();
  std::string out = ::testing::internal::GetCapturedStderr();
  return out.size() >= 20 ? out.substr(20) : out;
}

TEST_F(ServiceTest, LookupTrace) {
  resolver r(dns_);
  auto ctx = base::Context::Background();
  // Turns the trace on for the Resolve calls below.
  debug::SetLevel(1);
  // Only the trace is checked here; the answers are dropped.
  EXPECT_EQ(TraceOf([&] { base::Ignore(r.Resolve(ctx, "v4.test:80")); }),
            "DEBUG service - v4.test\n\n;; QUESTION SECTION:\n;v4.test.\tIN A\n\n;; ANSWER SECTION:\n"
            "v4.test. 0 IN A 127.0.0.2.\nv4.test. 0 IN A 127.0.0.3.\n");
  // v6.test has only an AAAA record, yet the trace's question still says "A".
  EXPECT_EQ(TraceOf([&] { base::Ignore(r.Resolve(ctx, "v6.test:80")); }),
            "DEBUG service - v6.test\n\n;; QUESTION SECTION:\n;v6.test.\tIN A\n\n;; ANSWER SECTION:\n"
            "v6.test. 0 IN A ::1.\n");

  base::Result<std::vector<std::string>> failed;
  EXPECT_EQ(TraceOf([&] { failed = r.Resolve(ctx, "nope.test:80"); }),
            "DEBUG service - nope.test\n\n;; QUESTION SECTION:\n;nope.test.\tIN A\n\n"
            ";; ERROR: lookup nope.test: no such host\n");
  EXPECT_EQ(failed.err.Text(), "lookup nope.test: no such host");
  EXPECT_TRUE(failed.value.empty());
  // The lookup's DNS error comes back unchanged, with no targets.
  ASSERT_NE(base::As<base::dns::DNSError>(failed.err), nullptr);

  // Only Resolve traces; the lookups passed on do not, and level 0 writes nothing.
  EXPECT_EQ(TraceOf([&] { base::Ignore(r.LookupHost(ctx, "v4.test")); }), "");
  debug::SetLevel(0);
  EXPECT_EQ(TraceOf([&] { base::Ignore(r.Resolve(ctx, "nope.test")); }), "");
}

// A server that stays silent: Resolve ends at the context's deadline with the context's
// error, unchanged, and traces it.
TEST_F(ServiceTest, DeadlineWhileServerIsSilent) {
  // From here on the server answers nothing, so only the context's deadline ends the lookup.
  server_->SetSilent(true);
  resolver r(dns_);
  debug::SetLevel(1);
  auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), 100ms);
  base::Result<std::vector<std::string>> got;
  std::string trace = TraceOf([&] { got = r.Resolve(ctx, "v4.test:80"); });
  // The result is the context's own deadline error, compared by identity rather than by text.
  EXPECT_TRUE(got.err == base::ErrDeadlineExceeded()) << got.err.Text();
  EXPECT_EQ(trace,
            "DEBUG service - v4.test\n\n;; QUESTION SECTION:\n;v4.test.\tIN A\n\n"
            ";; ERROR: context deadline exceeded\n");
}

// Every lookup of the held resolver is answered by it, unchanged.
TEST_F(ServiceTest, LookupsPassedOn) {
  resolver r(dns_);
  auto ctx = base::Context::Background();
  // The PTR record 7.8.9.127.in-addr.arpa is the reversed form of 127.9.8.7.
  EXPECT_EQ(r.LookupAddr(ctx, "127.9.8.7").value, std::vector<std::string>{"v4.test"});
  EXPECT_EQ(r.LookupCNAME(ctx, "alias.test").value, "v4.test");
  EXPECT_EQ(r.LookupHost(ctx, "v4.test").value, (std::vector<std::string>{"127.0.0.2", "127.0.0.3"}));
  EXPECT_EQ(r.LookupIPAddr(ctx, "v6.test").value, (std::vector<base::dns::IPAddr>{{"::1", ""}}));
  EXPECT_EQ(r.LookupMX(ctx, "mail.test").value, (std::vector<base::dns::MX>{{"mx.test", 10}}));
  EXPECT_EQ(r.LookupNS(ctx, "zone.test").value, (std::vector<base::dns::NS>{{"ns.test"}}));
  EXPECT_EQ(r.LookupPort(ctx, "tcp", "http").value, 80);
  auto srv = r.LookupSRV(ctx, "http", "tcp", "svc.test").value;
  EXPECT_EQ(srv.CNAME, "_http._tcp.svc.test");
  EXPECT_EQ(srv.Addrs, (std::vector<base::dns::SRV>{{"v4.test", 8080, 1, 1}}));
  EXPECT_EQ(r.LookupTXT(ctx, "txt.test").value, std::vector<std::string>{"hello"});
  EXPECT_EQ(r.LookupHost(ctx, "nope.test").err.Text(), "lookup nope.test: no such host");
}

// The default resolver, on the system's configuration: only address literals and ended
// contexts here, which never reach a server.
TEST(Service, DefaultResolver) {
  // Init sets up the trace level and the default resolver before it is used.
  Init();
  auto [targets, err] = DefaultResolver().Resolve(base::Context::Background(), "127.0.0.1:9");
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(targets, (std::vector<std::string>{"127.0.0.1:9"}));
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  // The context is cancelled before Resolve, so even "localhost" ends with the cancel error.
  cancel();
  EXPECT_TRUE(DefaultResolver().Resolve(ctx, "localhost").err == base::ErrCanceled());
  EXPECT_EQ(ErrNoTargets().Text(), "the service has no targets");
}

}  // namespace
}  // namespace tolvane::service
