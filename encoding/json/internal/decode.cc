#include "encoding/json/internal/decode.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/duration.h"
#include "base/quote.h"
#include "base/strconv.h"
#include "base/utf8.h"
#include "encoding/iso8601/iso8601.h"
#include "encoding/json/internal/token.h"
#include "encoding/json/value.h"
#include "simd/ascii/ascii.h"
#include "simd/base64/base64.h"
#include "simd/utf8/utf8.h"

namespace encoding::json::internal {

namespace {

bool IsSyntax(const base::Error& e) { return base::Exactly<SyntaxError>(e) != nullptr; }

base::Result<base::Time> ParseTimestamp(std::string_view text) { return iso8601::Parse(text); }

// The tokenizer with this pass's flags and nesting depth.
decoder Tok(const Dec& d) { return decoder{d.flags, d.depth}; }

// Records a failed scan of the value at `at`.
bool ScanFailure(Dec& d, std::string_view at, Token& t) {
  // A scan that stopped at the value's first byte may read differently from the
  // enclosing container (a ']' after a comma is a trailing comma there).
  bool inside = t.rest.empty() || t.rest.data() != at.data();
  return d.Fail(std::move(t.err), inside);
}

}  // namespace

bool DepthFailure(Dec& d, std::string_view in) {
  --d.depth;
  return d.Fail(depthError(in), true);
}

bool InputError(Dec& d, std::string_view& in, std::string_view type) {
  if (in.empty()) return d.Fail(syntaxError(in, "unexpected end of JSON input"));
  Token t = Tok(d).parseValue(in);
  if (t.err) {
    std::string_view at = in;
    in = t.rest;
    return ScanFailure(d, at, t);
  }
  base::Error err = unmarshalTypeError(in, type);
  in = SkipSpaces(t.rest);
  return d.Fail(std::move(err));
}

bool SkipValue(Dec& d, std::string_view& in) {
  Token t = Tok(d).parseValue(in);
  std::string_view at = in;
  in = t.rest;
  if (t.err) return ScanFailure(d, at, t);
  return true;
}

bool ValueTypeError(Dec& d, std::string_view& in, std::string_view type) {
  Token t = Tok(d).parseValue(in);
  std::string_view at = in;
  in = t.rest;
  if (t.err) return ScanFailure(d, at, t);
  return d.Fail(base::Make<UnmarshalTypeError>(std::string(t.value), std::string(type)));
}

namespace {

// Rescans the container at start; true when it is well formed (in is then after it).
bool Rescan(Dec& d, std::string_view start, std::string_view& in) {
  if (d.errScanned) return false;
  Token t = Tok(d).parseValue(start);
  in = t.rest;
  if (t.err) {
    d.Fail(std::move(t.err), true);
    return false;
  }
  return true;
}

}  // namespace

bool FrameFailure(Dec& d, std::string_view start, std::string_view& in) {
  // Well formed after all: the frame's own error stands, with the rest after the value.
  Rescan(d, start, in);
  return false;
}

bool NullKeyFailure(Dec& d, std::string_view& in) {
  return d.Fail(syntaxError(in, "cannot decode object key string from 'null' value"));
}

bool KeyFailure(Dec& d, std::string_view keyStart, std::string_view& in) {
  Rest k = objectKeyError(keyStart, d.err);
  in = k.rest;
  return d.Fail(std::move(k.err));
}

bool ContainerFailure(Dec& d, std::string_view start, std::string_view& in, std::string_view structText,
                      std::string_view key) {
  base::Error elem = d.err;
  if (!Rescan(d, start, in)) return false;
  if (const auto* u = base::Exactly<UnmarshalTypeError>(elem)) {
    std::string strct(structText);
    strct += u->Struct;
    return d.Fail(
        base::Make<UnmarshalTypeError>(u->Value, u->Type, u->Offset, std::move(strct), prependField(key, u->Field)));
  }
  return d.Fail(std::move(elem));
}

bool MapFailure(Dec& d, std::string_view start, std::string_view& in, std::string_view keyText,
                std::string_view valueText, std::string_view key) {
  base::Error elem = d.err;
  if (!Rescan(d, start, in)) return false;
  if (const auto* u = base::Exactly<UnmarshalTypeError>(elem)) {
    std::string strct = "map[";
    strct += keyText;
    strct += ']';
    strct += valueText;
    strct += '{';
    strct += u->Struct;
    strct += '}';
    return d.Fail(
        base::Make<UnmarshalTypeError>(u->Value, u->Type, u->Offset, std::move(strct), prependField(key, u->Field)));
  }
  return d.Fail(std::move(elem));
}

int NextMemberSlow(Dec& d, std::string_view& in, bool first) {
  in = SkipSpaces(in);
  if (first) {
    if (!in.empty() && in[0] == '}') {
      in.remove_prefix(1);
      return 1;
    }
    return 0;
  }
  if (in.empty()) {
    d.Fail(syntaxError(in, "unexpected end of JSON input after object field value"));
    return -1;
  }
  if (in[0] == '}') {
    in.remove_prefix(1);
    return 1;
  }
  if (in[0] != ',') {
    d.Fail(syntaxError(in, "expected ',' after object field value but found '{}'", CharText(in[0])));
    return -1;
  }
  in.remove_prefix(1);
  in = SkipSpaces(in);
  return 0;
}

bool AfterKeySlow(Dec& d, std::string_view& in) {
  in = SkipSpaces(in);
  if (in.empty()) return d.Fail(syntaxError(in, "unexpected end of JSON input after object field key"));
  if (in[0] != ':') {
    return d.Fail(syntaxError(in, "expected ':' after object field key but found '{}'", CharText(in[0])));
  }
  in.remove_prefix(1);
  in = SkipSpaces(in);
  return true;
}

int NextElementSlow(Dec& d, std::string_view& in, bool first) {
  in = SkipSpaces(in);
  if (!in.empty() && in[0] == ']') {
    in.remove_prefix(1);
    return 1;
  }
  if (first) return 0;
  if (in.empty()) {
    d.Fail(syntaxError(in, "unexpected EOF after array element"));
    return -1;
  }
  if (in[0] != ',') {
    d.Fail(syntaxError(in, "expected ',' after array element but found '{}'", CharText(in[0])));
    return -1;
  }
  in.remove_prefix(1);
  in = SkipSpaces(in);
  return 0;
}

bool SkipRemainingElements(Dec& d, std::string_view& in) {
  while (true) {
    in = SkipSpaces(in);
    if (in.empty()) {
      Leave(d);
      return d.Fail(syntaxError(in, "missing closing ']' in array value"));
    }
    if (in[0] == ']') {
      in.remove_prefix(1);
      Leave(d);
      return true;
    }
    if (in[0] == ',') in = SkipSpaces(in.substr(1));
    if (!SkipValue(d, in)) {
      Leave(d);
      return false;
    }
  }
}

bool PlainStringSlow(const Dec& d, std::string_view& in, std::string_view* content, std::size_t* plain) {
  const char* p = in.data() + 1;
  std::size_t n = Scan(p, 0, in.size() - 1, QuoteBackslashControlBytes{});
  const bool valid = d.has(inputIsValidUTF8);
  const std::size_t ascii = valid ? n : SkipASCII(p, 0, n);
  *plain = ascii;
  if (n + 1 >= in.size() || in[n + 1] != '"') return false;
  if (ascii != n && !ValidUTF8(p + ascii, n - ascii)) return false;
  *content = std::string_view(p, n);
  in.remove_prefix(n + 2);
  return true;
}

bool ReadKeySlow(Dec& d, std::string_view& in, std::string_view* key, std::string* buf) {
  buf->clear();
  Unquoted u = Tok(d).parseStringUnquote(in, buf);
  if (u.err) {
    in = u.rest;
    return d.Fail(std::move(u.err));
  }
  *key = u.value();
  in = u.rest;
  return true;
}

namespace {

// The UTF-8 form of a code point below U+110000 that is no surrogate, at dst.
std::size_t EncodeRune(char* dst, char32_t r) {
  if (r < 0x80) {
    dst[0] = static_cast<char>(r);
    return 1;
  }
  if (r < 0x800) {
    dst[0] = static_cast<char>(0xC0 | (r >> 6));
    dst[1] = static_cast<char>(0x80 | (r & 0x3F));
    return 2;
  }
  if (r < 0x10000) {
    dst[0] = static_cast<char>(0xE0 | (r >> 12));
    dst[1] = static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    dst[2] = static_cast<char>(0x80 | (r & 0x3F));
    return 3;
  }
  dst[0] = static_cast<char>(0xF0 | (r >> 18));
  dst[1] = static_cast<char>(0x80 | ((r >> 12) & 0x3F));
  dst[2] = static_cast<char>(0x80 | ((r >> 6) & 0x3F));
  dst[3] = static_cast<char>(0x80 | (r & 0x3F));
  return 4;
}

// The byte that a one-letter escape stands for, by the letter after the backslash; 0
// for letters that make no such escape.
constexpr std::array<char, 256> kSimpleEscapes = [] {
  std::array<char, 256> t{};
  for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = SimpleEscape(static_cast<char>(c));
  return t;
}();

// Unquotes the string at in (which starts with '"', its first `plain` content bytes
// holding no quote, backslash or control byte) into the front of d.scratch, *outLen
// bytes, in one pass: the content is copied in blocks of 16 bytes, each then searched
// for the first byte that needs attention, which decides how much of the block counts.
// Bytes that are no valid UTF-8 become U+FFFD unless the input is known to be valid
// (kValid: then only quotes, backslashes and control bytes stop a block).
// False on any fault: the caller then asks the tokenizer, whose errors are the
// reference.
template <bool kValid>
bool FastUnquote(Dec& d, std::string_view& in, std::size_t plain, std::size_t* outLen) {
  constexpr std::size_t kBlock = 16;
  const char* p = in.data() + 1;
  const char* const stop = in.data() + in.size();
  std::string& buf = d.scratch;
  // Room for what is held plus two blocks (which also covers the longest escape) while
  // dst stays at or below limit.
  char* out;
  char* limit;
  auto room = [&](std::size_t held) {
    if (buf.size() < held + 2 * kBlock) buf.resize(std::max(held + 2 * kBlock, 2 * buf.size()));
    out = buf.data();
    limit = out + buf.size() - 2 * kBlock;
    return out + held;
  };
  const std::size_t whole = plain & ~(kBlock - 1);  // whole blocks of the plain start: copied unlooked at
  char* dst = room(whole);
  if (whole != 0) std::memcpy(dst - whole, p, whole);
  p += whole;
  while (true) {
    if (dst > limit) dst = room(static_cast<std::size_t>(dst - out));
    const auto rest = static_cast<std::size_t>(stop - p);
    std::size_t k;
    [[maybe_unused]] int m = 0;  // the special bytes of the block at p
#if defined(__SSE2__)
    if (rest >= kBlock) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
      m = kValid ? QuoteBackslashControlBytes{}.Block(v) : SpecialBytes{}.Block(v);
      if (m == 0) {
        p += kBlock;
        dst += kBlock;
        continue;
      }
      k = static_cast<std::size_t>(__builtin_ctz(m));
    } else
#endif
    {
      const std::size_t w = std::min(rest, kBlock);
      k = kValid ? FindQuoteBackslashControl(p, w) : FindStringSpecial(p, w);
      std::memcpy(dst, p, k);
      if (k == w) {
        if (w == rest) return false;  // the input ends inside the string
        p += w;
        dst += w;
        continue;
      }
    }
    p += k;
    dst += k;
    const auto c = static_cast<unsigned char>(*p);
    if (c == '\\') {
      if (stop - p < 2) return false;
      if (char e = kSimpleEscapes[static_cast<unsigned char>(p[1])]) {
        *dst++ = e;
        p += 2;
#if defined(__SSE2__)
        // Escapes often come close together (quoted JSON, text with line breaks): while
        // the block's bits still tell where the next special byte is and it is another
        // simple escape, the plain bytes before it are copied without a second look.
        // dst stays within two blocks past limit, as the block began at or below it.
        if (rest >= kBlock) {
          for (unsigned left = static_cast<unsigned>(m) >> (k + 2);
               left != 0 && stop - p >= static_cast<std::ptrdiff_t>(kBlock);) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
            const auto j = static_cast<std::size_t>(__builtin_ctz(left));
            const char next = p[j] == '\\' ? kSimpleEscapes[static_cast<unsigned char>(p[j + 1])] : 0;
            if (next == 0) break;
            dst[j] = next;
            dst += j + 1;
            p += j + 2;
            left >>= j + 2;
          }
        }
#endif
        continue;
      }
      if (p[1] != 'u' || stop - p < 6) return false;
      long r = Hex4(p + 2);
      if (r < 0) return false;
      p += 6;
      if (r >= 0xD800 && r < 0xE000) {
        if (stop - p >= 2 && p[0] == '\\' && p[1] == 'u') {
          if (stop - p < 6) return false;
          long r2 = Hex4(p + 2);
          if (r2 < 0) return false;
          if (r < 0xDC00 && r2 >= 0xDC00 && r2 < 0xE000) {
            dst += EncodeRune(dst, static_cast<char32_t>(0x10000 + ((r - 0xD800) << 10 | (r2 - 0xDC00))));
            p += 6;
            continue;
          }
        }
        r = 0xFFFD;  // the second escape, if any, is decoded on its own
      }
      dst += EncodeRune(dst, static_cast<char32_t>(r));
      continue;
    }
    if (c == '"') {
      *outLen = static_cast<std::size_t>(dst - out);
      in.remove_prefix(static_cast<std::size_t>(p + 1 - in.data()));
      return true;
    }
    if (c < 0x80) return false;  // a control byte
    // Only when the input is not known to be valid.
    base::utf8::Decoded r = base::utf8::DecodeRune(std::string_view(p, static_cast<std::size_t>(stop - p)));
    if (base::utf8::Invalid(r)) {
      std::memcpy(dst, "\xEF\xBF\xBD", 3);
      dst += 3;
      p += 1;
    } else {
      std::memcpy(dst, p, r.size);
      dst += r.size;
      p += r.size;
    }
  }
}

}  // namespace

