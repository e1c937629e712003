/*
 * Tests Resolver end to end against a loopback DNSServer that answers from Table() and records
 * every question it receives. SetUp starts the server and writes a resolv.conf and a services file
 * into a temporary directory. LoopbackConfig points a Resolver at exactly those files and that
 * server, with one try per lookup. Comparing the server's Questions before and after a call shows
 * whether a lookup went to the network or was answered without asking: a literal, the hosts file
 * or an already ended context. Silent-server tests cover cancellation, deadlines and c-ares' own
 * timeout, and /proc/self/task is read to check that no helper thread is made.
 */
#include "base/dns/resolver.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "base/dns/dnstest/dns_server.h"

namespace base::dns {
namespace {

using namespace std::chrono_literals;
using base::dns::dnstest::DNSServer;

std::vector<base::dns::dnstest::DNSRecord> Table() {
  namespace t = base::dns::dnstest;
  return {
      t::A("v4.test", "127.0.0.2"),
      t::A("v4.test", "127.0.0.3"),
      t::AAAA("v6.test", "::1"),
      t::A("dual.test", "127.0.0.4"),
      t::AAAA("dual.test", "::1"),
      t::CNAME("alias.test", "v4.test"),
      t::CNAME("alias2.test", "alias.test"),
      t::MX("mail.test", 20, "mx2.test"),
      t::MX("mail.test", 10, "mx1.test"),
      t::MX("mail.test", 10, "mx1b.test"),
      t::NS("zone.test", "ns1.test"),
      t::NS("zone.test", "ns2.test"),
      t::SRV("_http._tcp.svc.test", 20, 0, 8080, "b.test"),
      t::SRV("_http._tcp.svc.test", 10, 5, 80, "a.test"),
      t::CNAME("_http._tcp.moved.test", "_http._tcp.svc.test"),
      t::SRV("plain.test", 1, 1, 53, "c.test"),
      t::TXT("txt.test", {"v=spf1", " -all"}),
      t::TXT("txt.test", {"second"}),
      t::PTR("7.8.9.127.in-addr.arpa", "ptr.test"),
      t::PTR("1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.d.f.ip6.arpa", "ptr6.test"),
  };
}

// A loopback DNS server and resolvers that ask only it: its address is the only server,
// there are no search domains, and resolv.conf is a file of the test's own.
class ResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An ASSERT in SetUp ends this test before its body runs, so no test uses a server that failed
    // to start.
    auto [s, err] = DNSServer::Start(Table());
    ASSERT_FALSE(err) << err.Text();
    server_ = std::move(s);
    // The process id in the directory name keeps test processes running at the same time from
    // sharing one directory.
    dir_ = std::filesystem::temp_directory_path() / ("tv-dns-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "resolv.conf") << "nameserver 127.0.0.1\n";
    // "www" is an alias of http, "domain" exists only for udp, and 99999 is out of port range, so
    // the Ports test sees this line as no match.
    std::ofstream(dir_ / "services") << "http 80/tcp www # WorldWideWeb\n"
                                        "http 80/udp\n"
                                        "domain 53/udp\n"
                                        "bad 99999/tcp\n";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // With Tries at 1, Timeout bounds the whole wait of c-ares on the silent server; the 2 s default
  // is long enough for the answering server.
  Config LoopbackConfig(std::chrono::milliseconds timeout = 2s) const {
    Config c;
    c.Servers = {server_->Address()};
    // An empty list rather than nullopt: nullopt would take the search domains of resolv.conf,
    // while an empty list means no search domain is ever appended to a name.
    c.Domains = std::vector<std::string>{};
    c.ResolvConf = (dir_ / "resolv.conf").string();
    c.ServicesFile = (dir_ / "services").string();
    c.Timeout = timeout;
    c.Tries = 1;
    return c;
  }

  std::unique_ptr<DNSServer> server_;
  std::filesystem::path dir_;
};

// Sorts a copy, so address lists compare without regard to the order of the answer.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST_F(ResolverTest, Hosts) {
  Resolver r(LoopbackConfig());
  auto ctx = Context::Background();
  struct Case {
    std::string host;
    std::vector<std::string> want;  // in any order
    // Checked by whether the server's question count grew during the lookup.
    bool asks;                      // a question goes to the server
  } cases[] = {
      {"v4.test", {"127.0.0.2", "127.0.0.3"}, true},
      {"V4.Test.", {"127.0.0.2", "127.0.0.3"}, true},
      {"v6.test", {"::1"}, true},
      {"dual.test", {"127.0.0.4", "::1"}, true},
      {"alias2.test", {"127.0.0.2", "127.0.0.3"}, true},
      {"127.0.0.9", {"127.0.0.9"}, false},  // literals are their own answer
      {"::1", {"::1"}, false},
      {"fe80::1%lo", {"fe80::1%lo"}, false},
  };
  for (const auto& c : cases) {
    std::size_t asked = server_->Questions().size();
    auto [addrs, err] = r.LookupHost(ctx, c.host);
    ASSERT_FALSE(err) << c.host << ": " << err.Text();
    EXPECT_EQ(Sorted(addrs), c.want) << c.host;
    // Address literals must be answered without any question reaching the server.
    EXPECT_EQ(server_->Questions().size() > asked, c.asks) << c.host;
  }
  // One family's addresses keep the order of the answer.
  EXPECT_EQ(r.LookupHost(ctx, "v4.test").value, (std::vector<std::string>{"127.0.0.2", "127.0.0.3"}));

