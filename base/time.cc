/*
 * Stores a Time as seconds since 0001-01-01 UTC plus nanoseconds, a fixed offset and a short zone
 * name, and converts between that and civil dates. TimeAccess, the friend of Time, is the only
 * code here that builds or reads those fields. Make normalises and saturates, Date turns civil
 * fields into seconds through day counts since 1970, and Get turns them back in the time's own
 * offset. Sums are taken in 128 bits, so out-of-range input saturates instead of wrapping.
 */
#include "base/time.h"

#include <time.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

#include "base/time_internal.h"

namespace base {
namespace {

using i128 = __int128;

constexpr std::int64_t kSecondsPerDay = 86400;
// Seconds from 0001-01-01 to 1970-01-01.
constexpr std::int64_t kUnixToInternal = 62135596800;
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();

template <class T>
T FloorDiv(T a, T b) {
  T q = a / b;
  // Rounds toward negative infinity: FloorDiv(-7, 2) is -3 from the division, and the nonzero
  // remainder with differing signs makes it -4.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
i128 DaysFromCivil(i128 y, int m, int d) {
  // Counts years from March so that the leap day ends the year, which puts January and February in
  // the year before. For 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097 +
  // 135080 - 719468 gives 0.
  y -= m <= 2;
  i128 era = FloorDiv<i128>(y, 400);
  auto yoe = static_cast<std::int64_t>(y - era * 400);
  std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  std::int64_t year;
  int month, day;
};

Civil CivilFromDays(std::int64_t z) {
  // Inverse of DaysFromCivil, from the same March-based origin: day 0 becomes 719468, which is day
  // 135080 of era 4.
  z += 719468;
  std::int64_t era = FloorDiv<std::int64_t>(z, 146097);
  std::int64_t doe = z - era * 146097;
  // Takes the era's leap days out before dividing by 365, so yoe stays in 0..399 even on the last
  // day of an era.
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Months 1 and 2 were counted in the March-based year before, so they move to the next civil
  // year.
  return {y + (m <= 2), m, d};
}

std::int64_t Clamp64(i128 v) {
  if (v > kInt64Max) return kInt64Max;
  if (v < kInt64Min) return kInt64Min;
  return static_cast<std::int64_t>(v);
}

using Fields = detail::TimeFields;

void CopyZone(char (&dst)[8], std::string_view zone) {
  // Zeroes the buffer first and copies at most seven bytes, so zone_ always ends in a NUL and a
  // longer name is cut.
  std::memset(dst, 0, sizeof dst);
  if (!zone.empty()) std::memcpy(dst, zone.data(), std::min(zone.size(), sizeof dst - 1));
}

// The local offset and abbreviation in effect at a Unix time.
void LocalZone(std::int64_t unixSec, int& offset, std::string& zone) {
  static std::once_flag once;
  std::call_once(once, [] { tzset(); });
  offset = 0;
  zone.clear();
  time_t t = static_cast<time_t>(unixSec);
  struct tm tm;
  // When localtime_r fails, the time is treated as UTC with no name.
  if (localtime_r(&t, &tm) == nullptr) return;
  offset = static_cast<int>(tm.tm_gmtoff);
  if (tm.tm_zone != nullptr) zone = tm.tm_zone;
}

}  // namespace

namespace detail {

bool IsLeap(std::int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

int DaysIn(int month, std::int64_t year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeap(year)) return 29;
  // month must be 1..12, because it indexes the table directly.
  return kDays[month - 1];
}

}  // namespace detail

struct TimeAccess {
  static Time Make(i128 sec, i128 nsec, int offset, std::string_view zone) {
    // Moves whole seconds out of nsec with floor division, so nsec ends in 0..999999999: nsec -1
    // becomes second -1 with 999999999.
    sec += FloorDiv<i128>(nsec, 1000000000);
    nsec -= FloorDiv<i128>(nsec, 1000000000) * 1000000000;
    Time t;
    // Beyond the int64 range, the result pins to the last or the first representable instant.
    if (sec > kInt64Max) {
      t.sec_ = kInt64Max;
      t.nsec_ = 999999999;
    } else if (sec < kInt64Min) {
      t.sec_ = kInt64Min;
      t.nsec_ = 0;
    } else {
      t.sec_ = static_cast<std::int64_t>(sec);
      t.nsec_ = static_cast<std::int32_t>(nsec);
    }
    t.offset_ = offset;
    CopyZone(t.zone_, zone);
    return t;
  }

