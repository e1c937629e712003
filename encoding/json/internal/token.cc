#include "encoding/json/internal/token.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "base/attributes.h"
#include "base/coding.h"
#include "base/decimal.h"
#include "base/hex.h"
#include "base/quote.h"
#include "base/utf8.h"
#include "simd/ascii/ascii.h"
#include "simd/cpu/cpu.h"
#include "simd/cpu/kernel.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

// The word scans below read 8 bytes as one integer and need to know which end holds
// the first byte.
static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "could not determine endianness");

namespace encoding::json::internal {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHigh = 0x8080808080808080ull;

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
  kEnd,         // unexpected end of JSON input
  kValueStart,  // invalid character '%c' looking for beginning of value
  kNullToken,
  kTrueToken,
  kFalseToken,
  kSignNoValue,      // missing number value after sign
  kDigitGot,         // expected digit but got '%c'
  kDecimalMissing,   // expected decimal part after '.'
  kDigitFound,       // expected digit but found '%c'
  kExponentMissing,  // missing exponent in number
  kStringStart,
  kStringEnd,
  kEscape,  // invalid character '%c' in string escape code
  kUnicodeShort,
  kUnicodeHex,  // parsing unicode code point: <hex error>
  kUnicodeInvalid,
  kArrayStart,
  kArrayClose,  // missing closing ']' after array value
  kArrayComma,
  kArrayTrailing,
  kObjectStart,
  kObjectEmpty,  // cannot decode object from empty input
  kObjectComma,
  kObjectTrailing,
  kKeyEnd,  // unexpected EOF after object field key
  kColon,
  kDepth,
};

