// Duration: a signed span of nanoseconds with calendar-aware human texts, "1h2m3s",
// "3d", "2mo", "1 hour 2 minutes 3 seconds". Months and years are calendar months and
// years counted back from a reference moment, so their length depends on it.
//
// Durations and their formatters are plain values, not synchronised: a const one may be
// read from any thread.
#pragma once

#include <fmt/format.h>

#include <chrono>
#include <compare>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/result.h"
#include "base/time.h"
#include "cli/human/verbs.h"

namespace cli::human {

class DurationFormatter;

class Duration {
 public:
  static constexpr std::string_view kTypeText = "human.Duration";

  constexpr Duration() = default;
  constexpr explicit Duration(std::int64_t ns) : ns_(ns) {}
  template <class Rep, class Period>
  constexpr Duration(std::chrono::duration<Rep, Period> d)
      : ns_(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()) {}

  constexpr std::chrono::nanoseconds Std() const { return std::chrono::nanoseconds(ns_); }

  // Quotients truncated toward zero.
  constexpr std::int64_t Nanoseconds() const { return ns_; }
  constexpr std::int64_t Microseconds() const { return ns_ / 1000; }
  constexpr std::int64_t Milliseconds() const { return ns_ / 1000000; }
  constexpr std::int64_t Seconds() const { return ns_ / 1000000000; }
  constexpr std::int64_t Minutes() const { return ns_ / 60000000000; }
  constexpr std::int64_t Hours() const { return ns_ / 3600000000000; }
  constexpr std::int64_t Days() const { return ns_ / 86400000000000; }
  constexpr std::int64_t Weeks() const { return ns_ / 604800000000000; }
  // Whole calendar months (years) in the span ending at now; a negative span counts
  // forward from now.
  std::int64_t Months(const base::Time& now) const;
  std::int64_t Years(const base::Time& now) const;

  // Short names and the default part limit, relative to the current local time.
  std::string String() const;
  // Long names and the default part limit, relative to now.
  std::string Text(const base::Time& now) const;
  // "human.Duration(3723000000000)".
  std::string GoString() const;
  // The text for one verb relative to now (see verbs.h): "v" and "s" the short names,
  // "+" the long names (one part unless a precision is given), ".N" at most N parts
  // (0: all), "#v" the typed form.
  std::string Format(const Verb& verb, const base::Time& now) const;
  // Format relative to the current local time.
  std::string Format(const Verb& verb) const { return Format(verb, base::Time::NowLocal()); }
  DurationFormatter Formatter(const base::Time& now) const;

  // The nanosecond count as a JSON integer.
  base::Error MarshalJSON(std::string* out) const;
  base::Error UnmarshalJSON(std::string_view json);
  // Text() at the current time / ParseDuration.
  base::Error MarshalText(std::string* out) const;
  base::Error UnmarshalText(std::string_view text);

  friend constexpr auto operator<=>(const Duration&, const Duration&) = default;

  // Arithmetic saturates at the ends of the 64-bit range.
  friend constexpr Duration operator*(std::int64_t n, Duration d) {
    std::int64_t r;
    if (__builtin_mul_overflow(n, d.ns_, &r)) r = (n < 0) != (d.ns_ < 0) ? kMin : kMax;
    return Duration(r);
  }
  friend constexpr Duration operator*(Duration d, std::int64_t n) { return n * d; }
  friend constexpr Duration operator+(Duration a, Duration b) {
    std::int64_t r;
    if (__builtin_add_overflow(a.ns_, b.ns_, &r)) r = b.ns_ < 0 ? kMin : kMax;
    return Duration(r);
  }
  friend constexpr Duration operator-(Duration a, Duration b) {
    std::int64_t r;
    if (__builtin_sub_overflow(a.ns_, b.ns_, &r)) r = b.ns_ > 0 ? kMin : kMax;
    return Duration(r);
  }
  friend constexpr Duration operator-(Duration d) { return Duration() - d; }

 private:
  static constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  static constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t ns_ = 0;
};

inline constexpr Duration Nanosecond{std::int64_t{1}};
inline constexpr Duration Microsecond{std::int64_t{1000}};
inline constexpr Duration Millisecond{std::int64_t{1000000}};
inline constexpr Duration Second{std::int64_t{1000000000}};
inline constexpr Duration Minute{std::int64_t{60} * 1000000000};
inline constexpr Duration Hour{std::int64_t{3600} * 1000000000};
inline constexpr Duration Day{std::int64_t{86400} * 1000000000};
inline constexpr Duration Week{std::int64_t{604800} * 1000000000};

// A Duration formatted relative to a fixed reference moment.
class DurationFormatter {
 public:
  DurationFormatter(Duration d, const base::Time& now) : d_(d), now_(now) {}
  std::string Format(const Verb& verb) const { return d_.Format(verb, now_); }

 private:
  Duration d_;
  base::Time now_;
};

// ParseDurationUntil at the current local time.
base::Result<Duration> ParseDuration(std::string_view text);
// "0", "1h30m", "1.5h", "2 weeks 3 days", "-5m", "1 month" (back on the calendar from
// now). Each number needs a unit word, matched case-insensitively as a prefix of weeks,
// days, hours, minutes, seconds, milliseconds, microseconds, nanoseconds, months or
// years, first match winning ("m" minutes, "mo" months), or one of the exact short forms
// "ms", "us", "µs", "ns". A leading "-" also covers the later numbers that have no sign
// of their own: "-1h30m" is minus 90 minutes. Errors read "malformed duration: <text>: <cause>", the cause
// being the number parser's error, `unkonwn time unit "x"` or, for a span beyond the
// 64-bit nanosecond range, base::ErrRange().
base::Result<Duration> ParseDurationUntil(std::string_view text, const base::Time& now);

}  // namespace cli::human

template <>
struct fmt::formatter<cli::human::Duration> : cli::human::VerbFormatter<cli::human::Duration> {};
template <>
struct fmt::formatter<cli::human::DurationFormatter> : cli::human::VerbFormatter<cli::human::DurationFormatter> {};
