/*
 * Tests of the dnstest server in four layers: ParseQuery against a table of broken headers and
 * questions, Reply against a small record table, Reply under thousands of random and mangled
 * datagrams, and a running DNSServer over a real UDP socket on loopback. Queries are built by
 * Query on top of EncodeName. Replies are read by fixed offsets with At16, Rcode and AnswerCount,
 * which is why each case first checks that a reply holds at least the 12-byte header.
 */
#include "base/dns/dnstest/dns_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

namespace base::dns::dnstest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A standard query with id 0x1234, recursion desired, for name and type.
Bytes Query(std::string_view name, std::uint16_t type) {
  // Header bytes: id 0x12 0x34; flags 0x01 0x00, where the low bit of the third byte is recursion
  // desired; one question; no answer, authority or additional records.
  Bytes q = {0x12, 0x34, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
  Bytes n = EncodeName(name);
  q.insert(q.end(), n.begin(), n.end());
  // Type in network byte order, then class 1 (IN); kSRV (33), for example, becomes 0x00 0x21.
  q.insert(q.end(), {static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type), 0, 1});
  return q;
}

// Big-endian 16-bit value at offset i, with no bounds check, so callers must know that i + 1 is
// inside b.
std::uint16_t At16(const Bytes& b, std::size_t i) { return static_cast<std::uint16_t>(b[i] << 8 | b[i + 1]); }
// The response code is the low 4 bits of the fourth header byte: 0 for success, 1 for FORMERR, 3
// for NXDOMAIN, 4 for NOTIMP.
int Rcode(const Bytes& reply) { return reply[3] & 0xf; }
// The answer count sits at header offset 6.
int AnswerCount(const Bytes& reply) { return At16(reply, 6); }

TEST(DNSServer, ParseQuery) {
  // The name comes back with the case it had in the datagram, "Svc.Test" and not folded.
  auto [q, err] = ParseQuery(Query("Svc.Test", dnstype::kSRV));
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(q.name, "Svc.Test");
  EXPECT_EQ(q.type, dnstype::kSRV);
  EXPECT_EQ(q.qclass, 1);

  // The lambda takes b by value, so each case changes its own copy and good stays unchanged for
  // the cases after it.
  auto edit = [](Bytes b, auto fn) {
    fn(b);
    return b;
  };
  // "a.test" is 8 bytes on the wire (1 'a' 4 't' 'e' 's' 't' 0), so good is 12 + 8 + 4 = 24 bytes.
  // The cuts below fall at 15 (inside the label "test"), at 19 (before the root byte) and 4 or 1
  // bytes before the end. Opcode is bits 3 to 6 of byte 2, so OR-ing in 0x10 gives opcode 2. In
  // the last case the four 63-byte labels take 64 bytes each on the wire, 256 before the root
  // byte.
  const Bytes good = Query("a.test", dnstype::kA);
  struct Case {
    const char* what;
    Bytes query;
    const char* want;
  } cases[] = {
      {"empty", {}, "query of 0 bytes is shorter than a header"},
      {"short header", Bytes(good.begin(), good.begin() + 11), "query of 11 bytes is shorter than a header"},
      {"a response", edit(good, [](Bytes& b) { b[2] |= 0x80; }), "not a query: the response bit is set"},
      {"opcode 2", edit(good, [](Bytes& b) { b[2] |= 0x10; }), "opcode 2 is not a standard query"},
      {"no question", edit(good, [](Bytes& b) { b[5] = 0; }), "0 questions, want 1"},
      {"two questions", edit(good, [](Bytes& b) { b[5] = 2; }), "2 questions, want 1"},
      {"header only", Bytes(good.begin(), good.begin() + 12), "question name runs past the end"},
      {"label past the end", Bytes(good.begin(), good.begin() + 15), "question label runs past the end"},
      {"no root label", Bytes(good.begin(), good.begin() + 19), "question name runs past the end"},
      {"compressed name", edit(good, [](Bytes& b) { b[12] = 0xc0; }),
       "label length byte 0xc0 (compressed or reserved) in a question"},
      {"no type", Bytes(good.begin(), good.end() - 4), "question ends before its type and class"},
      {"half a class", Bytes(good.begin(), good.end() - 1), "question ends before its type and class"},
      {"name of 256 bytes",
       Query(
           std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." + std::string(63, 'd'),
           1),
       "question name longer than 255 bytes"},
  };
  // Only the error text is checked; for each of these inputs the parsed question is ignored.
  for (const auto& c : cases) {
    auto [got, perr] = ParseQuery(c.query);
    EXPECT_EQ(perr.Text(), c.want) << c.what;
  }
}