// Failures caused by running out of input: their rest is empty.
bool AtEnd(Code c) {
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

std::string HexDigitError(std::string_view four, unsigned char c) {
  return makeSyntaxError(four, "expected hexadecimal digit but found '" + CharText(static_cast<char>(c)) + "'").Text();
}

std::string MessageOf(Code code, unsigned char c, const char* at) {
  auto ch = [&] { return CharText(static_cast<char>(c)); };
  switch (code) {
    case Code::kEnd:
      return "unexpected end of JSON input";
    case Code::kValueStart:
      return "invalid character '" + ch() + "' looking for beginning of value";
    case Code::kNullToken:
      return "expected 'null' but found invalid token";
    case Code::kTrueToken:
      return "expected 'true' but found invalid token";
    case Code::kFalseToken:
      return "expected 'false' but found invalid token";
    case Code::kSignNoValue:
      return "missing number value after sign";
    case Code::kDigitGot:
      return "expected digit but got '" + ch() + "'";
    case Code::kDecimalMissing:
      return "expected decimal part after '.'";
    case Code::kDigitFound:
      return "expected digit but found '" + ch() + "'";
    case Code::kExponentMissing:
      return "missing exponent in number";
    case Code::kStringStart:
      return "expected '\"' at the beginning of a string value";
    case Code::kStringEnd:
      return "missing '\"' at the end of a string value";
    case Code::kEscape:
      return "invalid character '" + ch() + "' in string escape code";
    case Code::kUnicodeShort:
      return "unicode code point must have at least 4 characters";
    case Code::kUnicodeHex:
      return "parsing unicode code point: " + HexDigitError(std::string_view(at, 4), c);
    case Code::kUnicodeInvalid:
      return "invalid unicode code point";
    case Code::kArrayStart:
      return "expected '[' at the beginning of array value";
    case Code::kArrayClose:
      return "missing closing ']' after array value";
    case Code::kArrayComma:
      return "expected ',' after array element but found '" + ch() + "'";
    case Code::kArrayTrailing:
      return "unexpected trailing comma after array element";
    case Code::kObjectStart:
      return "expected '{' at the beginning of an object value";
    case Code::kObjectEmpty:
      return "cannot decode object from empty input";
    case Code::kObjectComma:
      return "expected ',' after object field value but found '" + ch() + "'";
    case Code::kObjectTrailing:
      return "unexpected trailing comma after object field";
    case Code::kKeyEnd:
      return "unexpected EOF after object field key";
    case Code::kColon:
      return "expected ':' after object field key but found '" + ch() + "'";
    case Code::kDepth:
      return "exceeded max depth";
  }
  return "unknown error";
}

// The vector pass over containers: 64 bytes at a time, the bytes are classified into
// bit masks (bit i: byte i of the block), from which the positions the grammar has to
// look at follow: brackets, commas and colons outside strings, the opening quotes of
// strings and the first bytes of other tokens. String bodies, white space and digit
// runs are then passed over without looking at their bytes one by one.

// What a block's bytes are, before strings are taken into account.
struct RawBits {
  std::uint64_t backslash = 0, quote = 0;
  std::uint64_t op = 0;       // '[' ']' '{' '}' ',' ':' (and the control bytes 0x0C, 0x1A)
  std::uint64_t space = 0;    // ' ' '\t' '\n' '\r'
  std::uint64_t control = 0;  // below 0x20
  std::uint64_t digit = 0;
};

// Bits of the bytes that an odd run of backslashes escapes; carry: whether the first
// byte of the next block is escaped.
inline std::uint64_t EscapedBytes(std::uint64_t backslash, std::uint64_t& carry) {
  constexpr std::uint64_t kEven = 0x5555555555555555ull;
  backslash &= ~carry;
  std::uint64_t follows = backslash << 1 | carry;
  std::uint64_t oddStarts = backslash & ~kEven & ~follows;
  std::uint64_t evenRuns;
  carry = __builtin_add_overflow(oddStarts, backslash, &evenRuns);
  return (kEven ^ (evenRuns << 1)) & follows;
}

// Classified blocks of a stretch of input, strings resolved: bit i of word j is byte
// 64 j + i.
struct Chunk {
  static constexpr int kBlocks = 16;
  std::uint64_t structural[kBlocks];  // the positions the grammar looks at
  std::uint64_t scalar[kBlocks];      // bytes of tokens other than strings (and stray bytes)
  std::uint64_t digit[kBlocks];
  std::uint64_t escaped[kBlocks];  // bytes after an escaping backslash (with kStrings)
  std::uint64_t bad[kBlocks];      // control bytes inside strings (with kStrings)
};

// What one block passes to the next.
struct Carry {
  std::uint64_t escaped = 0;   // 1: the next block's first byte is escaped
  std::uint64_t inString = 0;  // all ones: the block ended inside a string
  std::uint64_t scalar = 0;    // 1: the block ended inside a token
};

// The input classified so far: a chunk of blocks from start.
struct Blocks {
  const char* start = nullptr;    // the chunk's first block
  int count = 0;                  // blocks in the chunk
  int grow = 1;                   // blocks to classify next: few at first, for short values
  int firstBad = Chunk::kBlocks;  // the chunk's first block holding an error, if any
  std::uint64_t badBits = 0;      // the errors of that block
  Carry carry;
  Chunk chunk;
};

// Block j of the chunk from its raw bits. kStrings: escapes and control bytes are looked
// for (else the input's hints say there are none).
template <bool kStrings>
TV_ALWAYS_INLINE void Resolve(const RawBits& r, Chunk& out, int j, Carry& c) {
  std::uint64_t quote = r.quote;
  if constexpr (kStrings) {
    std::uint64_t escaped = 0;
    if (r.backslash | c.escaped) {
      escaped = EscapedBytes(r.backslash, c.escaped);
      quote &= ~escaped;
    }
    out.escaped[j] = escaped;
  }
  // The bits of string bodies: from an opening quote up to (not including) its closing one.
  std::uint64_t inString = PrefixXor(quote) ^ c.inString;
  c.inString = static_cast<std::uint64_t>(static_cast<std::int64_t>(inString) >> 63);
  std::uint64_t scalar = ~(r.op | r.space | quote | inString);
  std::uint64_t starts = scalar & ~(scalar << 1 | c.scalar);
  c.scalar = scalar >> 63;
  out.structural[j] = (r.op & ~inString) | (quote & inString) | starts;
  out.scalar[j] = scalar;
  out.digit[j] = r.digit;
  if constexpr (kStrings) out.bad[j] = r.control & inString;
}

#if defined(__x86_64__)
TV_AVX2_INLINE std::uint64_t Bits(__m256i lo, __m256i hi) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(lo)) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hi))) << 32;
}