  auto [ips, err] = r.LookupIPAddr(ctx, "v6.test");
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(ips, (std::vector<IPAddr>{{"::1", ""}}));
  // The zone after '%' is split off into IPAddr::Zone, and String() joins it back.
  auto [zoned, zerr] = r.LookupIPAddr(ctx, "fe80::1%lo");
  ASSERT_FALSE(zerr);
  EXPECT_EQ(zoned, (std::vector<IPAddr>{{"fe80::1", "lo"}}));
  EXPECT_EQ(zoned[0].String(), "fe80::1%lo");

  // LookupCNAME follows the whole chain, so all three names end at v4.test; v4.test has no CNAME
  // and returns its own name.
  for (const char* host : {"alias2.test", "alias.test", "v4.test"}) {
    auto [cname, cerr] = r.LookupCNAME(ctx, host);
    EXPECT_FALSE(cerr) << host << ": " << cerr.Text();
    EXPECT_EQ(cname, "v4.test") << host;
  }
}

TEST_F(ResolverTest, Records) {
  Resolver r(LoopbackConfig());
  auto ctx = Context::Background();

  auto [mx, mxErr] = r.LookupMX(ctx, "mail.test");
  ASSERT_FALSE(mxErr) << mxErr.Text();
  // Pref 10 comes before 20, and mx1 stays before mx1b because that is their order in the answer.
  EXPECT_EQ(mx, (std::vector<MX>{{"mx1.test", 10}, {"mx1b.test", 10}, {"mx2.test", 20}}));

  auto [ns, nsErr] = r.LookupNS(ctx, "zone.test");
  ASSERT_FALSE(nsErr) << nsErr.Text();
  EXPECT_EQ(ns, (std::vector<NS>{{"ns1.test"}, {"ns2.test"}}));

  auto [txt, txtErr] = r.LookupTXT(ctx, "txt.test");
  ASSERT_FALSE(txtErr) << txtErr.Text();
  // The two strings "v=spf1" and " -all" are joined with nothing between them.
  EXPECT_EQ(txt, (std::vector<std::string>{"v=spf1 -all", "second"}));

  // SRV's fields in order: Target, Port, Priority, Weight. Each priority holds one record, so the
  // weight shuffle cannot change the expected order.
  const std::vector<SRV> want = {{"a.test", 80, 10, 5}, {"b.test", 8080, 20, 0}};
  struct SRVCase {
    const char *service, *proto, *name, *cname;
    std::vector<SRV> want;
  } srvCases[] = {
      {"http", "tcp", "svc.test", "_http._tcp.svc.test", want},
      {"http", "tcp", "moved.test", "_http._tcp.svc.test", want},  // the name after its CNAME
      {"", "", "plain.test", "plain.test", {{"c.test", 53, 1, 1}}},
  };
  // CNAME is the name the records were found under: for moved.test that is the target of its
  // CNAME, and for plain.test, with service and proto empty, the name itself.
  for (const auto& c : srvCases) {
    auto [srv, err] = r.LookupSRV(ctx, c.service, c.proto, c.name);
    ASSERT_FALSE(err) << c.name << ": " << err.Text();
    EXPECT_EQ(srv.CNAME, c.cname) << c.name;
    EXPECT_EQ(srv.Addrs, c.want) << c.name;
  }

  struct AddrCase {
    const char* addr;
    std::vector<std::string> want;
  } addrCases[] = {
      {"127.9.8.7", {"ptr.test"}},
      {"fd00::1", {"ptr6.test"}},
  };
  for (const auto& c : addrCases) {
    auto [names, err] = r.LookupAddr(ctx, c.addr);
    ASSERT_FALSE(err) << c.addr << ": " << err.Text();
    EXPECT_EQ(names, c.want) << c.addr;
  }
}

// The questions asked are exactly the ones the lookups need, all of them of our server.
TEST_F(ResolverTest, AsksOnlyTheGivenServer) {
  Resolver r(LoopbackConfig());
  auto ctx = Context::Background();
  ASSERT_FALSE(r.LookupMX(ctx, "mail.test").err);
  ASSERT_FALSE(r.LookupAddr(ctx, "127.9.8.7").err);
  // Questions read as "name TYPE". Exactly two were asked: the MX lookup asked nothing beyond MX,
  // and the PTR lookup asked the reversed name.
  EXPECT_EQ(server_->Questions(), (std::vector<std::string>{"mail.test MX", "7.8.9.127.in-addr.arpa PTR"}));

  // A server list that c-ares cannot take fails the lookup; the system's servers are
  // never asked instead.
  Config bad = LoopbackConfig();
  bad.Servers = {"not-an-address"};
  auto [addrs, err] = Resolver(bad).LookupHost(ctx, "v4.test");
  // The message includes c-ares' text for the rejected list.
  EXPECT_EQ(err.Text(), "lookup v4.test: bad name server list \"not-an-address\": Misformatted string");
}

// Names and records that do not exist, and inputs that are not names or addresses.
TEST_F(ResolverTest, NotFound) {
  Resolver r(LoopbackConfig());
  auto ctx = Context::Background();
  // 13 bytes with a NUL inside; the length argument keeps everything after the NUL. If the name
  // were cut at the NUL, it would be asked as v4.test, which exists.
  const std::string withNul("v4.test\0.evil", 13);
  // 300 bytes is longer than the 255 a name can have.
  const std::string tooLong(300, 'a');  // a name is at most 255 bytes
  struct Case {
    const char* what;
    std::function<Error()> lookup;
    std::string want;
    bool notFound;
  } cases[] = {
      {"host", [&] { return r.LookupHost(ctx, "nope.test").err; }, "lookup nope.test: no such host", true},
      {"ip", [&] { return r.LookupIPAddr(ctx, "nope.test").err; }, "lookup nope.test: no such host", true},
      {"cname", [&] { return r.LookupCNAME(ctx, "nope.test").err; }, "lookup nope.test: no such host", true},
      {"mx", [&] { return r.LookupMX(ctx, "nope.test").err; }, "lookup nope.test: no such host", true},
      {"mx of a name without", [&] { return r.LookupMX(ctx, "v4.test").err; }, "lookup v4.test: no such host", true},
      {"ns", [&] { return r.LookupNS(ctx, "nope.test").err; }, "lookup nope.test: no such host", true},
      {"txt", [&] { return r.LookupTXT(ctx, "nope.test").err; }, "lookup nope.test: no such host", true},
      {"srv", [&] { return r.LookupSRV(ctx, "x", "tcp", "nope.test").err; }, "lookup _x._tcp.nope.test: no such host",
       true},
      {"ptr", [&] { return r.LookupAddr(ctx, "127.1.1.1").err; }, "lookup 127.1.1.1: no such host", true},
      {"not an address", [&] { return r.LookupAddr(ctx, "v4.test").err; }, "lookup v4.test: unrecognized address",
       false},
      {"empty host", [&] { return r.LookupHost(ctx, "").err; }, "lookup : no such host", true},
      {"NUL in a name", [&] { return r.LookupHost(ctx, withNul).err; }, "lookup " + withNul + ": no such host", true},
      {"name too long", [&] { return r.LookupTXT(ctx, tooLong).err; }, "lookup " + tooLong + ": no such host", true},
  };
  for (const auto& c : cases) {
    Error err = c.lookup();
    EXPECT_EQ(err.Text(), c.want) << c.what;
    // Each case must yield a DNSError, including "not an address", whose IsNotFound is false.
    auto* dnsErr = As<DNSError>(err);
    ASSERT_NE(dnsErr, nullptr) << c.what;
    EXPECT_EQ(dnsErr->IsNotFound, c.notFound) << c.what;
  }
  // The name with a NUL byte was never asked for (it would have been asked as v4.test).
  for (const auto& q : server_->Questions()) EXPECT_EQ(q.find("v4.test A"), std::string::npos) << q;
}

TEST_F(ResolverTest, Ports) {
  Resolver r(LoopbackConfig());
  auto ctx = Context::Background();
  struct Case {
    const char *network, *service;
    int want;
    const char* err;
  } cases[] = {
      {"tcp", "http", 80, ""},
      {"tcp4", "WWW", 80, ""},  // an alias, in any case
      {"udp6", "http", 80, ""},
      {"", "domain", 53, ""},  // not for tcp: then udp
      {"tcp", "8080", 8080, ""},
      {"tcp", "", 0, ""},
      {"tcp", "domain", 0, "lookup tcp/domain: unknown port"},
      {"tcp", "bad", 0, "lookup tcp/bad: unknown port"},
      {"tcp", "65536", 0, "lookup tcp/65536: invalid port"},
      {"tcp", "000000080", 0, "lookup tcp/000000080: invalid port"},
      {"ip", "http", 0, "lookup ip/http: unknown network"},
  };
  for (const auto& c : cases) {
    auto [port, err] = r.LookupPort(ctx, c.network, c.service);
    EXPECT_EQ(err.Text(), c.err) << c.network << "/" << c.service;
    EXPECT_EQ(port, c.want) << c.network << "/" << c.service;
  }
  Config missing = LoopbackConfig();
  missing.ServicesFile = (dir_ / "no-such-file").string();
  // A services file that cannot be read gives the same "unknown port" as a missing entry, not a
  // file error.
  EXPECT_EQ(Resolver(missing).LookupPort(ctx, "tcp", "http").err.Text(), "lookup tcp/http: unknown port");
}

// The first entry of /etc/hosts is answered from the file, without asking the server.
TEST_F(ResolverTest, HostsFile) {
  std::ifstream hosts("/etc/hosts");
  std::string line, addr, name;
  // Takes the first line that has both an address and a name once everything after '#' is removed.
  while (name.empty() && std::getline(hosts, line)) {
    std::istringstream fields(line.substr(0, line.find('#')));
    fields >> addr >> name;
  }
  if (name.empty()) GTEST_SKIP() << "/etc/hosts has no entry";
  // A silent server lets a question time out and also leaves it recorded, so both the success
  // checks and the empty Questions list below show that the answer came from the file.
  server_->SetSilent(true);
  Resolver r(LoopbackConfig());
  auto [addrs, err] = r.LookupHost(Context::Background(), name);
  ASSERT_FALSE(err) << name << ": " << err.Text();
  EXPECT_NE(std::find(addrs.begin(), addrs.end(), addr), addrs.end()) << name << " " << addr;
  auto [names, aerr] = r.LookupAddr(Context::Background(), addr);
  ASSERT_FALSE(aerr) << addr << ": " << aerr.Text();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names[0], name);
  EXPECT_TRUE(server_->Questions().empty());
}

