/*
 * Gives the 16-byte SortKey its number view, order, text and JSON forms. Every method reads or
 * writes the big-endian byte array, so comparing Hi and then Lo orders keys as unsigned 128-bit
 * numbers.
 */
#include "tolvane/job/ordering/sort_key.h"

#include "base/coding.h"
#include "base/hex.h"

namespace tolvane::job::ordering {

SortKey SortKey::FromUint128(std::uint64_t hi, std::uint64_t lo) {
  SortKey k;
  base::coding::StoreBigEndian64(k.bytes.data(), hi);
  base::coding::StoreBigEndian64(k.bytes.data() + 8, lo);
  return k;
}

std::uint64_t SortKey::Hi() const { return base::coding::LoadBigEndian64(bytes.data()); }
std::uint64_t SortKey::Lo() const { return base::coding::LoadBigEndian64(bytes.data() + 8); }

bool SortKey::Less(const SortKey& o) const {
  if (Hi() != o.Hi()) return Hi() < o.Hi();
  return Lo() < o.Lo();
}

bool SortKey::LessOrEqual(const SortKey& o) const { return !o.Less(*this); }

bool SortKey::IsZero() const { return *this == SortKey(); }

std::string SortKey::String() const {
  // Only whole zero bytes are skipped, so 0xabc keeps the zero digit of its first nonzero byte and
  // prints "0x0abc".
  std::size_t i = 0;
  while (i < bytes.size() && bytes[i] == 0) i++;
  if (i == bytes.size()) return "0x0";
  std::string s = "0x";
  base::hex::Append(s, bytes.data() + i, bytes.size() - i);
  return s;
}

base::Error SortKey::MarshalJSON(std::string* out) const {
  out->push_back('"');
  base::hex::Append(*out, bytes.data(), bytes.size());
  out->push_back('"');
  return {};
}

base::Error SortKey::UnmarshalJSON(std::string_view raw) {
  // 34 is two quotes plus 32 digits. A shape error returns before decoding, so bytes stay as they
  // were.
  if (raw.size() != 34 || raw.front() != '"' || raw.back() != '"') return base::Errorf("invalid SortKey: {}", raw);
  return base::hex::Decode(bytes.data(), raw.substr(1, 32)).err;
}

}  // namespace tolvane::job::ordering
