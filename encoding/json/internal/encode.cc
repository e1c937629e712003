#include "encoding/json/internal/encode.h"

#include "encoding/json/internal/codec.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include <pthread.h>

#include "base/duration.h"
#include "base/strconv.h"
#include "base/utf8.h"
#include "encoding/json/codec_errors.h"
#include "encoding/json/internal/scan.h"
#include "encoding/json/internal/token.h"

namespace encoding::json::internal {

namespace {

struct RawBuffer {
  std::unique_ptr<char[]> data;
  std::size_t cap = 0;
};
thread_local std::vector<RawBuffer> rawFree;

}  // namespace

Out::Out() {
  RawBuffer b;
  if (!rawFree.empty()) {
    b = std::move(rawFree.back());
    rawFree.pop_back();
  } else {
    b.cap = 4096;
    b.data = std::make_unique_for_overwrite<char[]>(b.cap);
  }
  begin_ = p_ = b.data.release();
  end_ = begin_ + b.cap;
}

Out::~Out() {
  RawBuffer b;
  b.data.reset(begin_);
  b.cap = static_cast<std::size_t>(end_ - begin_);
  // A few idle buffers per thread, none of them huge.
  if (rawFree.size() < 4 && b.cap <= (std::size_t{16} << 20)) rawFree.push_back(std::move(b));
}

void Out::Grow(std::size_t n) {
  std::size_t len = Len();
  std::size_t cap = static_cast<std::size_t>(end_ - begin_);
  std::size_t want = std::max(len + n, cap * 2);
  auto bigger = std::make_unique_for_overwrite<char[]>(want);
  std::memcpy(bigger.get(), begin_, len);
  delete[] begin_;
  begin_ = bigger.release();
  p_ = begin_ + len;
  end_ = begin_ + want;
}

namespace {
thread_local std::vector<std::string> scratchFree;
}

Scratch::Scratch() {
  if (!scratchFree.empty()) {
    s_ = std::move(scratchFree.back());
    scratchFree.pop_back();
  }
}

Scratch::~Scratch() {
  if (s_.capacity() <= 1 << 16 && scratchFree.size() < 16) {
    s_.clear();
    scratchFree.push_back(std::move(s_));
  }
}

namespace {
thread_local std::vector<std::unique_ptr<KeyList>> keyListFree;
}

PooledKeyList::PooledKeyList() {
  if (keyListFree.empty()) {
    list_ = new KeyList();
  } else {
    list_ = keyListFree.back().release();
    keyListFree.pop_back();
  }
}

PooledKeyList::~PooledKeyList() {
  std::unique_ptr<KeyList> l(list_);
  l->items.clear();
  l->arena.clear();
  l->offsets.clear();
  if (keyListFree.size() < 8) keyListFree.push_back(std::move(l));
}

void SortKeys(KeyList& list) {
  if (!list.offsets.empty()) {
    for (std::size_t i = 0; i < list.items.size(); ++i) list.items[i].key = list.arena.data() + list.offsets[i];
  }
  std::sort(list.items.begin(), list.items.end(), [](const KeyList::Item& a, const KeyList::Item& b) {
    return std::string_view(a.key, a.len) < std::string_view(b.key, b.len);
  });
}

const char* StackFloor() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return nullptr;
  void* addr = nullptr;
  std::size_t size = 0;
  int rc = pthread_attr_getstack(&attr, &addr, &size);
  pthread_attr_destroy(&attr);
  if (rc != 0 || addr == nullptr) return nullptr;
  std::size_t margin = std::min<std::size_t>(256 * 1024, size / 4);
  return static_cast<const char*>(addr) + margin;
}

bool Enc::DepthFailure() {
  --depth;
  return Fail(base::Make<UnsupportedValueError>("", "exceeded max depth"));
}

base::Error UnsupportedType(std::string_view typeText) {
  return base::Make<UnsupportedTypeError>(std::string(typeText));
}

base::Error CycleError(std::string_view typeText) {
  return base::Make<UnsupportedValueError>("", "encountered a cycle via " + std::string(typeText));
}

