// The codec's tokenizer: recognises one JSON element at the front of a byte view
// without building anything, and the readers, error makers and small text routines
// that the encoders and decoders share.
//
//   decoder d{flags | internalParseFlags(input)};
//   Token t = d.parseValue(SkipSpaces(input));
//   if (t.err) return {t.rest, t.err};
//   // t.value is the element's text, t.rest what follows it, t.kind its Kind.
//
// Errors: a scan that fails because the input ran out returns an empty rest; every
// other failure returns a non-empty rest (the position where the scan stopped), which
// lets a stream reader tell "read more" from "malformed".
#pragma once

#include <fmt/format.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "encoding/json/errors.h"
#include "encoding/json/internal/scan.h"

namespace encoding::json::internal {

// Kind of a scanned value. Its class (ClassOf) is the value of its highest set bit.
enum Kind : std::uint8_t {
  UndefinedKind = 0,    // no element (returned together with errors)
  NullKind = 1,         // null
  FalseKind = 2,        // false
  TrueKind = 3,         // true
  UnsignedKind = 5,     // number without sign, fraction or exponent
  SignedKind = 6,       // number with a leading '-', without fraction or exponent
  FloatKind = 7,        // number with a fraction or an exponent
  StringKind = 8,       // string holding an escape or a byte outside 0x20..0x7E
  PlainStringKind = 9,  // string of printable ASCII without backslash: content needs no decoding
  ArrayKind = 16,
  ObjectKind = 32,
};

enum Class : std::uint8_t {
  UndefinedClass = 0,
  NullClass = 1,
  BoolClass = 2,
  NumberClass = 4,
  StringClass = 8,
  ArrayClass = 16,
  ObjectClass = 32,
};

constexpr Class ClassOf(Kind k) { return static_cast<Class>(std::bit_floor(unsigned{k})); }

// The result of scanning one element.
struct Token {
  std::string_view value;  // the element's text
  std::string_view rest;   // the input after the element (on error: see the top comment)
  Kind kind = UndefinedKind;
  base::Error err;
};

// The rest of the input and an error: what decoders return.
struct Rest {
  std::string_view rest;
  base::Error err;
};

// The decoded content of a string.
class Unquoted {
 public:
  std::string_view rest;
  base::Error err;
  // True when the content was decoded into new bytes: appended to the caller's buffer,
  // or held in `owned` when no buffer was given. False: a view into the input.
  bool fresh = false;
  std::string owned;

  // The content: a view into the input, into the tail appended to the buffer, or into
  // `owned` (so it is invalidated when this record moves or the buffer changes).
  std::string_view value() const { return inOwned_ ? std::string_view(owned) : view_; }
  // The content as a string of its own (moves `owned` out when it holds it).
  std::string take() { return inOwned_ ? std::move(owned) : std::string(view_); }

 private:
  friend struct decoder;
  std::string_view view_;
  bool inOwned_ = false;
};

template <class T>
struct Parsed {
  T value{};
  std::string_view rest;
  base::Error err;
};

struct UnicodeEscape {
  char32_t rune = 0;
  std::size_t consumed = 0;
  base::Error err;
};

// Per-call decoding state. The scanning operations read the flags, never change them.
struct decoder {
  std::uint32_t flags = 0;  // ParseFlags, including the input-wide hints
  // Containers entered by the decoders around the current value; a decoder that
  // recurses into a nested array or object checks it against kMaxDepth (depthError).
  int depth = 0;

  // One value of any kind, chosen by its first byte (no whitespace skipped in front).
  Token parseValue(std::string_view in) const;
  Token parseNull(std::string_view in) const;
  Token parseTrue(std::string_view in) const;
  Token parseFalse(std::string_view in) const;
  Token parseNumber(std::string_view in) const;
  Token parseString(std::string_view in) const;
  Token parseArray(std::string_view in) const;
  Token parseObject(std::string_view in) const;

  // The decoded content of the string at the front of the input. With a buffer the
  // content is appended to it when it needs decoding; without one it goes to `owned`.
  // A string of PlainStringKind is always returned as a view (fresh false).
  Unquoted parseStringUnquote(std::string_view in, std::string* buffer) const;

  // The code point of the four hexadecimal digits at the front.
  UnicodeEscape parseUnicode(std::string_view in) const;
  // Hexadecimal digits as an unsigned 64-bit number.
  Parsed<std::uint64_t> parseUintHex(std::string_view in) const;
  // Decimal integers with exact range checks; type is the type text named in type errors.
  Parsed<std::int64_t> parseInt(std::string_view in, std::string_view type) const;
  Parsed<std::uint64_t> parseUint(std::string_view in, std::string_view type) const;

  // The value at the front of the input does not fit type: scans it (its syntax error
  // wins) and reports an UnmarshalTypeError, with the rest after the value.
  Rest inputError(std::string_view in, std::string_view type) const;
};

// A SyntaxError "json: <text>: <excerpt of input>"; the excerpt is the input, cut to 32
// bytes followed by "..." when it has 32 bytes or more.
base::Error makeSyntaxError(std::string_view input, std::string_view text);

template <class... Args>
base::Error syntaxError(std::string_view input, fmt::format_string<Args...> f, Args&&... args) {
  return makeSyntaxError(input, fmt::format(f, std::forward<Args>(args)...));
}

// SyntaxError "invalid character '<c>' after top-level value" at rest (not empty).
base::Error afterTopLevelError(std::string_view rest);

// SyntaxError "exceeded max depth" at the bracket at the front of input.
base::Error depthError(std::string_view input);

// The input as error texts quote it: cut to 32 bytes followed by "..." when it has 32
// bytes or more.
std::string Excerpt(std::string_view input);

// UnmarshalTypeError whose Value is the quoted input (cut as in the excerpt rule).
base::Error unmarshalTypeError(std::string_view input, std::string_view type);

// UnmarshalTypeError "number <text> overflows" (text cut to 32 bytes + "..." when it has
// 32 bytes or more).
base::Error overflowError(std::string_view number, std::string_view type);

// Turns a failed object-key decode into the error the object decoders return; the rest
// is the input.
Rest objectKeyError(std::string_view input, base::Error err);

// The Field path: key alone when field is empty, else key "." field.
std::string prependField(std::string_view key, std::string_view field);

// The input-wide hint bits for an input (whitespace at both ends ignored).
std::uint32_t internalParseFlags(std::string_view input);

}  // namespace encoding::json::internal