namespace {

// A string value that PlainString did not take, decoded into d.scratch; anything else
// fails as a string target does.
bool UnquoteSlow(Dec& d, std::string_view& in, std::size_t plain, std::string_view* text) {
  if (!in.empty() && in[0] == '"') {
    std::string_view probe = in;
    std::size_t len = 0;
    if (d.has(inputIsValidUTF8) ? FastUnquote<true>(d, probe, plain, &len)
                                : FastUnquote<false>(d, probe, plain, &len)) {
      in = probe;
      *text = std::string_view(d.scratch.data(), len);
      return true;
    }
    Unquoted u = Tok(d).parseStringUnquote(in, nullptr);
    in = u.rest;
    return d.Fail(std::move(u.err));
  }
  return InputError(d, in, "string");
}

}  // namespace

namespace {

// Whether a text of at most a few hundred bytes is ASCII: its blocks or-ed together,
// the last one overlapping the one before.
bool SmallASCII(std::string_view in) {
#if defined(__SSE2__)
  const char* p = in.data();
  const std::size_t n = in.size();
  if (n >= 16) {
    auto load = [](const char* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    __m128i acc = load(p + n - 16);
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
      acc = _mm_or_si128(acc, _mm_or_si128(_mm_or_si128(load(p + i), load(p + i + 16)),
                                           _mm_or_si128(load(p + i + 32), load(p + i + 48))));
    }
    for (; i + 16 <= n; i += 16) acc = _mm_or_si128(acc, load(p + i));
    return _mm_movemask_epi8(acc) == 0;
  }
#endif
  return simd::ascii::ValidString(in);
}

}  // namespace

