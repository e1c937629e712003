/*
 * Checks FindServicePort against one services text. The text has tab and space separators, aliases
 * matched without regard to case, a CRLF line with leading spaces, a line with no port field, a
 * port that is not a number, a port over 65535, a duplicated name where the first line wins, a
 * commented-out entry, a final line with no line break, an empty service, and a word that appears
 * only inside a comment.
 */
#include "base/dns/services.h"

#include <gtest/gtest.h>

namespace base::dns {
namespace {

TEST(Services, FindServicePort) {
  const std::string_view text =
      "# services\n"
      "ftp\t\t21/tcp\n"
      "http  80/tcp  www www-http  # the web\n"
      "http  80/udp\n"
      "  kerberos 88/tcp kerberos5 krb5\r\n"
      "broken\n"
      "noport x/tcp\n"
      "huge 65536/tcp\n"
      "dup 1/tcp\n"
      "dup 2/tcp\n"
      "#commented 7/tcp\n"
      "last 9/tcp";  // no final line break
  struct Case {
    const char *proto, *service;
    std::optional<int> want;
  } cases[] = {
      {"tcp", "ftp", 21},
      {"tcp", "http", 80},
      {"tcp", "WWW-HTTP", 80},
      {"udp", "http", 80},
      {"tcp", "krb5", 88},
      {"udp", "ftp", std::nullopt},
      {"tcp", "broken", std::nullopt},
      {"tcp", "noport", std::nullopt},
      {"tcp", "huge", std::nullopt},
      {"tcp", "dup", 1},
      {"tcp", "commented", std::nullopt},
      {"tcp", "last", 9},
      {"tcp", "", std::nullopt},
      {"tcp", "the", std::nullopt},  // words of a comment are not aliases
  };
  for (const auto& c : cases) EXPECT_EQ(FindServicePort(text, c.proto, c.service), c.want) << c.service;
}

}  // namespace
}  // namespace base::dns
