#include "base/dns/dnstest/dns_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "base/coding.h"
#include "base/dns/name.h"

namespace base::dns::dnstest {
namespace {

constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kMaxUDPReply = 512;  // without EDNS
// Answers looks up at most nine names, the question's and eight CNAME targets, so a CNAME loop in
// the table ends.
constexpr int kMaxCNAMEHops = 8;
constexpr std::uint16_t kClassIN = 1;

enum Rcode : std::uint8_t { kNoError = 0, kFormErr = 1, kNXDomain = 3, kNotImp = 4 };

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, static_cast<std::uint16_t>(v >> 16));
  Put16(out, static_cast<std::uint16_t>(v));
}

using coding::LoadBigEndian16;

// A dotted name in wire form, uncompressed. The table is the test's own: a label that
// cannot be written is cut to 63 bytes rather than failing the fixture.
void PutName(std::vector<std::uint8_t>& out, std::string_view name) {
  name = base::dns::TrimRoot(name);
  while (!name.empty()) {
    auto dot = name.find('.');
    std::string_view label = name.substr(0, dot);
    if (label.size() > 63) label = label.substr(0, 63);
    out.push_back(static_cast<std::uint8_t>(label.size()));
    out.insert(out.end(), label.begin(), label.end());
    if (dot == std::string_view::npos) break;
    name.remove_prefix(dot + 1);
  }
  // The zero-length root label ends every name; an empty name is this one byte.
  out.push_back(0);
}

DNSRecord Record(std::string name, std::uint16_t type, std::vector<std::uint8_t> data) {
  return DNSRecord{std::move(name), type, std::move(data)};
}

std::vector<std::uint8_t> Address(int family, std::string_view text) {
  std::uint8_t buf[16] = {};
  // The buffer starts zeroed, and inet_pton fills 4 bytes for AF_INET or 16 for AF_INET6.
  int rc = inet_pton(family, std::string(text).c_str(), buf);
  // An address the test wrote wrongly gives a record of zeros, which shows in the answer.
  (void)rc;
  return std::vector<std::uint8_t>(buf, buf + (family == AF_INET ? 4 : 16));
}

const char* TypeName(std::uint16_t type) {
  switch (type) {
    case dnstype::kA:
      return "A";
    case dnstype::kNS:
      return "NS";
    case dnstype::kCNAME:
      return "CNAME";
    case dnstype::kPTR:
      return "PTR";
    case dnstype::kMX:
      return "MX";
    case dnstype::kTXT:
      return "TXT";
    case dnstype::kAAAA:
      return "AAAA";
    case dnstype::kSRV:
      return "SRV";
  }
  // Types with no name here give nullptr, and Serve logs the number instead.
  return nullptr;
}