std::uint32_t DecodeHints(std::string_view in) {
  // A small input (a request record) is usually ASCII: one pass over its bytes settles
  // that, cheaper than the validator's set-up and tail.
  if (in.size() <= 512 && SmallASCII(in)) return inputIsValidUTF8;
  return simd::utf8::Valid(in) ? inputIsValidUTF8 : 0;
}

bool DecodeStringSlow(Dec& d, std::string_view& in, std::string& out, std::size_t plain) {
  if (IsNull(in)) {
    in.remove_prefix(4);
    return true;
  }
  std::string_view text;
  if (!UnquoteSlow(d, in, plain, &text)) return false;
  out.assign(text);
  return true;
}

bool DecodeStringViewSlow(Dec& d, std::string_view& in, std::string_view* out, std::size_t plain) {
  if (IsNull(in)) {
    *out = {};
    in.remove_prefix(4);
    return true;
  }
  return UnquoteSlow(d, in, plain, out);
}

bool DecodeBool(Dec& d, std::string_view& in, bool& out) {
  if (in.size() >= 4) {
    if (std::memcmp(in.data(), "true", 4) == 0) {
      out = true;
      in.remove_prefix(4);
      return true;
    }
    if (in.size() >= 5 && std::memcmp(in.data(), "false", 5) == 0) {
      out = false;
      in.remove_prefix(5);
      return true;
    }
    if (IsNull(in)) {
      in.remove_prefix(4);
      return true;
    }
  }
  return InputError(d, in, "bool");
}