  // Civil date and clock, normalising every field as civil arithmetic does.
  static Time Date(i128 year, i128 month, i128 day, i128 hour, i128 min, i128 sec, i128 nsec, int offset,
                   std::string_view zone) {
    // Normalises month into 0..11 and carries into the year: month 13 is January of the next year,
    // and month 0 is December of the year before.
    i128 m = month - 1;
    year += FloorDiv<i128>(m, 12);
    m -= FloorDiv<i128>(m, 12) * 12;
    // Beyond this the seconds saturate anyway; it keeps the day arithmetic in range.
    constexpr i128 kYearLimit = i128{1} << 40;
    year = std::clamp(year, -kYearLimit, kYearLimit);
    // The day is added as an offset from the first of the month, so it may run over: day 0 of
    // March 2024 is 29 February.
    i128 days = DaysFromCivil(year, static_cast<int>(m) + 1, 1) + (day - 1);
    // The fields are local to offset, so it is subtracted: 10:00 at +3600 is 09:00 UTC.
    i128 unix = days * kSecondsPerDay + hour * 3600 + min * 60 + sec - offset;
    return Make(unix + kUnixToInternal, nsec, offset, zone);
  }

  // Days since 1970-01-01 and seconds into the day, in the time's own offset.
  static std::pair<std::int64_t, std::int64_t> DayAndClock(const Time& t) {
    std::int64_t days = FloorDiv<std::int64_t>(t.sec_, kSecondsPerDay);
    // Splits sec into days and seconds in the day, then adds the offset and renormalises: 1800
    // seconds into a UTC day with offset -3600 gives 84600 in the day before.
    std::int64_t rem = t.sec_ % kSecondsPerDay;
    if (rem < 0) rem += kSecondsPerDay;
    rem += t.offset_;
    days += FloorDiv<std::int64_t>(rem, kSecondsPerDay);
    rem -= FloorDiv<std::int64_t>(rem, kSecondsPerDay) * kSecondsPerDay;
    // 62135596800 is exactly 719162 days, so this moves the day count from year 1 to 1970 without
    // loss.
    return {days - kUnixToInternal / kSecondsPerDay, rem};
  }

  static detail::DateFields Date(const Time& t) {
    auto [unixDays, rem] = DayAndClock(t);
    Civil c = CivilFromDays(unixDays);
    return {c.year,
            c.month,
            c.day,
            static_cast<int>(rem / 3600),
            static_cast<int>(rem / 60 % 60),
            static_cast<int>(rem % 60)};
  }

