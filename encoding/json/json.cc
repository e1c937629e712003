#include "encoding/json/json.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/attributes.h"
#include "encoding/json/internal/scan.h"
#include "encoding/json/internal/token.h"
#include "simd/cpu/cpu.h"
#include "simd/cpu/kernel.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace encoding::json {

using internal::decoder;
using internal::SkipSpaces;
using internal::Token;

namespace internal {

base::Error OutOfMemory(std::size_t size) noexcept {
  return base::OutOfMemoryError(
      [&] { return base::Errorf("json: decoding a value of {} bytes: {}", size, base::Wrap(base::ErrOutOfMemory())); });
}

base::Error FinishUnmarshal(std::string_view rest, base::Error err) {
  if (rest.empty() || base::Exactly<SyntaxError>(err)) return err;
  return afterTopLevelError(rest);
}

base::Result<std::string_view> InvalidTarget(std::string_view in, std::uint32_t flags, std::string type) {
  decoder d;
  d.flags = flags;
  Token t = d.parseValue(in);
  if (t.err) return {t.rest, t.err};
  return {SkipSpaces(t.rest), base::Make<InvalidUnmarshalError>(std::move(type))};
}

}  // namespace internal

base::Error Unmarshal(std::string_view data, std::nullptr_t) {
  auto [rest, err] = internal::InvalidTarget(SkipSpaces(data), 0, "");
  return internal::FinishUnmarshal(rest, std::move(err));
}

bool Valid(std::string_view data) {
  decoder d;
  Token t = d.parseValue(SkipSpaces(data));
  return !t.err && SkipSpaces(t.rest).empty();
}

void Indent(std::string* dst, std::string_view src, std::string_view prefix, std::string_view indent) {
  int depth = 0;
  bool needIndent = false;  // an opening bracket waits for its first element
  auto newline = [&] {
    dst->push_back('\n');
    dst->append(prefix);
    for (int i = 0; i < depth; ++i) dst->append(indent);
  };
  for (std::size_t i = 0; i < src.size(); ++i) {
    char c = src[i];
    if (internal::IsSpace(c)) continue;
    if (needIndent && c != ']' && c != '}') {
      needIndent = false;
      ++depth;
      newline();
    }
    switch (c) {
      case '"': {
        std::size_t j = i + 1;
        while (j < src.size() && src[j] != '"') j += src[j] == '\\' ? 2 : 1;
        j = std::min(j + 1, src.size());
        dst->append(src, i, j - i);
        i = j - 1;
        break;
      }
      case '[':
      case '{':
        dst->push_back(c);
        needIndent = true;
        break;
      case ',':
        dst->push_back(c);
        newline();
        break;
      case ':':
        dst->append(": ");
        break;
      case ']':
      case '}':
        if (needIndent) {
          needIndent = false;  // empty: stays [] or {}
        } else {
          --depth;
          newline();
        }
        dst->push_back(c);
        break;
      default:
        dst->push_back(c);
        break;
    }
  }
}

namespace {

bool IsScalarByte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '+' || c == '.';
}

bool IsQuoteOrBracket(char c) { return internal::QuoteOrBracketBytes{}.Byte(static_cast<unsigned char>(c)); }

constexpr std::size_t kLookBlock = 64;

// Bit i stands for byte i of a block of 64.
struct BlockMasks {
  std::uint64_t quote = 0, backslash = 0, open = 0, close = 0;
};

BlockMasks MasksOf(const char* p) {
  BlockMasks m;
#if defined(__SSE2__)
  for (int j = 0; j < 4; ++j) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * j));
    // Setting bit 5 takes '[' to '{' and ']' to '}', and no other byte to either.
    const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
    auto bits = [&](__m128i eq) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(eq))) << (16 * j);
    };
    m.quote |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
    m.backslash |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
    m.open |= bits(_mm_cmpeq_epi8(folded, _mm_set1_epi8('{')));
    m.close |= bits(_mm_cmpeq_epi8(folded, _mm_set1_epi8('}')));
  }