namespace {

// A 64-bit overflow leaves the rest at the number; move it past the number so that a
// top-level overflow is reported as such, not as text after the value.
void SkipOverflowedNumber(Dec& d, std::string_view& in, const base::Error& err, std::string_view rest) {
  if (rest.data() == in.data() && base::Exactly<UnmarshalTypeError>(err)) {
    Token t = Tok(d).parseNumber(in);
    if (!t.err) rest = t.rest;
  }
  in = rest;
}

template <class T>
bool DecodeIntegerSlow(Dec& d, std::string_view& in, T& out, Parsed<T> r) {
  if (r.err) {
    SkipOverflowedNumber(d, in, r.err, r.rest);
    return d.Fail(std::move(r.err));
  }
  out = r.value;
  in = r.rest;
  return true;
}

}  // namespace

bool DecodeInt64Slow(Dec& d, std::string_view& in, std::int64_t& out, std::string_view type) {
  return DecodeIntegerSlow(d, in, out, Tok(d).parseInt(in, type));
}

bool DecodeUint64Slow(Dec& d, std::string_view& in, std::uint64_t& out, std::string_view type) {
  return DecodeIntegerSlow(d, in, out, Tok(d).parseUint(in, type));
}

base::Error RangeError(std::string_view number, std::string_view type) { return overflowError(number, type); }

