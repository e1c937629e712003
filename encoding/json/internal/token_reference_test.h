// The tokenizer's value scan as it was before the vector scan of containers: a
// byte-at-a-time state machine kept only as the oracle of the differential tests and
// fuzz targets (same results, error texts and rests for every input).
#pragma once

#include <bit>
#include <cstring>
#include <string_view>

#include "base/coding.h"
#include "base/hex.h"
#include "encoding/json/internal/token.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace encoding::json::internal::reference {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ull;
inline constexpr std::uint64_t kHigh = 0x8080808080808080ull;

// 8 bytes with the first byte in the low bits, whatever the byte order.
using base::coding::LoadFixed64;

// High bit set in each byte that is zero. Bits above the lowest real hit may be wrong
// (borrows), so only the lowest set bit is used as a position.
inline std::uint64_t ZeroBytes(std::uint64_t w) { return (w - kOnes) & ~w & kHigh; }
inline std::uint64_t BytesBelow(std::uint64_t w, unsigned char n) { return (w - kOnes * n) & ~w & kHigh; }
inline std::uint64_t BytesEqual(std::uint64_t w, unsigned char c) { return ZeroBytes(w ^ (kOnes * c)); }

inline bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
inline int HexValue(char c) { return base::hex::DigitValue(static_cast<unsigned char>(c)); }
enum class Code : std::uint8_t {
  kEnd,               // unexpected end of JSON input
  kValueStart,        // invalid character '%c' looking for beginning of value
  kNullToken,
  kTrueToken,
  kFalseToken,
  kSignNoValue,       // missing number value after sign
  kDigitGot,          // expected digit but got '%c'
  kDecimalMissing,    // expected decimal part after '.'
  kDigitFound,        // expected digit but found '%c'
  kExponentMissing,   // missing exponent in number
  kStringStart,
  kStringEnd,
  kEscape,            // invalid character '%c' in string escape code
  kUnicodeShort,
  kUnicodeHex,        // parsing unicode code point: <hex error>
  kUnicodeInvalid,
  kArrayStart,
  kArrayClose,        // missing closing ']' after array value
  kArrayComma,
  kArrayTrailing,
  kObjectStart,
  kObjectEmpty,       // cannot decode object from empty input
  kObjectComma,
  kObjectTrailing,
  kKeyEnd,            // unexpected EOF after object field key
  kColon,
  kDepth,
};

// Failures caused by running out of input: their rest is empty.
inline bool AtEnd(Code c) {
  switch (c) {
    case Code::kEnd:
    case Code::kSignNoValue:
    case Code::kDecimalMissing:
    case Code::kExponentMissing:
    case Code::kStringEnd:
    case Code::kUnicodeShort:
    case Code::kArrayClose:
    case Code::kObjectEmpty:
    case Code::kKeyEnd:
      return true;
    default:
      return false;
  }
}

inline std::string HexDigitError(std::string_view four, unsigned char c) {
  return makeSyntaxError(four, "expected hexadecimal digit but found '" + CharText(static_cast<char>(c)) + "'").Text();
}

inline std::string MessageOf(Code code, unsigned char c, const char* at) {
  auto ch = [&] { return CharText(static_cast<char>(c)); };
  switch (code) {
    case Code::kEnd: return "unexpected end of JSON input";
    case Code::kValueStart: return "invalid character '" + ch() + "' looking for beginning of value";
    case Code::kNullToken: return "expected 'null' but found invalid token";
    case Code::kTrueToken: return "expected 'true' but found invalid token";
    case Code::kFalseToken: return "expected 'false' but found invalid token";
    case Code::kSignNoValue: return "missing number value after sign";
    case Code::kDigitGot: return "expected digit but got '" + ch() + "'";
    case Code::kDecimalMissing: return "expected decimal part after '.'";
    case Code::kDigitFound: return "expected digit but found '" + ch() + "'";
    case Code::kExponentMissing: return "missing exponent in number";
    case Code::kStringStart: return "expected '\"' at the beginning of a string value";
    case Code::kStringEnd: return "missing '\"' at the end of a string value";
    case Code::kEscape: return "invalid character '" + ch() + "' in string escape code";
    case Code::kUnicodeShort: return "unicode code point must have at least 4 characters";
    case Code::kUnicodeHex: return "parsing unicode code point: " + HexDigitError(std::string_view(at, 4), c);
    case Code::kUnicodeInvalid: return "invalid unicode code point";
    case Code::kArrayStart: return "expected '[' at the beginning of array value";
    case Code::kArrayClose: return "missing closing ']' after array value";
    case Code::kArrayComma: return "expected ',' after array element but found '" + ch() + "'";
    case Code::kArrayTrailing: return "unexpected trailing comma after array element";
    case Code::kObjectStart: return "expected '{' at the beginning of an object value";
    case Code::kObjectEmpty: return "cannot decode object from empty input";
    case Code::kObjectComma: return "expected ',' after object field value but found '" + ch() + "'";
    case Code::kObjectTrailing: return "unexpected trailing comma after object field";
    case Code::kKeyEnd: return "unexpected EOF after object field key";
    case Code::kColon: return "expected ':' after object field key but found '" + ch() + "'";
    case Code::kDepth: return "exceeded max depth";
  }
  return "unknown error";
}