#else
  for (std::size_t i = 0; i < kLookBlock; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    switch (p[i]) {
      case '"':
        m.quote |= bit;
        break;
      case '\\':
        m.backslash |= bit;
        break;
      case '{':
      case '[':
        m.open |= bit;
        break;
      case '}':
      case ']':
        m.close |= bit;
        break;
      default:
        break;
    }
  }
#endif
  return m;
}

#if defined(__x86_64__) || defined(__i386__)
// The same masks from two 32-byte loads, where the processor has AVX2.
TV_AVX2 BlockMasks MasksOfAVX2(const char* p) {
  BlockMasks m;
  for (int j = 0; j < 2; ++j) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * j));
    const __m256i folded = _mm256_or_si256(v, _mm256_set1_epi8(0x20));
    const int shift = 32 * j;
    m.quote |=
        std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('"'))))}
        << shift;
    m.backslash |=
        std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\\'))))}
        << shift;
    m.open |= std::uint64_t{static_cast<std::uint32_t>(
                  _mm256_movemask_epi8(_mm256_cmpeq_epi8(folded, _mm256_set1_epi8('{'))))}
              << shift;
    m.close |= std::uint64_t{static_cast<std::uint32_t>(
                   _mm256_movemask_epi8(_mm256_cmpeq_epi8(folded, _mm256_set1_epi8('}'))))}
               << shift;
  }
  return m;
}
#endif

// The masks of each block from the kernel chosen for the processor.
using MasksOfBlock = BlockMasks (*)(const char*);

MasksOfBlock ChooseMasks() {
#if defined(__x86_64__) || defined(__i386__)
  if ((simd::cpu::X86() & simd::cpu::x86::AVX2) != 0) return &MasksOfAVX2;
#endif
  return &MasksOf;
}

constexpr simd::cpu::Kernel<ChooseMasks> masksOfBlock;

// Bits set in x, without a library call where the compiler may not use the instruction.
std::size_t PopCount(std::uint64_t x) {
#if defined(__POPCNT__)
  return static_cast<std::size_t>(__builtin_popcountll(x));
#else
  x -= (x >> 1) & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<std::size_t>((x * 0x0101010101010101ull) >> 56);
#endif
}

// Values up to this size are parsed at every refill until they are complete, so that
// a malformed one is reported as soon as it is seen; larger ones only once they end.
constexpr std::size_t kParseAlways = 64 * 1024;

// The most asked of one read: a reader that has much at hand at once (a fast stream
// into a large buffer) is still asked again, and can report an ended call, after each
// piece of this size has been looked at.
constexpr std::size_t kReadPiece = 1024 * 1024;

}  // namespace

// Brackets and strings only: whether the value is well formed is the parser's business.
// Inside a container the bytes are looked at in blocks of 64; elsewhere, and where a
// block holds a backslash outside a string, byte by byte.
void Decoder::ValueEnd::Look(const char* p, std::size_t n) {
  std::size_t i = seen;
  while (i < n && !complete) {
    if (!started) {
      i = LookBytes(p, i, i + 1);
    } else if (!scalar && depth > 0 && n - i >= kLookBlock) {
      const std::size_t used = LookBlock(p + i);
      i = used > 0 ? i + used : LookBytes(p, i, i + kLookBlock);
    } else {
      i = LookBytes(p, i, n);
    }
  }
  seen = i;
}

