// The block decoder. A fast loop runs while the input has kInputSlack and the output
// kOutputSlack bytes to spare: it reads each element's length and offset from one table
// entry per tag, picks the source of a literal or a copy without a branch, and copies in
// 16-byte words, writing past the element bytes that later ones overwrite. Elements it
// does not cover (long literals, long repeats, malformed ones) and everything near the
// ends of the buffers go through the exact per-element decoder.
#include <algorithm>
#include <array>
#include <cstring>

#include "base/coding.h"
#include "felsward/encoding/s2/block.h"

namespace felsward::encoding::s2 {

const base::Error& ErrCorrupt() {
  static const base::Error e = base::New("s2: corrupt input");
  return e;
}

namespace {

using u8 = unsigned char;

template <class... A>
[[gnu::cold, gnu::noinline]] base::Error Corrupt(fmt::format_string<A...> f, A&&... args) {
  return base::Errorf("{}: {}", base::Wrap(ErrCorrupt()), fmt::format(f, std::forward<A>(args)...));
}

inline void Copy8(u8* d, const u8* s) {
  std::uint64_t v;
  std::memcpy(&v, s, 8);
  std::memcpy(d, &v, 8);
}
inline void Copy16(u8* d, const u8* s) {
  u8 v[16];
  std::memcpy(v, s, 16);
  std::memcpy(d, v, 16);
}

// n (1 to 4) little-endian bytes at p.
inline std::size_t LoadLittle(const u8* p, int n) {
  std::size_t v = 0;
  for (int i = n - 1; i >= 0; i--) v = v << 8 | p[i];
  return v;
}

// Copies len bytes from off bytes back to d, off < 16, writing up to 16 bytes past
// d + len. Each word written holds (d - from) good bytes, which doubles the distance
// until whole words can be copied.
inline void CopyShortPeriod(u8* d, std::size_t off, std::size_t len) {
  const u8* from = d - off;
  if (off >= 8) {
    for (std::size_t i = 0; i < len; i += 8) Copy8(d + i, from + i);
    return;
  }
  std::ptrdiff_t left = static_cast<std::ptrdiff_t>(len);
  while (d - from < 8) {
    Copy8(d, from);
    left -= d - from;
    d += d - from;
  }
  for (; left > 0; left -= 8, d += 8, from += 8) Copy8(d, from);
}

// Copies len bytes from off bytes back to d, inside the output, which ends at dend.
inline void CopyMatch(u8* d, std::size_t off, std::size_t len, const u8* dend) {
  if (static_cast<std::size_t>(dend - d) - len >= 16) {
    if (off < 16) return CopyShortPeriod(d, off, len);
    const u8* from = d - off;
    for (std::size_t i = 0; i < len; i += 16) Copy16(d + i, from + i);
    return;
  }
  const u8* from = d - off;
  for (std::size_t i = 0; i < len; i++) d[i] = from[i];
}

// Where one block decodes: the input and output with their cursors, and the offset of
// the previous copy, for repeats.
struct Cursor {
  const u8* const start;
  const u8* s;
  const u8* const send;
  u8* const dst;
  u8* d;
  u8* const dend;
  std::size_t last = 0;
};

// Decodes the element at c.s, checking everything.
[[gnu::noinline]] base::Error DecodeOne(Cursor& c) {
  const u8* const elem = c.s;
  const u8* s = c.s;
  const std::uint32_t tag = *s;
  std::size_t len;
  std::size_t off;
  switch (tag & 3) {
    case 0: {
      std::size_t x = tag >> 2;
      if (x < 60) {
        s++;
        len = x + 1;
      } else {
        int nb = static_cast<int>(x) - 59;
        if (c.send - s <= nb) return Corrupt("literal length at input offset {} is cut off", elem - c.start);
        len = LoadLittle(s + 1, nb) + 1;
        s += 1 + nb;
      }
      if (len > static_cast<std::size_t>(c.send - s)) {
        return Corrupt("literal of {} bytes at input offset {} runs past the end of the input ({} bytes left)", len,
                       elem - c.start, c.send - s);
      }
      if (len > static_cast<std::size_t>(c.dend - c.d)) {
        return Corrupt("literal of {} bytes at input offset {} runs past the decoded length {}", len, elem - c.start,
                       c.dend - c.dst);
      }
      std::memcpy(c.d, s, len);
      c.d += len;
      c.s = s + len;
      return {};
    }
    case 1: {
      if (c.send - s < 2) return Corrupt("copy at input offset {} is cut off", elem - c.start);
      std::uint32_t code = (tag >> 2) & 7;
      off = (tag & 0xe0) << 3 | s[1];
      len = code + 4;
      s += 2;
      if (off == 0) {
        if (code >= 5) {
          int nb = static_cast<int>(code) - 4;
          if (c.send - s < nb) return Corrupt("repeat length at input offset {} is cut off", elem - c.start);
          std::size_t v = LoadLittle(s, nb);
          s += nb;
          len = v + (code == 5 ? 8 : code == 6 ? 260 : 65540);
        }
        if (c.last == 0) return Corrupt("repeat at input offset {} comes before any copy", elem - c.start);
        off = c.last;
      }
      break;
    }
    case 2:
      if (c.send - s < 3) return Corrupt("copy at input offset {} is cut off", elem - c.start);
      len = (tag >> 2) + 1;
      off = static_cast<std::size_t>(s[1]) | static_cast<std::size_t>(s[2]) << 8;
      s += 3;
      break;
    default:
      if (c.send - s < 5) return Corrupt("copy at input offset {} is cut off", elem - c.start);
      len = (tag >> 2) + 1;
      off = base::coding::LoadFixed32(s + 1);
      s += 5;
      break;
  }
  if (off == 0) return Corrupt("copy at input offset {} has offset 0", elem - c.start);
  if (off > static_cast<std::size_t>(c.d - c.dst)) {
    return Corrupt("copy at input offset {} reaches {} bytes back, before the start of the output ({} bytes)",
                   elem - c.start, off, c.d - c.dst);
  }
  if (len > static_cast<std::size_t>(c.dend - c.d)) {
    return Corrupt("copy of {} bytes at input offset {} runs past the decoded length {}", len, elem - c.start,
                   c.dend - c.dst);
  }
  c.last = off;
  CopyMatch(c.d, off, len, c.dend);
  c.d += len;
  c.s = s;
  return {};
}

// One entry per tag: the element's length (bits 0-7), the part of its offset that the
// tag holds (8-18: a 1-byte-offset copy's high bits; 16 for a literal, which keeps it
// clear of the checks on copies), the count of bytes after the tag that hold the rest
// of the offset (20-22), and whether the fast loop leaves the element to DecodeOne
// (bit 24).
constexpr std::uint32_t kSlow = 1u << 24;
constexpr std::array<std::uint32_t, 256> MakeTagTable() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t tag = 0; tag < 256; tag++) {
    switch (tag & 3) {
      case 0:
        t[tag] = (tag >> 2) < 60 ? ((tag >> 2) + 1) | 16u << 8 : kSlow;
        break;
      case 1:
        t[tag] = (((tag >> 2) & 7) + 4) | (tag & 0xe0) << 3 << 8 | 1u << 20;
        break;
      case 2:
        t[tag] = ((tag >> 2) + 1) | 2u << 20;
        break;
      default:
        t[tag] = ((tag >> 2) + 1) | 4u << 20;
    }
  }
  return t;
}
constexpr std::array<std::uint32_t, 256> kTags = MakeTagTable();
// Per tag, the bytes of its element in the input when the fast loop decodes it: 1 + a
// copy's 1, 2 or 4 offset bytes, or 1 + a literal's length.
constexpr std::array<std::uint8_t, 256> MakeAdvance() {
  std::array<std::uint8_t, 256> t{};
  for (int tag = 0; tag < 256; tag++) t[tag] = (tag & 3) == 0 ? (tag >> 2) + 2 : (tag & 3) == 3 ? 5 : (tag & 3) + 1;
  return t;
}
constexpr std::array<std::uint8_t, 256> kAdvance = MakeAdvance();
constexpr std::uint32_t kTrailerMask[8] = {0, 0xff, 0xffff, 0xffffff, 0xffffffff, 0, 0, 0};