namespace {

// The length of the JSON number at p, or 0 when it is malformed (the tokenizer then
// tells why).
std::size_t NumberLength(const char* p, std::size_t n, bool* isFloat) {
  std::size_t i = 0;
  if (i < n && p[i] == '-') ++i;
  if (i == n) return 0;
  if (p[i] == '0') {
    ++i;
  } else if (p[i] >= '1' && p[i] <= '9') {
    while (i < n && static_cast<unsigned char>(p[i] - '0') < 10) ++i;
  } else {
    return 0;
  }
  *isFloat = false;
  if (i < n && p[i] == '.') {
    ++i;
    std::size_t s = i;
    while (i < n && static_cast<unsigned char>(p[i] - '0') < 10) ++i;
    if (i == s) return 0;
    *isFloat = true;
  }
  if (i < n && (p[i] == 'e' || p[i] == 'E')) {
    ++i;
    if (i < n && (p[i] == '+' || p[i] == '-')) ++i;
    std::size_t s = i;
    while (i < n && static_cast<unsigned char>(p[i] - '0') < 10) ++i;
    if (i == s) return 0;
    *isFloat = true;
  }
  return i;
}

// Parses a well-formed number; false when it lies beyond the range of the width.
bool ParseNumberText(std::string_view text, int bits, double* out) {
  if (bits == 32) {
    float f;
    auto r = std::from_chars(text.data(), text.data() + text.size(), f);
    if (r.ec == std::errc()) {
      *out = f;
      return true;
    }
  } else {
    auto r = std::from_chars(text.data(), text.data() + text.size(), *out);
    if (r.ec == std::errc()) return true;
  }
  // Out of range: an underflow gives zero (or the nearest subnormal); an overflow fails.
  auto [v, err] = base::ParseFloat(text, bits);
  if (err || std::isinf(v)) return false;
  *out = v;
  return true;
}

}  // namespace

bool DecodeFloat(Dec& d, std::string_view& in, double& out, int bits, std::string_view type) {
  bool isFloat = false;
  std::size_t n = NumberLength(in.data(), in.size(), &isFloat);
  if (n == 0 || !ParseNumberText(in.substr(0, n), bits, &out)) return InputError(d, in, type);
  in.remove_prefix(n);
  return true;
}