namespace {

// The escape of each ASCII byte, padded to 8 bytes so that one fixed-size copy writes
// it: two characters for '"', '\\' and the usual control characters, \\u00XX for the
// others. Only the bytes that need an escape are ever looked up.
struct ASCIIEscape {
  char text[7];
  std::uint8_t len;
};
constexpr auto kASCIIEscapes = [] {
  std::array<ASCIIEscape, 128> t{};
  constexpr char hex[] = "0123456789abcdef";
  for (std::size_t c = 0; c < t.size(); ++c) {
    ASCIIEscape& e = t[c];
    char two = c == '"' ? '"' : c == '\\' ? '\\' : c == '\n' ? 'n' : c == '\r' ? 'r' : c == '\t' ? 't' : 0;
    e.text[0] = '\\';
    if (two != 0) {
      e.text[1] = two;
      e.len = 2;
    } else {
      e.text[1] = 'u', e.text[2] = '0', e.text[3] = '0', e.text[4] = hex[c >> 4], e.text[5] = hex[c & 0xF];
      e.len = 6;
    }
  }
  return t;
}();

// Writes the escape for one ASCII byte that needs it (8 bytes of room at p); returns its
// length.
inline std::size_t WriteEscape(char* p, unsigned char c) {
  const ASCIIEscape& e = kASCIIEscapes[c];
  std::memcpy(p, &e, 8);
  return e.len;
}

// The length of the prefix of p[0..n) that is valid UTF-8 without U+2028 and U+2029
// (characters a JSON string holds as they are).
std::size_t PlainUTF8Prefix(const char* p, std::size_t n) {
  std::size_t i = 0;
  while ((i = SkipASCII(p, i, n)) < n) {
    base::utf8::Decoded d = base::utf8::DecodeRune(std::string_view(p + i, n - i));
    if (base::utf8::Invalid(d) || d.rune == 0x2028 || d.rune == 0x2029) return i;
    i += d.size;
  }
  return n;
}

template <class Sink>
void EscapeInto(Sink& o, std::string_view s, bool html, std::size_t from = 0) {
  const char* p = s.data();
  const std::size_t n = s.size();
  std::size_t start = 0;     // first byte not yet copied
  std::size_t i = from;      // first byte not yet looked at (those before need no escape)
  std::size_t plainEnd = 0;  // bytes of 0x80 and up before this are plain UTF-8
  while (i < n) {
    std::size_t j;
    if (i < plainEnd) {
      j = Scan(p, i, plainEnd, EscapeASCIIBytes{html});
      if (j == plainEnd) {
        i = plainEnd;
        continue;
      }
    } else {
      j = Scan(p, i, n, EscapeBytes{html});
      if (j >= n) break;
    }
    auto c = static_cast<unsigned char>(p[j]);
    std::size_t consumed = 1;
    const char* esc;
    char buf[8];
    std::size_t escLen;
    if (c >= 0x80) {
      if (std::size_t good = PlainUTF8Prefix(p + j, n - j)) {
        plainEnd = j + good;
        i = j;
        continue;
      }
      base::utf8::Decoded d = base::utf8::DecodeRune(std::string_view(p + j, n - j));
      if (base::utf8::Invalid(d)) {
        esc = "\\ufffd";
      } else {
        esc = d.rune == 0x2028 ? "\\u2028" : "\\u2029";
        consumed = 3;
      }
      escLen = 6;
    } else {
      escLen = WriteEscape(buf, c);
      esc = buf;
    }
    o.Append(p + start, j - start);
    o.Append(esc, escLen);
    i = start = j + consumed;
  }
  o.Append(p + start, n - start);
}

struct StringSink {
  std::string* s;
  void Append(const char* d, std::size_t n) { s->append(d, n); }
};

#if defined(__SSE2__)
// Writes the characters of 0x80 and up from p[i] on, up to a byte below 0x80 or the
// first character that starts at or after stop: valid UTF-8 as it is, U+2028 and U+2029
// escaped, each byte of an invalid sequence as U+FFFD. Returns where it stopped.
std::size_t WriteNonASCII(char*& dst, const char* p, std::size_t i, std::size_t n, std::size_t stop) {
  std::size_t plain = i;  // first byte of the run that is written as it is
  while (i < stop && static_cast<unsigned char>(p[i]) >= 0x80) {
    base::utf8::Decoded d = base::utf8::DecodeRune(std::string_view(p + i, n - i));
    const bool invalid = base::utf8::Invalid(d);
    if (!invalid && d.rune != 0x2028 && d.rune != 0x2029) {
      i += d.size;
      continue;
    }
    Out::CopySmall(dst, p + plain, i - plain);
    dst += i - plain;
    std::memcpy(dst, invalid ? "\\ufffd" : d.rune == 0x2028 ? "\\u2028" : "\\u2029", 6);
    dst += 6;
    i += invalid ? 1 : 3;
    plain = i;
  }
  Out::CopySmall(dst, p + plain, i - plain);
  dst += i - plain;
  return i;
}

// Input bytes escaped per room reservation: each writes at most 6 bytes, so the room
// asked for stays small however long the string is.
constexpr std::size_t kEscapeChunk = 1024;
// Beyond 6 per input byte: the step that crosses the chunk's end (up to 16 bytes as they
// are) and the 16-byte store of a block that is only partly kept.
constexpr std::size_t kEscapeSlack = 48;

// EscapeInto for the encoder's own buffer, in one pass through raw room: each block of
// 16 bytes is stored at once and then searched, and only the bytes before the first one
// that needs attention are kept.
void EscapeIntoOut(Out& o, std::string_view s, bool html, std::size_t from) {
  const char* p = s.data();
  const std::size_t n = s.size();
  const EscapeBytes special{html};
  o.Append(p, from);
  std::size_t i = from;
  while (i < n) {
    const std::size_t stop = std::min(n, i + kEscapeChunk);
    char* const begin = o.Reserve(6 * (stop - i) + kEscapeSlack);
    char* dst = begin;
    while (i < stop) {
      if (n - i >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
        const auto m = static_cast<unsigned>(special.Block(v));
        if (m == 0) {
          i += 16;
          dst += 16;
          continue;
        }
        const auto k = static_cast<std::size_t>(__builtin_ctz(m));
        i += k;
        dst += k;
      } else {
        const std::size_t j = Scan(p, i, n, special);
        Out::CopySmall(dst, p + i, j - i);
        dst += j - i;
        i = j;
        if (i == n) break;
      }
      const auto c = static_cast<unsigned char>(p[i]);
      if (c < 0x80) {
        dst += WriteEscape(dst, c);
        ++i;
      } else {
        i = WriteNonASCII(dst, p, i, n, stop);
      }
    }
    o.Advance(static_cast<std::size_t>(dst - begin));
  }
}
#else
void EscapeIntoOut(Out& o, std::string_view s, bool html, std::size_t from) { EscapeInto(o, s, html, from); }
#endif

}  // namespace

