#include "tracing/time.h"

#include "base/duration.h"
#include "base/quote.h"
#include "encoding/iso8601/iso8601.h"

namespace tracing {
namespace {

constexpr std::int64_t kNanosPerSecond = 1000000000;

// The bytes between the quotes of a JSON string, taken as they are; false when json is
// not at least the two quotes.
bool QuotedContent(std::string_view json, std::string_view* content) {
  if (json.size() < 2 || json.front() != '"' || json.back() != '"') return false;
  *content = json.substr(1, json.size() - 2);
  return true;
}

void Append2(std::string& s, int v) {
  s.push_back(static_cast<char>('0' + v / 10));
  s.push_back(static_cast<char>('0' + v % 10));
}

// Year, month and day of a count of days since 1970-01-01 (proleptic Gregorian).
void CivilFromDays(std::int64_t z, std::int64_t* y, int* m, int* d) {
  z += 719468;
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = yoe + era * 400 + (*m <= 2 ? 1 : 0);
}

void AppendTimestamp(std::string& s, std::int64_t ns) {
  std::int64_t sec = ns / kNanosPerSecond;
  std::int64_t frac = ns % kNanosPerSecond;
  if (frac < 0) {
    frac += kNanosPerSecond;
    sec--;
  }
  std::int64_t days = sec / 86400;
  std::int64_t rem = sec % 86400;
  if (rem < 0) {
    rem += 86400;
    days--;
  }
  std::int64_t year;
  int month, day;
  CivilFromDays(days, &year, &month, &day);
  // Every timestamp lies between the years 1677 and 2262: four digits.
  Append2(s, static_cast<int>(year / 100));
  Append2(s, static_cast<int>(year % 100));
  s.push_back('-');
  Append2(s, month);
  s.push_back('-');
  Append2(s, day);
  s.push_back('T');
  Append2(s, static_cast<int>(rem / 3600));
  s.push_back(':');
  Append2(s, static_cast<int>(rem / 60 % 60));
  s.push_back(':');
  Append2(s, static_cast<int>(rem % 60));
  if (frac != 0) {
    char digits[9];
    for (int i = 8; i >= 0; i--, frac /= 10) digits[i] = static_cast<char>('0' + frac % 10);
    int n = 9;
    while (digits[n - 1] == '0') n--;
    s.push_back('.');
    s.append(digits, static_cast<std::size_t>(n));
  }
  s.push_back('Z');
}

}  // namespace

const base::Error& ErrInvalidJSONTimestamp() {
  static const base::Error e = base::New("invalid JSON timestamp");
  return e;
}

std::string Duration::String() const { return base::FormatDuration(base::Duration(ns_)); }

base::Error Duration::MarshalText(std::string* out) const {
  base::AppendDuration(*out, base::Duration(ns_));
  return {};
}

base::Error Duration::MarshalJSON(std::string* out) const {
  out->push_back('"');
  base::AppendDuration(*out, base::Duration(ns_));
  out->push_back('"');
  return {};
}

base::Error Duration::UnmarshalText(std::string_view text) {
  auto [d, err] = base::ParseDuration(text);
  if (err) return err;
  ns_ = d.count();
  return {};
}

base::Error Duration::UnmarshalJSON(std::string_view json) {
  std::string_view text;
  if (!QuotedContent(json, &text)) return base::Errorf("cannot parse duration from non-string json value: {}", json);
  return UnmarshalText(text);
}

base::Time Timestamp::Time() const { return base::Time::UnixNano(ns_); }

std::string Timestamp::String() const {
  std::string s;
  s.reserve(30);
  AppendTimestamp(s, ns_);
  return s;
}

base::Error Timestamp::MarshalText(std::string* out) const {
  AppendTimestamp(*out, ns_);
  return {};
}

base::Error Timestamp::MarshalJSON(std::string* out) const {
  out->push_back('"');
  AppendTimestamp(*out, ns_);
  out->push_back('"');
  return {};
}

base::Error Timestamp::UnmarshalText(std::string_view text) {
  auto [t, err] = ParseTime(text);
  if (err) return err;
  *this = t;
  return {};
}

base::Error Timestamp::UnmarshalJSON(std::string_view json) {
  std::string_view text;
  if (!QuotedContent(json, &text)) return ErrInvalidJSONTimestamp();
  return UnmarshalText(text);
}

base::Result<Timestamp> ParseTime(std::string_view text) {
  auto [t, err] = encoding::iso8601::Parse(text);
  if (err) return err;
  __int128 ns = static_cast<__int128>(t.UnixSeconds()) * kNanosPerSecond + t.Nanosecond();
  if (ns < INT64_MIN || ns > INT64_MAX) {
    return base::Errorf("timestamp {} is outside the range of 64-bit nanoseconds since 1970", base::Quote(text));
  }
  return Timestamp(static_cast<std::int64_t>(ns));
}

}  // namespace tracing
