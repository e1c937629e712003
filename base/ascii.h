// ASCII case folding and comparison, for the words that are case-insensitive in ASCII
// only: header names, media types, proxy settings, unit and option names, month names.
// Only 'A'..'Z' and 'a'..'z' change or fold; every other byte (UTF-8 included) stands
// for itself. Text that folds by Unicode rules uses base/unicode.h.
//
//   base::ascii::EqualFold("Content-Type", "content-TYPE")  // true
//   base::ascii::HasPrefixFold("Seconds", "sec")             // true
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

}  // namespace base::ascii