// Room the fast loop needs: a literal of 60 bytes read in 16-byte words after its tag,
// and a copy of 64 bytes written in words.
constexpr std::ptrdiff_t kInputSlack = 1 + 64;
constexpr std::ptrdiff_t kOutputSlack = 64 + 16;

base::Error DecodeBody(Cursor& c) {
  const u8* s = c.s;
  u8* d = c.d;
  std::size_t last = c.last;
  // Where the slack runs out; at the start for buffers shorter than it, so that no
  // pointer is formed before a buffer.
  const u8* const sfast = c.send - std::min(kInputSlack, c.send - s);
  u8* const dfast = c.dend - std::min(kOutputSlack, c.dend - d);
  while (s < sfast && d < dfast) {
    const std::uint32_t tag = *s;
    const std::uint32_t e = kTags[tag];
    const std::size_t len = e & 0xff;
    std::size_t off = ((e >> 8) & 0x7ff) + (base::coding::LoadFixed32(s + 1) & kTrailerMask[e >> 20 & 7]);
    // All ones for a literal. The choices between a literal and a copy below are made
    // with it rather than with branches, which the mix of elements would mispredict.
    const std::size_t lit = std::size_t{0} - static_cast<std::size_t>((tag & 3) == 0);
    // A repeat (offset 0) and an offset beyond the output both wrap around here.
    if (((e & kSlow) != 0) | (off - 1 >= static_cast<std::size_t>(d - c.dst))) [[unlikely]] {
      if (off == 0 && (tag & 3) == 1 && ((tag >> 2) & 7) < 5 && last != 0) {
        off = last;  // a short repeat
      } else {
        c.s = s;
        c.d = d;
        c.last = last;
        if (auto err = DecodeOne(c)) return err;
        s = c.s;
        d = c.d;
        last = c.last;
        continue;
      }
    }
    // The source as integers, as a copy's would be out of range for a literal.
    const std::uintptr_t copyFrom = reinterpret_cast<std::uintptr_t>(d) - off;
    const std::uintptr_t from = copyFrom ^ ((copyFrom ^ reinterpret_cast<std::uintptr_t>(s + 1)) & lit);
    // A table of its own keeps the step to the next tag short.
    s += kAdvance[tag];
    last ^= (last ^ off) & ~lit;
    if (off < 16) {
      CopyShortPeriod(d, off, len);
    } else {
      const u8* p = reinterpret_cast<const u8*>(from);
      Copy16(d, p);
      if (len > 16) [[unlikely]] {
        Copy16(d + 16, p + 16);
        Copy16(d + 32, p + 32);
        Copy16(d + 48, p + 48);
      }
    }
    d += len;
  }
  c.s = s;
  c.d = d;
  c.last = last;
  while (c.s < c.send) {
    if (auto err = DecodeOne(c)) return err;
  }
  if (c.d != c.dend) return Corrupt("block decodes to {} bytes, not the {} it announces", c.d - c.dst, c.dend - c.dst);
  return {};
}

}  // namespace

base::Result<BlockHeader> ReadBlockHeader(std::string_view block) {
  const char* p = block.data();
  std::uint32_t n;
  switch (base::coding::GetVarint32(&p, block.data() + block.size(), &n)) {
    case base::coding::Status::kOk:
      break;
    case base::coding::Status::kTruncated:
      return Corrupt("block of {} bytes ends inside its decoded length", block.size());
    case base::coding::Status::kOverflow:
      return Corrupt("decoded length of the block does not fit in 32 bits");
  }
  return BlockHeader{n, static_cast<std::size_t>(p - block.data())};
}

base::Error DecodeBlock(std::string_view block, char* dst, std::size_t n) {
  auto [h, err] = ReadBlockHeader(block);
  if (err) return err;
  if (h.decodedLen != n) return Corrupt("block announces {} bytes, not {}", h.decodedLen, n);
  const u8* s = reinterpret_cast<const u8*>(block.data());
  u8* d = reinterpret_cast<u8*>(dst);
  Cursor c{s, s + h.headerLen, s + block.size(), d, d, d + n};
  return DecodeBody(c);
}

}  // namespace felsward::encoding::s2
