#include "encoding/json/json.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace encoding::json {

namespace detail {

std::string_view SkipSpacesOf(std::string_view s) { return skipSpaces(s); }

base::Error OutOfMemory(std::size_t size) {
  return base::Errorf("json: decoding a value of {} bytes: {}", size, base::Wrap(base::ErrOutOfMemory()));
}

base::Error FinishUnmarshal(std::string_view rest, base::Error err) {
  if (rest.empty() || base::Exactly<SyntaxError>(err)) return err;
  return syntaxError(rest, "invalid character '{}' after top-level value", CharText(rest[0]));
}

base::Result<std::string_view> InvalidTarget(std::string_view in, std::uint32_t flags, std::string type) {
  decoder d;
  d.flags = flags;
  Token t = d.parseValue(in);
  if (t.err) return {t.rest, t.err};
  return {skipSpaces(t.rest), base::Make<InvalidUnmarshalError>(std::move(type))};
}

}  // namespace detail

base::Error Unmarshal(std::string_view data, std::nullptr_t) {
  auto [rest, err] = detail::InvalidTarget(skipSpaces(data), 0, "");
  return detail::FinishUnmarshal(rest, std::move(err));
}

bool Valid(std::string_view data) {
  decoder d;
  Token t = d.parseValue(skipSpaces(data));
  return !t.err && skipSpaces(t.rest).empty();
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
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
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
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '+' ||
         c == '.';
}

// The first '"' or '\\' in [p + i, p + n), or n.
std::size_t FindQuoteOrBackslash(const char* p, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
  for (; n - i >= 16; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash));
    if (unsigned m = static_cast<unsigned>(_mm_movemask_epi8(hits))) {
      return i + static_cast<std::size_t>(std::countr_zero(m));
    }
  }
#endif
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  auto zeroBytes = [](std::uint64_t w) { return (w - kOnes) & ~w & kHigh; };
  for (; n - i >= 8; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    if (std::uint64_t m = zeroBytes(w ^ (kOnes * '"')) | zeroBytes(w ^ (kOnes * '\\'))) {
      return i + static_cast<std::size_t>(std::countr_zero(m) / 8);
    }
  }
  while (i < n && p[i] != '"' && p[i] != '\\') ++i;
  return i;
}

// Values up to this size are parsed at every refill until they are complete, so that
// a malformed one is reported as soon as it is seen; larger ones only once they end.
constexpr std::size_t kParseAlways = 64 * 1024;

}  // namespace

// Brackets and strings only: whether the value is well formed is the parser's business.
void Decoder::ValueEnd::Look(const char* p, std::size_t n) {
  std::size_t i = seen;
  while (i < n && !complete) {
    if (inString) {
      if (escaped) {
        escaped = false;
        ++i;
        continue;
      }
      i = FindQuoteOrBackslash(p, i, n);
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
    if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      complete = --depth == 0;
    }
    ++i;
  }
  seen = i;
}

Decoder::Decoder(base::Reader* r) : r_(r) {}

void Decoder::Reserve(std::size_t n) {
  constexpr std::size_t kMaxReserve = std::size_t{1} << 26;  // an announced size is not trusted further
  if (buf_.capacity() > 0 || n == 0) return;
  // The end of input is seen without growing. Only a hint: without the memory, the
  // buffer grows as the bytes come.
  base::Ignore(buf_.Reserve(std::min(n, kMaxReserve) + 4096, 0));
}

// White space in front of the value is consumed; the rest is looked at for its end.
void Decoder::LookAtNewBytes() {
  if (!end_.started) {
    std::string_view rem(buf_.data() + start_, len_ - start_);
    std::size_t spaces = rem.size() - skipSpaces(rem).size();
    start_ += spaces;
    offset_ += static_cast<std::int64_t>(spaces);
  }
  end_.Look(buf_.data() + start_, len_ - start_);
}

base::Result<std::string_view> Decoder::readValue() {
  while (true) {
    if (start_ < len_) {
      LookAtNewBytes();
      std::string_view rem(buf_.data() + start_, len_ - start_);
      const bool streamEnded = readErr_.Is(base::ErrEOF());
      if (end_.complete || rem.size() <= kParseAlways || streamEnded || !endTrusted_) {
        if (scanFlagsStale_) {
          scanFlags_ = flags_ | internalParseFlags(rem);
          scanFlagsStale_ = false;
        }
        decoder d;
        d.flags = scanFlags_;
        Token t = d.parseValue(rem);
        if (!t.err) {
          // A number that ends with the bytes held may go on in the stream: read first.
          bool mayContinue = ClassOf(t.kind) == NumberClass && t.rest.empty() && !readErr_;
          if (!mayContinue) {
            std::string_view after = skipSpaces(t.rest);
            std::size_t used = rem.size() - after.size();
            start_ += used;
            offset_ += static_cast<std::int64_t>(used);
            end_ = ValueEnd();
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
// all of it, looking at each piece as it comes; stops early once a value is complete.
// A read error, or memory that cannot be had, is held from then on.
void Decoder::Refill() {
  const std::size_t held = len_ - start_;
  if (start_ > 0) std::memmove(buf_.data(), buf_.data() + start_, held);
  len_ = held;
  start_ = 0;
  if (buf_.capacity() - len_ < 4096) {
    std::size_t want = buf_.capacity() == 0 ? 32768 : base::ByteBuffer::Grown(buf_.capacity());
    if (base::Error err = buf_.Reserve(want, len_)) {
      readErr_ = base::Errorf("json: reading a value of more than {} bytes: {}", len_, base::Wrap(err));
      return;
    }
  }
  int empty = 0;
  while (len_ < buf_.capacity() && !(end_.complete && endTrusted_)) {
    auto [n, err] = r_->Read(buf_.data() + len_, buf_.capacity() - len_);
    len_ += n;
    if (n > 0) {
      scanFlagsStale_ = true;
      LookAtNewBytes();
    }
    if (err) {
      readErr_ = err.Is(base::ErrUnexpectedEOF()) ? base::ErrEOF() : err;
      return;
    }
    if (n == 0 && ++empty >= 100) {
      readErr_ = base::ErrNoProgress();
      return;
    }
  }
}

}  // namespace encoding::json
