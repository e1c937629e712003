/*
 * Gives Duration and Timestamp their text and JSON forms. Marshalling appends to the caller's
 * string: durations as base duration text, timestamps as RFC 3339 nanosecond text via base::Time.
 * JSON decoding only strips the surrounding quotes with QuotedContent and passes the content to
 * the text parser. Each parser assigns the value only after it succeeds, so a failed decode leaves
 * the old value. ParseTime widens to 128 bits so that instants outside signed 64-bit nanoseconds
 * are rejected instead of wrapped.
 */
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
  // A lone quote is one byte and fails here. Two quotes pass with empty content, so that text
  // parser reports the error.
  if (json.size() < 2 || json.front() != '"' || json.back() != '"') return false;
  *content = json.substr(1, json.size() - 2);
  return true;
}

// Every timestamp lies between the years 1677 and 2262, in UTC: the direct writer's case.
void AppendTimestamp(std::string& s, std::int64_t ns) { base::Time::UnixNano(ns).AppendRFC3339Nano(s); }

}  // namespace

// Built on the first call and returned as the same object afterwards, so callers can match it with
// Is.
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

// ns_ is written only after a successful parse, so the value is unchanged on error.
base::Error Duration::UnmarshalText(std::string_view text) {
  auto [d, err] = base::ParseDuration(text);
  if (err) return err;
  ns_ = d.count();
  return {};
}

base::Error Duration::UnmarshalJSON(std::string_view json) {
  std::string_view text;
  // The message carries the raw JSON, such as "15" or "null".
  if (!QuotedContent(json, &text)) return base::Errorf("cannot parse duration from non-string json value: {}", json);
  return UnmarshalText(text);
}

base::Time Timestamp::Time() const { return base::Time::UnixNano(ns_); }

std::string Timestamp::String() const {
  std::string s;
  // Thirty bytes fit the longest form, such as "1677-09-21T00:12:43.145224192Z".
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
  // The assignment follows the error check, which keeps the old value on failure.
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
  // Example: "2262-04-11T23:47:16.854775808Z" gives 9223372036 s × 10^9 + 854775808 = INT64_MAX +
  // 1. That product would overflow 64 bits, so it is computed in 128 bits and rejected by the
  // check below.
  __int128 ns = static_cast<__int128>(t.UnixSeconds()) * kNanosPerSecond + t.Nanosecond();
  if (ns < INT64_MIN || ns > INT64_MAX) {
    return base::Errorf("timestamp {} is outside the range of 64-bit nanoseconds since 1970", base::Quote(text));
  }
  return Timestamp(static_cast<std::int64_t>(ns));
}

}  // namespace tracing