bool DecodeNumber(Dec& d, std::string_view& in, Number& out) {
  if (IsNull(in)) {
    in.remove_prefix(4);
    return true;
  }
  bool isFloat = false;
  std::size_t n = NumberLength(in.data(), in.size(), &isFloat);
  if (n == 0) return InputError(d, in, Number::kTypeText);
  out.text().assign(in.data(), n);
  in.remove_prefix(n);
  return true;
}

bool DecodeBytes(Dec& d, std::string_view& in, std::vector<std::uint8_t>& out) {
  if (IsNull(in)) {
    out.clear();
    in.remove_prefix(4);
    return true;
  }
  if (in.size() >= 2 && in[0] == '"') {
    Unquoted u = Tok(d).parseStringUnquote(in, nullptr);
    if (u.err) return InputError(d, in, "[]uint8");
    std::string_view text = u.value();
    const auto& enc = simd::base64::StdEncoding();
    out.resize(enc.DecodedLen(text.size()));
    auto [n, err] = enc.Decode(out.data(), text.data(), text.size());
    out.resize(n);
    in = u.rest;
    if (err) return d.Fail(std::move(err));
    return true;
  }
  if (in.size() >= 2 && in[0] == '[') {
    if (!Enter(d, in)) return false;
    std::string_view start = in;
    in.remove_prefix(1);
    out.clear();
    for (bool first = true;; first = false) {
      int r = NextElement(d, in, first);
      if (r != 0) {
        Leave(d);
        return r > 0;
      }
      if (out.size() == out.capacity()) out.reserve(out.capacity() == 0 ? 10 : 2 * out.capacity());
      std::uint8_t b = 0;
      bool ok = DecodeInteger(d, in, b, "uint8");
      out.push_back(b);
      if (!ok) {
        Leave(d);
        return ContainerFailure(d, start, in, "[]uint8", std::to_string(out.size() - 1));
      }
    }
  }
  return InputError(d, in, "[]uint8");
}

bool DecodeDuration(Dec& d, std::string_view& in, std::chrono::nanoseconds& out) {
  if (IsNull(in)) {
    in.remove_prefix(4);
    return true;
  }
  if (in.empty() || in[0] != '"') {
    Parsed<std::int64_t> r = Tok(d).parseInt(in, "duration");
    if (r.err) return InputError(d, in, "duration");
    out = std::chrono::nanoseconds(r.value);
    in = r.rest;
    return true;
  }
  std::size_t close = in.find('"', 1);
  if (close == std::string_view::npos) return InputError(d, in, "duration");
  auto [v, err] = base::ParseDuration(in.substr(1, close - 1));
  if (err) return InputError(d, in, "duration");
  out = v;
  in.remove_prefix(close + 1);
  return true;
}

bool DecodeTime(Dec& d, std::string_view& in, base::Time& out) {
  if (IsNull(in)) {
    in.remove_prefix(4);
    return true;
  }
  if (in.empty() || in[0] != '"') return InputError(d, in, "time");
  std::size_t close = in.find('"', 1);
  if (close == std::string_view::npos) return InputError(d, in, "time");
  auto [t, err] = ParseTimestamp(in.substr(1, close - 1));
  if (err) return InputError(d, in, "time");
  out = t;
  in.remove_prefix(close + 1);
  return true;
}

namespace {

// Whether in is the value the caller scanned already; if so, `in` is moved past it.
bool TakeScanned(Dec& d, std::string_view& in, std::string_view* value) {
  if (d.scanned.empty() || in.data() != d.scanned.data() || in.size() != d.scanned.size()) return false;
  *value = in;
  in.remove_prefix(in.size());
  return true;
}

}  // namespace

bool DecodeRawMessage(Dec& d, std::string_view& in, RawMessage& out) {
  if (std::string_view value; TakeScanned(d, in, &value)) {
    out.Assign(value);
    return true;
  }
  Token t = Tok(d).parseValue(in);
  std::string_view at = in;
  in = t.rest;
  if (t.err) return ScanFailure(d, at, t);
  out.Assign(t.value);
  return true;
}