TV_AVX2_INLINE __m256i OpBytes(__m256i v) {
  // Setting bit 5 takes '[' to '{' and ']' to '}'; the table holds, by low nibble, the
  // one folded byte that it may be (pshufb gives 0 for bytes of 0x80 and up).
  const __m256i table = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ':', '{', ',', '}', 0, 0,  //
                                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ':', '{', ',', '}', 0, 0);
  __m256i f = _mm256_or_si256(v, _mm256_set1_epi8(0x20));
  return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, f), f);
}

TV_AVX2_INLINE __m256i SpaceBytes(__m256i v) {
  const __m256i table = _mm256_setr_epi8(' ', 0, 0, 0, 0, 0, 0, 0, 0, '\t', '\n', 0, 0, '\r', 0, 0,  //
                                         ' ', 0, 0, 0, 0, 0, 0, 0, 0, '\t', '\n', 0, 0, '\r', 0, 0);
  return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, v), v);
}

// Unsigned v <= n.
TV_AVX2_INLINE __m256i AtMost(__m256i v, char n) {
  return _mm256_cmpeq_epi8(_mm256_min_epu8(v, _mm256_set1_epi8(n)), v);
}

// Classifies n blocks from p into the chunk.
template <bool kStrings>
TV_AVX2 void ClassifyAVX2(const char* p, int n, Chunk& out, Carry& c) {
  for (int j = 0; j < n; ++j, p += 64) {
    __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i zero = _mm256_set1_epi8('0');
    RawBits r;
    r.quote = Bits(_mm256_cmpeq_epi8(lo, _mm256_set1_epi8('"')), _mm256_cmpeq_epi8(hi, _mm256_set1_epi8('"')));
    r.op = Bits(OpBytes(lo), OpBytes(hi));
    r.space = Bits(SpaceBytes(lo), SpaceBytes(hi));
    r.digit = Bits(AtMost(_mm256_sub_epi8(lo, zero), 9), AtMost(_mm256_sub_epi8(hi, zero), 9));
    if constexpr (kStrings) {
      const __m256i bs = _mm256_set1_epi8('\\');
      r.backslash = Bits(_mm256_cmpeq_epi8(lo, bs), _mm256_cmpeq_epi8(hi, bs));
      r.control = Bits(AtMost(lo, 0x1F), AtMost(hi, 0x1F));
    }
    Resolve<kStrings>(r, out, j, c);
  }
}
#endif

#if defined(__SSE2__)
inline std::uint64_t Bits16(__m128i a, __m128i b, __m128i c, __m128i d) {
  return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(a))) |
         static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(b))) << 16 |
         static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(c))) << 32 |
         static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(d))) << 48;
}

template <class F>
inline std::uint64_t Bits16(const __m128i (&v)[4], F f) {
  return Bits16(f(v[0]), f(v[1]), f(v[2]), f(v[3]));
}

template <bool kStrings>
void ClassifySSE2(const char* p, int n, Chunk& out, Carry& c) {
  for (int j = 0; j < n; ++j, p += 64) {
    __m128i v[4];
    for (int i = 0; i < 4; ++i) v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    auto eq = [](__m128i x, char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); };
    auto atMost = [](__m128i x, char n) { return _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(n)), x); };
    RawBits r;
    r.quote = Bits16(v, [&](__m128i x) { return eq(x, '"'); });
    r.op = Bits16(v, [&](__m128i x) {
      __m128i f = _mm_or_si128(x, _mm_set1_epi8(0x20));
      return _mm_or_si128(_mm_or_si128(eq(f, '{'), eq(f, '}')), _mm_or_si128(eq(x, ','), eq(x, ':')));
    });
    r.space = Bits16(v, [&](__m128i x) {
      return _mm_or_si128(_mm_or_si128(eq(x, ' '), eq(x, '\t')), _mm_or_si128(eq(x, '\n'), eq(x, '\r')));
    });
    r.digit = Bits16(v, [&](__m128i x) { return atMost(_mm_sub_epi8(x, _mm_set1_epi8('0')), 9); });
    if constexpr (kStrings) {
      r.backslash = Bits16(v, [&](__m128i x) { return eq(x, '\\'); });
      r.control = Bits16(v, [&](__m128i x) { return atMost(x, 0x1F); });
    }
    Resolve<kStrings>(r, out, j, c);
  }
}
#endif

