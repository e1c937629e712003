// The value scan stated plainly, as the oracle of the differential tests and of the
// tokenizer's fuzz target: one byte at a time, open containers on a stack, and each
// error text written where its failure is found. It shares nothing with the scanner but
// the error texts' common form (makeSyntaxError, CharText) and the Token it returns, so
// that a fault in the scanner's fast paths shows as a difference. Slow by design.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/json/internal/token.h"

namespace encoding::json::internal::reference {

class Scan {
 public:
  // outer: containers the calling decoder has already entered; they count against the
  // nesting limit too (none when negative).
  Scan(std::string_view in, std::uint32_t flags, int outer)
      : in_(in),
        hintsSayPlain_((flags & inputHasNoBackslash) != 0 && (flags & inputIsPrintableASCII) != 0),
        limit_(outer < 0           ? kMaxDepth
               : outer > kMaxDepth ? 0
                                   : kMaxDepth - outer) {}

  Token Value() {
    std::size_t i = 0;
    Kind kind = UndefinedKind;
    if (!Element(i, kind)) {
      Token t;
      const std::string_view at = in_.substr(failAt_);
      t.err = makeSyntaxError(at, message_);
      t.rest = outOfInput_ ? at.substr(at.size()) : at;
      return t;
    }
    return {in_.substr(0, i), in_.substr(i), kind, {}};
  }