void AppendStringFrom(Out& o, std::string_view s, bool html, std::size_t first) {
  o.Reserve(s.size() + 2);
  o.Put('"');
  EscapeIntoOut(o, s, html, first);
  o.Put('"');
}

void AppendString(std::string& out, std::string_view s, bool html) {
  StringSink sink{&out};
  out.push_back('"');
  EscapeInto(sink, s, html);
  out.push_back('"');
}

bool AppendFloat(Enc& e, double v, int bits) {
  if (std::isnan(v)) return e.Fail(base::Make<UnsupportedValueError>("NaN", "NaN"));
  if (std::isinf(v)) return e.Fail(base::Make<UnsupportedValueError>(v > 0 ? "+Inf" : "-Inf", "inf"));
  // From 2^24 (32 bits) or 2^53 on, every float is an integer that the fixed form of
  // to_chars writes with every digit of its binary value (123456792 for the 32-bit
  // 123456789); the shortest digits that read back, then zeros, are written instead.
  bool beyondExact;
  bool expForm;
  if (bits == 32) {
    float a = std::fabs(static_cast<float>(v));
    expForm = a != 0 && (a < 1e-6f || a >= 1e21f);
    beyondExact = !expForm && a >= 0x1p24f;
  } else {
    double a = std::fabs(v);
    expForm = a != 0 && (a < 1e-6 || a >= 1e21);
    beyondExact = !expForm && a >= 0x1p53;
  }
  if (beyondExact) {
    std::string text;
    base::AppendFloat(text, v, 'f', -1, bits);
    e.out.Append(text);
    return true;
  }
  char* p = e.out.Reserve(48);
  const auto format = expForm ? std::chars_format::scientific : std::chars_format::fixed;
  std::to_chars_result r = bits == 32 ? std::to_chars(p, p + 48, static_cast<float>(v), format)
                                      : std::to_chars(p, p + 48, v, format);
  auto n = static_cast<std::size_t>(r.ptr - p);
  // 1e-07 -> 1e-7, as the shortest exponent form is written.
  if (expForm && n >= 4 && p[n - 4] == 'e' && p[n - 3] == '-' && p[n - 2] == '0') {
    p[n - 2] = p[n - 1];
    --n;
  }
  e.out.Advance(n);
  return true;
}

bool AppendNumber(Enc& e, const Number& num) {
  const std::string& s = num.String();
  if (s.empty()) {
    e.out.Put('0');
    return true;
  }
  decoder d;
  Token t = d.parseNumber(s);
  if (t.err) return e.Fail(t.err);
  e.out.Append(t.value);
  return true;
}

