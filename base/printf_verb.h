// A printf verb: "%-8.2f" is the flag '-', width 8, precision 2 and the verb letter 'f'.
// The command output's cell formats are written this way, and the human units read the
// same flags, width and precision from fmt format specs ("{:+.2}"); both go through
// PrintfVerb::ParseModifiers.
//
//   base::PrintfVerb v;
//   auto it = v.ParseModifiers(text.begin(), text.end());  // at the verb letter
//
// A PrintfVerb is a plain value, and parsing keeps no state: safe from any thread.
#pragma once

#include <string>

namespace base {

struct PrintfVerb {
  char32_t verb = 'v';
  bool minus = false, plus = false, sharp = false, space = false, zero = false;
  int width = -1, precision = -1;  // -1: absent

  // "%v" with no flag, width or precision.
  constexpr bool plainV() const {
    return verb == 'v' && !minus && !plus && !sharp && !space && !zero && width < 0 && precision < 0;
  }

  // Reads the flags ("-", "+", "#", " ", "0"), the width and the precision at [it, end):
  // the part of a verb between '%' and its letter. Returns where the letter would be.
  // Numbers are capped at a million.
  template <class It>
  constexpr It ParseModifiers(It it, It end) {
    for (; it != end; ++it) {
      char c = *it;
      if (c == '-') {
        minus = true;
      } else if (c == '+') {
        plus = true;
      } else if (c == '#') {
        sharp = true;
      } else if (c == ' ') {
        space = true;
      } else if (c == '0') {
        zero = true;
      } else {
        break;
      }
    }
    auto number = [&] {
      int n = 0;
      for (; it != end && *it >= '0' && *it <= '9'; ++it) {
        if (n < 1000000) n = n * 10 + (*it - '0');
      }
      return n;
    };
    if (it != end && *it >= '1' && *it <= '9') width = number();
    if (it != end && *it == '.') {
      ++it;
      precision = number();
    }
    return it;
  }

  // The fmt format spec that carries this verb to a type with its own fmt::formatter:
  // "%-5s" gives "{:<5s}", "%#v" "{:#}"; empty for a verb that no spec can carry.
  std::string FmtSpec() const;
  // The verb letter in UTF-8.
  std::string Letter() const;
};

}  // namespace base
