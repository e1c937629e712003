/*
 * Prints a Duration of signed nanoseconds as one or more unit parts and parses such texts back,
 * both relative to a given now. From 31 days on, text asks calendarSteps how many whole calendar
 * years, then months, fit in the span ending at now, so a year is a calendar year rather than a
 * fixed length; shorter remainders use fixed unit lengths. ParseDurationUntil reads
 * number-and-word pairs, converts each one through convert and sums them with an overflow check.
 */
#include "cli/human/duration.h"

#include <array>
#include <cmath>

#include "base/quote.h"
#include "base/strconv.h"
#include "cli/human/scan.h"
#include "encoding/json/json.h"

namespace cli::human {

namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kUs = 1000, kMs = 1000 * kUs, kSec = 1000 * kMs, kMinute = 60 * kSec, kHour = 60 * kMinute,
                       kDay = 24 * kHour, kWeek = 7 * kDay;

enum Unit { kNanos, kMicros, kMillis, kSeconds, kMinutes, kHours, kDays, kWeeks, kMonths, kYears };

struct Names {
  std::array<std::string_view, 10> unit;
  std::string_view sep;
  bool singular;  // a count of 1 drops the name's last letter
};
constexpr Names kShort{{"ns", "µs", "ms", "s", "m", "h", "d", "w", "mo", "y"}, "", false};
constexpr Names kLong{
    {"nanoseconds", "microseconds", "milliseconds", "seconds", "minutes", "hours", "days", "weeks", "months", "years"},
    " ",
    true};

// Under a day three parts are printed, as in "1h2m3s"; from a day on, only one.
int defaultLimit(std::int64_t ns) { return ns < kDay ? 3 : 1; }

// now minus then in nanoseconds; false when it leaves the 64-bit range.
bool span(const base::Time& now, const base::Time& then, std::int64_t* out) {
  std::int64_t sec = now.sec() - then.sec(), ns = 0;
  // Both steps are overflow-checked, since times far apart do not fit in int64 nanoseconds.
  if (__builtin_mul_overflow(sec, kSec, &ns)) return false;
  return !__builtin_add_overflow(ns, std::int64_t{now.nsec()} - then.nsec(), out);
}

std::int64_t spanSaturated(const base::Time& now, const base::Time& then) {
  std::int64_t d;
  if (span(now, then, &d)) return d;
  // An out-of-range span saturates to kMax or kMin, which text prints as "a while".
  return now.After(then) ? kMax : kMin;
}

// The number of whole steps (each one AddDate of years/months) from one nanosecond
// before now-d up to now, stepping one calendar unit at a time.
std::int64_t calendarSteps(std::int64_t d, const base::Time& now, int years, int months) {
  if (d < 0) {
    // kMin has no positive counterpart, so kMax is used; the same length is counted forward from
    // now, ending at now+m, and the result is negated.
    std::int64_t m = d == kMin ? kMax : -d;
    return -calendarSteps(m, now.Add(std::chrono::nanoseconds(m)), years, months);
  }
  // Starting one nanosecond early makes an exact span count. For d of exactly one year, t steps to
  // now-1ns and then past now, so n is 2 and the result is 1; for one nanosecond less, t lands on
  // now, so n is 1 and the result is 0.
  base::Time t = now.Add(std::chrono::nanoseconds(-d - 1));
  std::int64_t n = 0;
  while (t.Before(now)) {
    base::Time next = t.AddDate(years, months, 0);
    if (!next.After(t)) break;  // the calendar ran out of range
    t = next;
    ++n;
  }
  return n - 1;
}

std::string text(std::int64_t d, const base::Time& now, int limit, const Names& names) {
  if (d == 0) return std::string("0").append(names.sep).append(names.unit[kSeconds]);
  if (d == kMin || d == kMax) return "a while";
  // kMin was handled above, so -d cannot overflow.
  if (d < 0) return "-" + text(-d, now, limit, names);
  std::string out;
  int parts = 0;
  // A limit of 0 puts no bound on the number of parts.
  while (d != 0 && (limit == 0 || parts < limit)) {
    std::int64_t count = 0;
    Unit unit = kNanos;
    bool calendar = false;
    // Only spans of 31 days or more try years, then months, each measured back from now, so the
    // remainder subtracted is the calendar length.
    if (d >= 31 * kDay) {
      std::int64_t y = calendarSteps(d, now, 1, 0), length = 0;
      if (y != 0) {
        count = y, unit = kYears;
        length = spanSaturated(now, now.AddDate(-y, 0, 0));
      } else {
        count = calendarSteps(d, now, 0, 1), unit = kMonths;
        length = spanSaturated(now, now.AddDate(0, static_cast<int>(-count), 0));
      }
      if (count > 0 && length > 0) {
        calendar = true;
        d = length >= d ? 0 : d - length;
      }
    }
    if (!calendar) {
      static constexpr std::array<std::int64_t, 8> kLength{1, kUs, kMs, kSec, kMinute, kHour, kDay, kWeek};
      // Picks the largest fixed unit that fits: 90 seconds is 1 minute with 30 seconds left,
      // giving "1m30s" or "1 minute 30 seconds".
      unit = d < kUs       ? kNanos
             : d < kMs     ? kMicros
             : d < kSec    ? kMillis
             : d < kMinute ? kSeconds
             : d < kHour   ? kMinutes
             : d < kDay    ? kHours
             : d < kWeek   ? kDays
                           : kWeeks;
      count = d / kLength[unit];
      d %= kLength[unit];
    }
    if (parts > 0) out.append(names.sep);
    out.append(std::to_string(count)).append(names.sep);
    std::string_view name = names.unit[unit];
    if (names.singular && count == 1) name.remove_suffix(1);
    out.append(name);
    ++parts;
  }
  return out;
}

struct FixedUnit {
  std::string_view name;
  std::string_view exact[2];
  double ns;
};
constexpr std::array<FixedUnit, 8> kFixedUnits{{
    {"weeks", {}, 604800e9},
    {"days", {}, 86400e9},
    {"hours", {}, 3600e9},
    {"minutes", {}, 60e9},
    {"seconds", {}, 1e9},
    {"milliseconds", {"ms"}, 1e6},
    {"microseconds", {"us", "µs"}, 1e3},
    {"nanoseconds", {"ns"}, 1},
}};

// A span at most this many months or years long always leaves the 64-bit nanosecond
// range, so larger counts are rejected before touching the calendar.
constexpr double kMaxMonths = 12 * 300, kMaxYears = 300;

// The span of x units ending at now, or an error.
base::Error convert(std::string_view word, double x, const base::Time& now, std::int64_t* out) {
  for (const FixedUnit& u : kFixedUnits) {
    // The table is tried in order, so a word accepted for two names takes the first; the empty
    // check keeps an empty word from matching the unset exact entries.
    if (isFoldedPrefix(word, u.name) || (!word.empty() && (word == u.exact[0] || word == u.exact[1]))) {
      double p = x * u.ns;
      // Checked before the cast, which is undefined outside the int64 range; NaN fails both
      // comparisons.
      if (!(p >= -0x1p63 && p < 0x1p63)) return base::ErrRange();
      *out = static_cast<std::int64_t>(p);
      return {};
    }
  }
  bool months = isFoldedPrefix(word, "months");
  if (!months && !isFoldedPrefix(word, "years")) return base::Errorf("unkonwn time unit {}", base::Quote(word));
  // Months take their fraction as days of 28, years take theirs as months, so 1.5 months is 1
  // month and 14 days before now.
  double whole = 0, frac = std::modf(x, &whole);
  if (std::fabs(whole) > (months ? kMaxMonths : kMaxYears)) return base::ErrRange();
  base::Time then;
  if (months) {
    then = now.AddDate(0, -static_cast<int>(whole), -static_cast<int>(std::round(28 * frac)));
  } else {
    then = now.AddDate(-static_cast<std::int64_t>(whole), -static_cast<int>(std::round(12 * frac)), 0);
  }
  if (!span(now, then, out)) return base::ErrRange();
  return {};
}

}  // namespace

