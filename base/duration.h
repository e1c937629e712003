// The one duration text form ("1h2m3s", "1.5s", "250ms", "0s") and its parser.
//
// The text form and the parser keep no state: safe from any thread.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/result.h"

namespace base {

using Duration = std::chrono::nanoseconds;

// "72h3m0.5s", "1.5s", "250ms", "1µs", "0s"; the most negative value is written exactly.
std::string FormatDuration(Duration d);
void AppendDuration(std::string& out, Duration d);

// "0", or signed sequences of decimal numbers with optional fractions and units
// "ns", "us", "µs" (U+00B5 or U+03BC), "ms", "s", "m", "h". Errors:
//   time: invalid duration "x"
//   time: missing unit in duration "1"
//   time: unknown unit "d" in duration "1d"
// A value beyond the 64-bit nanosecond range is invalid (never wraps).
Result<Duration> ParseDuration(std::string_view s);

}  // namespace base

template <>
struct fmt::formatter<std::chrono::nanoseconds> : fmt::formatter<std::string_view> {
  auto format(std::chrono::nanoseconds d, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(base::FormatDuration(d), ctx);
  }
};