// The answer records for the question, following CNAMEs; false when the name has no
// record of any type (NXDOMAIN).
bool Answers(const DNSQuestion& q, const std::vector<DNSRecord>& table, std::vector<const DNSRecord*>& out) {
  std::string name = q.name;
  for (int hop = 0; hop <= kMaxCNAMEHops; hop++) {
    bool known = false, found = false;
    const DNSRecord* cname = nullptr;
    for (const auto& r : table) {
      if (!base::dns::EqualNames(r.name, name)) continue;
      known = true;
      if (r.type == q.type) {
        out.push_back(&r);
        found = true;
      }
      if (r.type == dnstype::kCNAME) cname = &r;
    }
    // NXDOMAIN only when the question's own name is unknown. A CNAME target missing from the table
    // returns true with the records so far: for question a with only a→b in the table, out is [the
    // CNAME].
    if (!known) return hop > 0;
    // Records of the asked type end the chain. A known name with neither those records nor a CNAME
    // answers NOERROR with no records.
    if (found || cname == nullptr) return true;
    // The CNAME goes before its target's records. If a name has several, the last one in the table
    // is followed.
    out.push_back(cname);
    name = cname->target;
  }
  return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeName(std::string_view name) {
  std::vector<std::uint8_t> out;
  PutName(out, name);
  return out;
}

DNSRecord A(std::string name, std::string_view ipv4) {
  return Record(std::move(name), dnstype::kA, Address(AF_INET, ipv4));
}
DNSRecord AAAA(std::string name, std::string_view ipv6) {
  return Record(std::move(name), dnstype::kAAAA, Address(AF_INET6, ipv6));
}
DNSRecord CNAME(std::string name, std::string_view target) {
  DNSRecord r = Record(std::move(name), dnstype::kCNAME, EncodeName(target));
  // The target is kept as text for Answers to follow, since data holds only its wire form.
  r.target = target;
  return r;
}
DNSRecord NS(std::string name, std::string_view host) {
  return Record(std::move(name), dnstype::kNS, EncodeName(host));
}
DNSRecord PTR(std::string name, std::string_view target) {
  return Record(std::move(name), dnstype::kPTR, EncodeName(target));
}

DNSRecord MX(std::string name, std::uint16_t pref, std::string_view host) {
  std::vector<std::uint8_t> d;
  Put16(d, pref);
  PutName(d, host);
  return Record(std::move(name), dnstype::kMX, std::move(d));
}

DNSRecord SRV(std::string name, std::uint16_t priority, std::uint16_t weight, std::uint16_t port,
              std::string_view target) {
  std::vector<std::uint8_t> d;
  Put16(d, priority);
  Put16(d, weight);
  Put16(d, port);
  PutName(d, target);
  return Record(std::move(name), dnstype::kSRV, std::move(d));
}

DNSRecord TXT(std::string name, std::vector<std::string> texts) {
  std::vector<std::uint8_t> d;
  for (const auto& t : texts) {
    // A character-string carries one length byte, so longer texts are cut to 255 bytes.
    std::size_t n = std::min<std::size_t>(t.size(), 255);
    d.push_back(static_cast<std::uint8_t>(n));
    d.insert(d.end(), t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return Record(std::move(name), dnstype::kTXT, std::move(d));
}

base::Result<DNSQuestion> ParseQuery(std::span<const std::uint8_t> q) {
  if (q.size() < kHeaderSize) return base::Errorf("query of {} bytes is shorter than a header", q.size());
  const std::uint16_t flags = LoadBigEndian16(&q[2]);
  // Bit 15 of the flags is QR, and bits 11 to 14 are the opcode.
  if (flags & 0x8000) return base::New("not a query: the response bit is set");
  if (((flags >> 11) & 0xf) != 0) return base::Errorf("opcode {} is not a standard query", (flags >> 11) & 0xf);
  if (std::uint16_t n = LoadBigEndian16(&q[4]); n != 1) return base::Errorf("{} questions, want 1", n);
  DNSQuestion out;
  std::size_t i = kHeaderSize;
  // Starts at 1 for the closing zero byte; each label adds its length byte and its bytes. For
  // example, "q.test" is 1 + 2 + 5 = 8.
  std::size_t wireLength = 1;
  for (;;) {
    if (i >= q.size()) return base::New("question name runs past the end");
    const std::size_t n = q[i++];
    if (n == 0) break;
    // Lengths above 63 have a top bit set, as in a compression pointer; questions here must be
    // uncompressed.
    if (n > 63) return base::Errorf("label length byte {:#x} (compressed or reserved) in a question", n);
    wireLength += n + 1;
    if (wireLength > 255) return base::New("question name longer than 255 bytes");
    // i never exceeds the size here, so the subtraction cannot wrap.
    if (n > q.size() - i) return base::New("question label runs past the end");
    if (!out.name.empty()) out.name += '.';
    out.name.append(reinterpret_cast<const char*>(&q[i]), n);
    i += n;
  }
  if (q.size() - i < 4) return base::New("question ends before its type and class");
  out.type = LoadBigEndian16(&q[i]);
  out.qclass = LoadBigEndian16(&q[i + 2]);
  return out;
}

std::vector<std::uint8_t> Reply(std::span<const std::uint8_t> query, const std::vector<DNSRecord>& table) {
  // Without an id there is nothing to echo, so no reply is sent.
  if (query.size() < 2) return {};
  std::vector<std::uint8_t> out(query.begin(), query.begin() + 2);  // the id
  const std::uint16_t qflags = query.size() >= 4 ? LoadBigEndian16(&query[2]) : 0;
  // Cuts out back to the 2-byte id and writes a fresh header, so it can also rewrite the header
  // after the body has been built.
  auto header = [&](std::uint8_t rcode, std::uint16_t qd, std::uint16_t an, bool truncated) {
    std::uint16_t flags = 0x8000 | 0x0400 | 0x0080 | (qflags & 0x7900) | rcode;  // QR AA RA, opcode and RD kept
    if (truncated) flags |= 0x0200;
    out.resize(2);
    Put16(out, flags);
    Put16(out, qd);
    Put16(out, an);
    Put16(out, 0);
    Put16(out, 0);
  };
  auto [q, err] = ParseQuery(query);
  if (err) {
    const bool notQuery = query.size() >= 4 && (qflags & 0x8000);
    if (notQuery) return {};  // never answer an answer
    // NOTIMP for a nonstandard opcode, FORMERR for any other parse failure; the reply carries no
    // question.
    header(query.size() >= 4 && ((qflags >> 11) & 0xf) != 0 ? kNotImp : kFormErr, 0, 0, false);
    return out;
  }
  std::vector<const DNSRecord*> answers;
  // A class other than IN answers NXDOMAIN without calling Answers.
  const bool known = q.qclass == kClassIN && Answers(q, table, answers);
  header(known ? kNoError : kNXDomain, 1, static_cast<std::uint16_t>(answers.size()), false);
  PutName(out, q.name);
  Put16(out, q.type);
  Put16(out, q.qclass);
  // The end of the echoed question, kept so truncation can drop the answers.
  const std::size_t questionEnd = out.size();
  for (const DNSRecord* r : answers) {
    PutName(out, r->name);
    Put16(out, r->type);
    Put16(out, kClassIN);
    Put32(out, 60);
    Put16(out, static_cast<std::uint16_t>(r->data.size()));
    out.insert(out.end(), r->data.begin(), r->data.end());
  }
  if (out.size() > kMaxUDPReply) {
    out.resize(questionEnd);
    // The question is copied out first because header() cuts out back to the id.
    std::vector<std::uint8_t> question(out.begin() + kHeaderSize, out.end());
    header(kNoError, 1, 0, true);
    out.insert(out.end(), question.begin(), question.end());
  }
  return out;
}

base::Result<std::unique_ptr<DNSServer>> DNSServer::Start(std::vector<DNSRecord> table) {
  std::unique_ptr<DNSServer> s(new DNSServer());
  s->table_ = std::move(table);
  s->fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  // Returning here destroys s before any thread is started.
  if (s->fd_ < 0) return base::Errorf("dns server: socket: {}", std::strerror(errno));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // The port is left at 0 for the kernel to choose; getsockname reads it back into port_.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(s->fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(s->fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    return base::Errorf("dns server: bind 127.0.0.1: {}", std::strerror(errno));
  }
  s->port_ = ntohs(addr.sin_port);
  s->wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (s->wake_ < 0) return base::Errorf("dns server: eventfd: {}", std::strerror(errno));
  // The thread starts last, after the table and the descriptors that Serve reads without the lock
  // are set.
  s->thread_ = std::jthread([p = s.get()](std::stop_token stop) { p->Serve(stop); });
  return s;
}

DNSServer::~DNSServer() {
  if (thread_.joinable()) {
    // The eventfd write makes poll return now instead of after up to 200 ms.
    thread_.request_stop();
    std::uint64_t one = 1;
    // The thread also stops at its next poll timeout should the write fail.
    (void)!write(wake_, &one, sizeof one);
    thread_.join();
  }
  if (fd_ >= 0) close(fd_);
  if (wake_ >= 0) close(wake_);
}

std::vector<std::string> DNSServer::Questions() const {
  // questions_ is shared with the server thread, so it is copied under mu_.
  std::lock_guard lock(mu_);
  return questions_;
}

void DNSServer::Serve(std::stop_token stop) {
  // Large enough for any UDP datagram.
  std::uint8_t buf[65536];
  while (!stop.stop_requested()) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
    // The 200 ms timeout and the wake-up descriptor only send control back to the stop check; only
    // a readable socket goes on.
    if (poll(fds, 2, 200) <= 0 || !(fds[0].revents & POLLIN)) continue;
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0) continue;
    std::span<const std::uint8_t> query(buf, static_cast<std::size_t>(n));
    {
      auto [q, err] = ParseQuery(query);
      const char* type = err ? nullptr : TypeName(q.type);
      // "name TYPE", with the type's number when it has no name, or "malformed"; this is recorded
      // even when no answer is sent.
      std::string line = err ? "malformed" : fmt::format("{} {}", q.name, type ? type : std::to_string(q.type));
      std::lock_guard lock(mu_);
      questions_.push_back(std::move(line));
    }
    // When silent_ is set, queries are recorded but never answered.
    if (silent_) continue;
    // Only ever answers the loopback peer that asked.
    if (ntohl(from.sin_addr.s_addr) >> 24 != 127) continue;
    auto reply = Reply(query, table_);
    // Reply is empty for input without an id and for responses, and then nothing is sent.
    if (!reply.empty()) {
      (void)!sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
    }
  }
}

}  // namespace base::dns::dnstest
