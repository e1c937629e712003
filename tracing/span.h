// Formatting of the tracing records through fmt, by the verbs of their Format:
//
//   fmt::format("{:x}", span)   // "abc/1": trace id and span id
//   fmt::format("{}", span)     // the listing (head line, logs, measures, tags)
//   fmt::format("{:+v}", span)  // "&" and the field-named dump; "{:#v}" source syntax
//   fmt::format("{}", error)    // "type: message"
//   fmt::format("{}", request)  // the HTTP-like text; sorts the request's header list
//
// Formatting only reads a record, so a record no thread changes may be formatted from
// several at once; a request or response is the exception, since formatting sorts its
// header list.
#pragma once

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/format_spec.h"
#include "tracing/tracing.pb.h"

namespace tracing::detail {

// A format spec of "#" and "+" flags, in any number, then any verb letter ('v' when
// none stands); fmt reports whatever follows.
struct VerbSpec {
  static constexpr base::SpecForm kForm{.flags = "#+"};
  base::PrintfVerb spec;

  constexpr auto parse(fmt::format_parse_context& ctx) { return base::ParseSpec(ctx, kForm, spec); }
  char verb() const { return static_cast<char>(spec.verb); }
  std::string_view flags() const { return spec.sharp ? (spec.plus ? "#+" : "#") : (spec.plus ? "+" : ""); }
};

}  // namespace tracing::detail

template <>
struct fmt::formatter<tracing::Span> : tracing::detail::VerbSpec {
  auto format(const tracing::Span& s, format_context& ctx) const {
    std::string out;
    s.Format(&out, verb(), flags());
    return std::copy(out.begin(), out.end(), ctx.out());
  }
};

// Formatting a request or response sorts its own header list, so only a record that may
// be changed can be formatted: fmt::format("{}", request) with a non-const request.
template <class T>
  requires std::is_same_v<T, tracing::Request> || std::is_same_v<T, tracing::Response>
struct fmt::formatter<T> : tracing::detail::VerbSpec {
  auto format(T& r, fmt::format_context& ctx) const {
    std::string out;
    r.Format(&out, verb());
    return std::copy(out.begin(), out.end(), ctx.out());
  }
};

template <>
struct fmt::formatter<tracing::Error> : tracing::detail::VerbSpec {
  auto format(const tracing::Error& e, format_context& ctx) const {
    std::string out;
    e.Format(&out, verb());
    return std::copy(out.begin(), out.end(), ctx.out());
  }
};
