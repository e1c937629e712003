/*
 * Answers Unicode class and simple case questions for single code points, and trims or lower-cases
 * UTF-8 text with them. Code points below 0x80 are decided inline. Others go through a binary
 * search over the generated range tables: In for membership, Map for case mappings with stride and
 * delta. The text functions decode one code point at a time with the utf8 helpers and apply
 * IsSpace or ToLower to it.
 */
#include "base/unicode.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/unicode_tables.h"
#include "base/utf8.h"

namespace base::unicode {
namespace {

using tables::CaseRange;
using tables::Range;

// lower_bound needs t sorted by hi, with ranges that do not overlap. With n == 0 the result is
// false.
bool In(const Range* t, std::size_t n, char32_t r) {
  const Range* end = t + n;
  // The first range whose upper end is at or above r.
  const Range* it = std::lower_bound(t, end, r, [](const Range& x, char32_t v) { return x.hi < v; });
  // it->hi >= r already holds, so r is inside exactly when lo <= r.
  return it != end && it->lo <= r;
}

char32_t Map(const CaseRange* t, std::size_t n, char32_t r) {
  const CaseRange* end = t + n;
  const CaseRange* it = std::lower_bound(t, end, r, [](const CaseRange& x, char32_t v) { return x.hi < v; });
  // r is unchanged when no range holds it or when it falls between strides. For example, a range
  // from 0x100 with stride 2 and delta 1 maps 0x100 to 0x101 but leaves 0x101 alone.
  if (it == end || it->lo > r || (r - it->lo) % static_cast<char32_t>(it->stride) != 0) return r;
  return static_cast<char32_t>(static_cast<std::int32_t>(r) + it->delta);
}

}  // namespace

bool IsLetter(char32_t r) {
  // OR-ing 0x20 folds upper case onto lower case: 'A' 0x41 becomes 0x61 'a', while '[' 0x5B
  // becomes 0x7B, just past 'z'.
  if (r < 0x80) return (r | 0x20) >= 'a' && (r | 0x20) <= 'z';
  return In(tables::kLetter, tables::kLetterSize, r);
}

bool IsDigit(char32_t r) {
  if (r < 0x80) return r >= '0' && r <= '9';
  return In(tables::kDigit, tables::kDigitSize, r);
}

bool IsUpper(char32_t r) {
  if (r < 0x80) return r >= 'A' && r <= 'Z';
  return In(tables::kUpper, tables::kUpperSize, r);
}

bool IsLower(char32_t r) {
  if (r < 0x80) return r >= 'a' && r <= 'z';
  return In(tables::kLower, tables::kLowerSize, r);
}

bool IsSpace(char32_t r) {
  // A fixed list plus the range U+2000..U+200A, with no table lookup.
  switch (r) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

bool IsPrint(char32_t r) {
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  return In(tables::kPrint, tables::kPrintSize, r);
}

// Space separators such as U+00A0 are graphic but not printable.
bool IsGraphic(char32_t r) { return IsPrint(r) || In(tables::kSpaceSeparator, tables::kSpaceSeparatorSize, r); }

char32_t ToLower(char32_t r) {
  // ASCII letters differ by 32 between cases.
  if (r < 0x80) return r >= 'A' && r <= 'Z' ? r + 32 : r;
  return Map(tables::kToLower, tables::kToLowerSize, r);
}

char32_t ToUpper(char32_t r) {
  if (r < 0x80) return r >= 'a' && r <= 'z' ? r - 32 : r;
  return Map(tables::kToUpper, tables::kToUpperSize, r);
}

std::string_view TrimLeftSpace(std::string_view s) {
  while (!s.empty()) {
    utf8::Decoded d = utf8::DecodeRune(s);
    if (!IsSpace(d.rune)) break;  // U+FFFD, which invalid bytes decode to, is no space
    s.remove_prefix(d.size);
  }
  return s;
}

std::string_view TrimRightSpace(std::string_view s) {
  while (!s.empty()) {
    // An invalid last byte decodes as U+FFFD of size 1, so trimming from the right stops there
    // too.
    utf8::Decoded d = utf8::DecodeLastRune(s);
    if (!IsSpace(d.rune)) break;
    s.remove_suffix(d.size);
  }
  return s;
}

std::string_view TrimSpace(std::string_view s) { return TrimRightSpace(TrimLeftSpace(s)); }

void AppendToLower(std::string& out, std::string_view s) {
  while (!s.empty()) {
    char c = s[0];
    // ASCII bytes skip decoding.
    if (static_cast<unsigned char>(c) < 0x80) {
      out.push_back(ascii::ToLower(c));
      s.remove_prefix(1);
      continue;
    }
    // Each invalid byte decodes as U+FFFD with size 1 and is written as three bytes, so the output
    // can be longer than s.
    utf8::Decoded d = utf8::DecodeRune(s);
    utf8::AppendRune(out, ToLower(d.rune));
    s.remove_prefix(d.size);
  }
}

std::string ToLower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  AppendToLower(out, s);
  return out;
}

}  // namespace base::unicode
