/*
 * Table test of SplitHostPort: each text is split and both parts compared, with the text printed
 * on a failure.
 */
#include "tolvane/internal/netsplit/netsplit.h"

#include <gtest/gtest.h>

namespace tolvane::internal::netsplit {
namespace {

TEST(SplitHostPort, Cases) {
  struct Case {
    const char* text;
    const char* host;
    const char* port;
  };
  // Text after "]" counts only if it starts with a colon, so "[::1]x:9" loses its port, and "[]:5"
  // gives an empty host with port 5.
  const Case cases[] = {
      {"", "", ""},           {"h:80", "h", "80"},   {"h:", "h", ""},
      {":80", "", "80"},      {"host", "host", ""},  {"[::1]:443", "::1", "443"},
      {"[::1]", "::1", ""},   {"[::1]x", "::1", ""}, {"[::1]x:9", "::1", ""},
      {"[::1", "[::1", ""},   {"[]:5", "", "5"},     {"::1", "::1", ""},
      {"a:b:c", "a:b:c", ""},
  };
  for (const auto& c : cases) {
    auto [host, port] = SplitHostPort(c.text);
    EXPECT_EQ(host, c.host) << c.text;
    EXPECT_EQ(port, c.port) << c.text;
  }
}

}  // namespace
}  // namespace tolvane::internal::netsplit