// Bytes that may end a token other than a string: white space, '"' and the brackets,
// commas and colons.
constexpr bool IsDelimiter(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '"':
    case '[':
    case ']':
    case '{':
    case '}':
    case ',':
    case ':':
      return true;
    default:
      return false;
  }
}

class Scanner;

// The block-wise scan of a container (Scanner::BlockScan), with the classifiers chosen
// for the processor.
using ContainerScan = const char* (*)(Scanner& s, const char* p, bool plain);
ContainerScan ChooseContainerScan();
constexpr simd::cpu::Kernel<ChooseContainerScan> containerScan;

// The scanner proper: pointers into one input, no allocation, containers handled
// with an explicit bit stack rather than recursion.
class Scanner {
 public:
  // outer: containers the calling decoder has already entered; they count against the
  // same nesting limit as the ones scanned here.
  Scanner(const char* end, std::uint32_t flags, int outer)
      : end_(end),
        flags_(flags),
        depth_limit_(outer < 0           ? kMaxDepth
                     : outer > kMaxDepth ? 0
                                         : kMaxDepth - outer) {}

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

  // From '[' or '{' to its matching bracket: the vector pass when it can tell, else
  // byte by byte (which also finds the error).
  const char* Container(const char* p) {
    if (const char* e = VectorContainer(p)) return e;
    return ByteContainer(p);
  }

  const char* VectorContainer(const char* p) {
    // With both hints the strings hold no escapes and no control bytes (as String
    // trusts them).
    const bool plain = (flags_ & (inputHasNoBackslash | inputIsPrintableASCII)) ==
                       (inputHasNoBackslash | inputIsPrintableASCII);
    return containerScan(*this, p, plain);
  }

  // BlockContainer with the classifier of plain strings or of any strings.
  template <void (*kPlain)(const char*, int, Chunk&, Carry&), void (*kAny)(const char*, int, Chunk&, Carry&)>
  static const char* BlockScan(Scanner& s, const char* p, bool plain) {
    return plain ? s.BlockContainer<false, kPlain>(p) : s.BlockContainer<true, kAny>(p);
  }

  // The block-wise scan of the container at p: the end of the container, or null when
  // the input may be malformed (or a check here is too coarse to tell).
  template <bool kStrings, void (*kClassify)(const char*, int, Chunk&, Carry&)>
  const char* BlockContainer(const char* p) {
    std::uint64_t objects[kMaxDepth / 64 + 1];  // bit d: the container at depth d is an object
    int depth = 0;
    Blocks k;
    Load<kStrings, kClassify>(k, p);
    int j = 0;  // the block of the chunk that s is in
    const char* base = p;
    std::uint64_t bits = k.chunk.structural[0];
    const char* s = p;
    // Moves s to the next position the grammar looks at; returns null when the input
    // ends first, or a block passed over holds an error.
#define TV_NEXT()                                                     \
  do {                                                                \
    while (bits == 0) {                                               \
      if (j == k.firstBad) return nullptr;                            \
      if (++j == k.count) {                                           \
        if (!Load<kStrings, kClassify>(k, base + 64)) return nullptr; \
        j = 0;                                                        \
      }                                                               \
      base = k.start + 64 * j;                                        \
      bits = k.chunk.structural[j];                                   \
    }                                                                 \
    s = base + std::countr_zero(bits);                                \
    bits &= bits - 1;                                                 \
  } while (0)
    // The value at s, then on to label `after` (containers come back there by close).
#define TV_VALUE(after)                                      \
  do {                                                       \
    if (Integer(k, j, s - base, s) || *s == '"') goto after; \
    if (*s == '[' || *s == '{') goto open;                   \
    if (!Atom(s)) return nullptr;                            \
    goto after;                                              \
  } while (0)
    TV_NEXT();
  open:
    if (depth == depth_limit_) return nullptr;
    if (*s == '{') {
      objects[depth >> 6] |= 1ull << (depth & 63);
      ++depth;
      TV_NEXT();
      if (*s == '}') goto close;
      goto key;
    }
    objects[depth >> 6] &= ~(1ull << (depth & 63));
    ++depth;
    TV_NEXT();
    if (*s == ']') goto close;
  element:
    TV_VALUE(afterElement);
  afterElement:
    TV_NEXT();
    if (*s == ',') {
      TV_NEXT();
      goto element;
    }
    if (*s == ']') goto close;
    return nullptr;
  key:
    if (*s != '"') return nullptr;
    TV_NEXT();
    if (*s != ':') return nullptr;
    TV_NEXT();
    TV_VALUE(afterMember);
  afterMember:
    TV_NEXT();
    if (*s == ',') {
      TV_NEXT();
      goto key;
    }
    if (*s == '}') goto close;
    return nullptr;
  close:
    if (--depth == 0) {
      if (j == k.firstBad && (k.badBits & ((2ull << (s - base)) - 1))) return nullptr;
      return s + 1;
    }
    if (objects[(depth - 1) >> 6] >> ((depth - 1) & 63) & 1) goto afterMember;
    goto afterElement;
#undef TV_VALUE
#undef TV_NEXT
  }

