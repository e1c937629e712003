// The formatting verbs of the human units, read from fmt format specifications.
//
// A spec is [[fill]align][sign][#][0][width][.precision][verb]:
//   "{}" or "{:v}"  the default text            "{:#}" or "{:#v}"  the typed form, "human.Count(1500)"
//   "{:s}"          the default text            "{:d}"             Count: the rounded whole number
//   "{:e}" "{:f}" "{:g}"  the plain number, shortest digits that read back exactly
//   "{:+}"          Duration: long unit names   "{:.2}"            Duration: at most two parts
// Any other verb letter prints "%!x(human.Count=1500)". Fill, alignment, width, the
// flags a unit does not know and (but for Duration) the precision are accepted and
// ignored.
//
// A Verb is a plain value; a formatter holds only the spec of the one format call it
// serves: safe from any thread.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "base/format_spec.h"

namespace cli::human {

struct Verb {
  char verb = 'v';
  bool sharp = false;  // "#"
  bool plus = false;   // "+"
  int precision = -1;  // absent

  static constexpr base::SpecForm kForm{.align = true,
                                        .flags = base::PrintfVerb::kFlags,
                                        .size = true,
                                        .invalid = "invalid format specifier",
                                        .dynamic = "dynamic width or precision is not supported"};

  // Reads the format options at ctx.begin() up to the closing brace.
  template <class ParseContext>
  constexpr auto Parse(ParseContext& ctx) -> decltype(ctx.begin()) {
    base::PrintfVerb spec;
    auto it = base::ParseSpec(ctx, kForm, spec);
    verb = static_cast<char>(spec.verb);
    sharp = spec.sharp;
    plus = spec.plus;
    precision = spec.precision;
    return it;
  }
};

// The fmt::formatter of a unit T with `std::string Format(const Verb&) const`.
template <class T>
struct VerbFormatter {
  Verb verb;
  constexpr auto parse(fmt::format_parse_context& ctx) { return verb.Parse(ctx); }
  auto format(const T& v, fmt::format_context& ctx) const {
    std::string s = v.Format(verb);
    return std::copy(s.begin(), s.end(), ctx.out());
  }
};

}  // namespace cli::human
