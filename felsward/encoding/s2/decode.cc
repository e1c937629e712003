// The block decoder: a loop over elements with a fast path while both buffers have 16
// bytes of room to spare, and exact copies near their ends.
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

// Copies len bytes from off bytes back to d; the caller has checked that the source is
// inside the output and that d + len is inside it too. With 16 bytes of room past
// d + len the copy runs in whole words, writing past d + len bytes that later elements
// overwrite.
inline void CopyMatch(u8* d, std::size_t off, std::size_t len, const u8* dend) {
  const u8* from = d - off;
  if (static_cast<std::size_t>(dend - d) - len >= 16) {
    if (off >= 16) {
      for (std::size_t i = 0; i < len; i += 16) Copy16(d + i, from + i);
      return;
    }
    if (off >= 8) {
      for (std::size_t i = 0; i < len; i += 8) Copy8(d + i, from + i);
      return;
    }
    // A short period: each word written holds (d - from) good bytes, which doubles the
    // distance until whole words can be copied.
    std::ptrdiff_t left = static_cast<std::ptrdiff_t>(len);
    while (d - from < 8) {
      Copy8(d, from);
      left -= d - from;
      d += d - from;
    }
    for (; left > 0; left -= 8, d += 8, from += 8) Copy8(d, from);
    return;
  }
  for (std::size_t i = 0; i < len; i++) d[i] = from[i];
}

base::Error DecodeBody(const u8* const start, const u8* s, const u8* const send, u8* const dst, u8* const dend) {
  u8* d = dst;
  std::size_t last = 0;  // the offset of the previous copy, for repeats
  while (s < send) {
    const u8* const elem = s;
    const std::uint32_t tag = *s;
    std::size_t len;
    std::size_t off;
    switch (tag & 3) {
      case 0: {
        std::size_t x = tag >> 2;
        if (x < 60) {
          s++;
          len = x + 1;
          if (len <= 16 && send - s >= 16 && dend - d >= 16) {
            Copy16(d, s);
            d += len;
            s += len;
            continue;
          }
        } else {
          int nb = static_cast<int>(x) - 59;
          if (send - s <= nb) return Corrupt("literal length at input offset {} is cut off", elem - start);
          len = LoadLittle(s + 1, nb) + 1;
          s += 1 + nb;
        }
        if (len > static_cast<std::size_t>(send - s)) {
          return Corrupt("literal of {} bytes at input offset {} runs past the end of the input ({} bytes left)", len,
                         elem - start, send - s);
        }
        if (len > static_cast<std::size_t>(dend - d)) {
          return Corrupt("literal of {} bytes at input offset {} runs past the decoded length {}", len, elem - start,
                         dend - dst);
        }
        std::memcpy(d, s, len);
        d += len;
        s += len;
        continue;
      }
      case 1: {
        if (send - s < 2) return Corrupt("copy at input offset {} is cut off", elem - start);
        std::uint32_t code = (tag >> 2) & 7;
        off = (tag & 0xe0) << 3 | s[1];
        len = code + 4;
        s += 2;
        if (off == 0) {
          if (code >= 5) {
            int nb = static_cast<int>(code) - 4;
            if (send - s < nb) return Corrupt("repeat length at input offset {} is cut off", elem - start);
            std::size_t v = LoadLittle(s, nb);
            s += nb;
            len = v + (code == 5 ? 8 : code == 6 ? 260 : 65540);
          }
          if (last == 0) return Corrupt("repeat at input offset {} comes before any copy", elem - start);
          off = last;
        }
        break;
      }
      case 2:
        if (send - s < 3) return Corrupt("copy at input offset {} is cut off", elem - start);
        len = (tag >> 2) + 1;
        off = static_cast<std::size_t>(s[1]) | static_cast<std::size_t>(s[2]) << 8;
        s += 3;
        break;
      default:
        if (send - s < 5) return Corrupt("copy at input offset {} is cut off", elem - start);
        len = (tag >> 2) + 1;
        off = base::coding::LoadFixed32(s + 1);
        s += 5;
        break;
    }
    if (off == 0) return Corrupt("copy at input offset {} has offset 0", elem - start);
    if (off > static_cast<std::size_t>(d - dst)) {
      return Corrupt("copy at input offset {} reaches {} bytes back, before the start of the output ({} bytes)",
                     elem - start, off, d - dst);
    }
    if (len > static_cast<std::size_t>(dend - d)) {
      return Corrupt("copy of {} bytes at input offset {} runs past the decoded length {}", len, elem - start,
                     dend - dst);
    }
    last = off;
    CopyMatch(d, off, len, dend);
    d += len;
  }
  if (d != dend) return Corrupt("block decodes to {} bytes, not the {} it announces", d - dst, dend - dst);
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
  return DecodeBody(s, s + h.headerLen, s + block.size(), d, d + n);
}

}  // namespace felsward::encoding::s2