// Most runs between the bytes that matter are short (keys, numbers), so bytes are
// looked at one by one, and a block search takes over for a long run. Returns where it
// stopped: n, or after the value's last byte.
std::size_t Decoder::ValueEnd::LookBytes(const char* p, std::size_t i, std::size_t n) {
  constexpr std::size_t kShortRun = 16;
  while (i < n && !complete) {
    if (inString) {
      if (escaped) {
        escaped = false;
        ++i;
        continue;
      }
      const std::size_t shortEnd = std::min(n, i + kShortRun);
      while (i < shortEnd && p[i] != '"' && p[i] != '\\') ++i;
      if (i == shortEnd) i = internal::FindQuoteOrBackslash(p, i, n);
      if (i == n) break;
      if (p[i] == '\\') {
        escaped = true;
      } else {
        inString = false;
        complete = depth == 0;
      }
      ++i;
      continue;
    }
    const char c = p[i];
    if (!started) {
      started = true;
      if (c == '{' || c == '[') depth = 1;
      else if (c == '"') inString = true;
      else scalar = true;
      ++i;
      continue;
    }
    if (scalar) {
      if (!IsScalarByte(c)) {
        complete = true;  // it ends before c
        break;
      }
      ++i;
      continue;
    }
    const std::size_t shortEnd = std::min(n, i + kShortRun);
    while (i < shortEnd && !IsQuoteOrBracket(p[i])) ++i;
    if (i == shortEnd) i = internal::FindQuoteOrBracket(p, i, n);
    if (i == n) break;
    const char b = p[i];
    if (b == '"') {
      inString = true;
    } else if (b == '{' || b == '[') {
      ++depth;
    } else {
      complete = --depth == 0;
    }
    ++i;
  }
  return i;
}

// The 64 bytes at p, inside a container: the quotes, backslashes and brackets as bit
// masks, the escaped bytes from the backslashes, the bytes inside strings from the
// quotes left, and the depth from the brackets outside strings. Returns 64, or the bytes
// up to and with the value's last one; 0 (and nothing changed) when a backslash stands
// outside a string, where the bytes are looked at one by one.
std::size_t Decoder::ValueEnd::LookBlock(const char* p) {
  const BlockMasks m = masksOfBlock(p);
  // A backslash escapes the next byte unless it is escaped itself.
  std::uint64_t escapedBytes = 0, pending = m.backslash;
  bool carry = false;
  if (escaped) {
    escapedBytes = 1;
    pending &= ~std::uint64_t{1};
  }
  while (pending != 0) {
    const int k = __builtin_ctzll(pending);
    if (k == 63) {
      carry = true;
      break;
    }
    escapedBytes |= std::uint64_t{1} << (k + 1);
    pending &= ~(std::uint64_t{3} << k);
  }
  // Bit i: byte i is inside a string (its opening quote included, the closing one not).
  std::uint64_t inside = internal::PrefixXor(m.quote & ~escapedBytes);
  if (inString) inside = ~inside;
  if ((m.backslash & ~inside) != 0) return 0;
  const std::uint64_t opens = m.open & ~inside, closes = m.close & ~inside;
  const std::size_t closeCount = PopCount(closes);
  if (closeCount < depth) {
    depth = depth + PopCount(opens) - closeCount;
    inString = (inside >> 63) != 0;
    escaped = carry;
    return kLookBlock;
  }
  for (std::uint64_t brackets = opens | closes; brackets != 0; brackets &= brackets - 1) {
    const int k = __builtin_ctzll(brackets);
    if ((opens >> k) & 1) {
      ++depth;
    } else if (--depth == 0) {
      complete = true;
      inString = escaped = false;
      return static_cast<std::size_t>(k) + 1;
    }
  }
  inString = (inside >> 63) != 0;
  escaped = carry;
  return kLookBlock;
}

Decoder::Decoder(base::Reader* r) : r_(r) {}

void Decoder::Reserve(std::size_t n) {
  constexpr std::size_t kMaxReserve = std::size_t{1} << 26;  // an announced size is not trusted further
  if (buf_.capacity() > 0 || n == 0) return;
  // The end of input is seen without growing. Only a hint: without the memory, the
  // buffer grows as the bytes come.
  if (buf_.Reserve(std::min(n, kMaxReserve) + 4096, 0).ok() && n <= kMaxReserve) announced_ = n;
}