// Counts this process's threads as the entries of /proc/self/task, skipping "." and "..". Gives 0
// when the directory cannot be opened.
int Threads() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// A server that stays silent: the lookup ends when its context is cancelled, with the
// context's own error, and no thread outlives it (none is made for it at all).
TEST_F(ResolverTest, CancelWhileServerIsSilent) {
  server_->SetSilent(true);
  // 60 s is far above the 30 s bound checked below, so a lookup that ends in time must have been
  // ended by the cancellation.
  Resolver r(LoopbackConfig(60s));  // c-ares alone would wait a minute
  auto [ctx, cancel] = WithCancel(Context::Background());
  const int before = Threads();
  int during = 0;
  std::thread canceller([&, cancel = cancel] {
    // Waits up to 5 s (500 × 10 ms) for the lookup's question to arrive, so the cancellation lands
    // while the lookup is in flight.
    for (int i = 0; i < 500 && server_->Questions().empty(); i++) std::this_thread::sleep_for(10ms);
    during = Threads();
    cancel();
  });
  auto start = std::chrono::steady_clock::now();
  auto [addrs, err] = r.LookupHost(ctx, "v4.test");
  auto took = std::chrono::steady_clock::now() - start;
  canceller.join();
  // Compared with == because the context's own error must come back unchanged, not wrapped in a
  // DNSError.
  EXPECT_TRUE(err == ErrCanceled()) << err.Text();
  EXPECT_TRUE(addrs.empty());
  EXPECT_LT(took, 30s);
  // The thread count taken mid-lookup adds only the canceller, so the lookup made no thread of its
  // own.
  EXPECT_EQ(during, before + 1);  // the canceller alone
  EXPECT_EQ(Threads(), before);
  EXPECT_FALSE(server_->Questions().empty());
}