std::int64_t Duration::Months(const base::Time& now) const { return calendarSteps(ns_, now, 0, 1); }
std::int64_t Duration::Years(const base::Time& now) const { return calendarSteps(ns_, now, 1, 0); }

std::string Duration::String() const { return text(ns_, base::Time::NowLocal(), defaultLimit(ns_), kShort); }
std::string Duration::Text(const base::Time& now) const { return text(ns_, now, defaultLimit(ns_), kLong); }
std::string Duration::GoString() const { return "human.Duration(" + std::to_string(ns_) + ")"; }

std::string Duration::Format(const Verb& verb, const base::Time& now) const {
  if (verb.verb == 'v' && verb.sharp) return GoString();
  if (verb.verb != 'v' && verb.verb != 's') return fmt::format("%!{}(human.Duration={})", verb.verb, ns_);
  const Names& names = verb.plus ? kLong : kShort;
  // A precision sets the part count, with 0 meaning all parts; the + flag alone means one part
  // with long names.
  int limit = verb.precision >= 0 ? verb.precision : verb.plus ? 1 : defaultLimit(ns_);
  return text(ns_, now, limit, names);
}

DurationFormatter Duration::Formatter(const base::Time& now) const { return DurationFormatter(*this, now); }

// JSON carries the plain nanosecond count, not the text form.
base::Error Duration::MarshalJSON(std::string* out) const { return encoding::json::Append(out, ns_, 0); }

