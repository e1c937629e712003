// The DNS message readers on any bytes: the canonical-name walk over an answer, the
// services-file reader, and the test DNS server's query parser and replies. No crash, no
// read outside the input; a query the server parses is answered under its id.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "base/dns/answer.h"
#include "base/dns/dnstest/dns_server.h"
#include "base/dns/services.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> in(data, size);
  // The readers need only survive any input: their answers and errors are dropped.
  base::Ignore(base::dns::CanonicalName(in));
  std::string_view text(reinterpret_cast<const char*>(data), size);
  base::Ignore(base::dns::FindServicePort(text, "tcp", "http"));

  static const std::vector<base::dns::dnstest::DNSRecord> table = {
      base::dns::dnstest::A("a.test", "127.0.0.2"), base::dns::dnstest::CNAME("c.test", "a.test"),
      base::dns::dnstest::CNAME("l.test", "l.test"), base::dns::dnstest::TXT("t.test", {"x", "y"})};
  auto reply = base::dns::dnstest::Reply(in, table);
  auto [q, err] = base::dns::dnstest::ParseQuery(in);
  if (!err && (reply.size() < 12 || reply[0] != data[0] || reply[1] != data[1])) std::abort();
  if (!reply.empty() && reply.size() < 12) std::abort();
  return 0;
}