// The scanner proper: pointers into one input, no allocation, containers handled
// with an explicit bit stack rather than recursion.
class Scanner {
 public:
  // outer: containers the calling decoder has already entered; they count against the
  // same nesting limit as the ones scanned here.
  Scanner(const char* end, std::uint32_t flags, int outer)
      : end_(end), flags_(flags), depth_limit_(outer < 0 ? kMaxDepth : outer > kMaxDepth ? 0 : kMaxDepth - outer) {}

  const char* Value(const char* p, Kind& kind) {
    if (p == end_) return Fail(Code::kEnd, p);
    if (*p == '[') {
      kind = ArrayKind;
      return Container(p);
    }
    if (*p == '{') {
      kind = ObjectKind;
      return Container(p);
    }
    return Scalar(p, kind);
  }

  const char* Scalar(const char* p, Kind& kind) {
    switch (*p) {
      case '"':
        return String(p, kind);
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        return Number(p, kind);
      case 'n':
        kind = NullKind;
        return Literal(p, "null", 4, Code::kNullToken);
      case 't':
        kind = TrueKind;
        return Literal(p, "true", 4, Code::kTrueToken);
      case 'f':
        kind = FalseKind;
        return Literal(p, "false", 5, Code::kFalseToken);
      default:
        return Fail(Code::kValueStart, p, *p);
    }
  }

  const char* Literal(const char* p, const char* word, std::size_t len, Code code) {
    std::size_t avail = static_cast<std::size_t>(end_ - p);
    if (avail >= len) return std::memcmp(p, word, len) == 0 ? p + len : Fail(code, p);
    // Cut short by the end of input only when what is there could still become the word.
    return Fail(std::memcmp(p, word, avail) == 0 ? Code::kEnd : code, p);
  }

  const char* Number(const char* p, Kind& kind) {
    const char* start = p;
    if (p == end_) return Fail(Code::kEnd, p);
    bool neg = *p == '-';
    if (neg && ++p == end_) return Fail(Code::kSignNoValue, start);
    if (*p == '0') {
      ++p;
    } else if (IsDigit(*p)) {
      p = SkipDigits(p + 1);
    } else {
      return Fail(Code::kDigitGot, start, *p);
    }
    bool fraction = false;
    if (p < end_ && *p == '.') {
      if (++p == end_) return Fail(Code::kDecimalMissing, start);
      if (!IsDigit(*p)) return Fail(Code::kDigitFound, start, *p);
      p = SkipDigits(p + 1);
      fraction = true;
    }
    if (p < end_ && (*p | 0x20) == 'e') {
      ++p;
      if (p < end_ && (*p == '+' || *p == '-')) ++p;
      if (p == end_) return Fail(Code::kExponentMissing, start);
      if (!IsDigit(*p)) return Fail(Code::kDigitFound, start, *p);
      p = SkipDigits(p + 1);
      fraction = true;
    }
    kind = fraction ? FloatKind : neg ? SignedKind : UnsignedKind;
    return p;
  }

