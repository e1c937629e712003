// Small inline scanning routines shared by the encoders and decoders: block searches for
// the bytes of a string that need attention, and UTF-8 decoding of one character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace encoding::json::detail {

// Bytes that a JSON string writer must look at: control bytes, '"', '\\', bytes of 0x80
// and up, and with html also '<', '>', '&'.
inline bool NeedsEscape(unsigned char c, bool html) {
  if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return true;
  return html && (c == '<' || c == '>' || c == '&');
}

// Index of the first byte of p[0..n) that needs escaping, or n.
inline std::size_t FindEscape(const char* p, std::size_t n, bool html) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i bslash = _mm_set1_epi8('\\');
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    // Signed compare: bytes of 0x80 and up are negative, so below 0x20 too.
    __m128i m = _mm_or_si128(_mm_cmplt_epi8(v, space),
                             _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, bslash)));
    if (html) {
      m = _mm_or_si128(m, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('>')),
                                                    _mm_cmpeq_epi8(v, _mm_set1_epi8('&')))));
    }
    if (int mask = _mm_movemask_epi8(m)) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i < n; ++i) {
    if (NeedsEscape(static_cast<unsigned char>(p[i]), html)) return i;
  }
  return n;
}

// Index of the first '"', '\\', control byte or byte of 0x80 and up in p[0..n), or n: the
// end of a string's content that needs no decoding.
inline std::size_t FindStringSpecial(const char* p, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i bslash = _mm_set1_epi8('\\');
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i m = _mm_or_si128(_mm_cmplt_epi8(v, space),
                             _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, bslash)));
    if (int mask = _mm_movemask_epi8(m)) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i < n; ++i) {
    auto c = static_cast<unsigned char>(p[i]);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return i;
  }
  return n;
}

// Index of the first '"', '\\' or control byte in p[0..n), or n (bytes of 0x80 and up
// pass: used where UTF-8 is checked separately).
inline std::size_t FindQuoteBackslashControl(const char* p, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i bslash = _mm_set1_epi8('\\');
  const __m128i ctl = _mm_set1_epi8(0x1F);
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    // Unsigned v <= 0x1F: min(v, 0x1F) == v.
    __m128i m = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, ctl), v),
                             _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, bslash)));
    if (int mask = _mm_movemask_epi8(m)) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i < n; ++i) {
    auto c = static_cast<unsigned char>(p[i]);
    if (c < 0x20 || c == '"' || c == '\\') return i;
  }
  return n;
}

// Decodes the UTF-8 character at p (n > 0 bytes available, p[0] >= 0x80). Returns its
// length, or 0 when the bytes are no valid UTF-8 (overlong forms, surrogates and values
// beyond U+10FFFF are invalid).
inline std::size_t DecodeUTF8(const char* p, std::size_t n, char32_t* r) {
  auto b0 = static_cast<unsigned char>(p[0]);
  if (b0 < 0xC2 || b0 > 0xF4 || n < 2) return 0;
  auto b1 = static_cast<unsigned char>(p[1]);
  if (b0 < 0xE0) {
    if ((b1 & 0xC0) != 0x80) return 0;
    *r = static_cast<char32_t>((b0 & 0x1F) << 6 | (b1 & 0x3F));
    return 2;
  }
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 == 0xE0) lo = 0xA0;
  else if (b0 == 0xED) hi = 0x9F;
  else if (b0 == 0xF0) lo = 0x90;
  else if (b0 == 0xF4) hi = 0x8F;
  if (b1 < lo || b1 > hi || n < 3) return 0;
  auto b2 = static_cast<unsigned char>(p[2]);
  if ((b2 & 0xC0) != 0x80) return 0;
  if (b0 < 0xF0) {
    *r = static_cast<char32_t>((b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F));
    return 3;
  }
  if (n < 4) return 0;
  auto b3 = static_cast<unsigned char>(p[3]);
  if ((b3 & 0xC0) != 0x80) return 0;
  *r = static_cast<char32_t>((b0 & 0x07) << 18 | (b1 & 0x3F) << 12 | (b2 & 0x3F) << 6 | (b3 & 0x3F));
  return 4;
}

// The text that "%c" gives for a byte: the character with that code, in UTF-8.
inline std::string CharText(char c) {
  auto b = static_cast<unsigned char>(c);
  if (b < 0x80) return std::string(1, c);
  return std::string{static_cast<char>(0xC0 | (b >> 6)), static_cast<char>(0x80 | (b & 0x3F))};
}

inline bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The lowest frame address this thread may reach before nesting is refused: the
// bottom of its stack plus a margin for the work that follows (null when unknown).
const char* StackFloor();

// Whether the stack is nearly used up: the codec then refuses to nest deeper (as
// "exceeded max depth") rather than overflow on a thread with a small stack or in a
// build with large frames.
inline bool StackLow() {
  thread_local const char* floor = StackFloor();
  return static_cast<const char*>(__builtin_frame_address(0)) < floor;
}

}  // namespace encoding::json::detail
