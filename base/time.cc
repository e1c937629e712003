#include "base/time.h"

#include <time.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

#include "base/ascii.h"
#include "base/decimal.h"
#include "base/time_internal.h"

namespace base {
namespace {

using i128 = __int128;

constexpr std::int64_t kSecondsPerDay = 86400;
// Seconds from 0001-01-01 to 1970-01-01.
constexpr std::int64_t kUnixToInternal = 62135596800;
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();

constexpr std::string_view kLongMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
constexpr std::string_view kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::string_view kLongDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};
constexpr std::string_view kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

template <class T>
T FloorDiv(T a, T b) {
  T q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
i128 DaysFromCivil(i128 y, int m, int d) {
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
  z += 719468;
  std::int64_t era = FloorDiv<std::int64_t>(z, 146097);
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {y + (m <= 2), m, d};
}

bool IsLeap(std::int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

int DaysIn(int month, std::int64_t year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeap(year)) return 29;
  return kDays[month - 1];
}

std::int64_t Clamp64(i128 v) {
  if (v > kInt64Max) return kInt64Max;
  if (v < kInt64Min) return kInt64Min;
  return static_cast<std::int64_t>(v);
}

// The fields of a time in its own offset.
struct Fields {
  std::int64_t year;
  int month, day, hour, min, sec, yday;
  Weekday wd;
};

void CopyZone(char (&dst)[8], std::string_view zone) {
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
  if (localtime_r(&t, &tm) == nullptr) return;
  offset = static_cast<int>(tm.tm_gmtoff);
  if (tm.tm_zone != nullptr) zone = tm.tm_zone;
}

}  // namespace

struct TimeAccess {
  static Time Make(i128 sec, i128 nsec, int offset, std::string_view zone) {
    sec += FloorDiv<i128>(nsec, 1000000000);
    nsec -= FloorDiv<i128>(nsec, 1000000000) * 1000000000;
    Time t;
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
    i128 m = month - 1;
    year += FloorDiv<i128>(m, 12);
    m -= FloorDiv<i128>(m, 12) * 12;
    // Beyond this the seconds saturate anyway; it keeps the day arithmetic in range.
    constexpr i128 kYearLimit = i128{1} << 40;
    year = std::clamp(year, -kYearLimit, kYearLimit);
    i128 days = DaysFromCivil(year, static_cast<int>(m) + 1, 1) + (day - 1);
    i128 unix = days * kSecondsPerDay + hour * 3600 + min * 60 + sec - offset;
    return Make(unix + kUnixToInternal, nsec, offset, zone);
  }