  const char* String(const char* p, Kind& kind) {
    if (p == end_) return Fail(Code::kEnd, p);
    if (*p != '"') return Fail(Code::kStringStart, p);
    if (end_ - p < 2) return Fail(Code::kEnd, p);
    const char* q = p + 1;
    if ((flags_ & (inputHasNoBackslash | inputIsPrintableASCII)) == (inputHasNoBackslash | inputIsPrintableASCII)) {
      if (const char* e = FindQuote(q); e != end_) {
        kind = PlainStringKind;
        return e + 1;
      }
      // Unterminated: the hints ignore trailing white space, so let the full scan
      // tell a control byte from the end of input.
    }
    bool plain = true;
    for (;;) {
      q = FindSpecial(q, plain);
      if (q == end_) return Fail(Code::kStringEnd, p);
      unsigned char c = static_cast<unsigned char>(*q);
      if (c == '"') {
        kind = plain ? PlainStringKind : StringKind;
        return q + 1;
      }
      if (c != '\\') return Fail(Code::kEscape, p, c);  // a control byte
      plain = false;
      if (q + 1 == end_) return Fail(Code::kStringEnd, p);
      switch (q[1]) {
        case '"':
        case '/':
        case '\\':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
          q += 2;
          break;
        case 'u': {
          const char* h = q + 2;
          if (end_ - h < 4) return Fail(Code::kUnicodeShort, h);
          if (HexValue(h[0]) < 0) return Fail(Code::kUnicodeHex, h, h[0]);
          if (HexValue(h[1]) < 0 || HexValue(h[2]) < 0 || HexValue(h[3]) < 0) return Fail(Code::kUnicodeInvalid, h);
          q = h + 4;
          break;
        }
        default:
          return Fail(Code::kEscape, p, q[1]);
      }
    }
  }

  // From '[' or '{' to its matching bracket.
  const char* Container(const char* p) {
    std::uint64_t objects[kMaxDepth / 64 + 1];  // bit d: the container at depth d is an object
    int depth = 0;
    Kind k = UndefinedKind;
  open:
    if (depth == depth_limit_) return Fail(Code::kDepth, p);
    if (end_ - p < 2) return Fail(Code::kEnd, p);
    if (*p == '{') {
      objects[depth >> 6] |= 1ull << (depth & 63);
      ++depth;
      p = SkipSpaces(p + 1, end_);
      if (p == end_) return Fail(Code::kObjectEmpty, p);
      if (*p == '}') {
        ++p;
        goto close;
      }
      goto key;
    }
    objects[depth >> 6] &= ~(1ull << (depth & 63));
    ++depth;
    p = SkipSpaces(p + 1, end_);
    if (p == end_) return Fail(Code::kArrayClose, p);
    if (*p == ']') {
      ++p;
      goto close;
    }
  value:
    if (*p == '[' || *p == '{') goto open;
    p = Scalar(p, k);
    if (!p) return nullptr;
  next:
    p = SkipSpaces(p, end_);
    if (objects[(depth - 1) >> 6] >> ((depth - 1) & 63) & 1) {
      if (p == end_) return Fail(Code::kObjectEmpty, p);
      if (*p == ',') {
        p = SkipSpaces(p + 1, end_);
        if (p == end_) return Fail(Code::kEnd, p);
        if (*p == '}') return Fail(Code::kObjectTrailing, p);
        goto key;
      }
      if (*p == '}') {
        ++p;
        goto close;
      }
      return Fail(Code::kObjectComma, p, *p);
    }
    if (p == end_) return Fail(Code::kArrayClose, p);
    if (*p == ',') {
      p = SkipSpaces(p + 1, end_);
      if (p == end_) return Fail(Code::kEnd, p);
      if (*p == ']') return Fail(Code::kArrayTrailing, p);
      goto value;
    }
    if (*p == ']') {
      ++p;
      goto close;
    }
    return Fail(Code::kArrayComma, p, *p);
  key:
    p = String(p, k);
    if (!p) return nullptr;
    p = SkipSpaces(p, end_);
    if (p == end_) return Fail(Code::kKeyEnd, p);
    if (*p != ':') return Fail(Code::kColon, p, *p);
    p = SkipSpaces(p + 1, end_);
    if (p == end_) return Fail(Code::kEnd, p);
    goto value;
  close:
    if (--depth == 0) return p;
    goto next;
  }

  const char* Null(const char* p, Kind& kind) {
    kind = NullKind;
    return Literal(p, "null", 4, Code::kNullToken);
  }
  const char* True(const char* p, Kind& kind) {
    kind = TrueKind;
    return Literal(p, "true", 4, Code::kTrueToken);
  }
  const char* False(const char* p, Kind& kind) {
    kind = FalseKind;
    return Literal(p, "false", 5, Code::kFalseToken);
  }
  const char* Array(const char* p, Kind& kind) {
    if (p == end_) return Fail(Code::kEnd, p);
    if (*p != '[') return Fail(Code::kArrayStart, p);
    kind = ArrayKind;
    return Container(p);
  }
  const char* Object(const char* p, Kind& kind) {
    if (p == end_) return Fail(Code::kEnd, p);
    if (*p != '{') return Fail(Code::kObjectStart, p);
    kind = ObjectKind;
    return Container(p);
  }

