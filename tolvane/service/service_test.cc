#include "tolvane/service/service.h"

#include <gtest/gtest.h>

#include <map>

#include "tolvane/service/debug/debug.h"

namespace tolvane::service {
namespace {

class fakeLookup : public HostLookup {
 public:
  std::map<std::string, std::vector<std::string>> hosts;
  std::vector<std::string> asked;
  base::Result<std::vector<std::string>> LookupHost(const base::Context&, std::string_view host) override {
    asked.emplace_back(host);
    auto it = hosts.find(std::string(host));
    if (it == hosts.end()) return base::Errorf("lookup {}: no such host", host);
    return it->second;
  }
};

TEST(Resolver, TargetsWithThePort) {
  auto dns = std::make_shared<fakeLookup>();
  dns->hosts["h"] = {"10.0.0.1", "fe80::1"};
  resolver r(dns);
  struct Case {
    const char* service;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"h", {"10.0.0.1", "fe80::1"}},
      {"h:0", {"10.0.0.1", "fe80::1"}},
      {"h:8080", {"10.0.0.1:8080", "[fe80::1]:8080"}},
      {"[h]:443", {"10.0.0.1:443", "[fe80::1]:443"}},
  };
  for (const auto& c : cases) {
    auto [targets, err] = r.Resolve(base::Context::Background(), c.service);
    ASSERT_FALSE(err) << c.service;
    EXPECT_EQ(targets, c.want) << c.service;
  }
  EXPECT_EQ(dns->asked, (std::vector<std::string>{"h", "h", "h", "h"}));
}

TEST(Resolver, LookupErrorUnchangedAndTraced) {
  auto dns = std::make_shared<fakeLookup>();
  resolver r(dns);
  debug::SetLevel(1);
  testing::internal::CaptureStderr();
  auto [targets, err] = r.Resolve(base::Context::Background(), "gone:80");
  std::string log = testing::internal::GetCapturedStderr();
  debug::SetLevel(0);
  EXPECT_EQ(err.Text(), "lookup gone: no such host");
  EXPECT_TRUE(targets.empty());
  EXPECT_NE(log.find(";gone.\tIN A\n\n;; ERROR: lookup gone: no such host\n"), std::string::npos) << log;
}

TEST(Resolver, SystemLookup) {
  Init();
  auto [targets, err] = DefaultResolver().Resolve(base::Context::Background(), "127.0.0.1:9");
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(targets, (std::vector<std::string>{"127.0.0.1:9"}));
  // A context that has already ended fails before any lookup.
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  cancel();
  EXPECT_TRUE(DefaultResolver().Resolve(ctx, "localhost").err.Is(base::ErrCanceled()));
  EXPECT_EQ(ErrNoTargets().Text(), "the service has no targets");
}

}  // namespace
}  // namespace tolvane::service
