// The block encoders. All three find matches through hash tables of earlier positions,
// extend them both ways, and write each match as the cheapest of a copy and a repeat.
// Default looks two positions at a time up in one table of 4-byte hashes, within 64 KiB
// back, and skips ahead faster the longer it finds nothing; better keeps a table of
// 8-byte hashes over the whole block beside one of 4-byte hashes and also tries the next
// position for a long match; best weighs every candidate at two positions by the bytes
// it saves and indexes every position it passes.
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "base/coding.h"
#include "felsward/encoding/s2/block.h"

namespace felsward::encoding::s2 {
namespace {

using u8 = unsigned char;
using base::coding::LoadFixed32;
using base::coding::LoadFixed64;

// Blocks shorter than this are written as one literal.
constexpr std::size_t kMinNonLiteral = 16;
// The search stops this far from the end, so that 8-byte loads one past it stay inside.
constexpr std::size_t kInputMargin = 10;
// A copy with a 4-byte offset costs 5 bytes: only a match this long pays for it.
constexpr std::size_t kMinFarMatch = 8;
constexpr std::size_t kFar = 65536;

inline std::uint32_t Hash(std::uint64_t v, int bytes, int bits) {
  return static_cast<std::uint32_t>(((v << (64 - 8 * bytes)) * 0x9e3779b97f4a7c15ull) >> (64 - bits));
}

// The length of the common prefix of a and b, where a < end and b < a.
inline std::size_t MatchLen(const u8* a, const u8* b, const u8* end) {
  std::size_t n = 0;
  while (a + n + 8 <= end) {
    std::uint64_t x = LoadFixed64(a + n) ^ LoadFixed64(b + n);
    if (x != 0) return n + static_cast<std::size_t>(std::countr_zero(x) >> 3);
    n += 8;
  }
  while (a + n < end && a[n] == b[n]) n++;
  return n;
}

u8* EmitLiteral(u8* d, const u8* lit, std::size_t len) {
  std::size_t n = len - 1;
  if (n < 60) {
    *d++ = static_cast<u8>(n << 2);
  } else {
    int nb = n < (1u << 8) ? 1 : n < (1u << 16) ? 2 : n < (1u << 24) ? 3 : 4;
    *d++ = static_cast<u8>((59 + nb) << 2);
    for (int i = 0; i < nb; i++) *d++ = static_cast<u8>(n >> (8 * i));
  }
  std::memcpy(d, lit, len);
  return d + len;
}

constexpr std::size_t kMaxRepeat = 65540 + (1u << 24) - 1;

// A repeat of len >= 4 bytes.
u8* EmitRepeat(u8* d, std::size_t len) {
  while (len > kMaxRepeat) {
    std::size_t part = len - kMaxRepeat >= 4 ? kMaxRepeat : kMaxRepeat - 4;
    d = EmitRepeat(d, part);
    len -= part;
  }
  if (len <= 8) {
    *d++ = static_cast<u8>(1 | (len - 4) << 2);
    *d++ = 0;
  } else if (len < 264) {
    *d++ = 1 | 5 << 2;
    *d++ = 0;
    *d++ = static_cast<u8>(len - 8);
  } else if (len < 65796) {
    std::size_t v = len - 260;
    *d++ = 1 | 6 << 2;
    *d++ = 0;
    *d++ = static_cast<u8>(v);
    *d++ = static_cast<u8>(v >> 8);
  } else {
    std::size_t v = len - 65540;
    *d++ = 1 | 7 << 2;
    *d++ = 0;
    *d++ = static_cast<u8>(v);
    *d++ = static_cast<u8>(v >> 8);
    *d++ = static_cast<u8>(v >> 16);
  }
  return d;
}

constexpr std::size_t RepeatCost(std::size_t len) {
  return len <= 8 ? 2 : len < 264 ? 3 : len < 65796 ? 4 : len <= kMaxRepeat ? 5 : 5 + RepeatCost(len - kMaxRepeat);
}

u8* EmitCopy2or4(u8* d, std::size_t off, std::size_t len) {
  if (off < kFar) {
    *d++ = static_cast<u8>(2 | (len - 1) << 2);
    *d++ = static_cast<u8>(off);
    *d++ = static_cast<u8>(off >> 8);
  } else {
    *d++ = static_cast<u8>(3 | (len - 1) << 2);
    base::coding::StoreFixed32(d, static_cast<std::uint32_t>(off));
    d += 4;
  }
  return d;
}

// A copy of len >= 4 bytes from off bytes back; a long one continues as a repeat.
u8* EmitCopy(u8* d, std::size_t off, std::size_t len) {
  if (off < 2048 && len <= 11) {
    *d++ = static_cast<u8>(1 | (len - 4) << 2 | (off >> 8) << 5);
    *d++ = static_cast<u8>(off);
    return d;
  }
  if (len <= 64) return EmitCopy2or4(d, off, len);
  if (off < 2048) {
    *d++ = static_cast<u8>(1 | 4 << 2 | (off >> 8) << 5);
    *d++ = static_cast<u8>(off);
    return EmitRepeat(d, len - 8);
  }
  std::size_t first = len - 64 >= 4 ? 64 : 60;
  return EmitRepeat(EmitCopy2or4(d, off, first), len - first);
}

constexpr std::size_t CopyCost(std::size_t off, std::size_t len) {
  std::size_t word = off < kFar ? 3 : 5;
  if (off < 2048 && len <= 11) return 2;
  if (len <= 64) return word;
  if (off < 2048) return 2 + RepeatCost(len - 8);
  return word + RepeatCost(len - (len - 64 >= 4 ? 64 : 60));
}

// The match of len bytes at off, as a repeat when the previous copy had the same
// offset and the repeat is shorter.
inline u8* EmitMatch(u8* d, std::size_t off, std::size_t len, std::size_t last) {
  if (off == last && RepeatCost(len) < CopyCost(off, len)) return EmitRepeat(d, len);
  return EmitCopy(d, off, len);
}

// Whether the candidate earlier position cand starts a match worth a copy at s, where
// cv holds the 8 bytes at s.
inline bool Usable(const u8* src, std::size_t s, std::size_t cand, std::uint64_t cv) {
  return LoadFixed32(src + cand) == static_cast<std::uint32_t>(cv) &&
         (s - cand < kFar || LoadFixed64(src + cand) == cv);
}

int TableBits(std::size_t n, int maxBits) { return std::clamp(static_cast<int>(std::bit_width(n)), 8, maxBits); }

// Hash tables reused across blocks of one task.
std::uint32_t* Scratch(std::size_t entries) {
  thread_local std::vector<std::uint32_t> tables;
  if (tables.size() < entries) tables.resize(entries);
  std::memset(tables.data(), 0, entries * sizeof(std::uint32_t));
  return tables.data();
}

// The output of one block's elements: where the next element goes, the first input
// byte not yet written, and the previous copy's offset.
struct Out {
  u8* d;
  const u8* src;
  std::size_t n;
  const u8* limit;  // past this the block does not compress
  const u8* dend;   // the end of the room for the block
  std::size_t nextEmit = 0, last = 0;