  static Fields Get(const Time& t) {
    auto [unixDays, rem] = DayAndClock(t);
    Civil c = CivilFromDays(unixDays);
    Fields f;
    f.year = c.year;
    f.month = c.month;
    f.day = c.day;
    f.hour = static_cast<int>(rem / 3600);
    f.min = static_cast<int>(rem / 60 % 60);
    f.sec = static_cast<int>(rem % 60);
    f.yday = static_cast<int>(unixDays - static_cast<std::int64_t>(DaysFromCivil(c.year, 1, 1))) + 1;
    // 1970-01-01 was a Thursday.
    f.wd = static_cast<Weekday>(unixDays - FloorDiv<std::int64_t>(unixDays + 4, 7) * 7 + 4);
    return f;
  }
};

Time Time::Unix(std::int64_t sec, std::int64_t nsec) {
  // nsec may be negative or a second or more; Make carries it into the seconds.
  return TimeAccess::Make(i128{sec} + kUnixToInternal, nsec, 0, {});
}

// The whole value goes through nsec, and Make carries the whole seconds: -1 is one nanosecond
// before 1970.
Time Time::UnixNano(std::int64_t nsec) { return Unix(0, nsec); }

Time Time::Now() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return Unix(ts.tv_sec, ts.tv_nsec);
}

Time Time::NowLocal() { return Now().Local(); }

Time Time::Date(std::int64_t year, int month, int day, int hour, int min, int sec, int nsec, int offsetSeconds,
                std::string_view zone) {
  return TimeAccess::Date(year, month, day, hour, min, sec, nsec, offsetSeconds, zone);
}

std::int64_t Time::UnixSeconds() const { return Clamp64(i128{sec_} - kUnixToInternal); }

std::int64_t Time::UnixNanos() const { return Clamp64((i128{sec_} - kUnixToInternal) * 1000000000 + nsec_); }

Time Time::UTC() const { return In(0); }

Time Time::In(int offsetSeconds, std::string_view zone) const {
  Time t = *this;
  // Only the offset and the name change; the instant, and so Compare, stays the same.
  t.offset_ = offsetSeconds;
  CopyZone(t.zone_, zone);
  return t;
}

Time Time::Local() const {
  int offset;
  std::string zone;
  // The offset is looked up for this time's own instant, so the daylight saving rule in force then
  // applies.
  LocalZone(UnixSeconds(), offset, zone);
  return In(offset, zone);
}

// Each getter runs a full conversion; detail::FieldsOf gives every field from one.
std::int64_t Time::Year() const { return TimeAccess::Get(*this).year; }
int Time::Month() const { return TimeAccess::Get(*this).month; }
int Time::Day() const { return TimeAccess::Get(*this).day; }
int Time::Hour() const { return TimeAccess::Get(*this).hour; }
int Time::Minute() const { return TimeAccess::Get(*this).min; }
int Time::Second() const { return TimeAccess::Get(*this).sec; }
Weekday Time::WeekdayOf() const { return TimeAccess::Get(*this).wd; }
int Time::YearDay() const { return TimeAccess::Get(*this).yday; }

// The offset and zone name carry over; an overflowing sum saturates in Make.
Time Time::Add(Duration d) const { return TimeAccess::Make(i128{sec_}, i128{nsec_} + d.count(), offset_, zone_); }

Duration Time::Sub(const Time& earlier) const {
  i128 ns = (i128{sec_} - earlier.sec_) * 1000000000 + (nsec_ - earlier.nsec_);
  return Duration(Clamp64(ns));
}

Time Time::AddDate(std::int64_t years, int months, int days) const {
  // Adds to the calendar fields and lets Date normalise: January 31 plus one month is February 31,
  // which becomes March 2 or March 3 depending on the leap year.
  Fields f = TimeAccess::Get(*this);
  return TimeAccess::Date(i128{f.year} + years, i128{f.month} + months, i128{f.day} + days, f.hour, f.min, f.sec, nsec_,
                          offset_, zone_);
}

int Time::Compare(const Time& o) const {
  // The offset and zone name are ignored; only the instant counts.
  if (sec_ != o.sec_) return sec_ < o.sec_ ? -1 : 1;
  if (nsec_ != o.nsec_) return nsec_ < o.nsec_ ? -1 : 1;
  return 0;
}
bool Time::Before(const Time& o) const { return Compare(o) < 0; }
bool Time::After(const Time& o) const { return Compare(o) > 0; }
bool Time::Equal(const Time& o) const { return Compare(o) == 0; }

detail::TimeFields detail::FieldsOf(const Time& t) { return TimeAccess::Get(t); }
detail::DateFields detail::DateOf(const Time& t) { return TimeAccess::Date(t); }

}  // namespace base