  // The error for the failure recorded, and the rest that goes with it.
  Token Error() const {
    Token t;
    std::string_view at(fail_at_, static_cast<std::size_t>(end_ - fail_at_));
    t.err = makeSyntaxError(at, MessageOf(fail_code_, fail_char_, fail_at_));
    t.rest = AtEnd(fail_code_) ? at.substr(at.size()) : at;
    return t;
  }

 private:
  const char* Fail(Code code, const char* at, char c = 0) {
    fail_code_ = code;
    fail_at_ = at;
    fail_char_ = static_cast<unsigned char>(c);
    return nullptr;
  }

  // The first '"' at or after q (end_ when none).
  const char* FindQuote(const char* q) const {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    for (; end_ - q >= 16; q += 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
      if (unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote)))) {
        return q + std::countr_zero(m);
      }
    }
#endif
    for (; end_ - q >= 8; q += 8) {
      if (std::uint64_t m = BytesEqual(LoadFixed64(q), '"')) return q + std::countr_zero(m) / 8;
    }
    while (q < end_ && *q != '"') ++q;
    return q;
  }

  // The first byte at or after p that is not a decimal digit (end_ when none).
  const char* SkipDigits(const char* p) const {
    while (end_ - p >= 8) {
      // Digits become 0..9; a byte is no digit when that is above 9 (or it wrapped).
      std::uint64_t x = LoadFixed64(p) ^ (kOnes * '0');
      std::uint64_t bad = ((x + kOnes * 0x76) | x) & kHigh;
      if (bad) return p + std::countr_zero(bad) / 8;
      p += 8;
    }
    while (p < end_ && IsDigit(*p)) ++p;
    return p;
  }

  // The first '"', '\\' or control byte at or after q (end_ when none); clears plain
  // when a byte of 0x7F or above comes before it.
  const char* FindSpecial(const char* q, bool& plain) const {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"'), bslash = _mm_set1_epi8('\\');
    const __m128i ctl = _mm_set1_epi8(0x1F), del = _mm_set1_epi8(0x7F);
    while (end_ - q >= 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
      __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, bslash)),
                                     _mm_cmpeq_epi8(_mm_max_epu8(v, ctl), ctl));
      unsigned m = static_cast<unsigned>(_mm_movemask_epi8(special));
      unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v) | _mm_movemask_epi8(_mm_cmpeq_epi8(v, del)));
      if (m == 0) {
        if (high) plain = false;
        q += 16;
        continue;
      }
      int i = std::countr_zero(m);
      if (high & ((1u << i) - 1)) plain = false;
      return q + i;
    }
#endif
    while (end_ - q >= 8) {
      std::uint64_t w = LoadFixed64(q);
      std::uint64_t m = BytesEqual(w, '"') | BytesEqual(w, '\\') | BytesBelow(w, 0x20);
      std::uint64_t high = (w | (w + kOnes)) & kHigh;  // bytes of 0x7F and up
      if (m == 0) {
        if (high) plain = false;
        q += 8;
        continue;
      }
      int bit = std::countr_zero(m);
      if (high & ((1ull << bit) - 1)) plain = false;
      return q + bit / 8;
    }
    for (; q < end_; ++q) {
      unsigned char c = static_cast<unsigned char>(*q);
      if (c == '"' || c == '\\' || c < 0x20) return q;
      if (c >= 0x7F) plain = false;
    }
    return end_;
  }

  const char* const end_;
  const std::uint32_t flags_;
  Code fail_code_ = Code::kEnd;
  const char* fail_at_ = nullptr;
  unsigned char fail_char_ = 0;
  const int depth_limit_;
};

inline Token Scan(std::string_view in, std::uint32_t flags, int outer, const char* (Scanner::*fn)(const char*, Kind&)) {
  const char* end = in.data() + in.size();
  Scanner s(end, flags, outer);
  Kind kind = UndefinedKind;
  const char* e = (s.*fn)(in.data(), kind);
  if (!e) return s.Error();
  std::size_t n = static_cast<std::size_t>(e - in.data());
  return {in.substr(0, n), in.substr(n), kind, {}};
}

// The value at the front of in, as decoder{flags, depth}.parseValue(in) scanned it.
inline Token ScanValue(std::string_view in, std::uint32_t flags, int depth = 0) {
  return Scan(in, flags, depth, &Scanner::Value);
}

}  // namespace encoding::json::internal::reference
