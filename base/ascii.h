// ASCII case folding and comparison, for the words that are case-insensitive in ASCII
// only: header names, media types, proxy settings, unit and option names, month names.
// Only 'A'..'Z' and 'a'..'z' change or fold; every other byte (UTF-8 included) stands
// for itself. Text that folds by Unicode rules uses base/unicode.h. Also ASCII white
// space, for line formats split at it (service tables, exchange texts).
//
//   base::ascii::EqualFold("Content-Type", "content-TYPE")  // true
//   base::ascii::HasPrefixFold("Seconds", "sec")             // true
//   std::string_view rest = " GET  /x";
//   base::ascii::NextField(rest);                            // "GET"; rest is "  /x"
#pragma once

#include <string>
#include <string_view>

namespace base::ascii {

constexpr bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
constexpr char ToLower(char c) { return IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ToUpper(char c) { return IsLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

inline void ToLowerInPlace(std::string& s) {
  for (char& c : s) c = ToLower(c);
}

inline std::string ToLower(std::string_view s) {
  std::string out(s);
  ToLowerInPlace(out);
  return out;
}

// Whether a and b are the same text once 'A'..'Z' are folded to 'a'..'z'.
constexpr bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ToLower(a[i]) != ToLower(b[i])) return false;
  }
  return true;
}

// Whether s begins with prefix under the same folding.
constexpr bool HasPrefixFold(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualFold(s.substr(0, prefix.size()), prefix);
}

// ' ', '\t', '\n', '\v', '\f' and '\r'; no other byte (U+0085 and U+00A0 are white
// space only to base/unicode.h).
constexpr bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// s without the ASCII white space at its ends.
constexpr std::string_view TrimSpace(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// The next run of bytes of s that are no ASCII white space, with s moved past it (the
// white space after it stays); empty, and s empty, when only white space is left.
constexpr std::string_view NextField(std::string_view& s) {
  std::size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) i++;
  std::size_t j = i;
  while (j < s.size() && !IsSpace(s[j])) j++;
  std::string_view field = s.substr(i, j - i);
  s.remove_prefix(j);
  return field;
}

}  // namespace base::ascii
