// The decoder's per-pass state and the decoders of scalar values. Every decoder takes
// the input at the value (white space skipped by the caller), leaves `in` at the rest,
// and on failure returns false with the error in the state.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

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

// The state of one decoding pass. Made, used and dropped by one call on one thread.
struct Dec {
  std::uint32_t flags = 0;  // ParseFlags, including the input-wide hints
  // Room for decoding strings with escapes, kept for the whole pass.
  std::string scratch;
  // Containers entered by the decoders around the current value; a decoder that
  // recurses into a nested array or object checks it against kMaxDepth (Enter).
  int depth = 0;
  base::Error err;
  // The error is a syntax error that a rescan of every enclosing container would find
  // too (the scan failed inside a value, past its first byte, or the nesting limit was
  // hit): containers pass it on without scanning again, which keeps failures on deep
  // input linear.
  bool errScanned = false;
  // The whole input when the caller has already scanned it as one well-formed value
  // (the stream decoder does before it decodes): a decoder that would scan exactly this
  // value only to find where it ends (a JSON hook's input, a raw message) takes it as
  // it is. Empty otherwise.
  std::string_view scanned;

  bool Fail(base::Error e, bool scanned = false) {
    err = std::move(e);
    errScanned = scanned;
    return false;
  }
  bool has(std::uint32_t flag) const { return (flags & flag) != 0; }
};

// The input-wide hints of the typed decoders (inputIsValidUTF8) for an input.
std::uint32_t DecodeHints(std::string_view in);

inline bool IsNull(std::string_view in) { return in.size() >= 4 && std::memcmp(in.data(), "null", 4) == 0; }

// The value does not fit type: its syntax error, or an UnmarshalTypeError.
bool InputError(Dec& d, std::string_view& in, std::string_view type);
// Scans one value and drops it.
bool SkipValue(Dec& d, std::string_view& in);
// An UnmarshalTypeError whose Value is the scanned value's own text (unsupported types).
bool ValueTypeError(Dec& d, std::string_view& in, std::string_view type);

// A container whose own frame failed (a separator, a key, its end): the value scanner's
// error for it when it is malformed, with `in` where that scan stopped. The any-value
// decoders report those errors, as the typed list and map decoders do not.
bool FrameFailure(Dec& d, std::string_view start, std::string_view& in);

// Enters an array or object at in[0]; false with "exceeded max depth" beyond the limit.
bool DepthFailure(Dec& d, std::string_view in);
inline bool Enter(Dec& d, std::string_view in) {
  if (++d.depth > kMaxDepth || StackLow()) return DepthFailure(d, in);
  return true;
}
inline void Leave(Dec& d) { --d.depth; }

// An element or member of the container that starts at `start` failed with d.err.
// Rescans the container: a syntax error in it wins; otherwise a type error gets its path
// extended by the container's type text and the element's key, and `in` is set after
// the container. The depth must already be back at the container's own level.
bool ContainerFailure(Dec& d, std::string_view start, std::string_view& in, std::string_view structText,
                      std::string_view key);
// The same for the maps whose path is written "map[K]V{<inner>}".
bool MapFailure(Dec& d, std::string_view start, std::string_view& in, std::string_view keyText,
                std::string_view valueText, std::string_view key);

// Object frame. After '{' or a member: skips white space and reports whether the object
// ends ('}' consumed) or another member follows (',' consumed when not first).
// Returns 0 for a member, 1 for the end, -1 for an error. The inline forms take the
// compact layout at once and leave everything else to the out-of-line ones.
int NextMemberSlow(Dec& d, std::string_view& in, bool first);
TV_ALWAYS_INLINE int NextMember(Dec& d, std::string_view& in, bool first) {
  if (in.size() >= 2) {
    char c = in[0];
    if (c == '}') {
      in.remove_prefix(1);
      return 1;
    }
    if (first ? c == '"' : (c == ',' && in[1] == '"')) {
      if (!first) in.remove_prefix(1);
      return 0;
    }
  }
  return NextMemberSlow(d, in, first);
}

// After the key: white space, ':', white space.
bool AfterKeySlow(Dec& d, std::string_view& in);
TV_ALWAYS_INLINE bool AfterKey(Dec& d, std::string_view& in) {
  if (in.size() >= 2 && in[0] == ':' && !IsSpace(in[1])) {
    in.remove_prefix(1);
    return true;
  }
  return AfterKeySlow(d, in);
}

// The failures of a member's key: a null key, and a key that is not a well-formed string
// (d.err holds the key's own error, keyStart is where the key began).
bool NullKeyFailure(Dec& d, std::string_view& in);
bool KeyFailure(Dec& d, std::string_view keyStart, std::string_view& in);