bool DecodeFromString(Dec& d, std::string_view& in, void* target, StringInner inner) {
  if (IsNull(in)) return inner(d, in, target);
  Unquoted u = Tok(d).parseStringUnquote(in, nullptr);
  if (u.err) return InputError(d, in, "string");
  std::string_view content = u.value();
  if (!inner(d, content, target)) {
    in = u.rest;
    d.errScanned = false;  // about the content, not the input
    return false;
  }
  content = SkipSpaces(content);
  if (!content.empty()) {
    in = u.rest;
    return d.Fail(syntaxError(content, "unexpected trailing tokens after string value"));
  }
  in = u.rest;
  return true;
}

namespace {

base::Error InvalidStringInt(std::string_view content) {
  return base::Errorf("json: invalid use of ,string struct tag, trying to unmarshal {} into int",
                      base::Quote(Excerpt(content)));
}

}  // namespace

bool DecodeFromStringToInt(Dec& d, std::string_view& in, void* target, StringInner inner, std::string_view type) {
  if (IsNull(in)) return inner(d, in, target);
  if (in.empty() || in[0] != '"') {
    Token t = Tok(d).parseNumber(in);
    if (!t.err && t.kind == FloatKind) {
      double v;
      if (!ParseNumberText(t.value, 64, &v)) {
        in = t.rest;
        return d.Fail(unmarshalTypeError(t.value, type));
      }
    }
    in = t.rest;
    return d.Fail(base::New("json: invalid use of ,string struct tag, trying to unmarshal unquoted value into int"));
  }
  if (in.size() >= 2 && in[1] == '"') {
    return d.Fail(base::New("json: invalid use of ,string struct tag, trying to unmarshal \"\" into int"));
  }
  Unquoted u = Tok(d).parseStringUnquote(in, nullptr);
  if (u.err) return InputError(d, in, type);
  std::string content = u.take();
  // Leading zeros after an optional sign are dropped: 007 is 7, 00 is 0.
  std::size_t sign = (!content.empty() && (content[0] == '+' || content[0] == '-')) ? 1 : 0;
  if (content.size() - sign > 1 && content[sign] == '0' && content[sign + 1] >= '0' && content[sign + 1] <= '9') {
    std::size_t i = sign;
    while (i + 1 < content.size() && content[i] == '0' && content[i + 1] >= '0' && content[i + 1] <= '9') ++i;
    content.erase(sign, i - sign);
  }
  std::string_view c = content;
  bool ok = inner(d, c, target);
  d.errScanned = false;  // about the content, not the input
  in = u.rest;
  if (ok) {
    if (c.empty()) return true;
    return d.Fail(unmarshalTypeError(content, type));
  }
  if (IsSyntax(d.err)) {
    if (!content.empty() && content[0] == '-') return d.Fail(unmarshalTypeError(content, type));
    return d.Fail(InvalidStringInt(content));
  }
  decoder scan = Tok(d);
  bool isNumber = !scan.parseNumber(content).err;
  bool isValue = !scan.parseValue(content).err;
  if (isNumber || !isValue) return false;
  return d.Fail(InvalidStringInt(content));
}

bool TextHookInput(Dec& d, std::string_view& in, std::string* content, bool* isNull, std::string_view ptrType) {
  Token t = Tok(d).parseValue(in);
  if (t.err) {
    std::string_view at = in;
    in = t.rest;
    return ScanFailure(d, at, t);
  }
  switch (ClassOf(t.kind)) {
    case NullClass:
      *isNull = true;
      in = t.rest;
      return true;
    case StringClass: {
      std::string_view s = in;
      if (!DecodeString(d, s, *content)) return false;
      in = t.rest;
      return true;
    }
    default:
      break;
  }
  const char* what = t.kind == TrueKind               ? "true"
                     : t.kind == FalseKind            ? "false"
                     : ClassOf(t.kind) == NumberClass ? "number"
                     : t.kind == ArrayKind            ? "array"
                                                      : "object";
  in = t.rest;
  return d.Fail(base::Make<UnmarshalTypeError>(what, std::string(ptrType)));
}

bool JSONHookInput(Dec& d, std::string_view& in, std::string_view* value) {
  if (TakeScanned(d, in, value)) return true;
  Token t = Tok(d).parseValue(in);
  std::string_view at = in;
  in = t.rest;
  if (t.err) return ScanFailure(d, at, t);
  *value = t.value;
  return true;
}

}  // namespace encoding::json::internal
