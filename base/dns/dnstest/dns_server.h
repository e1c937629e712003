// A small DNS server on loopback for resolver tests: answers UDP queries for A, AAAA,
// CNAME, MX, NS, SRV, TXT and PTR records from a table, or stays silent.
//
//   auto [dns, err] = dnstest::DNSServer::Start({dnstest::A("svc.test", "127.0.0.2")});
//   ... point the resolver under test at dns->Address() ("127.0.0.1:<port>") ...
//   dns->SetSilent(true);   // queries are read and dropped from now on
//
// Names are matched without regard to ASCII case; a name with no record at all is
// answered with NXDOMAIN, a name with records of other types only with an empty answer.
// CNAME chains within the table are followed. Thread-safe: the server answers on its own
// thread until it is destroyed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/result.h"

namespace base::dns::dnstest {

namespace dnstype {
inline constexpr std::uint16_t kA = 1, kNS = 2, kCNAME = 5, kPTR = 12, kMX = 15, kTXT = 16, kAAAA = 28, kSRV = 33;
}

// One resource record: its owner name and its record data in wire form.
struct DNSRecord {
  std::string name;
  std::uint16_t type = 0;
  std::vector<std::uint8_t> data;
  std::string target;  // of a CNAME: the name it points to
};

DNSRecord A(std::string name, std::string_view ipv4);
DNSRecord AAAA(std::string name, std::string_view ipv6);
DNSRecord CNAME(std::string name, std::string_view target);
DNSRecord MX(std::string name, std::uint16_t pref, std::string_view host);
DNSRecord NS(std::string name, std::string_view host);
DNSRecord SRV(std::string name, std::uint16_t priority, std::uint16_t weight, std::uint16_t port,
              std::string_view target);
// One record holding each of the texts as one character-string.
DNSRecord TXT(std::string name, std::vector<std::string> texts);
DNSRecord PTR(std::string name, std::string_view target);

// A dotted name in wire form, uncompressed (labels over 63 bytes are cut to 63).
std::vector<std::uint8_t> EncodeName(std::string_view name);

// The question of a query.
struct DNSQuestion {
  std::string name;  // dotted, without the root's trailing dot
  std::uint16_t type = 0;
  std::uint16_t qclass = 0;
};

// The question of one query datagram; an error naming what is wrong for anything that
// is not a well-formed standard query with one question.
base::Result<DNSQuestion> ParseQuery(std::span<const std::uint8_t> query);

// The reply to one query datagram from the table; empty when the datagram is too short
// to carry a message id (nothing to answer).
std::vector<std::uint8_t> Reply(std::span<const std::uint8_t> query, const std::vector<DNSRecord>& table);

class DNSServer {
 public:
  // Binds a free UDP port on 127.0.0.1 and starts answering.
  static base::Result<std::unique_ptr<DNSServer>> Start(std::vector<DNSRecord> table);
  ~DNSServer();
  DNSServer(const DNSServer&) = delete;
  DNSServer& operator=(const DNSServer&) = delete;

  int Port() const { return port_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

  // While silent, queries are received (and counted) but never answered.
  void SetSilent(bool silent) { silent_ = silent; }
  // The questions received so far, as "name TYPE" ("svc.test A"; unknown types by number);
  // malformed datagrams as "malformed".
  std::vector<std::string> Questions() const;

 private:
  DNSServer() = default;
  void Serve(std::stop_token stop);

  int fd_ = -1;
  int wake_ = -1;
  int port_ = 0;
  std::vector<DNSRecord> table_;
  std::atomic<bool> silent_{false};
  mutable std::mutex mu_;
  std::vector<std::string> questions_;
  std::jthread thread_;
};

}  // namespace base::dns::dnstest
