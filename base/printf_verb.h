// A printf verb: "%-8.2f" is the flag '-', width 8, precision 2 and the verb letter 'f'.
// The command output's cell formats are written this way, and the formatters that print
// by verb read the same flags, width and precision from fmt format specs ("{:+.2}",
// base/format_spec.h); both go through PrintfVerb's readers.
//
//   base::PrintfVerb v;
//   auto it = v.ParseModifiers(text.begin(), text.end());  // at the verb letter
//
// A PrintfVerb is a plain value, and parsing keeps no state: safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace base {

struct PrintfVerb {
  char32_t verb = 'v';
  bool minus = false, plus = false, sharp = false, space = false, zero = false;
  int width = -1, precision = -1;  // -1: absent

  // "%v" with no flag, width or precision.
  constexpr bool plainV() const {
    return verb == 'v' && !minus && !plus && !sharp && !space && !zero && width < 0 && precision < 0;
  }

  // The flag characters, in the order of the fields above.
  static constexpr std::string_view kFlags = "-+# 0";

  // Reads the flags, the width and the precision at [it, end): the part of a verb
  // between '%' and its letter. Returns where the letter would be.
  template <class It>
  constexpr It ParseModifiers(It it, It end) {
    return ParseSize(ParseFlags(it, end), end);
  }

  // Reads the flags at [it, end) that are among accepted (of kFlags), up to the first
  // other character; with repeat false also up to a flag already read.
  template <class It>
  constexpr It ParseFlags(It it, It end, std::string_view accepted = kFlags, bool repeat = true) {
    for (; it != end && accepted.find(*it) != std::string_view::npos; ++it) {
      bool& flag = Flag(*it);
      if (flag && !repeat) break;
      flag = true;
    }
    return it;
  }

  // Reads the width and the precision at [it, end), numbers that stop growing past a
  // million (a width starts with a digit other than 0, which is a flag).
  template <class It>
  constexpr It ParseSize(It it, It end) {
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

  // The field of a flag character of kFlags.
  constexpr bool& Flag(char c) {
    switch (c) {
      case '-':
        return minus;
      case '+':
        return plus;
      case '#':
        return sharp;
      case ' ':
        return space;
      default:
        return zero;
    }
  }

  // The fmt format spec that carries this verb to a type with its own fmt::formatter:
  // "%-5s" gives "{:<5s}", "%#v" "{:#}"; empty for a verb that no spec can carry.
  std::string FmtSpec() const;
  // The verb letter in UTF-8.
  std::string Letter() const;
};

}  // namespace base
