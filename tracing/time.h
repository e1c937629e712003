// Points and spans of time of the tracing records: signed 64-bit counts of nanoseconds
// (since 1970-01-01T00:00:00Z for Timestamp). Text forms: RFC 3339 in UTC with up to
// nine fraction digits, and the duration text ("1h0m0s", "1.5s", "250ms"). Plain values.
//
// Plain values, not synchronised: a const one may be read from any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/error.h"
#include "base/result.h"
#include "base/time.h"

namespace tracing {

class Duration {
 public:
  static constexpr std::string_view kTypeText = "tracing.Duration";

  constexpr Duration() = default;
  constexpr explicit Duration(std::int64_t nanos) : ns_(nanos) {}

  constexpr std::int64_t Nanos() const { return ns_; }

  // "0s", "1.5µs", "250ms", "1m30s", "-1h0m0s".
  std::string String() const;
  base::Error MarshalText(std::string* out) const;
  // The duration text in double quotes.
  base::Error MarshalJSON(std::string* out) const;
  // A duration text; on error the value is unchanged.
  base::Error UnmarshalText(std::string_view text);
  // A JSON string holding a duration text (taken without unescaping).
  base::Error UnmarshalJSON(std::string_view json);
  // Empty for an "omitempty" annotation when zero, as the number it wraps.
  constexpr bool IsEmptyValue() const { return ns_ == 0; }

  friend constexpr auto operator<=>(const Duration&, const Duration&) = default;

 private:
  std::int64_t ns_ = 0;
};

class Timestamp {
 public:
  static constexpr std::string_view kTypeText = "tracing.Timestamp";

  constexpr Timestamp() = default;
  constexpr explicit Timestamp(std::int64_t nanos) : ns_(nanos) {}

  // Nanoseconds since the Unix epoch.
  constexpr std::int64_t Nanos() const { return ns_; }
  // The timestamp plus d, wrapping around in two's complement.
  constexpr Timestamp Add(Duration d) const {
    return Timestamp(
        static_cast<std::int64_t>(static_cast<std::uint64_t>(ns_) + static_cast<std::uint64_t>(d.Nanos())));
  }
  // The same instant as a calendar time in UTC.
  base::Time Time() const;

  // "1970-01-01T00:00:01.5Z": UTC, trailing fraction zeros dropped; at most 30 bytes.
  std::string String() const;
  base::Error MarshalText(std::string* out) const;
  // The text form in double quotes.
  base::Error MarshalJSON(std::string* out) const;
  // ParseTime of the text; on error the value is unchanged.
  base::Error UnmarshalText(std::string_view text);
  // A JSON string (at least the two quotes) whose content, not unescaped, is parsed as
  // by UnmarshalText; anything else is ErrInvalidJSONTimestamp(). On error the value is
  // unchanged.
  base::Error UnmarshalJSON(std::string_view json);
  constexpr bool IsEmptyValue() const { return ns_ == 0; }

  friend constexpr auto operator<=>(const Timestamp&, const Timestamp&) = default;

 private:
  std::int64_t ns_ = 0;
};

// The timestamp of an ISO 8601 / RFC 3339 text: the parser's error as it is, or, for an
// instant outside the signed 64-bit range of nanoseconds since the epoch (about the
// years 1678 to 2262), an error naming the text.
base::Result<Timestamp> ParseTime(std::string_view text);

// "invalid JSON timestamp", made once.
const base::Error& ErrInvalidJSONTimestamp();

}  // namespace tracing

template <>
struct fmt::formatter<tracing::Timestamp> : fmt::formatter<std::string_view> {
  auto format(const tracing::Timestamp& t, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(t.String(), ctx);
  }
};
template <>
struct fmt::formatter<tracing::Duration> : fmt::formatter<std::string_view> {
  auto format(const tracing::Duration& d, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(d.String(), ctx);
  }
};
