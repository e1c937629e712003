// Small inline scanning routines shared by the tokenizer, the encoders and the decoders:
// JSON white space, block searches for the bytes of a string that need attention, short
// byte comparisons, the text of a byte in messages, and the nesting guards. UTF-8 is
// decoded with base/utf8.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/coding.h"
#include "base/hex.h"
#include "base/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace encoding::json::internal {

// Input-wide hint bits of the parse flags: the tokenizer's, computed by
// internalParseFlags only, and the typed decoders' (DecodeHints): the whole input is
// valid UTF-8, so no string in it needs checking.
inline constexpr std::uint32_t inputIsPrintableASCII = 0x10000000;
inline constexpr std::uint32_t inputHasNoBackslash = 0x20000000;
inline constexpr std::uint32_t inputIsValidUTF8 = 0x40000000;

// Bytes that a JSON string writer must look at: control bytes, '"', '\\', bytes of 0x80
// and up, and with html also '<', '>', '&'.
inline bool NeedsEscape(unsigned char c, bool html) {
  if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return true;
  return html && (c == '<' || c == '>' || c == '&');
}

#if defined(__SSE2__)
// Block masks (0xFF per marked byte) that the predicates below combine.
inline __m128i QuoteOrBackslash(__m128i v) {
  return _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
}
// Bytes below 0x20 (unsigned v <= 0x1F: min(v, 0x1F) == v).
inline __m128i ControlBytes(__m128i v) { return _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v); }
// Bytes below 0x20 and of 0x80 and up (signed compare: those are negative).
inline __m128i ControlOrHighBytes(__m128i v) { return _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)); }
inline __m128i HTMLBytes(__m128i v) {
  return _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')),
                      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('>')), _mm_cmpeq_epi8(v, _mm_set1_epi8('&'))));
}
#endif

// The block searches: each predicate has a scalar form (Byte) and, with SSE2, a form
// that marks the bytes of a 16-byte block (Block, bit i for byte i).
struct EscapeBytes {
  bool html;
  bool Byte(unsigned char c) const { return NeedsEscape(c, html); }
#if defined(__SSE2__)
  int Block(__m128i v) const {
    __m128i m = _mm_or_si128(ControlOrHighBytes(v), QuoteOrBackslash(v));
    if (html) m = _mm_or_si128(m, HTMLBytes(v));
    return _mm_movemask_epi8(m);
  }
#endif
};

// '"', '\\', control bytes and bytes of 0x80 and up: the end of content that needs no
// decoding.
struct SpecialBytes {
  bool Byte(unsigned char c) const { return c < 0x20 || c >= 0x80 || c == '"' || c == '\\'; }
#if defined(__SSE2__)
  int Block(__m128i v) const { return _mm_movemask_epi8(_mm_or_si128(ControlOrHighBytes(v), QuoteOrBackslash(v))); }
#endif
};

// '"', '\\' and control bytes (bytes of 0x80 and up pass).
struct QuoteBackslashControlBytes {
  bool Byte(unsigned char c) const { return c < 0x20 || c == '"' || c == '\\'; }
#if defined(__SSE2__)
  int Block(__m128i v) const { return _mm_movemask_epi8(_mm_or_si128(ControlBytes(v), QuoteOrBackslash(v))); }
#endif
};

// '"' and '\\': where a string may end.
struct QuoteOrBackslashBytes {
  bool Byte(unsigned char c) const { return c == '"' || c == '\\'; }
#if defined(__SSE2__)
  int Block(__m128i v) const { return _mm_movemask_epi8(QuoteOrBackslash(v)); }
#endif
};

// '"' and the brackets: what changes the nesting outside strings.
struct QuoteOrBracketBytes {
  bool Byte(unsigned char c) const { return c == '"' || c == '[' || c == ']' || c == '{' || c == '}'; }
#if defined(__SSE2__)
  int Block(__m128i v) const {
    // Setting bit 5 takes '[' to '{' and ']' to '}', and no other byte to either.
    __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
    __m128i m = _mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('{')), _mm_cmpeq_epi8(folded, _mm_set1_epi8('}')));
    return _mm_movemask_epi8(_mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8('"'))));
  }
#endif
};

