/*
 * Writes and reads times by layouts spelled as a reference time. NextChunk finds the first element
 * in a layout and splits off the literal text before it. Format walks the chunks, appending each
 * literal and the field its element names. ParseTime walks them too: it matches each literal with
 * Skip, reads each element into a Parsed with ReadElement, and lets MakeTime check and combine the
 * fields. RFC 3339 has fixed-layout fast paths in both directions that fall back to the general
 * walk.
 */
#include "base/time_layout.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/ascii.h"
#include "base/decimal.h"
#include "base/time.h"
#include "base/time_internal.h"

namespace base {
namespace {

using namespace layout;  // the elements and their readers

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// Indexed by month - 1 and by the Weekday value; Lookup takes the first entry, in this order, that
// the text starts with, ignoring case.
constexpr std::string_view kLongMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
constexpr std::string_view kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::string_view kLongDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::string_view kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

bool IsDigitAt(std::string_view s, std::size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }
bool LowerAt(std::string_view s, std::size_t i) { return i < s.size() && ascii::IsLower(s[i]); }

Error ParseErr(std::string_view layout, std::string_view value, std::string_view layoutElem, std::string_view valueElem,
               std::string msg = {}) {
  return Make<TimeParseError>(std::string(layout), std::string(value), std::string(layoutElem), std::string(valueElem),
                              std::move(msg));
}

bool CommaOrPeriod(char c) { return c == '.' || c == ','; }

// Consumes [0-9]*; false when the value does not fit in 63 bits.
bool LeadingInt(std::string_view& s, std::int64_t& x) {
  std::int64_t v = 0;
  std::size_t i = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    // Refuses the next digit before v*10 + 9 could pass the int64 maximum, so a very long digit
    // run fails instead of wrapping.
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
  // One leading sign is allowed, then only digits to the end: "-07" gives -7, and "7x" fails.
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
  // Takes up to two digits greedily: "123" gives 12 and leaves "3"; "7:" gives 7 when not fixed
  // and fails when fixed.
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

// Takes up to three digits; fixed demands all three, so "07" fails for a zero-padded day of the
// year.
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
  // Consumes only the entry's length, so "Janx" matches "Jan" and leaves "x" for the next part of
  // the layout.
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
  // A blank in the layout needs a blank in the value unless the value has ended, and then both
  // runs of blanks are consumed whole: layout "a b" matches "a   b" but not "ab".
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
  // value[0] must be the separator, and callers check the length. At most nine digits after it are
  // read; the rest are ignored.
  if (!CommaOrPeriod(value[0])) return false;
  if (nbytes > 10) nbytes = 10;
  std::int64_t x;
  if (!Atoi(value.substr(1, nbytes - 1), x)) return false;
  // Atoi allows a sign, so ".-5" gets here and is reported as a range error rather than as a
  // mismatch.
  if (x < 0) {
    rangeErr = "fractional second";
    return true;
  }
  // Scales to nine digits: ".5" has nbytes 2, so x 5 is multiplied by ten eight times, giving
  // 500000000.
  for (std::size_t i = nbytes; i < 10; ++i) x *= 10;
  ns = static_cast<int>(x);
  return true;
}

// A signed offset of at most 12 hours ("+3", "-07"): its length, or 0.
std::size_t SignedOffsetLen(std::string_view value) {
  // "+3" gives 2 and "-07" gives 3; "+13" and a bare "+" give 0.
  if (value.empty() || (value[0] != '-' && value[0] != '+')) return 0;
  std::string_view rest = value.substr(1);
  std::int64_t x;
  if (!LeadingInt(rest, x) || rest.size() == value.size() - 1 || x > 12) return 0;
  return value.size() - rest.size();
}

}  // namespace

namespace layout {

Chunk NextChunk(std::string_view layout) {
  // Splits the layout around an element of len bytes found at i.
  auto at = [&](std::size_t i, Elem elem, std::size_t len) {
    Chunk c;
    c.prefix = layout.substr(0, i);
    c.elem = elem;
    c.suffix = layout.substr(i + len);
    return c;
  };
  auto has = [&](std::size_t i, std::string_view w) { return layout.substr(i, w.size()) == w; };
  for (std::size_t i = 0; i < layout.size(); ++i) {
    switch (layout[i]) {
      case 'J':
        if (has(i, "Jan")) {
          // Three letters followed by a lowercase letter are literal text, as in "Janx"; "January"
          // is checked first so that it is not read as "Jan" plus "uary".
          if (has(i, "January")) return at(i, kLongMonth, 7);
          if (!LowerAt(layout, i + 3)) return at(i, kMonth, 3);
        }
        break;
      case 'M':
        if (has(i, "Mon")) {
          if (has(i, "Monday")) return at(i, kLongWeekDay, 6);
          // By the same rule "Month" is literal text, while "Mon" followed by anything else is the
          // weekday.
          if (!LowerAt(layout, i + 3)) return at(i, kWeekDay, 3);
        }
        if (has(i, "MST")) return at(i, kTZ, 3);
        break;
      case '0':
        // A zero followed by 1..6 gives, in that order, the zero-padded month, day, 12-hour hour,
        // minute and second, and the two-digit year: "02" is the day.
        if (i + 1 < layout.size() && layout[i + 1] >= '1' && layout[i + 1] <= '6') {
          static constexpr Elem k0x[] = {kZeroMonth, kZeroDay, kZeroHour12, kZeroMinute, kZeroSecond, kYear};
          return at(i, k0x[layout[i + 1] - '1'], 2);
        }
        // Reached only when the next character is not 1..6, as with "002".
        if (has(i, "002")) return at(i, kZeroYearDay, 3);
        break;
      case '1':
        if (has(i, "15")) return at(i, kHour, 2);
        // Any other '1' is the unpadded month, so in "10" the '1' is the month and the "0" stays
        // literal.
        return at(i, kNumMonth, 1);
      case '2':
        if (has(i, "2006")) return at(i, kLongYear, 4);
        // Likewise, any '2' that does not start "2006" is the unpadded day.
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
        // Each '3', '4' and '5' in a layout is an element, whatever surrounds it.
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
        // Longer forms are tested before their prefixes, so "-0700" is not read as "-07" plus a
        // literal "00".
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
        // A separator followed by a run of '0' or '9' is a fraction: ".000" has three fixed
        // digits, and ".999" has up to three with trailing zeros dropped.
        if (i + 1 < layout.size() && (layout[i + 1] == '0' || layout[i + 1] == '9')) {
          char ch = layout[i + 1];
          std::size_t j = i + 1;
          while (j < layout.size() && layout[j] == ch) ++j;
          // Only a fraction when the run of digits ends here.
          if (!IsDigitAt(layout, j)) {
            Chunk c = at(i, ch == '9' ? kFracSecond9 : kFracSecond0, j - i);
            c.digits = static_cast<int>(j - (i + 1));
            // Kept so that Format writes back the same separator, comma or period.
            c.sep = layout[i];
            return c;
          }
        }
        break;
      default:
        break;
    }
  }
  // With no element, the whole layout is literal text and the suffix is empty.
  Chunk c;
  c.prefix = layout;
  return c;
}

// Returns how many bytes of value make a zone name, or 0 when none fits: "MST" gives 3, "CEST" 4,
// "GMT+3" 5 and "+05" 3.
std::size_t TimeZoneLen(std::string_view value) {
  if (value.size() < 3) return 0;
  // These two names contain a lowercase letter, so the uppercase count below would not take them.
  if (value.substr(0, 4) == "ChST" || value.substr(0, 4) == "MeST") return 4;
  if (value.substr(0, 3) == "GMT") {
    if (value.size() == 3) return 3;
    // "GMT" alone takes 3 bytes; a valid signed hour after it is taken too, and a bad one leaves
    // just "GMT".
    return 3 + SignedOffsetLen(value.substr(3));
  }
  if (value[0] == '+' || value[0] == '-') return SignedOffsetLen(value);
  // Counts up to six leading uppercase letters. Three always fit, four only when the last is 'T'
  // or the word is "WITA", five only when the last is 'T'.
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

bool ReadZoneOffset(Elem elem, std::string_view& value, int* offset, std::string* rangeErr) {
  // Each form is cut at fixed widths, and seconds default to "00". The bytes are consumed before
  // they are checked; the caller reports any failure from the text as it was before.
  std::string_view sign, hh, mm, ss = "00";
  if (elem == kISO8601ColonTZ || elem == kNumColonTZ) {
    if (value.size() < 6 || value[3] != ':') return false;
    sign = value.substr(0, 1), hh = value.substr(1, 2), mm = value.substr(4, 2);
    value.remove_prefix(6);
  } else if (elem == kNumShortTZ || elem == kISO8601ShortTZ) {
    if (value.size() < 3) return false;
    sign = value.substr(0, 1), hh = value.substr(1, 2), mm = "00";
    value.remove_prefix(3);
  } else if (elem == kISO8601ColonSecondsTZ || elem == kNumColonSecondsTZ) {
    if (value.size() < 9 || value[3] != ':' || value[6] != ':') return false;
    sign = value.substr(0, 1), hh = value.substr(1, 2), mm = value.substr(4, 2), ss = value.substr(7, 2);
    value.remove_prefix(9);
  } else if (elem == kISO8601SecondsTZ || elem == kNumSecondsTZ) {
    if (value.size() < 7) return false;
    sign = value.substr(0, 1), hh = value.substr(1, 2), mm = value.substr(3, 2), ss = value.substr(5, 2);
    value.remove_prefix(7);
  } else {
    if (value.size() < 5) return false;
    sign = value.substr(0, 1), hh = value.substr(1, 2), mm = value.substr(3, 2);
    value.remove_prefix(5);
  }
  int hr = 0, m = 0, s = 0;
  // Hours, minutes and seconds must each be exactly two digits.
  bool ok = GetNum(hh, true, hr) && GetNum(mm, true, m) && GetNum(ss, true, s);
  // Offsets of 24 hours or 60 minutes are written by some.
  if (hr > 24) *rangeErr = "time zone offset hour";
  if (m > 60) *rangeErr = "time zone offset minute";
  if (s > 60) *rangeErr = "time zone offset second";
  *offset = (hr * 60 + m) * 60 + s;
  if (sign[0] == '-') {
    *offset = -*offset;
  } else if (sign[0] != '+') {
    // A first byte other than '+' or '-' fails, even after good digits.
    ok = false;
  }
  return ok;
}

bool DateOfYearDay(std::int64_t year, int yday, int* month, int* day) {
  int d = 0, m = 0;
  if (detail::IsLeap(year)) {
    // In a leap year, day 60 is 29 February and later days move down one so the common-year table
    // serves: day 61 becomes 60, which is March 1.
    if (yday == 31 + 29) {
      m = 2;
      d = 29;
    } else if (yday > 31 + 29) {
      --yday;
    }
  }
  // Day 366 of a leap year has become 365 by here, so it passes.
  if (yday < 1 || yday > 365) return false;
  if (m == 0) {
    static constexpr int kDaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
    // No month has more than 31 days, so this guess is the right month or the one before it. For
    // 60, 59/31 + 1 is 2, and since 59 < 60 it moves on to March.
    m = (yday - 1) / 31 + 1;
    if (kDaysBefore[m] < yday) ++m;
    d = yday - kDaysBefore[m - 1];
  }
  *month = m;
  *day = d;
  return true;
}

}  // namespace layout

namespace {

// x in decimal, its digits padded with zeros to width.
void AppendInt(std::string& b, std::int64_t x, int width) {
  // The magnitude is taken in unsigned arithmetic so that the int64 minimum has one. Zeros go
  // after the sign: -5 at width 2 is "-05".
  std::uint64_t u = static_cast<std::uint64_t>(x);
  if (x < 0) {
    b.push_back('-');
    u = ~u + 1;
  }
  for (int i = decimal::Length(u); i < width; ++i) b.push_back('0');
  decimal::AppendUint(b, u);
}

void AppendNano(std::string& b, int nsec, const Chunk& c) {
  // kFracSecond0 always writes its digits; kFracSecond9 drops trailing zeros and writes nothing
  // for a whole second.
  const bool trim = c.elem == kFracSecond9;
  const int n = std::min(c.digits, 9);
  if (trim && (n == 0 || nsec == 0)) return;
  b.push_back(c.sep);
  std::size_t start = b.size();
  // Writes all nine digits with leading zeros, then cuts to the layout's count: 120000000 with
  // ".999" keeps ".120", which is trimmed to ".12".
  AppendInt(b, nsec, 9);
  b.resize(start + static_cast<std::size_t>(n));
  if (trim) {
    while (!b.empty() && b.back() == '0') b.pop_back();
    // When every kept digit was zero, only the separator is left, and it goes too: 5 ns with ".99"
    // gives ".00", then "." and then nothing.
    if (!b.empty() && b.back() == c.sep) b.pop_back();
  }
}

// The offset as a numeric zone element writes it: "Z" for UTC in the ISO 8601 forms,
// else a sign and hours, then minutes and seconds as the element has them.
void AppendZoneOffset(std::string& b, Elem elem, int offset) {
  const bool iso = elem == kISO8601TZ || elem == kISO8601ColonTZ || elem == kISO8601SecondsTZ ||
                   elem == kISO8601ShortTZ || elem == kISO8601ColonSecondsTZ;
  // The ISO 8601 forms write "Z" for a zero offset; the numeric forms write "+0000" and the like.
  if (offset == 0 && iso) {
    b.push_back('Z');
    return;
  }
  // Hours and minutes come from whole minutes truncated toward zero, seconds from the full offset.
  // With "-07:00", -25200 gives zone -420, written as "-", "07", ":" and "00".
  int zone = offset / 60;
  int absoffset = offset;
  if (zone < 0) {
    b.push_back('-');
    zone = -zone;
    absoffset = -absoffset;
  } else {
    b.push_back('+');
  }
  AppendInt(b, zone / 60, 2);
  const bool colon = elem == kISO8601ColonTZ || elem == kNumColonTZ || elem == kISO8601ColonSecondsTZ ||
                     elem == kNumColonSecondsTZ;
  if (colon) b.push_back(':');
  // The short forms stop after the hours.
  if (elem != kNumShortTZ && elem != kISO8601ShortTZ) AppendInt(b, zone % 60, 2);
  if (elem == kISO8601SecondsTZ || elem == kNumSecondsTZ || elem == kNumColonSecondsTZ ||
      elem == kISO8601ColonSecondsTZ) {
    if (colon) b.push_back(':');
    AppendInt(b, absoffset % 60, 2);
  }
}

}  // namespace

void Time::AppendRFC3339Nano(std::string& out) const {
  const detail::DateFields f = detail::DateOf(*this);
  // The offset is tested, not the name, so a zero-offset time that has a zone name also comes here
  // and is written with "Z", as Format's ISO zone element would write it.
  if (offset_ != 0 || f.year < 0 || f.year > 9999) {
    out += Format(kRFC3339Nano);
    return;
  }
  // Holds the longest result, with nine fraction digits and "Z"; sizeof also counts a NUL byte
  // that is never written.
  char buf[sizeof "2006-01-02T15:04:05.999999999Z"];
  char* p = buf;
  auto two = [&p](int v) {
    // v must be 0..99; the pair table holds its two characters at 2*v.
    std::memcpy(p, decimal::kDigitPairs + 2 * v, 2);
    p += 2;
  };
  auto put = [&p](char c) { *p++ = c; };
  // The year goes out as two pairs: 2024 gives "20" and then "24".
  two(static_cast<int>(f.year / 100));
  two(static_cast<int>(f.year % 100));
  put('-');
  two(f.month);
  put('-');
  two(f.day);
  put('T');
  two(f.hour);
  put(':');
  two(f.min);
  put(':');
  two(f.sec);
  if (int frac = nsec_; frac != 0) {
    char digits[9];
    // Fills the nine places from the right, keeping leading zeros. Since frac is not zero, the
    // trim below stops at a nonzero digit: 500000000 gives ".5".
    for (int i = 8; i >= 0; i--, frac /= 10) digits[i] = static_cast<char>('0' + frac % 10);
    std::size_t n = 9;
    while (digits[n - 1] == '0') n--;
    put('.');
    std::memcpy(p, digits, n);
    p += n;
  }
  put('Z');
  out.append(buf, static_cast<std::size_t>(p - buf));
}

std::string Time::FormatRFC3339Nano() const {
  std::string s;
  AppendRFC3339Nano(s);
  return s;
}
std::string Time::FormatRFC3339() const { return Format(kRFC3339); }

std::string Time::Format(std::string_view layout) const {
  // The fields are computed once, in the time's own offset; each chunk then appends its literal
  // prefix and its element.
  const detail::TimeFields f = detail::FieldsOf(*this);
  const std::string_view name = zone_;
  std::string b;
  b.reserve(layout.size() + 10);
  while (!layout.empty()) {
    Chunk c = NextChunk(layout);
    b.append(c.prefix);
    if (c.elem == kNone) break;
    layout = c.suffix;
    switch (c.elem) {
      case kYear:
        // The last two digits of the year's magnitude: 2024 gives "24", and -5 gives "05".
        AppendInt(b, (f.year < 0 ? -f.year : f.year) % 100, 2);
        break;
      case kLongYear:
        // Padded to four digits but never cut: -5 gives "-0005", and 12345 stays whole.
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
        // A blank takes the place of the leading zero: day 7 is written " 7".
        if (f.day < 10) b.push_back(' ');
        AppendInt(b, f.day, 0);
        break;
      case kZeroDay:
        AppendInt(b, f.day, 2);
        break;
      case kUnderYearDay:
        // Three wide with blanks: day 5 is "  5", and day 45 is " 45".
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
        AppendInt(b, f.hour % 12 == 0 ? 12 : f.hour % 12, c.elem == kZeroHour12 ? 2 : 0);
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
      case kNumColonSecondsTZ:
        AppendZoneOffset(b, c.elem, offset_);
        break;
      case kTZ:
        // A stored name wins over the offset; a zero offset without a name is written "UTC".
        if (!name.empty()) {
          b.append(name);
        } else if (offset_ == 0) {
          b.append("UTC");
        } else {
          AppendZoneOffset(b, kNumTZ, offset_);  // no abbreviation known: "-0700"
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
  // When Msg is set, the message leaves out the layout and the element texts.
  if (Msg.empty()) {
    return "parsing time " + detail::TimeQuote(Value) + " as " + detail::TimeQuote(Layout) + ": cannot parse " +
           detail::TimeQuote(ValueElem) + " as " + detail::TimeQuote(LayoutElem);
  }
  return "parsing time " + detail::TimeQuote(Value) + Msg;
}

namespace {

// The fast path for RFC 3339; false when text is not in its strict form.
bool ParseRFC3339Strict(std::string_view s, Time& out) {
  bool ok = true;
  // Parses a fixed slice within lo..hi. On failure it clears ok and returns lo, so later checks,
  // such as DaysIn for the day, still get a valid month.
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
  // The shortest form, "2006-01-02T15:04:05", is 19 bytes, and every slice below lies within it.
  if (s.size() < 19) return false;
  int year = num(s.substr(0, 4), 0, 9999);
  int month = num(s.substr(5, 2), 1, 12);
  // The day's upper bound depends on the month and the year, so 29 February passes only in leap
  // years.
  int day = num(s.substr(8, 2), 1, detail::DaysIn(month, year));
  int hour = num(s.substr(11, 2), 0, 23);
  int min = num(s.substr(14, 2), 0, 59);
  int sec = num(s.substr(17, 2), 0, 59);
  if (!ok || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':') return false;
  s.remove_prefix(19);
  int nsec = 0;
  // Only a period starts a fraction here. A comma, or a fraction of more than nine digits, makes
  // this reader fail, and the text goes to the general parser.
  if (s.size() >= 2 && s[0] == '.' && IsDigitAt(s, 1)) {
    std::size_t n = 2;
    while (n < s.size() && IsDigitAt(s, n)) ++n;
    if (n > 10) return false;  // at most nine digits
    std::string unused;
    // This call cannot fail, because the bytes are a period followed only by digits.
    ParseNanoseconds(s, n, nsec, unused);
    s.remove_prefix(n);
  }
  int offset = 0;
  // What remains must be exactly "Z", or a six-byte "+hh:mm" with hours up to 23: "-07:00" gives
  // -25200.
  if (s.size() != 1 || s[0] != 'Z') {
    if (s.size() != 6) return false;
    int hr = num(s.substr(1, 2), 0, 23);
    int mm = num(s.substr(4, 2), 0, 59);
    if (!ok || (s[0] != '-' && s[0] != '+') || s[3] != ':') return false;
    offset = (hr * 60 + mm) * 60 * (s[0] == '-' ? -1 : 1);
  }
  // Every field is already in range, so Date has nothing to normalise.
  out = Time::Date(year, month, day, hour, min, sec, nsec, offset);
  return true;
}

// The element as the layout writes it, for error texts.
std::string_view ElemText(std::string_view layout, const Chunk& c) {
  // For layout "-01-02", with prefix "-" and suffix "-02", this gives "01".
  return layout.substr(c.prefix.size(), layout.size() - c.prefix.size() - c.suffix.size());
}

// What the elements of a text have read, before it becomes a Time.
struct Parsed {
  // -1 marks the month, day and day of the year as not read. The year defaults to 0, and
  // zoneOffset counts only when haveOffset is set.
  std::int64_t year = 0;
  int month = -1, day = -1, yday = -1, hour = 0, min = 0, sec = 0, nsec = 0;
  bool am = false, pm = false;
  bool utc = false;
  bool haveOffset = false;
  int zoneOffset = -1;
  std::string_view zoneName;
  std::string rangeErr;  // the field read beyond its range ("month"), or empty
};

// Reads the element of c at the front of value into p; rest is the layout after the
// element. False when the text does not fit the element.
bool ReadElement(const Chunk& c, std::string_view rest, std::string_view& value, Parsed& p) {
  switch (c.elem) {
    case kYear: {
      if (value.size() < 2) return false;
      std::int64_t y;
      bool ok = Atoi(value.substr(0, 2), y);
      value.remove_prefix(2);
      // "68" reads as 2068 and "69" as 1969.
      if (ok) p.year = y >= 69 ? y + 1900 : y + 2000;  // the Unix epoch is 1969 in some zones
      return ok;
    }
    case kLongYear: {
      // A leading digit is required so that Atoi's sign is not taken as part of the year: "-123"
      // fails.
      if (value.size() < 4 || !IsDigitAt(value, 0)) return false;
      bool ok = Atoi(value.substr(0, 4), p.year);
      value.remove_prefix(4);
      return ok;
    }
    case kMonth: {
      bool ok = Lookup(kShortMonths, value, p.month);
      // Lookup gives a 0-based index, while months in Parsed run 1..12.
      ++p.month;
      return ok;
    }
    case kLongMonth: {
      bool ok = Lookup(kLongMonths, value, p.month);
      ++p.month;
      return ok;
    }
    case kNumMonth:
    case kZeroMonth: {
      bool ok = GetNum(value, c.elem == kZeroMonth, p.month);
      // An out-of-range number still counts as read; ParseTime reports the range error from
      // rangeErr.
      if (ok && (p.month <= 0 || p.month > 12)) p.rangeErr = "month";
      return ok;
    }
    case kWeekDay: {
      // The weekday is matched but not checked against the date.
      int unused;
      return Lookup(kShortDays, value, unused);
    }
    case kLongWeekDay: {
      int unused;
      return Lookup(kLongDays, value, unused);
    }
    case kDay:
    case kUnderDay:
    case kZeroDay:
      // One blank may stand in for the leading zero.
      if (c.elem == kUnderDay && !value.empty() && value[0] == ' ') value.remove_prefix(1);
      return GetNum(value, c.elem == kZeroDay, p.day);
    case kUnderYearDay:
    case kZeroYearDay:
      for (int i = 0; i < 2; ++i) {
        if (c.elem == kUnderYearDay && !value.empty() && value[0] == ' ') value.remove_prefix(1);
      }
      return GetNum3(value, c.elem == kZeroYearDay, p.yday);
    case kHour: {
      bool ok = GetNum(value, false, p.hour);
      if (p.hour < 0 || p.hour >= 24) p.rangeErr = "hour";
      return ok;
    }
    case kHour12:
    case kZeroHour12: {
      bool ok = GetNum(value, c.elem == kZeroHour12, p.hour);
      // The 12-hour forms take 0..12; MakeTime adjusts the hour by AM or PM.
      if (p.hour < 0 || p.hour > 12) p.rangeErr = "hour";
      return ok;
    }
    case kMinute:
    case kZeroMinute: {
      bool ok = GetNum(value, c.elem == kZeroMinute, p.min);
      if (p.min < 0 || p.min >= 60) p.rangeErr = "minute";
      return ok;
    }
    case kSecond:
    case kZeroSecond: {
      if (!GetNum(value, c.elem == kZeroSecond, p.sec)) return false;
      if (p.sec < 0 || p.sec >= 60) {
        p.rangeErr = "second";
        // Returns early, so no fraction is read after an out-of-range second.
        return true;
      }
      // A fraction in the text that the layout does not ask for is taken too.
      if (value.size() >= 2 && CommaOrPeriod(value[0]) && IsDigitAt(value, 1)) {
        Elem next = NextChunk(rest).elem;
        // Leaves the fraction to the layout's own fraction element when that element comes next.
        if (next == kFracSecond0 || next == kFracSecond9) return true;
        std::size_t n = 2;
        while (n < value.size() && IsDigitAt(value, n)) ++n;
        bool ok = ParseNanoseconds(value, n, p.nsec, p.rangeErr);
        value.remove_prefix(n);
        return ok;
      }
      return true;
    }
    case kPM:
    case kpm: {
      if (value.size() < 2) return false;
      std::string_view half = value.substr(0, 2);
      value.remove_prefix(2);
      const bool upper = c.elem == kPM;
      // The case must match the element: "PM" takes only "AM" or "PM", and "pm" only "am" or "pm".
      if (half == (upper ? "PM" : "pm")) {
        p.pm = true;
      } else if (half == (upper ? "AM" : "am")) {
        p.am = true;
      } else {
        return false;
      }
      return true;
    }
    case kISO8601TZ:
    case kISO8601ShortTZ:
    case kISO8601ColonTZ:
    case kISO8601SecondsTZ:
    case kISO8601ColonSecondsTZ:
      // "Z" means UTC only in the ISO forms; the numeric forms need digits.
      if (!value.empty() && value[0] == 'Z') {
        value.remove_prefix(1);
        p.utc = true;
        return true;
      }
      [[fallthrough]];
    case kNumTZ:
    case kNumShortTZ:
    case kNumColonTZ:
    case kNumSecondsTZ:
    case kNumColonSecondsTZ: {
      bool ok = ReadZoneOffset(c.elem, value, &p.zoneOffset, &p.rangeErr);
      if (ok) p.haveOffset = true;
      return ok;
    }
    case kTZ: {
      // "UTC" is taken before TimeZoneLen, which would also match it, so that it sets utc rather
      // than a zone name.
      if (value.substr(0, 3) == "UTC") {
        p.utc = true;
        value.remove_prefix(3);
        return true;
      }
      std::size_t n = TimeZoneLen(value);
      if (n == 0) return false;
      p.zoneName = value.substr(0, n);
      value.remove_prefix(n);
      return true;
    }
    case kFracSecond0: {
      // Takes exactly the layout's digit count plus the separator: ".000" needs three digits.
      std::size_t ndigit = 1 + static_cast<std::size_t>(c.digits);
      if (value.size() < ndigit) return false;
      bool ok = ParseNanoseconds(value, ndigit, p.nsec, p.rangeErr);
      value.remove_prefix(ndigit);
      return ok;
    }
    case kFracSecond9: {
      // The fraction is optional here; when it is missing, nsec stays 0.
      if (value.size() < 2 || !CommaOrPeriod(value[0]) || !IsDigitAt(value, 1)) return true;  // omitted
      // Any number of digits, as the seconds element would take.
      std::size_t i = 0;
      while (IsDigitAt(value, i + 1)) ++i;
      bool ok = ParseNanoseconds(value, 1 + i, p.nsec, p.rangeErr);
      value.remove_prefix(1 + i);
      return ok;
    }
    case kNone:
      break;
  }
  return true;
}

// The Time that the fields read make: the 12-hour clock, the day of the year, the day's
// range and the zone. Errors name layout and value.
Result<Time> MakeTime(Parsed& p, std::string_view layout, std::string_view value) {
  // "1PM" becomes 13, "12AM" becomes 0 and "12PM" stays 12. Without an AM/PM element, both flags
  // stay false and the hour is used as read.
  if (p.pm && p.hour < 12) {
    p.hour += 12;
  } else if (p.am && p.hour == 12) {
    p.hour = 0;
  }
  // A day of the year sets the month and the day, and it must agree with any month or day also
  // read. It uses the year read, wherever that stood in the layout.
  if (p.yday >= 0) {
    int m = 0, d = 0;
    if (!DateOfYearDay(p.year, p.yday, &m, &d)) return ParseErr(layout, value, "", "", ": day-of-year out of range");
    if (p.month >= 0 && p.month != m) return ParseErr(layout, value, "", "", ": day-of-year does not match month");
    p.month = m;
    if (p.day >= 0 && p.day != d) return ParseErr(layout, value, "", "", ": day-of-year does not match day");
    p.day = d;
  } else {
    // Missing fields give January 1.
    if (p.month < 0) p.month = 1;
    if (p.day < 0) p.day = 1;
  }
  // Unlike Time::Date, parsing rejects a day past the month's end instead of carrying it: 30
  // February is an error.
  if (p.day < 1 || p.day > detail::DaysIn(p.month, p.year))
    return ParseErr(layout, value, "", "", ": day out of range");

  // Zone sources are used in this order: "Z" or "UTC", then a numeric offset, then a name.
  if (p.utc) return Time::Date(p.year, p.month, p.day, p.hour, p.min, p.sec, p.nsec);
  if (p.haveOffset) return Time::Date(p.year, p.month, p.day, p.hour, p.min, p.sec, p.nsec, p.zoneOffset);
  if (!p.zoneName.empty()) {
    int offset = 0;
    // "GMT+3": the hours are known; any other abbreviation has an unknown offset.
    if (p.zoneName.size() > 3 && p.zoneName.substr(0, 3) == "GMT") {
      std::int64_t h = 0;
      Atoi(p.zoneName.substr(3), h);
      // "GMT+3" gives 10800 and keeps the name; "GMT" alone stays at offset 0.
      offset = static_cast<int>(h) * 3600;
    }
    return Time::Date(p.year, p.month, p.day, p.hour, p.min, p.sec, p.nsec, offset, p.zoneName);
  }
  return Time::Date(p.year, p.month, p.day, p.hour, p.min, p.sec, p.nsec);
}
}  // namespace

Result<Time> ParseTime(std::string_view layout, std::string_view value) {
  // The strict reader handles well-formed input. Text it rejects is re-read by the general walk,
  // which either accepts a looser form or builds the error text.
  if (layout == kRFC3339 || layout == kRFC3339Nano) {
    Time t;
    if (ParseRFC3339Strict(value, t)) return t;
  }
  const std::string_view alayout = layout, avalue = value;
  Parsed p;
  for (;;) {
    Chunk c = NextChunk(layout);
    // The literal text before each element must match, with blanks matched loosely; the error
    // shows that literal and the rest of the value.
    if (!Skip(value, c.prefix)) return ParseErr(alayout, avalue, c.prefix, value);
    if (c.elem == kNone) {
      // Text left over after the layout's last literal is an error that quotes it.
      if (!value.empty()) return ParseErr(alayout, avalue, "", value, ": extra text: " + detail::TimeQuote(value));
      break;
    }
    std::string_view elemText = ElemText(layout, c);
    layout = c.suffix;
    // ReadElement consumes text even when it fails, so the error quotes the value from before the
    // element.
    const std::string_view hold = value;
    bool ok = ReadElement(c, layout, value, p);
    // A range error is reported first, even when the element also failed to match.
    if (!p.rangeErr.empty()) return ParseErr(alayout, avalue, elemText, value, ": " + p.rangeErr + " out of range");
    if (!ok) return ParseErr(alayout, avalue, elemText, hold);
  }
  return MakeTime(p, alayout, avalue);
}

Result<Time> ParseRFC3339(std::string_view text) {
  Time t;
  if (ParseRFC3339Strict(text, t)) return t;
  auto r = ParseTime(kRFC3339, text);
  if (r.err) return r.err;
  // The general walk accepts forms that the strict reader does not, such as a comma before the
  // fraction, and those are rejected here. Errors from the walk itself are passed through
  // unchanged.
  return ParseErr(kRFC3339, text, "", "", ": not a valid RFC 3339 time");
}

}  // namespace base