  // Writes the literal before a match at s and the match of len bytes at off; returns
  // the match's end.
  std::size_t Match(std::size_t s, std::size_t off, std::size_t len) {
    if (s > nextEmit) {
      std::size_t k = s - nextEmit;
      if (k <= 16 && nextEmit + 16 <= n && d + 17 <= dend) {
        // A short literal in one word; the bytes past it are overwritten next.
        *d = static_cast<u8>((k - 1) << 2);
        std::memcpy(d + 1, src + nextEmit, 16);
        d += 1 + k;
      } else {
        d = EmitLiteral(d, src + nextEmit, k);
      }
    }
    if (off < 2048 && len <= 11 && off != last) {
      d[0] = static_cast<u8>(1 | (len - 4) << 2 | (off >> 8) << 5);
      d[1] = static_cast<u8>(off);
      d += 2;
    } else {
      d = EmitMatch(d, off, len, last);
    }
    last = off;
    nextEmit = s + len;
    return nextEmit;
  }
  // Extends the match of s with cand backwards over equal bytes and forwards, and writes
  // it as Match does.
  std::size_t Extend(std::size_t s, std::size_t cand) {
    while (s > nextEmit && cand > 0 && src[s - 1] == src[cand - 1]) {
      s--;
      cand--;
    }
    return Match(s, s - cand, 4 + MatchLen(src + s + 4, src + cand + 4, src + n));
  }
  bool Full() const { return d > limit; }
  // The trailing literal; nullptr when the block does not compress.
  u8* Finish() {
    if (nextEmit < n) d = EmitLiteral(d, src + nextEmit, n - nextEmit);
    return Full() ? nullptr : d;
  }
};

// A hash table of 16-bit entries, all 0 at first, reused across blocks of one task.
std::uint16_t* Table16(std::size_t entries) {
  thread_local std::vector<std::uint16_t> table;
  if (table.size() < entries) table.resize(entries);
  std::fill_n(table.begin(), entries, 0);
  return table.data();
}

// The table holds the low 16 bits of positions: it stays in the first-level cache, and
// candidates are the latest positions of their hash within 64 KiB back, which on large
// blocks are found faster and pay better than older ones (that would need 5-byte copies).
template <int bits>
u8* EncodeDefault(Out o) {
  const u8* const src = o.src;
  std::uint16_t* const table = Table16(std::size_t{1} << bits);
  // Looks up cv, the bytes at s, and puts s in its place: whether the position found
  // there starts a usable match, and that position.
  auto probe = [&](std::size_t s, std::uint64_t cv, std::size_t& cand) {
    std::uint16_t& e = table[Hash(cv, 4, bits)];
    std::size_t back = (s - e) & 0xffff;
    e = static_cast<std::uint16_t>(s);
    cand = s - back;
    return back != 0 && LoadFixed32(src + cand) == static_cast<std::uint32_t>(cv);
  };
  const std::size_t sLimit = o.n - kInputMargin;
  std::size_t s = 1;
  std::uint64_t cv = LoadFixed64(src + s);
  for (;;) {
    std::size_t cand;
    // Two positions per round, s and s + 1, so that their table loads overlap.
    for (;;) {
      std::size_t nextS = s + 2 + ((s - o.nextEmit) >> 4);
      if (nextS > sLimit) return o.Finish();
      std::size_t cand1;
      bool found = probe(s, cv, cand);
      bool found1 = probe(s + 1, LoadFixed64(src + s + 1), cand1);
      if (found) break;
      if (o.last != 0 && static_cast<std::uint32_t>(cv >> 8) == LoadFixed32(src + s + 1 - o.last)) {
        s++;
        cand = s - o.last;
        break;
      }
      if (found1) {
        s++;
        cand = cand1;
        break;
      }
      s = nextS;
      cv = LoadFixed64(src + s);
    }
    // Matches that follow each other directly are written without searching between.
    for (;;) {
      s = o.Extend(s, cand);
      if (o.Full()) return nullptr;
      if (s >= sLimit) return o.Finish();
      table[Hash(LoadFixed64(src + s - 2), 4, bits)] = static_cast<std::uint16_t>(s - 2);
      cv = LoadFixed64(src + s);
      if (!probe(s, cv, cand)) break;
    }
    s++;
    cv = LoadFixed64(src + s);
  }
}

// A table of 8-byte hashes and one of 4-byte hashes, of up to about n entries each.
struct TwoTables {
  TwoTables(std::size_t n, int longBits, int shortBits)
      : lbits(TableBits(n, longBits)), sbits(TableBits(n, shortBits)) {
    lt = Scratch((std::size_t{1} << lbits) + (std::size_t{1} << sbits));
    st = lt + (std::size_t{1} << lbits);
  }
  std::uint32_t& Long(std::uint64_t v) { return lt[Hash(v, 8, lbits)]; }
  std::uint32_t& Short(std::uint64_t v) { return st[Hash(v, 4, sbits)]; }
  void Index(const u8* src, std::size_t i) {
    std::uint64_t v = LoadFixed64(src + i);
    Long(v) = Short(v) = static_cast<std::uint32_t>(i);
  }
  int lbits, sbits;
  std::uint32_t* lt;
  std::uint32_t* st;
};

u8* EncodeBetter(Out o) {
  const u8* const src = o.src;
  // Tables of a quarter of the block's size at most: clearing larger ones costs more
  // than their few extra matches gain.
  TwoTables t(o.n >> 2, 17, 14);
  const std::size_t sLimit = o.n - kInputMargin;
  std::size_t s = 1;
  for (;;) {
    std::size_t cand;
    for (;;) {
      std::size_t nextS = s + ((s - o.nextEmit) >> 7) + 1;
      if (nextS > sLimit) return o.Finish();
      std::uint64_t cv = LoadFixed64(src + s);
      std::uint32_t& lslot = t.Long(cv);
      std::uint32_t& sslot = t.Short(cv);
      std::size_t cl = lslot, cs = sslot;
      lslot = sslot = static_cast<std::uint32_t>(s);
      if (o.last != 0 && LoadFixed32(src + s + 1) == LoadFixed32(src + s + 1 - o.last)) {
        s++;
        cand = s - o.last;
        break;
      }
      if (LoadFixed64(src + cl) == cv) {
        cand = cl;
        break;
      }
      if (Usable(src, s, cs, cv)) {
        // A short match here; a long one at the next position is worth more.
        std::uint64_t next = LoadFixed64(src + s + 1);
        std::uint32_t& slot1 = t.Long(next);
        std::size_t c1 = slot1;
        slot1 = static_cast<std::uint32_t>(s + 1);
        if (LoadFixed64(src + c1) == next) {
          s++;
          cand = c1;
        } else {
          cand = cs;
        }
        break;
      }
      s = nextS;
    }
    std::size_t start = s;
    s = o.Extend(s, cand);
    if (o.Full()) return nullptr;
    if (s >= sLimit) return o.Finish();
    t.Index(src, start + 1);
    t.Index(src, s - 2);
    if (s - 1 > start + 1) t.Long(LoadFixed64(src + s - 1)) = static_cast<std::uint32_t>(s - 1);
  }
}

// A match the best encoder considers: its start, offset and length.
struct Match {
  std::size_t s = 0, off = 0, len = 0;
  // Bytes saved against writing them as literals.
  std::ptrdiff_t Gain(std::size_t last) const {
    if (len == 0) return 0;
    std::size_t cost = off == last ? std::min(RepeatCost(len), CopyCost(off, len)) : CopyCost(off, len);
    return static_cast<std::ptrdiff_t>(len) - static_cast<std::ptrdiff_t>(cost);
  }
};

u8* EncodeBest(Out o) {
  const u8* const src = o.src;
  TwoTables t(o.n, 19, 16);
  const std::size_t sLimit = o.n - kInputMargin;
  // The match at i that saves the most (extended backwards no further than the next
  // byte to write), indexing i on the way.
  auto best = [&](std::size_t i) {
    std::uint64_t cv = LoadFixed64(src + i);
    std::uint32_t& lslot = t.Long(cv);
    std::uint32_t& sslot = t.Short(cv);
    std::size_t cands[3] = {lslot, sslot, o.last != 0 && o.last <= i ? i - o.last : i};
    lslot = sslot = static_cast<std::uint32_t>(i);
    Match m;
    std::ptrdiff_t gain = 0;
    for (std::size_t c : cands) {
      if (c >= i || LoadFixed32(src + c) != static_cast<std::uint32_t>(cv)) continue;
      Match x{i, i - c, 4 + MatchLen(src + i + 4, src + c + 4, src + o.n)};
      while (x.s > o.nextEmit && x.s > x.off && src[x.s - 1] == src[x.s - 1 - x.off]) {
        x.s--;
        x.len++;
      }
      if (x.off >= kFar && x.len < kMinFarMatch) continue;
      if (std::ptrdiff_t g = x.Gain(o.last); g > gain) {
        gain = g;
        m = x;
      }
    }
    return m;
  };
  std::size_t s = 1;
  for (;;) {
    Match m;
    for (;;) {
      std::size_t nextS = s + ((s - o.nextEmit) >> 8) + 1;
      if (nextS > sLimit) return o.Finish();
      m = best(s);
      if (m.len != 0) break;
      s = nextS;
    }
    // A match one position on that saves more wins over this one.
    if (s + 1 < sLimit) {
      Match next = best(s + 1);
      if (next.len != 0 && next.Gain(o.last) > m.Gain(o.last) + 1) m = next;
    }
    s = o.Match(m.s, m.off, m.len);
    if (o.Full()) return nullptr;
    if (s >= sLimit) return o.Finish();
    for (std::size_t i = m.s + 1; i < s; i++) t.Index(src, i);
  }
}

}  // namespace

std::size_t EncodeBlock(char* dst, std::string_view src, Level level) {
  u8* const out = reinterpret_cast<u8*>(dst);
  const u8* in = reinterpret_cast<const u8*>(src.data());
  const std::size_t n = src.size();
  u8* d = base::coding::PutVarint(out, n);
  u8* end = nullptr;
  if (n >= kMinNonLiteral) {
    // Elements that take more room than the bytes themselves are given up on.
    Out o{d, in, n, d + n, out + MaxEncodedLen(n)};
    switch (level) {
      case Level::kDefault:
        // The table's size is a constant of each instance, which frees a register.
        end = n <= (1 << 10) ? EncodeDefault<10>(o) : n <= (1 << 12) ? EncodeDefault<12>(o) : EncodeDefault<14>(o);
        break;
      case Level::kBetter:
        end = EncodeBetter(o);
        break;
      case Level::kBest:
        end = EncodeBest(o);
        break;
    }
  }
  if (end == nullptr) end = n == 0 ? d : EmitLiteral(d, in, n);
  return static_cast<std::size_t>(end - out);
}

}  // namespace felsward::encoding::s2