// The bytes of EscapeBytes below 0x80: for text already known to be valid UTF-8.
struct EscapeASCIIBytes {
  bool html;
  bool Byte(unsigned char c) const { return c < 0x80 && NeedsEscape(c, html); }
#if defined(__SSE2__)
  int Block(__m128i v) const {
    __m128i m = _mm_or_si128(ControlBytes(v), QuoteOrBackslash(v));
    if (html) m = _mm_or_si128(m, HTMLBytes(v));
    return _mm_movemask_epi8(m);
  }
#endif
};

// Bytes of 0x80 and up.
struct HighBytes {
  bool Byte(unsigned char c) const { return c >= 0x80; }
#if defined(__SSE2__)
  int Block(__m128i v) const { return _mm_movemask_epi8(v); }
#endif
};

// Index of the first byte of p[i..n) that the predicate marks, or n. Whole blocks
// first; the tail is covered by one block that overlaps bytes already tested (or, for
// texts under 16 bytes, by two overlapping 8-byte halves), so short texts cost a block
// test or two rather than a loop over bytes.
template <class P>
inline std::size_t Scan(const char* p, std::size_t i, std::size_t n, P pred) {
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    if (int m = pred.Block(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)))) {
      return i + static_cast<std::size_t>(__builtin_ctz(m));
    }
  }
  if (i >= n) return n;
  std::size_t rest = n - i;
  if (n >= 16) {
    int m = pred.Block(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16))) >> (16 - rest);
    return m ? i + static_cast<std::size_t>(__builtin_ctz(m)) : n;
  }
  if (rest >= 8) {
    __m128i v = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + i)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + n - 8)));
    int m = pred.Block(v);
    if (int lo = m & 0xFF) return i + static_cast<std::size_t>(__builtin_ctz(lo));
    int hi = (m >> 8) >> (16 - rest);  // bit j: byte i + 8 + j
    return hi ? i + 8 + static_cast<std::size_t>(__builtin_ctz(hi)) : n;
  }
  if (rest >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, p + i, 4);
    std::memcpy(&b, p + n - 4, 4);
    __m128i v = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(a)), _mm_cvtsi32_si128(static_cast<int>(b)));
    int m = pred.Block(v) & 0xFF;  // lanes 8 to 15 hold zero bytes, not text
    if (int lo = m & 0xF) return i + static_cast<std::size_t>(__builtin_ctz(lo));
    int hi = (m >> 4) >> (8 - rest);  // bit j: byte i + 4 + j
    return hi ? i + 4 + static_cast<std::size_t>(__builtin_ctz(hi)) : n;
  }
#endif
  for (; i < n; ++i) {
    if (pred.Byte(static_cast<unsigned char>(p[i]))) return i;
  }
  return n;
}

// Index of the first byte of p[0..n) that needs escaping, or n.
inline std::size_t FindEscape(const char* p, std::size_t n, bool html) { return Scan(p, 0, n, EscapeBytes{html}); }

// Index of the first '"', '\\', control byte or byte of 0x80 and up in p[0..n), or n.
inline std::size_t FindStringSpecial(const char* p, std::size_t n) { return Scan(p, 0, n, SpecialBytes{}); }

// Index of the first '"', '\\' or control byte in p[0..n), or n.
inline std::size_t FindQuoteBackslashControl(const char* p, std::size_t n) {
  return Scan(p, 0, n, QuoteBackslashControlBytes{});
}

// Index of the first '"' or '\\' in p[i..n), or n.
inline std::size_t FindQuoteOrBackslash(const char* p, std::size_t i, std::size_t n) {
  return Scan(p, i, n, QuoteOrBackslashBytes{});
}

// Index of the first '"', '[', ']', '{' or '}' in p[i..n), or n.
inline std::size_t FindQuoteOrBracket(const char* p, std::size_t i, std::size_t n) {
  return Scan(p, i, n, QuoteOrBracketBytes{});
}

// Index of the first byte of 0x80 and up in p[i..n), or n.
inline std::size_t SkipASCII(const char* p, std::size_t i, std::size_t n) { return Scan(p, i, n, HighBytes{}); }

// The code point of the four hexadecimal digits at p (a \\u escape), or -1.
inline long Hex4(const char* p) {
  auto hex = [](char c) { return base::hex::DigitValue(static_cast<unsigned char>(c)); };
  int a = hex(p[0]), b = hex(p[1]), c = hex(p[2]), e = hex(p[3]);
  if ((a | b | c | e) < 0) return -1;
  return a << 12 | b << 8 | c << 4 | e;
}