namespace {

bool NeedsCompacting(std::string_view s) {
  for (char c : s) {
    switch (c) {
      case ' ':
      case '\t':
      case '\n':
      case '\r':
      case '<':
      case '>':
      case '&':
      case '\xE2':
        return true;
      default:
        break;
    }
  }
  return false;
}

void AppendJSONText(Enc& e, std::string_view v) {
  if (e.html() && NeedsCompacting(v)) {
    Scratch tmp;
    AppendCompactEscapeHTML(*tmp.get(), v);
    e.out.Append(*tmp.get());
  } else {
    e.out.Append(v);
  }
}

}  // namespace

bool AppendRawMessage(Enc& e, const RawMessage& m) {
  if (m.IsNull()) {
    e.out.Literal("null");
    return true;
  }
  std::string_view v = m.str();
  if ((e.flags & AppendTrustRawMessage) == 0) {
    decoder d;
    Token t = d.parseValue(v);
    if (t.err) return e.Fail(base::Make<UnsupportedValueError>(m.str(), t.err.Text()));
    v = t.value;
  }
  AppendJSONText(e, v);
  return true;
}

bool AppendJSONHookOutput(Enc& e, std::string_view text, std::string_view typeText) {
  decoder d;
  d.flags = internalParseFlags(text);
  Token t = d.parseValue(SkipSpaces(text));
  base::Error err = t.err;
  if (!err) {
    std::string_view rest = SkipSpaces(t.rest);
    if (!rest.empty()) err = afterTopLevelError(rest);
  }
  if (err) return e.Fail(base::Make<MarshalerError>(std::string(typeText), err));
  AppendJSONText(e, t.value);
  return true;
}

void WrapInString(Enc& e, std::size_t start) {
  std::string_view text = e.out.Since(start);
  if (FindEscape(text.data(), text.size(), e.html()) == text.size()) {
    // Nothing to escape: shift right by one for the opening quote.
    std::size_t n = text.size();
    char* p = e.out.Reserve(2) - n;
    std::memmove(p + 1, p, n);
    p[0] = '"';
    p[n + 1] = '"';
    e.out.Advance(2);
    return;
  }
  Scratch tmp;
  tmp.get()->assign(text);
  e.out.Truncate(start);
  AppendString(e.out, *tmp.get(), e.html());
}

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

void AppendBytes(Out& o, const unsigned char* data, std::size_t n) {
  std::size_t encLen = (n + 2) / 3 * 4;
  char* p = o.Reserve(encLen + 2);
  *p++ = '"';
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    std::uint32_t v = std::uint32_t{data[i]} << 16 | std::uint32_t{data[i + 1]} << 8 | data[i + 2];
    p[0] = kBase64[v >> 18];
    p[1] = kBase64[(v >> 12) & 63];
    p[2] = kBase64[(v >> 6) & 63];
    p[3] = kBase64[v & 63];
    p += 4;
  }
  if (i < n) {
    std::uint32_t v = std::uint32_t{data[i]} << 16;
    if (i + 1 < n) v |= std::uint32_t{data[i + 1]} << 8;
    p[0] = kBase64[v >> 18];
    p[1] = kBase64[(v >> 12) & 63];
    p[2] = i + 1 < n ? kBase64[(v >> 6) & 63] : '=';
    p[3] = '=';
    p += 4;
  }
  *p++ = '"';
  o.Advance(encLen + 2);
}

void AppendDuration(Out& o, std::chrono::nanoseconds d) {
  std::string s;
  base::AppendDuration(s, d);
  o.Put('"');
  o.Append(s);
  o.Put('"');
}

void AppendTime(Out& o, const base::Time& t) {
  o.Put('"');
  o.Append(t.FormatRFC3339Nano());
  o.Put('"');
}

void AppendCompactEscapeHTML(std::string& dst, std::string_view src) {
  bool inString = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < src.size(); ++i) {
    char c = src[i];
    if (inString) {
      switch (c) {
        case '\\':
          ++i;  // the next byte is copied unchanged
          continue;
        case '"':
          inString = false;
          continue;
        case '<':
        case '>':
        case '&':
          dst.append(src, start, i - start);
          dst.append(c == '<' ? "\\u003c" : c == '>' ? "\\u003e" : "\\u0026");
          start = i + 1;
          continue;
        case '\xE2':
          if (i + 2 < src.size() && src[i + 1] == '\x80' && (src[i + 2] == '\xA8' || src[i + 2] == '\xA9')) {
            dst.append(src, start, i - start);
            dst.append(src[i + 2] == '\xA8' ? "\\u2028" : "\\u2029");
            i += 2;
            start = i + 1;
          }
          continue;
        default:
          continue;
      }
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        dst.append(src, start, i - start);
        start = i + 1;
        break;
      default:
        break;
    }
  }
  if (start < src.size()) dst.append(src, start, src.size() - start);
}

}  // namespace encoding::json::internal