  // From '[' or '{' to its matching bracket, byte by byte.
  const char* ByteContainer(const char* p) {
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

  // Classifies the blocks from `from` as the next chunk: whole blocks while they last,
  // then the short last one from a copy padded with spaces. False at the end of input.
  template <bool kStrings, void (*kClassify)(const char*, int, Chunk&, Carry&)>
  __attribute__((noinline)) bool Load(Blocks& k, const char* from) const {
    if (from >= end_) return false;
    auto left = static_cast<std::size_t>(end_ - from);
    k.start = from;
    if (left >= 64) {
      k.count = static_cast<int>(std::min<std::size_t>(left / 64, static_cast<std::size_t>(k.grow)));
      kClassify(from, k.count, k.chunk, k.carry);
      k.grow = std::min(2 * k.grow, Chunk::kBlocks);
    } else {
      char padded[64];
      std::memset(padded, ' ', sizeof padded);
      std::memcpy(padded, from, left);
      k.count = 1;
      kClassify(padded, 1, k.chunk, k.carry);
      k.chunk.structural[0] &= (1ull << left) - 1;
    }
    if constexpr (kStrings) FindBad(k);
    return true;
  }

  // The chunk's first block with a control byte inside a string or a malformed escape.
  void FindBad(Blocks& k) const {
    k.firstBad = Chunk::kBlocks;
    for (int j = 0; j < k.count; ++j) {
      std::uint64_t bad = k.chunk.bad[j];
      for (std::uint64_t e = k.chunk.escaped[j]; e; e &= e - 1) {
        const char* q = k.start + 64 * j + std::countr_zero(e);
        if (q >= end_ || (*q == 'u' ? end_ - q <= 4 || Hex4(q + 1) < 0 : SimpleEscape(*q) == 0)) bad |= e & -e;
      }
      if (bad) {
        k.firstBad = j;
        k.badBits = bad;
        return;
      }
    }
  }

  // Whether the token at s (byte i of block j) is an integer that the scan of its bits
  // can vouch for: digits only, no leading zero, ended by a delimiter within this block
  // or the next one of the chunk.
  TV_ALWAYS_INLINE static bool Integer(const Blocks& k, int j, std::ptrdiff_t at, const char* s) {
    if (static_cast<unsigned char>(*s - '0') > 9) return false;
    auto i = static_cast<unsigned>(at);
    auto length = static_cast<unsigned>(std::countr_zero(~(k.chunk.scalar[j] >> i)));
    auto digits = static_cast<unsigned>(std::countr_zero(~(k.chunk.digit[j] >> i)));
    if (length < 64 - i) return digits >= length && (*s != '0' || length == 1);
    if (digits < length || *s == '0' || j + 1 >= k.count) return false;
    auto more = static_cast<unsigned>(std::countr_zero(~k.chunk.scalar[j + 1]));
    return more < 64 && static_cast<unsigned>(std::countr_zero(~k.chunk.digit[j + 1])) >= more;
  }

  // The token other than a string at s: whether it is well formed and white space or
  // a delimiter follows it.
  __attribute__((noinline)) bool Atom(const char* s) {
    Kind k;
    const char* e;
    switch (*s) {
      case 'n':
        e = Null(s, k);
        break;
      case 't':
        e = True(s, k);
        break;
      case 'f':
        e = False(s, k);
        break;
      default:
        if (*s != '-' && !IsDigit(*s)) return false;
        e = Number(s, k);
        break;
    }
    return e && e < end_ && IsDelimiter(*e);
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

ContainerScan ChooseContainerScan() {
#if defined(__x86_64__)
  if (simd::cpu::X86() & simd::cpu::x86::AVX2) return &Scanner::BlockScan<ClassifyAVX2<false>, ClassifyAVX2<true>>;
#endif
#if defined(__SSE2__)
  return &Scanner::BlockScan<ClassifySSE2<false>, ClassifySSE2<true>>;
#else
  return [](Scanner&, const char*, bool) -> const char* { return nullptr; };
#endif
}

Token Scan(std::string_view in, std::uint32_t flags, int outer, const char* (Scanner::*fn)(const char*, Kind&)) {
  const char* end = in.data() + in.size();
  Scanner s(end, flags, outer);
  Kind kind = UndefinedKind;
  const char* e = (s.*fn)(in.data(), kind);
  if (!e) return s.Error();
  std::size_t n = static_cast<std::size_t>(e - in.data());
  return {in.substr(0, n), in.substr(n), kind, {}};
}

// Decodes the content of a scanned string (its escapes known to be well formed).
void Unescape(std::string& out, std::string_view s) {
  std::size_t i = 0;
  for (;;) {
    std::size_t j = s.find('\\', i);
    if (j == std::string_view::npos) {
      AppendCoercedUTF8(out, s.data() + i, s.size() - i);
      return;
    }
    AppendCoercedUTF8(out, s.data() + i, j - i);
    char e = s[j + 1];
    i = j + 2;
    if (e != 'u') {
      out.push_back(SimpleEscape(e));
      continue;
    }
    // The scan has checked the escapes: Hex4 finds four digits.
    auto r = static_cast<char32_t>(Hex4(s.data() + i));
    i += 4;
    if (r >= 0xD800 && r <= 0xDFFF) {
      char32_t pair = 0xFFFD;
      if (s.size() - i >= 2 && s[i] == '\\' && s[i + 1] == 'u') {
        auto lo = static_cast<char32_t>(Hex4(s.data() + i + 2));
        if (r <= 0xDBFF && lo >= 0xDC00 && lo <= 0xDFFF) {
          pair = 0x10000 + ((r - 0xD800) << 10 | (lo - 0xDC00));
          i += 6;
        }
      }
      r = pair;
    }
    base::utf8::AppendRune(out, r);
  }
}

}  // namespace

std::string Excerpt(std::string_view s) {
  if (s.size() < 32) return std::string(s);
  std::string out(s.substr(0, 32));
  out += "...";
  return out;
}

base::Error makeSyntaxError(std::string_view input, std::string_view text) {
  std::string msg = "json: ";
  msg += text;
  msg += ": ";
  msg += Excerpt(input);
  return base::Make<SyntaxError>(std::move(msg));
}

base::Error afterTopLevelError(std::string_view rest) {
  return syntaxError(rest, "invalid character '{}' after top-level value", CharText(rest[0]));
}

base::Error depthError(std::string_view input) { return makeSyntaxError(input, "exceeded max depth"); }

base::Error unmarshalTypeError(std::string_view input, std::string_view type) {
  return base::Make<UnmarshalTypeError>(base::Quote(Excerpt(input)), std::string(type));
}

base::Error overflowError(std::string_view number, std::string_view type) {
  return base::Make<UnmarshalTypeError>("number " + Excerpt(number) + " overflows", std::string(type));
}

Rest objectKeyError(std::string_view input, base::Error err) {
  if (input.empty()) return {input, makeSyntaxError(input, "unexpected end of JSON input")};
  if (base::As<UnmarshalTypeError>(err)) {
    return {input,
            syntaxError(input, "invalid character '{}' looking for beginning of object key", CharText(input[0]))};
  }
  return {input, std::move(err)};
}

std::string prependField(std::string_view key, std::string_view field) {
  std::string out(key);
  if (!field.empty()) {
    out.push_back('.');
    out += field;
  }
  return out;
}

Token decoder::parseValue(std::string_view in) const { return Scan(in, flags, depth, &Scanner::Value); }
Token decoder::parseNumber(std::string_view in) const { return Scan(in, flags, depth, &Scanner::Number); }
Token decoder::parseString(std::string_view in) const { return Scan(in, flags, depth, &Scanner::String); }

Token decoder::parseNull(std::string_view in) const { return Scan(in, flags, depth, &Scanner::Null); }
Token decoder::parseTrue(std::string_view in) const { return Scan(in, flags, depth, &Scanner::True); }
Token decoder::parseFalse(std::string_view in) const { return Scan(in, flags, depth, &Scanner::False); }
Token decoder::parseArray(std::string_view in) const { return Scan(in, flags, depth, &Scanner::Array); }
Token decoder::parseObject(std::string_view in) const { return Scan(in, flags, depth, &Scanner::Object); }

Unquoted decoder::parseStringUnquote(std::string_view in, std::string* buffer) const {
  Unquoted u;
  Token t = parseString(in);
  u.rest = t.rest;
  if (t.err) {
    u.err = std::move(t.err);
    return u;
  }
  std::string_view content = t.value.substr(1, t.value.size() - 2);
  if (t.kind == PlainStringKind) {
    u.view_ = content;
    return u;
  }
  u.fresh = true;
  if (buffer) {
    std::size_t start = buffer->size();
    Unescape(*buffer, content);
    u.view_ = std::string_view(*buffer).substr(start);
  } else {
    u.owned.reserve(content.size());
    Unescape(u.owned, content);
    u.inOwned_ = true;
  }
  return u;
}

UnicodeEscape decoder::parseUnicode(std::string_view in) const {
  if (in.size() < 4) return {0, in.size(), makeSyntaxError(in, "unicode code point must have at least 4 characters")};
  Parsed<std::uint64_t> h = parseUintHex(in.substr(0, 4));
  if (h.err) return {0, 0, makeSyntaxError(in, "parsing unicode code point: " + h.err.Text())};
  if (!h.rest.empty()) return {0, 0, makeSyntaxError(in, "invalid unicode code point")};
  return {static_cast<char32_t>(h.value), 4, {}};
}

Parsed<std::uint64_t> decoder::parseUintHex(std::string_view in) const {
  if (in.empty()) return {0, in, makeSyntaxError(in, "cannot decode hexadecimal value from an empty input")};
  if (HexValue(in[0]) < 0) {
    return {0, in, syntaxError(in, "expected hexadecimal digit but found '{}'", CharText(in[0]))};
  }
  std::uint64_t v = 0;
  std::size_t i = 0;
  for (; i < in.size(); ++i) {
    int d = HexValue(in[i]);
    if (d < 0) break;
    if (v >> 60) return {0, in, makeSyntaxError(in, "hexadecimal value out of range")};
    v = v << 4 | static_cast<unsigned>(d);
  }
  return {v, in.substr(i), {}};
}

namespace {

// Digits of a decimal integer at p, with the magnitude limit of the target; the
// number's full digit run is taken even past an overflow, for the error text.
struct Digits {
  std::uint64_t value = 0;
  const char* end = nullptr;
  bool overflow = false;
};

inline Digits ReadDigits(const char* p, const char* end, std::uint64_t limit) {
  Digits d;
  // Up to 19 digits cannot overflow 64 bits; the limit is checked once at the end.
  std::size_t taken = 0;
  std::uint64_t v = base::decimal::ReadDigits(p, taken, static_cast<std::size_t>(end - p), 19);
  for (p += taken; p < end && IsDigit(*p); ++p) {
    unsigned digit = static_cast<unsigned>(*p - '0');
    if (v > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      d.overflow = true;
    } else {
      v = v * 10 + digit;
    }
  }
  d.value = v;
  d.end = p;
  if (v > limit) d.overflow = true;
  return d;
}

}  // namespace

template <class T>
static Parsed<T> FromRest(Rest r) {
  return {T{}, r.rest, std::move(r.err)};
}

// After the digits: a fraction or exponent makes the number a type error; the
// overflow rule; else the value.
template <class T>
static Parsed<T> FinishInteger(const decoder& d, std::string_view in, const char* digitsStart, const Digits& g,
                               std::string_view type, T value) {
  const char* end = in.data() + in.size();
  if (g.end == digitsStart) return FromRest<T>(d.inputError(in, type));
  if (g.overflow)
    return {T{}, in, overflowError(std::string_view(in.data(), static_cast<std::size_t>(g.end - in.data())), type)};
  if (g.end < end && (*g.end == '.' || (*g.end | 0x20) == 'e')) {
    Token t = d.parseNumber(in);
    if (!t.err) return {T{}, t.rest, unmarshalTypeError(t.value, type)};
    std::size_t upTo = static_cast<std::size_t>(g.end - in.data()) + 1;
    return {T{}, in.substr(upTo), unmarshalTypeError(in.substr(0, upTo), type)};
  }
  return {value, in.substr(static_cast<std::size_t>(g.end - in.data())), {}};
}

static bool LeadingZero(const char* p, const char* end) { return *p == '0' && end - p > 1 && IsDigit(p[1]); }

Parsed<std::int64_t> decoder::parseInt(std::string_view in, std::string_view type) const {
  if (in.empty()) return {0, in, makeSyntaxError(in, "cannot decode integer from an empty input")};
  const char* p = in.data();
  const char* end = p + in.size();
  bool neg = *p == '-';
  if (neg) {
    ++p;
    if (p == end) return {0, in.substr(in.size()), makeSyntaxError(in, "cannot decode integer from '-'")};
  }
  if (LeadingZero(p, end)) return {0, in, makeSyntaxError(in, "invalid leading character '0' in integer")};
  constexpr std::uint64_t kMax = std::uint64_t{1} << 63;
  Digits g = ReadDigits(p, end, neg ? kMax : kMax - 1);
  auto v = static_cast<std::int64_t>(neg ? 0 - g.value : g.value);
  return FinishInteger<std::int64_t>(*this, in, p, g, type, v);
}

Parsed<std::uint64_t> decoder::parseUint(std::string_view in, std::string_view type) const {
  if (in.empty()) return {0, in, makeSyntaxError(in, "cannot decode integer value from an empty input")};
  const char* p = in.data();
  const char* end = p + in.size();
  if (LeadingZero(p, end)) return {0, in, makeSyntaxError(in, "invalid leading character '0' in integer")};
  Digits g = ReadDigits(p, end, std::numeric_limits<std::uint64_t>::max());
  return FinishInteger<std::uint64_t>(*this, in, p, g, type, g.value);
}

Rest decoder::inputError(std::string_view in, std::string_view type) const {
  if (in.empty()) return {in, makeSyntaxError(in, "unexpected end of JSON input")};
  Token t = parseValue(in);
  if (t.err) return {t.rest, std::move(t.err)};
  return {SkipSpaces(t.rest), unmarshalTypeError(in, type)};
}

std::uint32_t internalParseFlags(std::string_view in) {
  const char* p = SkipSpaces(in.data(), in.data() + in.size());
  const char* e = in.data() + in.size();
  while (e > p && IsSpace(e[-1])) --e;
  std::string_view body(p, static_cast<std::size_t>(e - p));
  std::uint32_t flags = 0;
  if (simd::ascii::ValidPrintString(body)) flags |= inputIsPrintableASCII;
  if (body.find('\\') == std::string_view::npos) flags |= inputHasNoBackslash;
  return flags;
}

}  // namespace encoding::json::internal