// White space in front of a value not yet looked at is consumed.
void Decoder::SkipLeadingSpaces() {
  if (end_.started) return;
  std::string_view rem(buf_.data() + start_, len_ - start_);
  std::size_t spaces = rem.size() - SkipSpaces(rem).size();
  start_ += spaces;
  offset_ += static_cast<std::int64_t>(spaces);
}

// White space in front of the value is consumed; the rest is looked at for its end.
void Decoder::LookAtNewBytes() {
  SkipLeadingSpaces();
  end_.Look(buf_.data() + start_, len_ - start_);
}

base::Result<std::string_view> Decoder::readValue() {
  while (true) {
    if (start_ < len_) {
      // All the announced bytes in: parsed as they are, once; looked at from then on.
      const bool whole = announced_ > 0 && read_ >= announced_ && !wholeTried_;
      if (whole) {
        SkipLeadingSpaces();
        wholeTried_ = true;
      } else {
        LookAtNewBytes();
      }
      std::string_view rem(buf_.data() + start_, len_ - start_);
      const bool streamEnded = readErr_.Is(base::ErrEOF());
      if (whole || end_.complete || rem.size() <= kParseAlways || streamEnded || !endTrusted_) {
        if (scanFlagsStale_) {
          scanFlags_ = flags_ | internal::internalParseFlags(rem);
          scanFlagsStale_ = false;
        }
        decoder d;
        d.flags = scanFlags_;
        Token t = d.parseValue(rem);
        if (!t.err) {
          // A number that ends with the bytes held may go on in the stream: read first.
          bool mayContinue = internal::ClassOf(t.kind) == internal::NumberClass && t.rest.empty() && !readErr_;
          if (!mayContinue) {
            std::string_view after = SkipSpaces(t.rest);
            std::size_t used = rem.size() - after.size();
            start_ += used;
            offset_ += static_cast<std::int64_t>(used);
            end_ = ValueEnd();
            wholeTried_ = false;
            return t.value;
          }
        } else if (!t.rest.empty()) {
          return t.err;  // malformed: the same error on every later call
        } else if (end_.complete) {
          endTrusted_ = false;  // the parser wants more where the value seemed to end
        }
      }
    }
    if (readErr_) {
      if (readErr_.Is(base::ErrEOF()) && start_ < len_) return base::ErrUnexpectedEOF();
      return readErr_;
    }
    Refill();
  }
}

// Moves the unread bytes to the front, makes at least 4096 bytes of room and reads into
// all of it, looking at each piece as it comes; stops early once a value is complete,
// or once the announced bytes are all in.
// A read error, or memory that cannot be had, is held from then on.
void Decoder::Refill() {
  const std::size_t held = len_ - start_;
  if (start_ > 0) std::memmove(buf_.data(), buf_.data() + start_, held);
  len_ = held;
  start_ = 0;
  if (buf_.capacity() - len_ < 4096) {
    std::size_t want = buf_.capacity() == 0 ? 32768 : buf_.Grown();
    if (base::Error err = buf_.Reserve(want, len_)) {
      readErr_ = base::OutOfMemoryError(
          [&] { return base::Errorf("json: reading a value of more than {} bytes: {}", len_, base::Wrap(err)); });
      return;
    }
  }
  int empty = 0;
  while (len_ < buf_.capacity() && !(end_.complete && endTrusted_)) {
    auto [n, err] = r_->Read(buf_.data() + len_, std::min(buf_.capacity() - len_, kReadPiece));
    len_ += n;
    read_ += n;
    // The announced bytes are read before any is looked at, then parsed whole.
    const bool holding = announced_ > 0 && !wholeTried_;
    if (n > 0) {
      scanFlagsStale_ = true;
      if (!holding) LookAtNewBytes();
    }
    if (err) {
      readErr_ = err.Is(base::ErrUnexpectedEOF()) ? base::ErrEOF() : err;
      return;
    }
    if (n == 0 && ++empty >= 100) {
      readErr_ = base::ErrNoProgress();
      return;
    }
    if (holding && read_ >= announced_) return;
  }
}

}  // namespace encoding::json