TEST(DNSServer, Replies) {
  const std::vector<DNSRecord> table = {
      A("www.test", "127.0.0.2"),
      A("www.test", "127.0.0.3"),
      CNAME("alias.test", "www.test"),
      CNAME("loop1.test", "loop2.test"),
      CNAME("loop2.test", "loop1.test"),
      TXT("big.test", {std::string(255, 'x')}),
      TXT("big.test", {std::string(255, 'y')}),
      MX("www.test", 10, "mx.test"),
  };
  struct Case {
    const char* name;
    std::uint16_t type;
    int rcode, answers;
  } cases[] = {
      {"www.test", dnstype::kA, 0, 2},
      {"WWW.Test", dnstype::kA, 0, 2},        // names match without regard to case
      {"www.test", dnstype::kAAAA, 0, 0},     // the name exists: an empty answer
      {"alias.test", dnstype::kA, 0, 3},      // the CNAME and its target's records
      {"alias.test", dnstype::kCNAME, 0, 1},  // only the CNAME
      {"loop1.test", dnstype::kA, 0, 9},      // a loop of aliases ends
      {"nope.test", dnstype::kA, 3, 0},
      {"big.test", dnstype::kTXT, 0, 0},  // over 512 bytes: truncated, no answers
  };
  // Each reply is checked for the query's id, the response and recursion-desired bits, the rcode,
  // the answer count and the 512-byte UDP limit.
  for (const auto& c : cases) {
    Bytes reply = Reply(Query(c.name, c.type), table);
    ASSERT_GE(reply.size(), 12u) << c.name;
    EXPECT_EQ(At16(reply, 0), 0x1234) << c.name;
    EXPECT_EQ(reply[2] & 0x81, 0x81) << c.name;  // a response; recursion desired kept
    EXPECT_EQ(Rcode(reply), c.rcode) << c.name;
    EXPECT_EQ(AnswerCount(reply), c.answers) << c.name;
    EXPECT_LE(reply.size(), 512u) << c.name;
  }
  // Bit 0x02 of the third header byte is TC, the truncation flag.
  EXPECT_EQ(Reply(Query("big.test", dnstype::kTXT), table)[2] & 0x02, 0x02);  // TC

  // Malformed queries get FORMERR (NOTIMP for another opcode) under their id; answers and
  // datagrams too short for an id get nothing.
  Bytes bad = Query("www.test", dnstype::kA);
  // A question count of 3 is malformed, so the reply is FORMERR (rcode 1).
  bad[5] = 3;
  EXPECT_EQ(Rcode(Reply(bad, table)), 1);
  bad = Query("www.test", dnstype::kA);
  // 0x28 sets opcode (0x28 >> 3) & 0xf = 5 and clears recursion desired, so the reply is NOTIMP
  // (rcode 4).
  bad[2] = 0x28;
  EXPECT_EQ(Rcode(Reply(bad, table)), 4);
  // Two bytes are enough to carry an id, so the reply is a FORMERR header even though there is no
  // full query header.
  EXPECT_EQ(Rcode(Reply(Bytes{0xab, 0xcd}, table)), 1);
  EXPECT_TRUE(Reply(Bytes{0xab}, table).empty());
  bad = Query("www.test", dnstype::kA);
  // With the response bit set, the datagram is an answer, and the server never replies to answers.
  bad[2] |= 0x80;
  EXPECT_TRUE(Reply(bad, table).empty());
}

// Random and mangled datagrams: every reply stays a well-formed header, nothing crashes.
TEST(DNSServer, GarbageQueries) {
  const std::vector<DNSRecord> table = {A("www.test", "127.0.0.2"), CNAME("alias.test", "www.test")};
  // The fixed seed makes a failing datagram reproducible from run to run.
  std::mt19937 rng(7);
  const Bytes seed = Query("alias.test", dnstype::kA);
  for (int i = 0; i < 5000; i++) {
    Bytes b;
    // Even rounds use fully random bytes of length 0 to 63. Odd rounds take the valid seed query,
    // cut it short or zero-pad it by up to 7 bytes, then overwrite up to 3 random bytes.
    if (i % 2 == 0) {
      b.resize(rng() % 64);
      for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    } else {
      b = seed;
      b.resize(rng() % (seed.size() + 8));
      for (int k = 0; k < 3 && !b.empty(); k++) b[rng() % b.size()] = static_cast<std::uint8_t>(rng());
    }
    Bytes reply = Reply(b, table);
    if (!reply.empty()) {
      // The only requirement is that any reply has a full header; an empty reply (no answer sent)
      // is also accepted.
      ASSERT_GE(reply.size(), 12u);
    }
  }
}

// Over the socket: answers, silence, and the questions as received.
TEST(DNSServer, ServesOverUDP) {
  auto [server, err] = DNSServer::Start({A("www.test", "127.0.0.2")});
  ASSERT_FALSE(err) << err.Text();
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  // A 5-second receive timeout makes a lost reply fail the test instead of hanging it.
  timeval tv{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(server->Port()));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  auto ask = [&](const Bytes& q) {
    sendto(fd, q.data(), q.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    Bytes buf(1024);
    ssize_t n = recv(fd, buf.data(), buf.size(), 0);
    // On a timeout recv returns -1 and the buffer becomes empty, which is how a silent server
    // shows up in the test.
    buf.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return buf;
  };
  Bytes reply = ask(Query("www.test", dnstype::kA));
  ASSERT_GE(reply.size(), 12u);
  EXPECT_EQ(AnswerCount(reply), 1);
  // The single A answer is the last record, so its 4-byte address is the tail of the reply.
  EXPECT_EQ(Bytes(reply.end() - 4, reply.end()), (Bytes{127, 0, 0, 2}));

  server->SetSilent(true);
  // While the server is silent, each ask waits only 200 ms for a reply that should never come.
  timeval shortWait{0, 200000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &shortWait, sizeof shortWait);
  EXPECT_TRUE(ask(Query("www.test", dnstype::kMX)).empty());
  EXPECT_TRUE(ask(Bytes{1, 2, 3}).empty());
  close(fd);
  // The list includes the questions received while silent and the 3-byte datagram, in the order
  // they arrived.
  EXPECT_EQ(server->Questions(), (std::vector<std::string>{"www.test A", "www.test MX", "malformed"}));
}

}  // namespace
}  // namespace base::dns::dnstest