base::Error Duration::UnmarshalJSON(std::string_view json) {
  std::int64_t ns = ns_;  // untouched on failure
  if (base::Error err = encoding::json::Unmarshal(json, &ns)) return err;
  ns_ = ns;
  return {};
}

base::Error Duration::MarshalText(std::string* out) const {
  // For spans of 31 days or more, the long text depends on the current local time.
  out->append(Text(base::Time::NowLocal()));
  return {};
}

base::Error Duration::UnmarshalText(std::string_view text) {
  auto [d, err] = ParseDuration(text);
  if (err) return err;
  *this = d;
  return {};
}

base::Result<Duration> ParseDuration(std::string_view text) { return ParseDurationUntil(text, base::Time::NowLocal()); }

base::Result<Duration> ParseDurationUntil(std::string_view text, const base::Time& now) {
  // A bare "0" is returned at once, before any unit word is looked for.
  if (text == "0") return Duration();
  auto fail = [&](base::Error cause) { return base::Errorf("malformed duration: {}: {}", text, base::Wrap(cause)); };
  std::int64_t total = 0;
  std::string_view rest = text;
  // A leading "-" covers the numbers after it that have no sign of their own, so that
  // "-1m30s", the text of minus 90 seconds, reads back as that.
  bool negative = !text.empty() && text[0] == '-';
  while (!rest.empty()) {
    bool sign = rest[0] == '-' || rest[0] == '+';
    ScannedFloat num = parseFloat(rest);
    if (num.err) return fail(num.err);
    // For "-1m30s", -1 has its own sign and stays -1 minute, while 30 has none and becomes -30
    // seconds, for a total of -90 seconds.
    if (negative && !sign) num.value = -num.value;
    Scanned word = parseNextToken(num.rest);
    std::int64_t part = 0;
    if (auto err = convert(word.token, num.value, now, &part)) return fail(err);
    // Overflow of the running sum is a range error, not wrap-around.
    if (__builtin_add_overflow(total, part, &total)) return fail(base::ErrRange());
    rest = word.rest;
  }
  return Duration(total);
}

}  // namespace cli::human
