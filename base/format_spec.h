// The fmt format options of the types that print by verb ("{:#v}", "{:+.2}", "{:x}"), read
// by one parser. Each formatter states the form it takes, and the parser leaves what it
// read in a base::PrintfVerb:
//
//   constexpr base::SpecForm kForm{.flags = "#", .repeat = false, .verbs = "vsx",
//                                  .invalid = "invalid format for a cli command"};
//   constexpr auto parse(fmt::format_parse_context& ctx) { return base::ParseSpec(ctx, kForm, spec); }
#pragma once

#include <fmt/format.h>

#include <string_view>

#include "base/printf_verb.h"

namespace base {

// The parts of the format options a formatter takes, which stand in this order:
// [[fill]align][flags][width][.precision][verb].
struct SpecForm {
  bool align = false;             // a fill and an alignment, read and ignored
  std::string_view flags;         // the flag characters taken, of PrintfVerb::kFlags
  bool repeat = true;             // whether a flag may stand more than once
  bool size = false;              // a width and a precision
  const char* verbs = nullptr;    // the verb letters taken; null: any character but '}'
  const char* invalid = nullptr;  // thrown for options that go on after these parts;
                                  // null: reading ends there, and fmt reports the rest
  const char* dynamic = nullptr;  // thrown for '{' where any verb may stand; null: a
                                  // verb like any other
};

// Reads the format options at [it, end) into v (its verb as the byte that stands for it) and
// returns where it ends.
template <class It>
constexpr It ParseSpec(It it, It end, const SpecForm& form, PrintfVerb& v) {
  auto isAlign = [](char c) { return c == '<' || c == '>' || c == '^'; };
  if (form.align && it != end && *it != '}') {
    if (it + 1 != end && isAlign(it[1]) && *it != '{') {
      it += 2;
    } else if (isAlign(*it)) {
      ++it;
    }
  }
  it = v.ParseFlags(it, end, form.flags, form.repeat);
  if (form.size) it = v.ParseSize(it, end);
  if (it != end && *it != '}') {
    if (form.verbs == nullptr) {
      if (*it == '{' && form.dynamic != nullptr) throw fmt::format_error(form.dynamic);
      v.verb = static_cast<unsigned char>(*it++);
    } else if (std::string_view(form.verbs).find(*it) != std::string_view::npos) {
      v.verb = static_cast<unsigned char>(*it++);
    }
  }
  if (form.invalid != nullptr && it != end && *it != '}') throw fmt::format_error(form.invalid);
  return it;
}

template <class ParseContext>
constexpr auto ParseSpec(ParseContext& ctx, const SpecForm& form, PrintfVerb& v) -> decltype(ctx.begin()) {
  return ParseSpec(ctx.begin(), ctx.end(), form, v);
}

}  // namespace base
