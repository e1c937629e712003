/*
 * Finds the canonical name in a raw DNS answer. CanonicalName checks every count and length
 * against the message as it walks the header, the questions and the answer records. It reads names
 * with c-ares' expander, which follows compression pointers, and keeps each IN CNAME record as an
 * (alias, target) pair. FollowAliases then walks from the first question's name to the end of that
 * chain.
 */
#include "base/dns/answer.h"

#include <ares.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "base/coding.h"
#include "base/dns/name.h"

namespace base::dns {
namespace {

// The fixed header: the question count is at offset 4 and the answer count at offset 6, both
// big-endian.
constexpr std::size_t kHeaderSize = 12;
constexpr std::uint16_t kTypeCNAME = 5;
constexpr std::uint16_t kClassIN = 1;

using coding::LoadBigEndian16;

// Reads the (possibly compressed) name at pos, moving pos past it in the message.
Result<std::string> ReadName(std::span<const std::uint8_t> msg, std::size_t& pos) {
  if (pos >= msg.size()) return New("DNS answer ends inside a name");
  char* name = nullptr;
  long used = 0;
  // The whole message is passed as the base so that compression pointers into earlier bytes
  // resolve; used is the name's length at pos, where a pointer counts as its two bytes.
  int rc = ares_expand_name(msg.data() + pos, msg.data(), static_cast<int>(msg.size()), &name, &used);
  if (rc != ARES_SUCCESS) return Errorf("DNS answer holds a bad name: {}", ares_strerror(rc));
  std::string out(name);
  ares_free_string(name);
  pos += static_cast<std::size_t>(used);
  return out;
}

}  // namespace

Result<std::string> CanonicalName(std::span<const std::uint8_t> msg) {
  // c-ares takes the length as an int; a DNS message is at most 65535 bytes anyway.
  if (msg.size() < kHeaderSize || msg.size() > 65535) return Errorf("DNS answer of {} bytes", msg.size());
  const std::uint16_t questions = LoadBigEndian16(&msg[4]), answers = LoadBigEndian16(&msg[6]);
  if (questions == 0) return New("DNS answer without a question");
  std::size_t pos = kHeaderSize;
  auto [qname, err] = ReadName(msg, pos);
  if (err) return err;
  // Each question ends with a 2-byte type and a 2-byte class, which are skipped.
  if (msg.size() - pos < 4) return New("DNS answer ends inside its question");
  pos += 4;
  // Any further questions are only skipped; the chain starts at the first one's name.
  for (std::uint16_t i = 1; i < questions; i++) {
    auto [skipped, serr] = ReadName(msg, pos);
    if (serr) return serr;
    if (msg.size() - pos < 4) return New("DNS answer ends inside its question");
    pos += 4;
  }
  std::vector<std::pair<std::string, std::string>> cnames;  // alias, target
  for (std::uint16_t i = 0; i < answers; i++) {
    auto [owner, oerr] = ReadName(msg, pos);
    if (oerr) return oerr;
    // The fixed part of a record: type, class, a 4-byte TTL and the 2-byte data length.
    if (msg.size() - pos < 10) return New("DNS answer ends inside a record");
    const std::uint16_t type = LoadBigEndian16(&msg[pos]), cls = LoadBigEndian16(&msg[pos + 2]),
                        length = LoadBigEndian16(&msg[pos + 8]);
    pos += 10;
    if (msg.size() - pos < length) return New("DNS answer ends inside a record's data");
    if (type == kTypeCNAME && cls == kClassIN) {
      std::size_t at = pos;
      // The span ends at the record's data, so a target running past its data is an error, while
      // pointers back into the message still resolve.
      auto [target, terr] = ReadName(msg.first(pos + length), at);
      if (terr) return terr;
      cnames.emplace_back(std::move(owner), std::move(target));
    }
    pos += length;
  }
  return FollowAliases(std::move(qname), cnames);
}

std::string FollowAliases(std::string name, const std::vector<std::pair<std::string, std::string>>& aliases) {
  // At most one hop per alias, so a loop of aliases ends too.
  for (std::size_t hop = 0; hop < aliases.size(); hop++) {
    // Each hop takes the first matching alias. With the loop {q→r, r→q} there are two hops, q to r
    // and r back to q, and q is returned.
    auto it = std::find_if(aliases.begin(), aliases.end(), [&](const auto& a) { return EqualNames(a.first, name); });
    if (it == aliases.end()) break;
    name = it->second;
  }
  return name;
}

}  // namespace base::dns