// Walks the members of the object whose '{' is at in[0], which Enter has admitted: for
// each member readKey(in) reads the key (false: the key's error is in d.err), then
// member(in) decodes the value after the colon. A member that fails has left the object
// (Leave) and reported the failure itself before it returns false. Every other way out
// leaves the object here. frame(in, first), when it returns true, has taken a member's
// separator, key and colon at once, in a form that the steps here would read the same.
//
// DecodeMembersFrom goes on from a point inside such an object: after its '{' (first) or
// after a member's value.
template <class Frame, class ReadKey, class Member>
inline bool DecodeMembersFrom(Dec& d, std::string_view& in, bool first, Frame&& frame, ReadKey&& readKey,
                              Member&& member) {
  for (;; first = false) {
    if (frame(in, first)) {
      if (!member(in)) return false;
      continue;
    }
    int r = NextMember(d, in, first);
    if (r != 0) {
      Leave(d);
      return r > 0;
    }
    if (!in.empty() && in[0] != '"' && IsNull(in)) {
      Leave(d);
      return NullKeyFailure(d, in);
    }
    std::string_view keyStart = in;
    if (!readKey(in)) {
      Leave(d);
      return KeyFailure(d, keyStart, in);
    }
    if (!AfterKey(d, in)) {
      Leave(d);
      return false;
    }
    if (!member(in)) return false;
  }
}

template <class Frame, class ReadKey, class Member>
inline bool DecodeMembers(Dec& d, std::string_view& in, Frame&& frame, ReadKey&& readKey, Member&& member) {
  in.remove_prefix(1);
  return DecodeMembersFrom(d, in, true, frame, readKey, member);
}

template <class ReadKey, class Member>
inline bool DecodeMembers(Dec& d, std::string_view& in, ReadKey&& readKey, Member&& member) {
  return DecodeMembers(d, in, [](std::string_view&, bool) { return false; }, readKey, member);
}

// Scans and drops the elements of an array after the last one its target holds, up to
// and with the closing ']', and leaves the array (Leave).
bool SkipRemainingElements(Dec& d, std::string_view& in);

// Array frame, the same for elements: 0 element, 1 end (']' consumed), -1 error.
int NextElementSlow(Dec& d, std::string_view& in, bool first);
TV_ALWAYS_INLINE int NextElement(Dec& d, std::string_view& in, bool first) {
  if (in.size() >= 2) {
    char c = in[0];
    if (c == ']') {
      in.remove_prefix(1);
      return 1;
    }
    if (first ? (!IsSpace(c) && c != ',') : (c == ',' && !IsSpace(in[1]) && in[1] != ']')) {
      if (!first) in.remove_prefix(1);
      return 0;
    }
  }
  return NextElementSlow(d, in, first);
}

// Reads an object key. Keys without escapes (and without non-ASCII bytes, unless the
// input is known to be valid UTF-8) are views into the input; others are decoded into
// *buf.
bool ReadKeySlow(Dec& d, std::string_view& in, std::string_view* key, std::string* buf);
inline bool ReadKey(Dec& d, std::string_view& in, std::string_view* key, std::string* buf) {
  if (in.size() >= 2 && in[0] == '"') {
    std::size_t n = d.has(inputIsValidUTF8) ? FindQuoteBackslashControl(in.data() + 1, in.size() - 1)
                                            : FindStringSpecial(in.data() + 1, in.size() - 1);
    if (n + 1 < in.size() && in[n + 1] == '"') {
      *key = in.substr(1, n);
      in.remove_prefix(n + 2);
      return true;
    }
  }
  return ReadKeySlow(d, in, key, buf);
}

// The content of the string at in (in[0] is '"') when it needs no decoding: no escape,
// no control byte, valid UTF-8 (taken as given when the input is known to be valid).
// Leaves `in` after the string then; otherwise *plain is the length of the content's
// start that holds no quote, backslash or control byte, and (unless the input is known
// to be valid) no byte of 0x80 and up. PlainStringSlow takes over where the inline
// blocks do not settle it.
bool PlainStringSlow(const Dec& d, std::string_view& in, std::string_view* content, std::size_t* plain);
TV_ALWAYS_INLINE bool PlainString(const Dec& d, std::string_view& in, std::string_view* content, std::size_t* plain) {
#if defined(__SSE2__)
  // Whole blocks inside the input, inline: most strings end in the first one or two.
  const char* p = in.data() + 1;
  const std::size_t avail = in.size() - 1;
  const bool valid = d.has(inputIsValidUTF8);
  for (std::size_t i = 0; i + 16 <= avail; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const int m = valid ? QuoteBackslashControlBytes{}.Block(v) : SpecialBytes{}.Block(v);
    if (m == 0) continue;
    const std::size_t k = i + static_cast<std::size_t>(__builtin_ctz(m));
    const auto c = static_cast<unsigned char>(p[k]);
    if (c == '"') {
      *content = std::string_view(p, k);
      in.remove_prefix(k + 2);
      return true;
    }
    if (c < 0x80) {  // an escape or a control byte after plain ASCII
      *plain = k;
      return false;
    }
    break;  // a byte of 0x80 and up in input not known to be valid UTF-8
  }
#endif
  return PlainStringSlow(d, in, content, plain);
}

