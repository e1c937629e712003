/*
 * Builds DNS responses by hand and checks CanonicalName on CNAME chains in order, out of order, in
 * other case, unrelated and looping. It also checks that truncated messages and messages whose
 * counts or lengths overrun the data give errors.
 */
#include "base/dns/answer.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/dns/dnstest/dns_server.h"

namespace base::dns {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Name(Bytes& b, std::string_view name) {
  Bytes n = base::dns::dnstest::EncodeName(name);
  b.insert(b.end(), n.begin(), n.end());
}

// A response to "q.test" SRV with the given CNAME records (alias, target) and one SRV.
Bytes Answer(const std::vector<std::pair<std::string, std::string>>& cnames) {
  // Id 1, response flags, one question, and one answer for each CNAME plus the SRV, with no
  // authority or additional records.
  Bytes b = {0, 1, 0x81, 0x80, 0, 1, 0, static_cast<std::uint8_t>(cnames.size() + 1), 0, 0, 0, 0};
  Name(b, "q.test");
  // Type 33 (SRV), class 1 (IN).
  b.insert(b.end(), {0, 33, 0, 1});
  for (const auto& [alias, target] : cnames) {
    Name(b, alias);
    Bytes data = base::dns::dnstest::EncodeName(target);
    // Type 5 (CNAME), class IN, TTL 60, then the data length, whose high byte is 0, so an encoded
    // target must stay under 256 bytes.
    b.insert(b.end(), {0, 5, 0, 1, 0, 0, 0, 60, 0, static_cast<std::uint8_t>(data.size())});
    b.insert(b.end(), data.begin(), data.end());
  }
  // The SRV's owner is a pointer to offset 12, the question name. Its 9 data bytes are priority 1,
  // weight 1, port 80 and the target "x".
  b.insert(b.end(), {0xc0, 12, 0, 33, 0, 1, 0, 0, 0, 60, 0, 9, 0, 1, 0, 1, 0, 80, 1, 'x', 0});
  return b;
}

TEST(Answer, CanonicalName) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> cnames;
    std::string want;
  } cases[] = {
      {"no alias", {}, "q.test"},
      {"one", {{"q.test", "r.test"}}, "r.test"},
      {"a chain out of order", {{"r.test", "s.test"}, {"Q.TEST", "r.test"}}, "s.test"},
      {"an unrelated alias", {{"other.test", "r.test"}}, "q.test"},
      {"a loop", {{"q.test", "r.test"}, {"r.test", "q.test"}}, "q.test"},
  };
  for (const auto& c : cases) {
    auto [name, err] = CanonicalName(Answer(c.cnames));
    ASSERT_FALSE(err) << c.what << ": " << err.Text();
    EXPECT_EQ(name, c.want) << c.what;
  }
}

// Every cut of an answer, and answers whose counts or lengths lie: errors, no reads
// outside the message.
TEST(Answer, Malformed) {
  const Bytes good = Answer({{"q.test", "r.test"}});
  for (std::size_t n = 0; n < good.size(); n++) {
    // Every proper prefix must fail: each cut leaves some count or length unmet.
    auto [name, err] = CanonicalName(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
    EXPECT_TRUE(err) << "cut at " << n << " gave " << name;
  }
  Bytes noQuestion = good;
  noQuestion[5] = 0;
  EXPECT_EQ(CanonicalName(noQuestion).err.Text(), "DNS answer without a question");
  Bytes moreAnswers = good;
  // 200 answers are claimed but only two are present, so reading runs out of bytes.
  moreAnswers[7] = 200;
  EXPECT_TRUE(CanonicalName(moreAnswers).err);
  Bytes longData = good;
  // 12 header bytes, 8 for "q.test", 4 for the question's type and class, 8 for the alias name,
  // then byte 9 of the record's fixed part: the data length's low byte, now 255, past the end.
  longData[12 + 8 + 4 + 8 + 9] = 0xff;  // the CNAME's data length
  EXPECT_TRUE(CanonicalName(longData).err);
  Bytes selfPointer = good;
  // The pointer leads back to itself, so expanding it must end in an error rather than loop.
  selfPointer[12] = 0xc0;  // the question name points at itself
  selfPointer[13] = 12;
  EXPECT_TRUE(CanonicalName(selfPointer).err);
}

}  // namespace
}  // namespace base::dns