  static Fields Get(const Time& t) {
    std::int64_t days = FloorDiv<std::int64_t>(t.sec_, kSecondsPerDay);
    std::int64_t rem = t.sec_ % kSecondsPerDay;
    if (rem < 0) rem += kSecondsPerDay;
    rem += t.offset_;
    days += FloorDiv<std::int64_t>(rem, kSecondsPerDay);
    rem -= FloorDiv<std::int64_t>(rem, kSecondsPerDay) * kSecondsPerDay;
    std::int64_t unixDays = days - kUnixToInternal / kSecondsPerDay;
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
  return TimeAccess::Make(i128{sec} + kUnixToInternal, nsec, 0, {});
}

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
  t.offset_ = offsetSeconds;
  CopyZone(t.zone_, zone);
  return t;
}

Time Time::Local() const {
  int offset;
  std::string zone;
  LocalZone(UnixSeconds(), offset, zone);
  return In(offset, zone);
}

std::int64_t Time::Year() const { return TimeAccess::Get(*this).year; }
int Time::Month() const { return TimeAccess::Get(*this).month; }
int Time::Day() const { return TimeAccess::Get(*this).day; }
int Time::Hour() const { return TimeAccess::Get(*this).hour; }
int Time::Minute() const { return TimeAccess::Get(*this).min; }
int Time::Second() const { return TimeAccess::Get(*this).sec; }
Weekday Time::WeekdayOf() const { return TimeAccess::Get(*this).wd; }
int Time::YearDay() const { return TimeAccess::Get(*this).yday; }

Time Time::Add(Duration d) const {
  return TimeAccess::Make(i128{sec_}, i128{nsec_} + d.count(), offset_, zone_);
}

Duration Time::Sub(const Time& earlier) const {
  i128 ns = (i128{sec_} - earlier.sec_) * 1000000000 + (nsec_ - earlier.nsec_);
  return Duration(Clamp64(ns));
}

Time Time::AddDate(std::int64_t years, int months, int days) const {
  Fields f = TimeAccess::Get(*this);
  return TimeAccess::Date(i128{f.year} + years, i128{f.month} + months, i128{f.day} + days, f.hour, f.min, f.sec,
                          nsec_, offset_, zone_);
}

int Time::Compare(const Time& o) const {
  if (sec_ != o.sec_) return sec_ < o.sec_ ? -1 : 1;
  if (nsec_ != o.nsec_) return nsec_ < o.nsec_ ? -1 : 1;
  return 0;
}
bool Time::Before(const Time& o) const { return Compare(o) < 0; }
bool Time::After(const Time& o) const { return Compare(o) > 0; }
bool Time::Equal(const Time& o) const { return Compare(o) == 0; }

std::string Time::FormatRFC3339Nano() const { return Format(kRFC3339Nano); }
std::string Time::FormatRFC3339() const { return Format(kRFC3339); }

namespace {

enum Std {
  kNone,
  kLongMonth,
  kMonth,
  kNumMonth,
  kZeroMonth,
  kLongWeekDay,
  kWeekDay,
  kDay,
  kUnderDay,
  kZeroDay,
  kUnderYearDay,
  kZeroYearDay,
  kHour,
  kHour12,
  kZeroHour12,
  kMinute,
  kZeroMinute,
  kSecond,
  kZeroSecond,
  kLongYear,
  kYear,
  kPM,
  kpm,
  kTZ,
  kISO8601TZ,
  kISO8601SecondsTZ,
  kISO8601ShortTZ,
  kISO8601ColonTZ,
  kISO8601ColonSecondsTZ,
  kNumTZ,
  kNumSecondsTZ,
  kNumShortTZ,
  kNumColonTZ,
  kNumColonSecondsTZ,
  kFracSecond0,
  kFracSecond9,
};

struct Chunk {
  std::string_view prefix;
  Std std = kNone;
  std::string_view suffix;
  int digits = 0;  // fraction digits
  char sep = '.';  // fraction separator
};

bool StartsWithLower(std::string_view s) { return !s.empty() && s[0] >= 'a' && s[0] <= 'z'; }
bool IsDigitAt(std::string_view s, std::size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }

// Splits layout at its first layout element.
Chunk NextChunk(std::string_view layout) {
  auto at = [&](std::size_t i, Std std, std::size_t len) {
    Chunk c;
    c.prefix = layout.substr(0, i);
    c.std = std;
    c.suffix = layout.substr(i + len);
    return c;
  };
  auto has = [&](std::size_t i, std::string_view w) { return layout.substr(i, w.size()) == w; };
  for (std::size_t i = 0; i < layout.size(); ++i) {
    switch (layout[i]) {
      case 'J':
        if (has(i, "Jan")) {
          if (has(i, "January")) return at(i, kLongMonth, 7);
          if (!StartsWithLower(layout.substr(i + 3))) return at(i, kMonth, 3);
        }
        break;
      case 'M':
        if (has(i, "Mon")) {
          if (has(i, "Monday")) return at(i, kLongWeekDay, 6);
          if (!StartsWithLower(layout.substr(i + 3))) return at(i, kWeekDay, 3);
        }
        if (has(i, "MST")) return at(i, kTZ, 3);
        break;
      case '0':
        if (i + 1 < layout.size() && layout[i + 1] >= '1' && layout[i + 1] <= '6') {
          static constexpr Std k0x[] = {kZeroMonth, kZeroDay, kZeroHour12, kZeroMinute, kZeroSecond, kYear};
          return at(i, k0x[layout[i + 1] - '1'], 2);
        }
        if (has(i, "002")) return at(i, kZeroYearDay, 3);
        break;
      case '1':
        if (has(i, "15")) return at(i, kHour, 2);
        return at(i, kNumMonth, 1);
      case '2':
        if (has(i, "2006")) return at(i, kLongYear, 4);
        return at(i, kDay, 1);
      case '_':
        if (has(i, "_2")) {
          // "_2006" is a literal "_" and the long year.
          if (has(i + 1, "2006")) return at(i + 1, kLongYear, 4);
          return at(i, kUnderDay, 2);
        }
        if (has(i, "__2")) return at(i, kUnderYearDay, 3);
        break;
      case '3':
        return at(i, kHour12, 1);
      case '4':
        return at(i, kMinute, 1);
      case '5':
        return at(i, kSecond, 1);
      case 'P':
        if (has(i, "PM")) return at(i, kPM, 2);
        break;
      case 'p':
        if (has(i, "pm")) return at(i, kpm, 2);
        break;
      case '-':
        if (has(i, "-070000")) return at(i, kNumSecondsTZ, 7);
        if (has(i, "-07:00:00")) return at(i, kNumColonSecondsTZ, 9);
        if (has(i, "-0700")) return at(i, kNumTZ, 5);
        if (has(i, "-07:00")) return at(i, kNumColonTZ, 6);
        if (has(i, "-07")) return at(i, kNumShortTZ, 3);
        break;
      case 'Z':
        if (has(i, "Z070000")) return at(i, kISO8601SecondsTZ, 7);
        if (has(i, "Z07:00:00")) return at(i, kISO8601ColonSecondsTZ, 9);
        if (has(i, "Z0700")) return at(i, kISO8601TZ, 5);
        if (has(i, "Z07:00")) return at(i, kISO8601ColonTZ, 6);
        if (has(i, "Z07")) return at(i, kISO8601ShortTZ, 3);
        break;
      case '.':
      case ',':
        if (i + 1 < layout.size() && (layout[i + 1] == '0' || layout[i + 1] == '9')) {
          char ch = layout[i + 1];
          std::size_t j = i + 1;
          while (j < layout.size() && layout[j] == ch) ++j;
          // Only a fraction when the run of digits ends here.
          if (!IsDigitAt(layout, j)) {
            Chunk c = at(i, ch == '9' ? kFracSecond9 : kFracSecond0, j - i);
            c.digits = static_cast<int>(j - (i + 1));
            c.sep = layout[i];
            return c;
          }
        }
        break;
      default:
        break;
    }
  }
  Chunk c;
  c.prefix = layout;
  return c;
}

// x in decimal, its digits padded with zeros to width.
void AppendInt(std::string& b, std::int64_t x, int width) {
  std::uint64_t u = static_cast<std::uint64_t>(x);
  if (x < 0) {
    b.push_back('-');
    u = ~u + 1;
  }
  for (int i = decimal::Length(u); i < width; ++i) b.push_back('0');
  decimal::AppendUint(b, u);
}

void AppendNano(std::string& b, int nsec, const Chunk& c) {
  const bool trim = c.std == kFracSecond9;
  const int n = std::min(c.digits, 9);
  if (trim && (n == 0 || nsec == 0)) return;
  b.push_back(c.sep);
  std::size_t start = b.size();
  AppendInt(b, nsec, 9);
  b.resize(start + static_cast<std::size_t>(n));
  if (trim) {
    while (!b.empty() && b.back() == '0') b.pop_back();
    if (!b.empty() && b.back() == c.sep) b.pop_back();
  }
}

}  // namespace

std::string Time::Format(std::string_view layout) const {
  const Fields f = TimeAccess::Get(*this);
  const std::string_view name = zone_;
  std::string b;
  b.reserve(layout.size() + 10);
  while (!layout.empty()) {
    Chunk c = NextChunk(layout);
    b.append(c.prefix);
    if (c.std == kNone) break;
    layout = c.suffix;
    switch (c.std) {
      case kYear:
        AppendInt(b, (f.year < 0 ? -f.year : f.year) % 100, 2);
        break;
      case kLongYear:
        AppendInt(b, f.year, 4);
        break;
      case kMonth:
        b.append(kShortMonths[f.month - 1]);
        break;
      case kLongMonth:
        b.append(kLongMonths[f.month - 1]);
        break;
      case kNumMonth:
        AppendInt(b, f.month, 0);
        break;
      case kZeroMonth:
        AppendInt(b, f.month, 2);
        break;
      case kWeekDay:
        b.append(kShortDays[static_cast<int>(f.wd)]);
        break;
      case kLongWeekDay:
        b.append(kLongDays[static_cast<int>(f.wd)]);
        break;
      case kDay:
        AppendInt(b, f.day, 0);
        break;
      case kUnderDay:
        if (f.day < 10) b.push_back(' ');
        AppendInt(b, f.day, 0);
        break;
      case kZeroDay:
        AppendInt(b, f.day, 2);
        break;
      case kUnderYearDay:
        if (f.yday < 100) b.append(f.yday < 10 ? "  " : " ");
        AppendInt(b, f.yday, 0);
        break;
      case kZeroYearDay:
        AppendInt(b, f.yday, 3);
        break;
      case kHour:
        AppendInt(b, f.hour, 2);
        break;
      case kHour12:
      case kZeroHour12:
        // Noon is 12PM, midnight 12AM.
        AppendInt(b, f.hour % 12 == 0 ? 12 : f.hour % 12, c.std == kZeroHour12 ? 2 : 0);
        break;
      case kMinute:
        AppendInt(b, f.min, 0);
        break;
      case kZeroMinute:
        AppendInt(b, f.min, 2);
        break;
      case kSecond:
        AppendInt(b, f.sec, 0);
        break;
      case kZeroSecond:
        AppendInt(b, f.sec, 2);
        break;
      case kPM:
        b.append(f.hour >= 12 ? "PM" : "AM");
        break;
      case kpm:
        b.append(f.hour >= 12 ? "pm" : "am");
        break;
      case kISO8601TZ:
      case kISO8601ColonTZ:
      case kISO8601SecondsTZ:
      case kISO8601ShortTZ:
      case kISO8601ColonSecondsTZ:
      case kNumTZ:
      case kNumColonTZ:
      case kNumSecondsTZ:
      case kNumShortTZ:
      case kNumColonSecondsTZ: {
        const bool iso = c.std == kISO8601TZ || c.std == kISO8601ColonTZ || c.std == kISO8601SecondsTZ ||
                         c.std == kISO8601ShortTZ || c.std == kISO8601ColonSecondsTZ;
        if (offset_ == 0 && iso) {
          b.push_back('Z');
          break;
        }
        int zone = offset_ / 60;
        int absoffset = offset_;
        if (zone < 0) {
          b.push_back('-');
          zone = -zone;
          absoffset = -absoffset;
        } else {
          b.push_back('+');
        }
        AppendInt(b, zone / 60, 2);
        const bool colon = c.std == kISO8601ColonTZ || c.std == kNumColonTZ || c.std == kISO8601ColonSecondsTZ ||
                           c.std == kNumColonSecondsTZ;
        if (colon) b.push_back(':');
        if (c.std != kNumShortTZ && c.std != kISO8601ShortTZ) AppendInt(b, zone % 60, 2);
        if (c.std == kISO8601SecondsTZ || c.std == kNumSecondsTZ || c.std == kNumColonSecondsTZ ||
            c.std == kISO8601ColonSecondsTZ) {
          if (colon) b.push_back(':');
          AppendInt(b, absoffset % 60, 2);
        }
        break;
      }
      case kTZ:
        if (!name.empty()) {
          b.append(name);
        } else if (offset_ == 0) {
          b.append("UTC");
        } else {
          // No abbreviation known: the numeric form.
          int zone = offset_ / 60;
          b.push_back(zone < 0 ? '-' : '+');
          if (zone < 0) zone = -zone;
          AppendInt(b, zone / 60, 2);
          AppendInt(b, zone % 60, 2);
        }
        break;
      case kFracSecond0:
      case kFracSecond9:
        AppendNano(b, nsec_, c);
        break;
      case kNone:
        break;
    }
  }
  return b;
}

std::string TimeParseError::Message() const {
  if (Msg.empty()) {
    return "parsing time " + detail::TimeQuote(Value) + " as " + detail::TimeQuote(Layout) + ": cannot parse " +
           detail::TimeQuote(ValueElem) + " as " + detail::TimeQuote(LayoutElem);
  }
  return "parsing time " + detail::TimeQuote(Value) + Msg;
}

namespace {

Error ParseErr(std::string_view layout, std::string_view value, std::string_view layoutElem,
               std::string_view valueElem, std::string msg = {}) {
  return Make<TimeParseError>(std::string(layout), std::string(value), std::string(layoutElem),
                              std::string(valueElem), std::move(msg));
}

bool CommaOrPeriod(char c) { return c == '.' || c == ','; }

// Consumes [0-9]*; false when the value does not fit in 63 bits.
bool LeadingInt(std::string_view& s, std::int64_t& x) {
  std::int64_t v = 0;
  std::size_t i = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    if (v > (kInt64Max - 9) / 10) return false;
    v = v * 10 + (s[i] - '0');
  }
  x = v;
  s.remove_prefix(i);
  return true;
}

// A whole text as an optionally signed decimal.
bool Atoi(std::string_view s, std::int64_t& x) {
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (!LeadingInt(s, x) || !s.empty()) return false;
  if (neg) x = -x;
  return true;
}

// One or two digits (exactly two when fixed).
bool GetNum(std::string_view& s, bool fixed, int& n) {
  if (!IsDigitAt(s, 0)) return false;
  if (!IsDigitAt(s, 1)) {
    if (fixed) return false;
    n = s[0] - '0';
    s.remove_prefix(1);
    return true;
  }
  n = (s[0] - '0') * 10 + (s[1] - '0');
  s.remove_prefix(2);
  return true;
}

bool GetNum3(std::string_view& s, bool fixed, int& n) {
  n = 0;
  std::size_t i = 0;
  for (; i < 3 && IsDigitAt(s, i); ++i) n = n * 10 + (s[i] - '0');
  if (i == 0 || (fixed && i != 3)) return false;
  s.remove_prefix(i);
  return true;
}

template <std::size_t N>
bool Lookup(const std::string_view (&tab)[N], std::string_view& val, int& idx) {
  for (std::size_t i = 0; i < N; ++i) {
    if (val.size() >= tab[i].size() && ascii::EqualFold(val.substr(0, tab[i].size()), tab[i])) {
      idx = static_cast<int>(i);
      val.remove_prefix(tab[i].size());
      return true;
    }
  }
  return false;
}

std::string_view CutSpace(std::string_view s) {
  while (!s.empty() && s[0] == ' ') s.remove_prefix(1);
  return s;
}

// Removes prefix from value, a run of blanks matching any run of blanks.
bool Skip(std::string_view& value, std::string_view prefix) {
  while (!prefix.empty()) {
    if (prefix[0] == ' ') {
      if (!value.empty() && value[0] != ' ') return false;
      prefix = CutSpace(prefix);
      value = CutSpace(value);
      continue;
    }
    if (value.empty() || value[0] != prefix[0]) return false;
    prefix.remove_prefix(1);
    value.remove_prefix(1);
  }
  return true;
}

// The fraction in value[0..nbytes) (separator included) in nanoseconds.
bool ParseNanoseconds(std::string_view value, std::size_t nbytes, int& ns, std::string& rangeErr) {
  if (!CommaOrPeriod(value[0])) return false;
  if (nbytes > 10) nbytes = 10;
  std::int64_t x;
  if (!Atoi(value.substr(1, nbytes - 1), x)) return false;
  if (x < 0) {
    rangeErr = "fractional second";
    return true;
  }
  for (std::size_t i = nbytes; i < 10; ++i) x *= 10;
  ns = static_cast<int>(x);
  return true;
}

// A signed offset of at most 12 hours ("+3", "-07"): its length, or 0.
std::size_t SignedOffsetLen(std::string_view value) {
  if (value.empty() || (value[0] != '-' && value[0] != '+')) return 0;
  std::string_view rest = value.substr(1);
  std::int64_t x;
  if (!LeadingInt(rest, x) || rest.size() == value.size() - 1 || x > 12) return 0;
  return value.size() - rest.size();
}

// The length of a zone abbreviation at the start of value, or 0.
std::size_t TimeZoneLen(std::string_view value) {
  if (value.size() < 3) return 0;
  if (value.substr(0, 4) == "ChST" || value.substr(0, 4) == "MeST") return 4;
  if (value.substr(0, 3) == "GMT") {
    if (value.size() == 3) return 3;
    return 3 + SignedOffsetLen(value.substr(3));
  }
  if (value[0] == '+' || value[0] == '-') return SignedOffsetLen(value);
  std::size_t n = 0;
  while (n < 6 && n < value.size() && value[n] >= 'A' && value[n] <= 'Z') ++n;
  switch (n) {
    case 3:
      return 3;
    case 4:
      return value[3] == 'T' || value.substr(0, 4) == "WITA" ? 4 : 0;
    case 5:
      return value[4] == 'T' ? 5 : 0;
    default:
      return 0;
  }
}

// The fast path for RFC 3339; false when text is not in its strict form.
bool ParseRFC3339Strict(std::string_view s, Time& out) {
  bool ok = true;
  auto num = [&](std::string_view d, int lo, int hi) {
    int x = 0;
    for (char c : d) {
      if (c < '0' || c > '9') {
        ok = false;
        return lo;
      }
      x = x * 10 + (c - '0');
    }
    if (x < lo || x > hi) {
      ok = false;
      return lo;
    }
    return x;
  };
  if (s.size() < 19) return false;
  int year = num(s.substr(0, 4), 0, 9999);
  int month = num(s.substr(5, 2), 1, 12);
  int day = num(s.substr(8, 2), 1, DaysIn(month, year));
  int hour = num(s.substr(11, 2), 0, 23);
  int min = num(s.substr(14, 2), 0, 59);
  int sec = num(s.substr(17, 2), 0, 59);
  if (!ok || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':') return false;
  s.remove_prefix(19);
  int nsec = 0;
  if (s.size() >= 2 && s[0] == '.' && IsDigitAt(s, 1)) {
    std::size_t n = 2;
    while (n < s.size() && IsDigitAt(s, n)) ++n;
    if (n > 10) return false;  // at most nine digits
    std::string unused;
    ParseNanoseconds(s, n, nsec, unused);
    s.remove_prefix(n);
  }
  int offset = 0;
  if (s.size() != 1 || s[0] != 'Z') {
    if (s.size() != 6) return false;
    int hr = num(s.substr(1, 2), 0, 23);
    int mm = num(s.substr(4, 2), 0, 59);
    if (!ok || (s[0] != '-' && s[0] != '+') || s[3] != ':') return false;
    offset = (hr * 60 + mm) * 60 * (s[0] == '-' ? -1 : 1);
  }
  out = Time::Date(year, month, day, hour, min, sec, nsec, offset);
  return true;
}

std::string_view StdText(std::string_view layout, const Chunk& c) {
  return layout.substr(c.prefix.size(), layout.size() - c.prefix.size() - c.suffix.size());
}

}  // namespace