// Strings: the fast path handles content that needs no decoding; the slow one goes on
// from the plain start that the fast one found.
bool DecodeStringSlow(Dec& d, std::string_view& in, std::string& out, std::size_t plain);
TV_ALWAYS_INLINE bool DecodeString(Dec& d, std::string_view& in, std::string& out) {
  std::string_view content;
  std::size_t plain = 0;
  if (in.size() >= 2 && in[0] == '"' && PlainString(d, in, &content, &plain)) {
    if (out.empty()) {
      // Into a fresh string, which the input cannot lie in: a plain append, lighter
      // than a replacement that must allow for overlap.
      out.append(content);
    } else {
      out.assign(content);
    }
    return true;
  }
  return DecodeStringSlow(d, in, out, plain);
}

// The decoded text of a string value, for a target made from it afterwards: a view into
// the input when the content needs no decoding, else into d.scratch (valid until the
// next string is decoded). Null gives the empty text. Fails as DecodeString does.
bool DecodeStringViewSlow(Dec& d, std::string_view& in, std::string_view* out, std::size_t plain);
TV_ALWAYS_INLINE bool DecodeStringView(Dec& d, std::string_view& in, std::string_view* out) {
  std::size_t plain = 0;
  if (in.size() >= 2 && in[0] == '"' && PlainString(d, in, out, &plain)) return true;
  return DecodeStringViewSlow(d, in, out, plain);
}

bool DecodeBool(Dec& d, std::string_view& in, bool& out);

// Integers through 64 bits, then the width's range check.
bool DecodeInt64Slow(Dec& d, std::string_view& in, std::int64_t& out, std::string_view type);
bool DecodeUint64Slow(Dec& d, std::string_view& in, std::uint64_t& out, std::string_view type);
base::Error RangeError(std::string_view number, std::string_view type);

// The digits at p, up to 19 of them (which cannot overflow 64 unsigned bits), read a
// word of eight at a time: their value, and their count in *len. Needs 24 readable
// bytes at p.
TV_ALWAYS_INLINE std::uint64_t ReadDigits19(const char* p, std::size_t* len) {
  using base::decimal::EightDigitsValue;
  using base::decimal::NonDigitBytes;
  constexpr std::uint64_t kZeros = 0x3030303030303030ull;
  // The first k digits of a word (0 < k < 8), moved to its end behind '0' bytes.
  auto leading = [](std::uint64_t w, std::size_t k) { return EightDigitsValue(w << (64 - 8 * k) | kZeros >> (8 * k)); };
  const std::uint64_t w1 = base::coding::LoadFixed64(p);
  if (const std::uint64_t nd = NonDigitBytes(w1)) {
    const std::size_t k = static_cast<std::size_t>(__builtin_ctzll(nd)) >> 3;
    *len = k;
    return k == 0 ? 0 : leading(w1, k);
  }
  const std::uint64_t high = EightDigitsValue(w1);
  const std::uint64_t w2 = base::coding::LoadFixed64(p + 8);
  if (const std::uint64_t nd = NonDigitBytes(w2)) {
    const std::size_t k = static_cast<std::size_t>(__builtin_ctzll(nd)) >> 3;
    *len = 8 + k;
    return k == 0 ? high : high * base::decimal::kPow10[k] + leading(w2, k);
  }
  std::uint64_t v = high * 100000000 + EightDigitsValue(w2);
  std::size_t i = 16;
  while (i < 19 && static_cast<unsigned char>(p[i] - '0') < 10) v = v * 10 + static_cast<unsigned>(p[i++] - '0');
  *len = i;
  return v;
}

// A type text named in errors, given as such or as a function that makes it (called
// only when an error is made).
template <class Type>
std::string_view TypeTextFrom(const Type& type) {
  if constexpr (std::is_invocable_v<const Type&>) {
    return type();
  } else {
    return type;
  }
}

