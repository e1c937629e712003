/*
 * Checks the settings parser against a table of texts and levels, then captures the trace on
 * stderr at level 0 and level 1.
 */
#include "tolvane/service/debug/debug.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane::service::debug {
namespace {

TEST(Debug, ParseDebugSettings) {
  struct Case {
    const char* text;
    int want;
  };
  // "netdns=2+1" gives 1 because the last numeric part wins. "netdns" without "=" has an empty
  // value, which does not parse, so the result stays 0.
  const Case cases[] = {
      {"", 0},
      {"netdns=1", 1},
      {"netdns=x+2", 2},
      {"netdns=x", 0},
      {"netdns=2+1", 1},
      {"netdns=1,netdns=x", 1},
      {"netdns=1,netdns=3", 3},
      {"other=5,netdns=go+4,x=9", 4},
      {"netdns=-1", -1},
      {"netdns", 0},
      {"netdnsx=3", 0},
      {"netdns=99999999999999999999", 0},  // beyond 64 bits: not a number
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDebugSettings(c.text), c.want) << c.text;

  EXPECT_EQ(splitNameValue("a=b=c"), (std::pair<std::string_view, std::string_view>{"a", "b=c"}));
  EXPECT_EQ(splitNameValue("a"), (std::pair<std::string_view, std::string_view>{"a", ""}));
}

// The log line's date and time prefix ("YYYY/MM/DD HH:MM:SS ") is cut off.
std::string Trace(std::string_view name, const std::vector<std::string>& addrs, const base::Error& err) {
  testing::internal::CaptureStderr();
  LookupHost(name, addrs, err);
  std::string out = testing::internal::GetCapturedStderr();
  // 20 is the length of the "YYYY/MM/DD HH:MM:SS " prefix: 10 + 1 + 8 + 1 characters.
  return out.size() >= 20 ? out.substr(20) : out;
}

TEST(Debug, LookupTrace) {
  // The level is process-wide, so the test ends at 0 again to keep other tests silent.
  SetLevel(0);
  EXPECT_EQ(Trace("h", {"1.2.3.4"}, base::Error()), "");
  SetLevel(1);
  EXPECT_EQ(Trace("h", {}, base::New("no such host")),
            "DEBUG service - h\n\n;; QUESTION SECTION:\n;h.\tIN A\n\n;; ERROR: no such host\n");
  EXPECT_EQ(Trace("h", {"1.2.3.4", "::1"}, base::Error()),
            "DEBUG service - h\n\n;; QUESTION SECTION:\n;h.\tIN A\n\n;; ANSWER SECTION:\n"
            "h. 0 IN A 1.2.3.4.\nh. 0 IN A ::1.\n");
  SetLevel(0);
}

}  // namespace
}  // namespace tolvane::service::debug
