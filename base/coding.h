// Fixed-width integers and varints in byte buffers, for every binary format.
//
// Loads and stores never read or write outside the pointers they are given: a reader
// takes [p, limit) and reports truncation and overflow instead of running past limit.
//
//   std::uint64_t v;
//   const char* p = data.data(), *end = p + data.size();
//   switch (base::coding::GetVarint64(&p, end, &v)) {
//     case base::coding::Status::kOk: ...        // p is past the varint
//     case base::coding::Status::kTruncated: ... // data ends inside it; p unchanged
//     case base::coding::Status::kOverflow: ...  // more than 10 bytes; p unchanged
//   }
//   (GetVarint64KeepingBits: the same, but p and v keep what was read on failure)
//   char* start = base::coding::PutVarintBefore(end_of_room, v);  // back-to-front writers
//
// Functions only, on buffers the caller owns: safe from any thread.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace base::coding {

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);

template <class B>
concept Byte = sizeof(B) == 1 && std::is_trivial_v<B>;

inline constexpr int kMaxVarint64Length = 10;
inline constexpr int kMaxVarint32Length = 5;

// Little-endian fixed-width loads and stores; p needs 4 or 8 bytes.
template <Byte B>
inline std::uint32_t LoadFixed32(const B* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}
template <Byte B>
inline std::uint64_t LoadFixed64(const B* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}
template <Byte B>
inline void StoreFixed32(B* p, std::uint32_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  std::memcpy(p, &v, sizeof v);
}
template <Byte B>
inline void StoreFixed64(B* p, std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  std::memcpy(p, &v, sizeof v);
}

// Big-endian (network order) forms, for identifiers and network headers written most
// significant first.
template <Byte B>
inline std::uint16_t LoadBigEndian16(const B* p) {
  std::uint16_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap16(v);
  return v;
}
template <Byte B>
inline void StoreBigEndian16(B* p, std::uint16_t v) {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap16(v);
  std::memcpy(p, &v, sizeof v);
}
template <Byte B>
inline std::uint32_t LoadBigEndian32(const B* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
  return v;
}
template <Byte B>
inline std::uint64_t LoadBigEndian64(const B* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}
template <Byte B>
inline void StoreBigEndian32(B* p, std::uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
  std::memcpy(p, &v, sizeof v);
}
template <Byte B>
inline void StoreBigEndian64(B* p, std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  std::memcpy(p, &v, sizeof v);
}

inline void AppendFixed32(std::string* out, std::uint32_t v) {
  char b[4];
  StoreFixed32(b, v);
  out->append(b, sizeof b);
}
inline void AppendFixed64(std::string* out, std::uint64_t v) {
  char b[8];
  StoreFixed64(b, v);
  out->append(b, sizeof b);
}

// The number of bytes of v's varint: 1 to 10.
constexpr int VarintLength(std::uint64_t v) { return (std::bit_width(v | 1) + 6) / 7; }

// Writes v's varint at dst, which has room for VarintLength(v) bytes; returns the end.
template <Byte B>
inline B* PutVarint(B* dst, std::uint64_t v) {
  while (v >= 0x80) {
    *dst++ = static_cast<B>(static_cast<std::uint8_t>(v) | 0x80);
    v >>= 7;
  }
  *dst++ = static_cast<B>(v);
  return dst;
}

// Writes v's varint so that it ends at end (back-to-front encoders); the room in front
// of end must hold VarintLength(v) bytes. Returns the varint's first byte.
template <Byte B>
inline B* PutVarintBefore(B* end, std::uint64_t v) {
  B* start = end - VarintLength(v);
  PutVarint(start, v);
  return start;
}

inline void AppendVarint(std::string* out, std::uint64_t v) {
  char b[kMaxVarint64Length];
  out->append(b, static_cast<std::size_t>(PutVarint(b, v) - b));
}

enum class Status : std::uint8_t {
  kOk,
  kTruncated,  // the input ends inside the value
  kOverflow,   // a varint of more than its maximum length
};

namespace detail {
template <Byte B>
inline Status GetVarint64Slow(const B** p, const B* limit, std::uint64_t* v) {
  std::uint64_t result = 0;
  const B* q = *p;
  for (int shift = 0; shift < 64; shift += 7) {
    if (q >= limit) return Status::kTruncated;
    std::uint64_t b = static_cast<std::uint8_t>(*q++);
    result |= (b & 0x7f) << shift;
    if (b < 0x80) {
      *p = q;
      *v = result;
      return Status::kOk;
    }
  }
  return Status::kOverflow;
}

template <Byte B>
[[gnu::noinline]] Status GetVarint64KeepingBitsSlow(const B** p, const B* limit, std::uint64_t* v) {
  std::uint64_t result = 0;
  const B* q = *p;
  Status s = Status::kOverflow;
  for (int shift = 0; shift < 64; shift += 7) {
    if (q >= limit) {
      s = Status::kTruncated;
      break;
    }
    std::uint64_t b = static_cast<std::uint8_t>(*q++);
    result |= (b & 0x7f) << shift;
    if (b < 0x80) {
      s = Status::kOk;
      break;
    }
  }
  *p = q;
  *v = result;
  return s;
}
}  // namespace detail

// Reads a varint of at most 10 bytes from [*p, limit) (bits beyond 64 are dropped, as
// the wire formats do); on success moves *p past it. On failure *p and *v are unchanged.
template <Byte B>
inline Status GetVarint64(const B** p, const B* limit, std::uint64_t* v) {
  const B* q = *p;
  if (q < limit && static_cast<std::uint8_t>(*q) < 0x80) {
    *v = static_cast<std::uint8_t>(*q);
    *p = q + 1;
    return Status::kOk;
  }
  return detail::GetVarint64Slow(p, limit, v);
}

// As GetVarint64 for decoders that keep what a failed varint gave, as the protocol-buffer
// reference decoders do: *p moves past every byte read and *v holds the bits read so far,
// on failure too (after 10 bytes that all continue, kOverflow with *p past them).
template <Byte B>
inline Status GetVarint64KeepingBits(const B** p, const B* limit, std::uint64_t* v) {
  const B* q = *p;
  if (q < limit && static_cast<std::uint8_t>(*q) < 0x80) [[likely]] {
    *v = static_cast<std::uint8_t>(*q);
    *p = q + 1;
    return Status::kOk;
  }
  return detail::GetVarint64KeepingBitsSlow(p, limit, v);
}

// As GetVarint64, limited to 5 bytes and 32 bits (a longer one is an overflow).
template <Byte B>
inline Status GetVarint32(const B** p, const B* limit, std::uint32_t* v) {
  std::uint32_t result = 0;
  const B* q = *p;
  for (int shift = 0; shift < 35; shift += 7) {
    if (q >= limit) return Status::kTruncated;
    std::uint32_t b = static_cast<std::uint8_t>(*q++);
    if (shift == 28 && b > 0x0f) return Status::kOverflow;
    result |= (b & 0x7f) << shift;
    if (b < 0x80) {
      *p = q;
      *v = result;
      return Status::kOk;
    }
  }
  return Status::kOverflow;
}

}  // namespace base::coding
