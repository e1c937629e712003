// The W3C trace-context header values: trace-parent ("00-<trace id>-<span id>-<flags>",
// every digit kept) and trace-state (comma-separated name=value members). The header
// operations of TraceContext (tracing.pb.h) are built on these.
//
// The functions keep no state: safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/result.h"
#include "tracing/tracing.pb.h"

namespace tracing {

inline constexpr std::string_view kTraceparentHeader = "Traceparent";
inline constexpr std::string_view kTracestateHeader = "Tracestate";

// Always 55 characters.
std::string FormatTraceparent(std::uint8_t flags, const TraceID& traceID, const SpanID& spanID);
// The tags sorted by name and value; a name with a character outside [a-z0-9_*/-] is
// left out, and a value with a byte outside 0x21..0x7f, a "," or a "=" is written
// query-escaped. The caller's list is not changed.
std::string FormatTracestate(const std::vector<Tag>& tags);

struct Traceparent {
  TraceID traceID;
  SpanID spanID;
  std::uint8_t flags = 0;
};
// Lenient: missing parts stay zero ("", "00" and "00-abc" parse). On error only the
// error is meaningful.
base::Result<Traceparent> ParseTraceparent(std::string_view text);
// Every member gives one tag in order; nothing is trimmed, unescaped or validated.
base::Result<std::vector<Tag>> ParseTracestate(std::string_view text);

}  // namespace tracing