// Every kind of lookup ends at its context's deadline while the server stays silent; one
// whose context has already ended asks nothing.
TEST_F(ResolverTest, DeadlineWhileServerIsSilent) {
  server_->SetSilent(true);
  Resolver r(LoopbackConfig(60s));
  struct Case {
    const char* what;
    std::function<Error(const Context&)> lookup;
  } cases[] = {
      {"addr", [&](const Context& c) { return r.LookupAddr(c, "127.9.8.7").err; }},
      {"cname", [&](const Context& c) { return r.LookupCNAME(c, "v4.test").err; }},
      {"host", [&](const Context& c) { return r.LookupHost(c, "v4.test").err; }},
      {"ip", [&](const Context& c) { return r.LookupIPAddr(c, "v4.test").err; }},
      {"mx", [&](const Context& c) { return r.LookupMX(c, "mail.test").err; }},
      {"ns", [&](const Context& c) { return r.LookupNS(c, "zone.test").err; }},
      {"srv", [&](const Context& c) { return r.LookupSRV(c, "http", "tcp", "svc.test").err; }},
      {"txt", [&](const Context& c) { return r.LookupTXT(c, "txt.test").err; }},
  };
  for (const auto& c : cases) {
    auto [ctx, cancel] = WithTimeout(Context::Background(), 100ms);
    auto start = std::chrono::steady_clock::now();
    Error err = c.lookup(ctx);
    EXPECT_TRUE(err == ErrDeadlineExceeded()) << c.what << ": " << err.Text();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << c.what;
  }
  // Taken after the deadline loop. Every lookup on an already cancelled context must add no
  // question, and LookupPort must also report the cancellation.
  const std::size_t asked = server_->Questions().size();
  auto [ended, cancel] = WithCancel(Context::Background());
  cancel();
  for (const auto& c : cases) EXPECT_TRUE(c.lookup(ended) == ErrCanceled()) << c.what;
  EXPECT_TRUE(r.LookupPort(ended, "tcp", "http").err == ErrCanceled());
  EXPECT_EQ(server_->Questions().size(), asked);
}

// Without a context that ends, c-ares' own timeout ends the lookup.
TEST_F(ResolverTest, ServerTimeout) {
  server_->SetSilent(true);
  // One try of 50 ms, and the context never ends, so c-ares' own timeout is what ends this lookup.
  Resolver r(LoopbackConfig(50ms));
  auto [addrs, err] = r.LookupTXT(Context::Background(), "txt.test");
  EXPECT_EQ(err.Text(), "lookup txt.test: timeout while contacting DNS servers");
  ASSERT_NE(As<DNSError>(err), nullptr);
  EXPECT_TRUE(As<DNSError>(err)->IsTimeout);
}

// Lookups from many threads at once through one resolver.
TEST_F(ResolverTest, Concurrent) {
  Resolver r(LoopbackConfig());
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 8; t++) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5; i++) {
        auto [mx, err] = r.LookupMX(Context::Background(), "mail.test");
        // A lookup counts only if it succeeded with all three MX records; 8 threads × 5 lookups
        // gives the 40 checked below.
        good += !err && mx.size() == 3;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(good, 40);
}

}  // namespace
}  // namespace base::dns