// The byte that a one-letter escape stands for ("\\n" is a line feed), or 0.
constexpr char SimpleEscape(char c) {
  switch (c) {
    case '"':
    case '\\':
    case '/':
      return c;
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return 0;
  }
}

// Whether p[0..n) is valid UTF-8.
inline bool ValidUTF8(const char* p, std::size_t n) {
  std::size_t i = 0;
  while ((i = SkipASCII(p, i, n)) < n) {
    base::utf8::Decoded d = base::utf8::DecodeRune(std::string_view(p + i, n - i));
    if (base::utf8::Invalid(d)) return false;
    i += d.size;
  }
  return true;
}

// Appends p[0..n) with every byte that is no valid UTF-8 replaced by U+FFFD.
inline void AppendCoercedUTF8(std::string& out, const char* p, std::size_t n) {
  std::size_t start = 0;
  std::size_t i = 0;
  while ((i = SkipASCII(p, i, n)) < n) {
    base::utf8::Decoded d = base::utf8::DecodeRune(std::string_view(p + i, n - i));
    if (!base::utf8::Invalid(d)) {
      i += d.size;
      continue;
    }
    out.append(p + start, i - start);
    out.append("\xEF\xBF\xBD");
    start = ++i;
  }
  out.append(p + start, n - start);
}

// a[0..n) == b[0..n) without a library call for short texts: two overlapping loads
// of 8 (or 4) bytes cover up to 16 bytes.
inline bool EqualBytes(const char* a, const char* b, std::size_t n) {
  auto load8 = [](const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  };
  auto load4 = [](const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  };
  if (n >= 8) {
    if (n > 16) return std::memcmp(a, b, n) == 0;
    return load8(a) == load8(b) && load8(a + n - 8) == load8(b + n - 8);
  }
  if (n >= 4) return load4(a) == load4(b) && load4(a + n - 4) == load4(b + n - 4);
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// a[0..an) < b[0..bn) in byte order, eight bytes per step for short texts.
inline bool LessBytes(const char* a, std::size_t an, const char* b, std::size_t bn) {
  std::size_t n = an < bn ? an : bn;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    // Loaded most significant byte first, the words compare as the texts do.
    std::uint64_t x = base::coding::LoadBigEndian64(a + i), y = base::coding::LoadBigEndian64(b + i);
    if (x != y) return x < y;
  }
  for (; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  return an < bn;
}

// The text that "%c" gives for a byte: the character with that code, in UTF-8.
inline std::string CharText(char c) {
  auto b = static_cast<unsigned char>(c);
  if (b < 0x80) return std::string(1, c);
  return std::string{static_cast<char>(0xC0 | (b >> 6)), static_cast<char>(0x80 | (b & 0x3F))};
}

// JSON white space: tab, line feed, carriage return and space.
inline bool IsSpace(char c) {
  // Most bytes are above ' ': one comparison settles them, a bit test the rest.
  constexpr std::uint64_t kSpaces = 1ull << ' ' | 1ull << '\n' | 1ull << '\r' | 1ull << '\t';
  const auto u = static_cast<unsigned char>(c);
  return u <= ' ' && ((kSpaces >> u) & 1) != 0;
}

// The first byte of [p, end) that is no JSON white space (end when none). Most bytes
// are above ' ', so one comparison usually settles it.
inline const char* SkipSpaces(const char* p, const char* end) {
  while (p < end && static_cast<unsigned char>(*p) <= ' ' && IsSpace(*p)) ++p;
  return p;
}

// s without the JSON white space at its front.
[[nodiscard]] inline std::string_view SkipSpaces(std::string_view s) {
  const char* p = SkipSpaces(s.data(), s.data() + s.size());
  return s.substr(static_cast<std::size_t>(p - s.data()));
}

// Arrays and objects nested deeper than this are a syntax error ("exceeded max depth")
// at the bracket that goes beyond it.
inline constexpr int kMaxDepth = 10000;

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

// Bit i of the result: the parity of bits 0 to i of x. Over a block's quote bits, the
// bytes inside strings (opening quotes included, closing ones not).
inline std::uint64_t PrefixXor(std::uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

}  // namespace encoding::json::internal