// The bytes that may go on a number after its integer digits: a digit, '.', 'e' or 'E'.
inline constexpr auto kNumberGoesOn = [] {
  std::array<bool, 256> t{};
  for (int c = '0'; c <= '9'; ++c) t[c] = true;
  t['.'] = t['e'] = t['E'] = true;
  return t;
}();

// Fast path: up to 19 digits with a plain ending, in the range of the type; anything
// else goes the slow way, which reproduces every error exactly.
template <class Type>
TV_ALWAYS_INLINE bool DecodeInt64(Dec& d, std::string_view& in, std::int64_t& out, const Type& type) {
  const char* p = in.data();
  const std::size_t n = in.size();
  const std::size_t first = (n > 0 && p[0] == '-') ? 1 : 0;
  std::uint64_t v;
  std::size_t i;
  if (n >= 24 + first) {
    std::size_t digits;
    v = ReadDigits19(p + first, &digits);
    i = first + digits;
  } else {
    i = first;
    v = base::decimal::ReadDigits(p, i, n, 19);
  }
  const std::size_t digits = i - first;
  // The magnitude of the smallest int64 is one more than the largest.
  const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + first;
  if (digits == 0 || (p[first] == '0' && digits > 1) || v > limit ||
      (i < n && kNumberGoesOn[static_cast<unsigned char>(p[i])])) {
    return DecodeInt64Slow(d, in, out, TypeTextFrom(type));
  }
  // Negated in unsigned arithmetic, so the smallest int64 comes out right.
  out = static_cast<std::int64_t>(first ? 0 - v : v);
  in.remove_prefix(i);
  return true;
}

template <class Type>
TV_ALWAYS_INLINE bool DecodeUint64(Dec& d, std::string_view& in, std::uint64_t& out, const Type& type) {
  const char* p = in.data();
  std::size_t n = in.size();
  std::size_t i = 0;
  std::uint64_t v = base::decimal::ReadDigits(p, i, n, 19);
  if (i == 0 || (p[0] == '0' && i > 1) || (i < n && kNumberGoesOn[static_cast<unsigned char>(p[i])])) {
    return DecodeUint64Slow(d, in, out, TypeTextFrom(type));
  }
  out = v;
  in.remove_prefix(i);
  return true;
}

template <class I, class Type>
TV_ALWAYS_INLINE bool DecodeInteger(Dec& d, std::string_view& in, I& out, const Type& type) {
  if (IsNull(in)) {
    in.remove_prefix(4);
    return true;
  }
  std::string_view start = in;
  if constexpr (std::is_signed_v<I>) {
    std::int64_t v;
    if (!DecodeInt64(d, in, v, type)) return false;
    if constexpr (sizeof(I) < 8) {
      if (v < std::numeric_limits<I>::min() || v > std::numeric_limits<I>::max()) {
        return d.Fail(RangeError(start.substr(0, start.size() - in.size()), TypeTextFrom(type)));
      }
    }
    out = static_cast<I>(v);
  } else {
    std::uint64_t v;
    if (!DecodeUint64(d, in, v, type)) return false;
    if constexpr (sizeof(I) < 8) {
      if (v > std::numeric_limits<I>::max()) {
        return d.Fail(RangeError(start.substr(0, start.size() - in.size()), TypeTextFrom(type)));
      }
    }
    out = static_cast<I>(v);
  }
  return true;
}

bool DecodeFloat(Dec& d, std::string_view& in, double& out, int bits, std::string_view type);
bool DecodeNumber(Dec& d, std::string_view& in, Number& out);
bool DecodeBytes(Dec& d, std::string_view& in, std::vector<std::uint8_t>& out);
bool DecodeDuration(Dec& d, std::string_view& in, std::chrono::nanoseconds& out);
bool DecodeTime(Dec& d, std::string_view& in, base::Time& out);
bool DecodeRawMessage(Dec& d, std::string_view& in, RawMessage& out);
bool DecodeValue(Dec& d, std::string_view& in, Value& out);

// ",string" forms: a value carried inside a JSON string.
using StringInner = bool (*)(Dec& d, std::string_view& in, void* target);
bool DecodeFromString(Dec& d, std::string_view& in, void* target, StringInner inner);
bool DecodeFromStringToInt(Dec& d, std::string_view& in, void* target, StringInner inner, std::string_view type);

// Text hook decoding: the unquoted content of a string value, or the errors for other
// values. Sets *isNull for null (the target stays unchanged).
bool TextHookInput(Dec& d, std::string_view& in, std::string* content, bool* isNull, std::string_view ptrType);
// JSON hook decoding: scans one value; *value is its text.
bool JSONHookInput(Dec& d, std::string_view& in, std::string_view* value);

}  // namespace encoding::json::internal
