// The encoder's output buffer, its per-pass state and the encoders of scalar values.
// The type codecs (codec.h) call these; nothing here depends on a template parameter.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/attributes.h"
#include "base/decimal.h"
#include "base/error.h"
#include "base/time.h"
#include "encoding/json/internal/scan.h"
#include "encoding/json/types.h"

namespace encoding::json {
class Value;
}

namespace encoding::json::internal {

// The encoder's output: a buffer of raw bytes taken from a per-thread pool (encode
// buffers keep their grown capacity between calls), written through a pointer, so a
// write is a bounds check and a store. Positions (Len, Truncate) count from the start of
// this pass's output; text() is what was written.
class Out {
 public:
  Out();
  ~Out();
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;

  // Room for n more bytes at Cursor().
  char* Reserve(std::size_t n) {
    if (static_cast<std::size_t>(end_ - p_) < n) Grow(n);
    return p_;
  }
  char* Cursor() const { return p_; }
  void Advance(std::size_t n) { p_ += n; }

  void Put(char c) {
    Reserve(1);
    *p_++ = c;
  }
  void Append(const char* d, std::size_t n) {
    Reserve(n);
    CopySmall(p_, d, n);
    p_ += n;
  }

  // memcpy without a library call for the short copies (member keys, numbers) that
  // make up most of the output.
  static void CopySmall(char* dst, const char* src, std::size_t n) {
    if (n >= 8 && n <= 16) {
      std::uint64_t a, b;
      std::memcpy(&a, src, 8);
      std::memcpy(&b, src + n - 8, 8);
      std::memcpy(dst, &a, 8);
      std::memcpy(dst + n - 8, &b, 8);
    } else if (n >= 4 && n < 8) {
      std::uint32_t a, b;
      std::memcpy(&a, src, 4);
      std::memcpy(&b, src + n - 4, 4);
      std::memcpy(dst, &a, 4);
      std::memcpy(dst + n - 4, &b, 4);
    } else if (n < 4) {
      for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
    } else {
      std::memcpy(dst, src, n);
    }
  }
  void Append(std::string_view v) { Append(v.data(), v.size()); }
  template <std::size_t N>
  void Literal(const char (&lit)[N]) {
    Append(lit, N - 1);
  }

  std::size_t Len() const { return static_cast<std::size_t>(p_ - begin_); }
  void Truncate(std::size_t len) { p_ = begin_ + len; }
  std::string_view Since(std::size_t start) const { return std::string_view(begin_ + start, Len() - start); }
  std::string_view text() const { return Since(0); }

 private:
  void Grow(std::size_t n);

  char* begin_ = nullptr;
  char* p_ = nullptr;
  char* end_ = nullptr;
};

// A string for a hook to append to, taken from a per-thread free list (hooks may encode
// other values with hooks, so each call gets its own).
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string* get() { return &s_; }

 private:
  std::string s_;
};

// State of one encoding pass. Made, used and dropped by one call on one thread.
struct Enc {
  explicit Enc(std::uint32_t f) : flags(f) {}

  Out out;
  std::uint32_t flags;
  std::uint32_t ptrDepth = 0;  // pointers followed on the current path
  int depth = 0;               // arrays and objects open on the current path
  std::unique_ptr<std::unordered_set<const void*>> ptrSeen;
  base::Error err;

  bool html() const { return (flags & AppendEscapeHTML) != 0; }
  bool Fail(base::Error e) {
    err = std::move(e);
    return false;
  }
  // Enters an array or object; false (with the error set) beyond the nesting limit.
  bool Enter() {
    if (++depth > kMaxEncodeDepth || StackLow()) return DepthFailure();
    return true;
  }
  void Leave() { --depth; }

  static constexpr int kMaxEncodeDepth = 10000;
  static constexpr std::uint32_t kStartDetectingCyclesAfter = 1000;

 private:
  bool DepthFailure();
};

// Writes one array or object: its opening bracket, what body writes (body returns false
// when it fails, with the error set), its closing bracket. A failure leaves nothing of
// the container in the output.
template <class Body>
TV_ALWAYS_INLINE bool EncodeContainer(Enc& e, char open, char close, Body&& body) {
  if (!e.Enter()) return false;
  const std::size_t start = e.out.Len();
  e.out.Put(open);
  if (!body()) [[unlikely]] {
    e.Leave();
    e.out.Truncate(start);
    return false;
  }
  e.out.Put(close);
  e.Leave();
  return true;
}

// JSON string of s under the flags' HTML rule. Strings that need no escape (found with
// one block search) are copied at once; the rest go the long way from the first byte
// that needs attention.
void AppendStringFrom(Out& o, std::string_view s, bool html, std::size_t first);
inline void AppendString(Out& o, std::string_view s, bool html) {
  std::size_t n = s.size();
  std::size_t j = FindEscape(s.data(), n, html);
  if (j != n) return AppendStringFrom(o, s, html, j);
  char* p = o.Reserve(n + 2);
  p[0] = '"';
  Out::CopySmall(p + 1, s.data(), n);
  p[n + 1] = '"';
  o.Advance(n + 2);
}
// The same, onto a std::string (used to build key fragments).
void AppendString(std::string& out, std::string_view s, bool html);

// Decimal text of integers.
inline void AppendUint(Out& o, std::uint64_t v) {
  char* p = o.Reserve(base::decimal::kMaxLength);
  o.Advance(static_cast<std::size_t>(base::decimal::WriteUint(p, v) - p));
}
inline void AppendInt(Out& o, std::int64_t v) {
  char* p = o.Reserve(base::decimal::kMaxLength);
  o.Advance(static_cast<std::size_t>(base::decimal::WriteInt(p, v) - p));
}
// Shortest round-trip text at 32 or 64 bits; NaN and infinities fail.
bool AppendFloat(Enc& e, double v, int bits);
bool AppendNumber(Enc& e, const Number& n);
bool AppendRawMessage(Enc& e, const RawMessage& m);
bool EncodeValue(Enc& e, const Value& v);
void AppendBytes(Out& o, const unsigned char* data, std::size_t n);
void AppendDuration(Out& o, std::chrono::nanoseconds d);
void AppendTime(Out& o, const base::Time& t);

// Writes what a JSON hook produced: it must be exactly one JSON value (white space
// around it allowed); only the value is written, compacted and escaped under
// AppendEscapeHTML. Anything else is a MarshalerError for the type.
bool AppendJSONHookOutput(Enc& e, std::string_view text, std::string_view typeText);
// Turns the JSON text written at out[start..] into a JSON string holding it (",string").
void WrapInString(Enc& e, std::size_t start);

base::Error UnsupportedType(std::string_view typeText);
base::Error CycleError(std::string_view typeText);

// Copies JSON text, dropping white space outside strings and escaping <, >, & and
// U+2028/U+2029 inside them. The text is not validated.
void AppendCompactEscapeHTML(std::string& dst, std::string_view src);

}  // namespace encoding::json::internal
