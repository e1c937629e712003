#include "cmd/queuewarden/keys.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "encoding/json/walk.h"
#include "encoding/json/walk_records.h"
#include "tolvane/job/ordering/queue_key.h"

namespace queuewarden {
namespace {

using encoding::json::Walker;

// The members of a director's reply, as the codec matches them exactly.
constexpr std::array<std::string_view, 3> kMembers = {"QueueKeys", "Truncated", "Errors"};
enum member { kQueueKeys, kTruncated, kErrors };

std::uint64_t load64(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// Where a text's queue name begins: after its third "/", or npos when it has fewer; and
// whether it has more.
struct nameStart {
  std::size_t at = std::string_view::npos;
  bool more = false;
};

// From the bits of a text's slashes.
nameStart nameStartOfBits(std::uint64_t slashes) {
  nameStart s;
  slashes &= slashes - 1;
  slashes &= slashes - 1;
  if (slashes != 0) {
    s.at = static_cast<std::size_t>(__builtin_ctzll(slashes)) + 1;
    s.more = (slashes & (slashes - 1)) != 0;
  }
  return s;
}

nameStart nameStartOf(std::string_view text) {
  const char* p = text.data();
  const std::size_t n = text.size();
#if defined(__SSE2__)
  // A text of up to 64 bytes as one set of bits, from pieces of 16 bytes that may
  // overlap (from two overlapping pieces of 8 when shorter).
  auto bitsOf = [](__m128i v) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('/'))));
  };
  if (n >= 16 && n <= 64) {
    std::uint64_t slashes = 0;
    for (std::size_t i = 0;; i += 16) {
      const std::size_t at = std::min(i, n - 16);
      slashes |= std::uint64_t{bitsOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)))} << at;
      if (at + 16 == n) return nameStartOfBits(slashes);
    }
  }
  if (n >= 8 && n < 16) {
    const unsigned bits = bitsOf(
        _mm_set_epi64x(static_cast<long long>(load64(p + n - 8)), static_cast<long long>(load64(p))));
    return nameStartOfBits((bits & 0xFFu) | std::uint64_t{bits >> 8} << (n - 8));
  }
#endif
  // Other lengths a byte at a time.
  nameStart s;
  int seen = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] != '/') continue;
    if (++seen == 3) s.at = i + 1;
    if (seen > 3) {
      s.more = true;
      break;
    }
  }
  return s;
}

// The text form of the key whose JSON text is token, as QueueKey's hook reads it and
// String writes it: the content as it is ("" for the zero key, and for a key without a
// queue name); false when the hook would refuse it (a text that SplitQueueKey does not
// split into four parts).
bool keyText(std::string_view token, std::string_view* text) {
  const std::string_view content = token.substr(1, token.size() - 2);
  const nameStart name = nameStartOf(content);
  if (content.empty()) {
    *text = {};
    return true;
  }
  if (name.at == std::string_view::npos || name.more) return false;
  *text = name.at == content.size() ? std::string_view() : content;
  return true;
}

// The failures a director reports: null, or a list of null or records with a message.
bool skipErrors(Walker& w, std::string* scratch) {
  if (w.TakeWord("null")) return true;
  if (!w.Take('[')) return false;
  for (int more = w.Next(']', true); more != 0; more = w.Next(']', false)) {
    if (more < 0) return false;
    if (w.TakeWord("null")) continue;
    if (!w.Take('{')) return false;
    bool seen = false;
    for (int field = w.Next('}', true); field != 0; field = w.Next('}', false)) {
      std::string_view name, message;
      if (field < 0 || !w.String(&name, scratch) || name != "Message" || seen || !w.Take(':')) return false;
      seen = true;
      if (!w.String(&message, scratch) && !w.TakeWord("null")) return false;
    }
  }
  return true;
}

// Whether a[0, n) and b[0, n) hold the same bytes; short texts compare in overlapping
// words rather than through a call.
inline bool sameBytes(const char* a, const char* b, std::size_t n) {
  if (n < 8) return std::memcmp(a, b, n) == 0;
  for (std::size_t i = 0; i + 8 < n; i += 8) {
    if (load64(a + i) != load64(b + i)) return false;
  }
  return load64(a + n - 8) == load64(b + n - 8);
}

// a < b in byte order, by big-endian words: the last word of the common length overlaps
// the one before, whose bytes are equal by then.
inline bool lessBytes(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  if (n < 8) return a < b;
  auto less = [](std::uint64_t x, std::uint64_t y) {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(x) < __builtin_bswap64(y);
    return x < y;
  };
  for (std::size_t i = 0; i + 8 < n; i += 8) {
    const std::uint64_t x = load64(a.data() + i), y = load64(b.data() + i);
    if (x != y) return less(x, y);
  }
  const std::uint64_t x = load64(a.data() + n - 8), y = load64(b.data() + n - 8);
  return x != y ? less(x, y) : a.size() < b.size();
}