 private:
  static bool Digit(char c) { return c >= '0' && c <= '9'; }
  static bool Hex(char c) { return Digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
  static bool Space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  static std::string Quoted(char c) { return "'" + CharText(c) + "'"; }

  bool AtEnd(std::size_t i) const { return i >= in_.size(); }
  std::size_t SkipSpace(std::size_t i) const {
    while (!AtEnd(i) && Space(in_[i])) ++i;
    return i;
  }

  // Records the failure at byte `at`; outOfInput: the input ended before the value did.
  bool Fail(std::size_t at, std::string message, bool outOfInput = false) {
    failAt_ = at;
    message_ = std::move(message);
    outOfInput_ = outOfInput;
    return false;
  }
  bool FailAtEnd(std::size_t at) { return Fail(at, "unexpected end of JSON input", true); }

  // Any value at i; on success i is just past it.
  bool Element(std::size_t& i, Kind& kind) {
    if (AtEnd(i)) return FailAtEnd(i);
    if (in_[i] == '[' || in_[i] == '{') {
      kind = in_[i] == '[' ? ArrayKind : ObjectKind;
      return Container(i);
    }
    return Scalar(i, kind);
  }

  // A value other than an array or object at i (which is within the input).
  bool Scalar(std::size_t& i, Kind& kind) {
    const char c = in_[i];
    if (c == '"') return String(i, kind);
    if (c == '-' || Digit(c)) return Number(i, kind);
    if (c == 'n') return Word(i, "null", NullKind, kind);
    if (c == 't') return Word(i, "true", TrueKind, kind);
    if (c == 'f') return Word(i, "false", FalseKind, kind);
    return Fail(i, "invalid character " + Quoted(c) + " looking for beginning of value");
  }

  bool Word(std::size_t& i, std::string_view word, Kind wordKind, Kind& kind) {
    const std::string_view there = in_.substr(i);
    auto invalid = [&] { return Fail(i, "expected '" + std::string(word) + "' but found invalid token"); };
    if (there.size() < word.size()) {
      // Cut short: out of input only while what is there could still become the word.
      return word.substr(0, there.size()) == there ? FailAtEnd(i) : invalid();
    }
    if (there.substr(0, word.size()) != word) return invalid();
    i += word.size();
    kind = wordKind;
    return true;
  }

  // Failures of a number are reported at its first byte.
  bool Number(std::size_t& i, Kind& kind) {
    const std::size_t start = i;
    const bool negative = in_[i] == '-';
    if (negative) {
      ++i;
      if (AtEnd(i)) return Fail(start, "missing number value after sign", true);
    }
    if (in_[i] == '0') {
      ++i;
    } else if (Digit(in_[i])) {
      while (!AtEnd(i) && Digit(in_[i])) ++i;
    } else {
      return Fail(start, "expected digit but got " + Quoted(in_[i]));
    }
    bool fraction = false;
    if (!AtEnd(i) && in_[i] == '.') {
      ++i;
      if (AtEnd(i)) return Fail(start, "expected decimal part after '.'", true);
      if (!Digit(in_[i])) return Fail(start, "expected digit but found " + Quoted(in_[i]));
      while (!AtEnd(i) && Digit(in_[i])) ++i;
      fraction = true;
    }
    if (!AtEnd(i) && (in_[i] == 'e' || in_[i] == 'E')) {
      ++i;
      if (!AtEnd(i) && (in_[i] == '+' || in_[i] == '-')) ++i;
      if (AtEnd(i)) return Fail(start, "missing exponent in number", true);
      if (!Digit(in_[i])) return Fail(start, "expected digit but found " + Quoted(in_[i]));
      while (!AtEnd(i) && Digit(in_[i])) ++i;
      fraction = true;
    }
    kind = fraction ? FloatKind : negative ? SignedKind : UnsignedKind;
    return true;
  }

  // Failures inside a string are reported at its opening quote, those of a \u escape at
  // its first hexadecimal digit.
  bool String(std::size_t& i, Kind& kind) {
    const std::size_t start = i;
    if (AtEnd(i)) return FailAtEnd(i);
    if (in_[i] != '"') return Fail(i, "expected '\"' at the beginning of a string value");
    if (in_.size() - i < 2) return FailAtEnd(i);
    if (hintsSayPlain_) {
      // The hints vouch that no string holds an escape or a byte outside printable
      // ASCII: the next quote ends it, when there is one.
      if (const std::size_t close = in_.find('"', i + 1); close != std::string_view::npos) {
        i = close + 1;
        kind = PlainStringKind;
        return true;
      }
    }
    bool plain = true;
    for (std::size_t j = i + 1;;) {
      if (AtEnd(j)) return Fail(start, "missing '\"' at the end of a string value", true);
      const auto c = static_cast<unsigned char>(in_[j]);
      if (c == '"') {
        i = j + 1;
        kind = plain ? PlainStringKind : StringKind;
        return true;
      }
      if (c < 0x20) return Fail(start, "invalid character " + Quoted(in_[j]) + " in string escape code");
      if (c != '\\') {
        if (c >= 0x7F) plain = false;
        ++j;
        continue;
      }
      plain = false;
      if (AtEnd(j + 1)) return Fail(start, "missing '\"' at the end of a string value", true);
      const char e = in_[j + 1];
      if (std::string_view("\"\\/bfnrt").find(e) != std::string_view::npos) {
        j += 2;
        continue;
      }
      if (e != 'u') return Fail(start, "invalid character " + Quoted(e) + " in string escape code");
      const std::size_t h = j + 2;
      if (in_.size() - h < 4) return Fail(h, "unicode code point must have at least 4 characters", true);
      if (!Hex(in_[h])) {
        const std::string digit =
            makeSyntaxError(in_.substr(h, 4), "expected hexadecimal digit but found " + Quoted(in_[h])).Text();
        return Fail(h, "parsing unicode code point: " + digit);
      }
      if (!Hex(in_[h + 1]) || !Hex(in_[h + 2]) || !Hex(in_[h + 3])) return Fail(h, "invalid unicode code point");
      j = h + 4;
    }
  }

  // The array or object whose bracket is at i, and all it holds.
  bool Container(std::size_t& i) {
    std::vector<char> closers;  // of the containers open, innermost last
    Kind kind = UndefinedKind;
    enum { kOpen, kValue, kAfterValue, kKey } next = kOpen;
    // Past the closing bracket at i; true when it closed the outermost container.
    auto close = [&] {
      ++i;
      closers.pop_back();
      next = kAfterValue;
      return closers.empty();
    };
    for (;;) {
      switch (next) {
        case kOpen: {
          if (static_cast<int>(closers.size()) == limit_) return Fail(i, "exceeded max depth");
          if (in_.size() - i < 2) return FailAtEnd(i);
          const bool object = in_[i] == '{';
          closers.push_back(object ? '}' : ']');
          i = SkipSpace(i + 1);
          if (AtEnd(i)) {
            return object ? Fail(i, "cannot decode object from empty input", true)
                          : Fail(i, "missing closing ']' after array value", true);
          }
          if (in_[i] == closers.back()) {
            if (close()) return true;
          } else {
            next = object ? kKey : kValue;
          }
          break;
        }
        case kValue:
          if (in_[i] == '[' || in_[i] == '{') {
            next = kOpen;
          } else if (Scalar(i, kind)) {
            next = kAfterValue;
          } else {
            return false;
          }
          break;
        case kAfterValue: {
          const bool object = closers.back() == '}';
          i = SkipSpace(i);
          if (AtEnd(i)) {
            return object ? Fail(i, "cannot decode object from empty input", true)
                          : Fail(i, "missing closing ']' after array value", true);
          }
          if (in_[i] == closers.back()) {
            if (close()) return true;
            break;
          }
          if (in_[i] != ',') {
            return Fail(i, std::string(object ? "expected ',' after object field value but found "
                                              : "expected ',' after array element but found ") +
                               Quoted(in_[i]));
          }
          i = SkipSpace(i + 1);
          if (AtEnd(i)) return FailAtEnd(i);
          if (in_[i] == closers.back()) {
            return Fail(i, object ? "unexpected trailing comma after object field"
                                  : "unexpected trailing comma after array element");
          }
          next = object ? kKey : kValue;
          break;
        }
        case kKey:
          if (!String(i, kind)) return false;
          i = SkipSpace(i);
          if (AtEnd(i)) return Fail(i, "unexpected EOF after object field key", true);
          if (in_[i] != ':') return Fail(i, "expected ':' after object field key but found " + Quoted(in_[i]));
          i = SkipSpace(i + 1);
          if (AtEnd(i)) return FailAtEnd(i);
          next = kValue;
          break;
      }
    }
  }

  const std::string_view in_;
  const bool hintsSayPlain_;
  const int limit_;
  std::size_t failAt_ = 0;
  std::string message_;
  bool outOfInput_ = false;
};

// The value at the front of in, as decoder{flags, depth}.parseValue(in) scans it.
inline Token ScanValue(std::string_view in, std::uint32_t flags, int depth = 0) {
  return Scan(in, flags, depth).Value();
}

}  // namespace encoding::json::internal::reference