Result<Time> ParseTime(std::string_view layout, std::string_view value) {
  if (layout == kRFC3339 || layout == kRFC3339Nano) {
    Time t;
    if (ParseRFC3339Strict(value, t)) return t;
  }
  const std::string_view alayout = layout, avalue = value;
  std::string rangeErr;
  bool amSet = false, pmSet = false;
  std::int64_t year = 0;
  int month = -1, day = -1, yday = -1, hour = 0, min = 0, sec = 0, nsec = 0;
  bool utc = false;
  int zoneOffset = -1;
  bool haveOffset = false;
  std::string_view zoneName;

  for (;;) {
    Chunk c = NextChunk(layout);
    std::string_view stdstr = StdText(layout, c);
    if (!Skip(value, c.prefix)) return ParseErr(alayout, avalue, c.prefix, value);
    if (c.std == kNone) {
      if (!value.empty()) {
        return ParseErr(alayout, avalue, "", value, ": extra text: " + detail::TimeQuote(value));
      }
      break;
    }
    layout = c.suffix;
    const std::string_view hold = value;
    bool ok = true;
    switch (c.std) {
      case kYear: {
        if (value.size() < 2) {
          ok = false;
          break;
        }
        std::int64_t y;
        ok = Atoi(value.substr(0, 2), y);
        value.remove_prefix(2);
        if (ok) year = y >= 69 ? y + 1900 : y + 2000;  // the Unix epoch is 1969 in some zones
        break;
      }
      case kLongYear:
        if (value.size() < 4 || !IsDigitAt(value, 0)) {
          ok = false;
          break;
        }
        ok = Atoi(value.substr(0, 4), year);
        value.remove_prefix(4);
        break;
      case kMonth:
        ok = Lookup(kShortMonths, value, month);
        ++month;
        break;
      case kLongMonth:
        ok = Lookup(kLongMonths, value, month);
        ++month;
        break;
      case kNumMonth:
      case kZeroMonth:
        ok = GetNum(value, c.std == kZeroMonth, month);
        if (ok && (month <= 0 || month > 12)) rangeErr = "month";
        break;
      case kWeekDay: {
        int unused;
        ok = Lookup(kShortDays, value, unused);
        break;
      }
      case kLongWeekDay: {
        int unused;
        ok = Lookup(kLongDays, value, unused);
        break;
      }
      case kDay:
      case kUnderDay:
      case kZeroDay:
        if (c.std == kUnderDay && !value.empty() && value[0] == ' ') value.remove_prefix(1);
        ok = GetNum(value, c.std == kZeroDay, day);
        break;
      case kUnderYearDay:
      case kZeroYearDay:
        for (int i = 0; i < 2; ++i) {
          if (c.std == kUnderYearDay && !value.empty() && value[0] == ' ') value.remove_prefix(1);
        }
        ok = GetNum3(value, c.std == kZeroYearDay, yday);
        break;
      case kHour:
        ok = GetNum(value, false, hour);
        if (hour < 0 || hour >= 24) rangeErr = "hour";
        break;
      case kHour12:
      case kZeroHour12:
        ok = GetNum(value, c.std == kZeroHour12, hour);
        if (hour < 0 || hour > 12) rangeErr = "hour";
        break;
      case kMinute:
      case kZeroMinute:
        ok = GetNum(value, c.std == kZeroMinute, min);
        if (min < 0 || min >= 60) rangeErr = "minute";
        break;
      case kSecond:
      case kZeroSecond: {
        ok = GetNum(value, c.std == kZeroSecond, sec);
        if (!ok) break;
        if (sec < 0 || sec >= 60) {
          rangeErr = "second";
          break;
        }
        // A fraction in the text that the layout does not ask for is taken too.
        if (value.size() >= 2 && CommaOrPeriod(value[0]) && IsDigitAt(value, 1)) {
          Std next = NextChunk(layout).std;
          if (next == kFracSecond0 || next == kFracSecond9) break;
          std::size_t n = 2;
          while (n < value.size() && IsDigitAt(value, n)) ++n;
          ok = ParseNanoseconds(value, n, nsec, rangeErr);
          value.remove_prefix(n);
        }
        break;
      }
      case kPM:
      case kpm: {
        if (value.size() < 2) {
          ok = false;
          break;
        }
        std::string_view p = value.substr(0, 2);
        value.remove_prefix(2);
        const bool upper = c.std == kPM;
        if (p == (upper ? "PM" : "pm")) {
          pmSet = true;
        } else if (p == (upper ? "AM" : "am")) {
          amSet = true;
        } else {
          ok = false;
        }
        break;
      }
      case kISO8601TZ:
      case kISO8601ShortTZ:
      case kISO8601ColonTZ:
      case kISO8601SecondsTZ:
      case kISO8601ColonSecondsTZ:
        if (!value.empty() && value[0] == 'Z') {
          value.remove_prefix(1);
          utc = true;
          break;
        }
        [[fallthrough]];
      case kNumTZ:
      case kNumShortTZ:
      case kNumColonTZ:
      case kNumSecondsTZ:
      case kNumColonSecondsTZ: {
        std::string_view sign, hh, mm, ss = "00";
        if (c.std == kISO8601ColonTZ || c.std == kNumColonTZ) {
          if (value.size() < 6 || value[3] != ':') {
            ok = false;
            break;
          }
          sign = value.substr(0, 1), hh = value.substr(1, 2), mm = value.substr(4, 2);
          value.remove_prefix(6);
        } else if (c.std == kNumShortTZ || c.std == kISO8601ShortTZ) {
          if (value.size() < 3) {
            ok = false;
            break;
          }
          sign = value.substr(0, 1), hh = value.substr(1, 2), mm = "00";
          value.remove_prefix(3);
        } else if (c.std == kISO8601ColonSecondsTZ || c.std == kNumColonSecondsTZ) {
          if (value.size() < 9 || value[3] != ':' || value[6] != ':') {
            ok = false;
            break;
          }
          sign = value.substr(0, 1), hh = value.substr(1, 2), mm = value.substr(4, 2), ss = value.substr(7, 2);
          value.remove_prefix(9);
        } else if (c.std == kISO8601SecondsTZ || c.std == kNumSecondsTZ) {
          if (value.size() < 7) {
            ok = false;
            break;
          }
          sign = value.substr(0, 1), hh = value.substr(1, 2), mm = value.substr(3, 2), ss = value.substr(5, 2);
          value.remove_prefix(7);
        } else {
          if (value.size() < 5) {
            ok = false;
            break;
          }
          sign = value.substr(0, 1), hh = value.substr(1, 2), mm = value.substr(3, 2);
          value.remove_prefix(5);
        }
        int hr = 0, m = 0, s = 0;
        ok = GetNum(hh, true, hr) && GetNum(mm, true, m) && GetNum(ss, true, s);
        // Offsets of 24 hours or 60 minutes are written by some.
        if (hr > 24) rangeErr = "time zone offset hour";
        if (m > 60) rangeErr = "time zone offset minute";
        if (s > 60) rangeErr = "time zone offset second";
        zoneOffset = (hr * 60 + m) * 60 + s;
        haveOffset = true;
        if (sign[0] == '-') {
          zoneOffset = -zoneOffset;
        } else if (sign[0] != '+') {
          ok = false;
        }
        break;
      }
      case kTZ: {
        if (value.substr(0, 3) == "UTC") {
          utc = true;
          value.remove_prefix(3);
          break;
        }
        std::size_t n = TimeZoneLen(value);
        if (n == 0) {
          ok = false;
          break;
        }
        zoneName = value.substr(0, n);
        value.remove_prefix(n);
        break;
      }
      case kFracSecond0: {
        std::size_t ndigit = 1 + static_cast<std::size_t>(c.digits);
        if (value.size() < ndigit) {
          ok = false;
          break;
        }
        ok = ParseNanoseconds(value, ndigit, nsec, rangeErr);
        value.remove_prefix(ndigit);
        break;
      }
      case kFracSecond9: {
        if (value.size() < 2 || !CommaOrPeriod(value[0]) || !IsDigitAt(value, 1)) break;  // omitted
        // Any number of digits, as the seconds element would take.
        std::size_t i = 0;
        while (IsDigitAt(value, i + 1)) ++i;
        ok = ParseNanoseconds(value, 1 + i, nsec, rangeErr);
        value.remove_prefix(1 + i);
        break;
      }
      case kNone:
        break;
    }
    if (!rangeErr.empty()) return ParseErr(alayout, avalue, stdstr, value, ": " + rangeErr + " out of range");
    if (!ok) return ParseErr(alayout, avalue, stdstr, hold);
  }
  if (pmSet && hour < 12) {
    hour += 12;
  } else if (amSet && hour == 12) {
    hour = 0;
  }

  if (yday >= 0) {
    int d = 0, m = 0;
    if (IsLeap(year)) {
      if (yday == 31 + 29) {
        m = 2;
        d = 29;
      } else if (yday > 31 + 29) {
        --yday;
      }
    }
    if (yday < 1 || yday > 365) return ParseErr(alayout, avalue, "", value, ": day-of-year out of range");
    if (m == 0) {
      static constexpr int kDaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
      m = (yday - 1) / 31 + 1;
      if (kDaysBefore[m] < yday) ++m;
      d = yday - kDaysBefore[m - 1];
    }
    if (month >= 0 && month != m) return ParseErr(alayout, avalue, "", value, ": day-of-year does not match month");
    month = m;
    if (day >= 0 && day != d) return ParseErr(alayout, avalue, "", value, ": day-of-year does not match day");
    day = d;
  } else {
    if (month < 0) month = 1;
    if (day < 0) day = 1;
  }
  if (day < 1 || day > DaysIn(month, year)) return ParseErr(alayout, avalue, "", value, ": day out of range");

  if (utc) return Time::Date(year, month, day, hour, min, sec, nsec);
  if (haveOffset) return Time::Date(year, month, day, hour, min, sec, nsec, zoneOffset);
  if (!zoneName.empty()) {
    int offset = 0;
    // "GMT+3": the hours are known; any other abbreviation has an unknown offset.
    if (zoneName.size() > 3 && zoneName.substr(0, 3) == "GMT") {
      std::int64_t h = 0;
      Atoi(zoneName.substr(3), h);
      offset = static_cast<int>(h) * 3600;
    }
    return Time::Date(year, month, day, hour, min, sec, nsec, offset, zoneName);
  }
  return Time::Date(year, month, day, hour, min, sec, nsec);
}

Result<Time> ParseRFC3339(std::string_view text) {
  Time t;
  if (ParseRFC3339Strict(text, t)) return t;
  auto r = ParseTime(kRFC3339, text);
  if (r.err) return r.err;
  return ParseErr(kRFC3339, text, "", "", ": not a valid RFC 3339 time");
}

}  // namespace base