// Writes the positions [from, to) to first, sorted by the texts textOf gives them. Comparing the
// texts' beginnings up to the queue name, then the rest, orders them as whole texts
// (a beginning ends at its third "/", so none is a proper beginning of another unless it
// is a whole text of fewer parts). The keys of a director are mostly of a few jobs, each
// listed in order: so the positions are grouped by beginning, the groups ordered, and a
// group sorted only when it is out of order. With many beginnings the texts are sorted
// whole.
template <class TextOf>
void sortByText(std::size_t from, std::size_t to, std::size_t* first, const TextOf& textOf) {
  constexpr std::size_t kMaxGroups = 64;
  struct group {
    std::string_view start;
    bool whole;  // the start is a whole text of fewer than four parts
    bool sorted = true;
    std::size_t size = 0;       // members
    std::string_view lastRest;  // what follows the start in its last member
    std::size_t at = 0;         // where its members go
    std::size_t next = 0;       // the group of the text after its last member
    bool holds(std::string_view text) const {
      return whole ? text == start : text.size() >= start.size() && sameBytes(text.data(), start.data(), start.size());
    }
  };
  const std::size_t n = to - from;
  std::size_t* const last = first + n;
  std::vector<group> groups;
  std::vector<std::uint8_t> groupOf(n);
  std::size_t hit = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::string_view text = textOf(from + k);
    // The group that followed the group of the text before last time (the same one while
    // a job's keys come in a run, the next one while jobs take turns), or any.
    const std::size_t before = hit;
    if (k > 0) hit = groups[hit].next;
    std::size_t tried = 0;
    while (tried < groups.size() && !groups[hit].holds(text)) {
      hit = hit + 1 < groups.size() ? hit + 1 : 0;
      ++tried;
    }
    if (tried == groups.size()) {
      if (groups.size() == kMaxGroups) {
        std::iota(first, last, from);
        std::sort(first, last, [&](std::size_t a, std::size_t b) { return textOf(a) < textOf(b); });
        return;
      }
      const std::size_t at = nameStartOf(text).at;
      const bool whole = at == std::string_view::npos;
      hit = groups.size();
      groups.push_back(group{whole ? text : text.substr(0, at), whole});
    }
    if (k > 0) groups[before].next = hit;
    group& g = groups[hit];
    const std::string_view rest(text.data() + g.start.size(), text.size() - g.start.size());
    if (g.size > 0 && g.sorted && lessBytes(rest, g.lastRest)) g.sorted = false;
    g.lastRest = rest;
    ++g.size;
    groupOf[k] = static_cast<std::uint8_t>(hit);
  }
  std::vector<group*> byStart;
  for (group& g : groups) byStart.push_back(&g);
  std::sort(byStart.begin(), byStart.end(), [](const group* a, const group* b) { return a->start < b->start; });
  std::size_t at = 0;
  for (group* g : byStart) {
    g->at = at;
    at += g->size;
  }
  for (std::size_t k = 0; k < n; ++k) first[groups[groupOf[k]].at++] = from + k;
  for (const group* g : byStart) {
    if (g->sorted) continue;
    std::size_t* end = first + g->at;
    auto rest = [&](std::size_t i) { return textOf(i).substr(g->start.size()); };
    std::sort(end - g->size, end, [&](std::size_t a, std::size_t b) { return rest(a) < rest(b); });
  }
}

}  // namespace

keyList::keyList(const listReply& reply) {
  for (const auto& [name, r] : reply) {
    for (const auto& k : r.QueueKeys) {
      const std::string text = k.String();
      grow(text.size());
      appendKey(text);
    }
    directors_.push_back(director{name, keyEnd_.size(), r.Truncated});
  }
}

void keyList::grow(std::size_t n) {
  if (text_.Room(textSize_, n)) throw std::bad_alloc();
}

base::Error keyList::UnmarshalJSON(std::string_view raw) {
  return encoding::json::WalkOrUnmarshal<listReply>(raw, this, [&] {
    // The texts take no more room than they do in the reply.
    grow(raw.size());
    return walk(raw);
  });
}

// The usual reply, whose keys are valid. An invalid key is left to the codec, which
// fails with the hook's error.
bool keyList::walk(std::string_view raw) {
  Walker w(raw);
  std::string scratch;
  bool truncated = false;
  auto member = [&](std::size_t m) {
    if (m == kTruncated) {
      if (w.TakeWord("true")) {
        truncated = true;
        return true;
      }
      return w.TakeWord("false") || w.TakeWord("null");
    }
    if (m == kErrors) return skipErrors(w, &scratch);
    if (w.TakeWord("null")) return true;
    if (!w.Take('[')) return false;
    for (int next = w.Next(']', true); next != 0; next = w.Next(']', false)) {
      std::string_view token, text;
      if (next < 0 || !w.RawString(&token) || !keyText(token, &text)) return false;
      appendKey(text);
    }
    return true;
  };
  auto record = [&](std::string_view name) {
    directors_.push_back(director{std::string(name), keyEnd_.size(), std::exchange(truncated, false)});
  };
  return encoding::json::WalkRecordsByName(w, &scratch, kMembers, member, record);
}

std::pair<std::vector<std::size_t>, bool> keyList::Rows(std::string_view director) const {
  std::vector<std::size_t> rows;
  bool truncated = false;
  std::size_t begin = 0, count = 0;
  for (const auto& d : directors_) {
    if (director.empty() || director == d.name) count += d.end - begin;
    begin = d.end;
  }
  rows.reserve(count);  // once, rather than as each director's rows come
  begin = 0;
  for (const auto& d : directors_) {
    const std::size_t first = std::exchange(begin, d.end);
    if (!director.empty() && director != d.name) continue;
    truncated = truncated || d.truncated;
    const std::size_t from = rows.size();
    rows.resize(from + (d.end - first));
    bool sorted = true;
    for (std::size_t i = first + 1; i < d.end && sorted; ++i) sorted = !(keyOf(i) < keyOf(i - 1));
    if (sorted) {
      std::iota(rows.begin() + static_cast<std::ptrdiff_t>(from), rows.end(), first);
    } else {
      sortByText(first, d.end, rows.data() + from, [&](std::size_t i) { return keyOf(i); });
    }
  }
  return {std::move(rows), truncated};
}

std::size_t keyList::directorOf(std::size_t i) const {
  auto d = std::upper_bound(directors_.begin(), directors_.end(), i,
                            [](std::size_t k, const director& x) { return k < x.end; });
  return static_cast<std::size_t>(d - directors_.begin());
}

}  // namespace queuewarden
