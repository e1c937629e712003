// A fmt::formatter base for values with a text form and a debug form: "{}" prints the
// text (String(), or the value as a text view), "{:#}" the debug form (GoString()).
//
//   template <> struct fmt::formatter<U128> : base::DebugFormFormatter<U128> {};
//
// The formatter holds only the spec of the one format call it serves: safe from any
// thread.
#pragma once

#include <fmt/format.h>

#include <string_view>

#include "base/format_spec.h"

namespace base {

template <class T>
struct DebugFormFormatter {
  static constexpr SpecForm kForm{.flags = "#", .repeat = false, .verbs = "", .invalid = "invalid format specifier"};
  PrintfVerb spec;

  constexpr auto parse(fmt::format_parse_context& ctx) { return ParseSpec(ctx, kForm, spec); }

  auto format(const T& v, fmt::format_context& ctx) const {
    if (spec.sharp) return fmt::format_to(ctx.out(), "{}", v.GoString());
    if constexpr (requires { v.String(); }) {
      return fmt::format_to(ctx.out(), "{}", v.String());
    } else {
      return fmt::format_to(ctx.out(), "{}", std::string_view(v));
    }
  }
};

}  // namespace base
