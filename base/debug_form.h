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

namespace base {

template <class T>
struct DebugFormFormatter {
  bool debug = false;

  constexpr auto parse(fmt::format_parse_context& ctx) {
    auto it = ctx.begin();
    if (it != ctx.end() && *it == '#') {
      debug = true;
      ++it;
    }
    if (it != ctx.end() && *it != '}') throw fmt::format_error("invalid format specifier");
    return it;
  }

  auto format(const T& v, fmt::format_context& ctx) const {
    if (debug) return fmt::format_to(ctx.out(), "{}", v.GoString());
    if constexpr (requires { v.String(); }) {
      return fmt::format_to(ctx.out(), "{}", v.String());
    } else {
      return fmt::format_to(ctx.out(), "{}", std::string_view(v));
    }
  }
};

}  // namespace base
