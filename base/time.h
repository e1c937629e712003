// Points in time: seconds and nanoseconds since 0001-01-01T00:00:00Z with a fixed UTC
// offset (and optional zone abbreviation). The zero Time is 0001-01-01T00:00:00Z.
// Arithmetic that would overflow saturates.
//
// A Time is a plain value; the functions keep no state (the local zone is read once, on
// first use): safe from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/duration.h"
#include "base/result.h"

namespace base {

enum class Weekday { Sunday, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday };

class Time {
 public:
  static constexpr std::string_view kTypeText = "time";

  Time() = default;

  static Time Now();       // wall clock, in UTC
  static Time NowLocal();  // wall clock, in the process's local offset
  static Time Unix(std::int64_t sec, std::int64_t nsec);
  static Time UnixNano(std::int64_t nsec);
  // Normalises out-of-range fields (month 13, day 0, ...) like civil arithmetic does.
  // offset is seconds east of UTC; the fields are local to that offset.
  static Time Date(std::int64_t year, int month, int day, int hour, int min, int sec, int nsec, int offsetSeconds = 0,
                   std::string_view zone = {});

  bool IsZero() const { return sec_ == 0 && nsec_ == 0; }
  std::int64_t UnixSeconds() const;
  std::int64_t UnixNanos() const;  // saturates outside the representable range
  int Nanosecond() const { return nsec_; }
  int Offset() const { return offset_; }  // seconds east of UTC
  std::string_view Zone() const { return zone_; }

  Time UTC() const;
  Time In(int offsetSeconds, std::string_view zone = {}) const;
  Time Local() const;  // in the process's local offset (from TZ / /etc/localtime)

  // Calendar fields in the time's own offset.
  std::int64_t Year() const;
  int Month() const;  // 1..12
  int Day() const;
  int Hour() const;
  int Minute() const;
  int Second() const;
  Weekday WeekdayOf() const;
  int YearDay() const;

  Time Add(Duration d) const;               // saturating
  Duration Sub(const Time& earlier) const;  // saturating to the Duration range
  Time AddDate(std::int64_t years, int months, int days) const;

  bool Before(const Time& o) const;
  bool After(const Time& o) const;
  bool Equal(const Time& o) const;  // same instant, whatever the offsets
  int Compare(const Time& o) const;

  // RFC 3339 with up to nine fraction digits, trailing zeros dropped ("Z" for UTC).
  std::string FormatRFC3339Nano() const;
  // The same text appended to out, without a layout walk for UTC times of years 0 to 9999.
  void AppendRFC3339Nano(std::string& out) const;
  // RFC 3339 without fraction.
  std::string FormatRFC3339() const;
  // The text in a layout of the reference time ("2006-01-02T15:04:05Z07:00" and the
  // layouts below; base/time_layout.h has the elements).
  std::string Format(std::string_view layout) const;

  // Internal representation, for codecs that need it.
  std::int64_t sec() const { return sec_; }  // seconds since 0001-01-01T00:00:00Z
  std::int32_t nsec() const { return nsec_; }

 private:
  friend struct TimeAccess;
  std::int64_t sec_ = 0;
  std::int32_t nsec_ = 0;
  std::int32_t offset_ = 0;
  char zone_[8] = {};  // abbreviation, NUL-terminated; empty for numeric offsets/UTC
};

// Layouts in the reference-time notation (Mon Jan 2 15:04:05 MST 2006).
inline constexpr std::string_view kANSIC = "Mon Jan _2 15:04:05 2006";
inline constexpr std::string_view kUnixDate = "Mon Jan _2 15:04:05 MST 2006";
inline constexpr std::string_view kRubyDate = "Mon Jan 02 15:04:05 -0700 2006";
inline constexpr std::string_view kRFC822 = "02 Jan 06 15:04 MST";
inline constexpr std::string_view kRFC822Z = "02 Jan 06 15:04 -0700";
inline constexpr std::string_view kRFC850 = "Monday, 02-Jan-06 15:04:05 MST";
inline constexpr std::string_view kRFC1123 = "Mon, 02 Jan 2006 15:04:05 MST";
inline constexpr std::string_view kRFC1123Z = "Mon, 02 Jan 2006 15:04:05 -0700";
inline constexpr std::string_view kRFC3339 = "2006-01-02T15:04:05Z07:00";
inline constexpr std::string_view kRFC3339Nano = "2006-01-02T15:04:05.999999999Z07:00";
inline constexpr std::string_view kKitchen = "3:04PM";
inline constexpr std::string_view kStamp = "Jan _2 15:04:05";
inline constexpr std::string_view kStampMilli = "Jan _2 15:04:05.000";
inline constexpr std::string_view kStampMicro = "Jan _2 15:04:05.000000";
inline constexpr std::string_view kStampNano = "Jan _2 15:04:05.000000000";

// A failed ParseTime: `parsing time "<Value>" as "<Layout>": cannot parse "<ValueElem>"
// as "<LayoutElem>"`, or `parsing time "<Value>"<Msg>` when Msg is set (": month out of range").
class TimeParseError : public ErrorBase {
 public:
  TimeParseError(std::string layout, std::string value, std::string layoutElem, std::string valueElem, std::string msg)
      : Layout(std::move(layout)),
        Value(std::move(value)),
        LayoutElem(std::move(layoutElem)),
        ValueElem(std::move(valueElem)),
        Msg(std::move(msg)) {}
  std::string Message() const override;
  std::string Layout, Value, LayoutElem, ValueElem, Msg;
};

// Parses text in a layout of the reference time. Missing fields take zero values (year 0 when the
// layout has none, UTC when it has no zone); a zone abbreviation that is not "UTC"/"GMT"
// gives an offset of 0 with that abbreviation kept. Errors name the layout and text.
Result<Time> ParseTime(std::string_view layout, std::string_view text);

// Strict RFC 3339 (with optional fraction of any length up to nine digits).
Result<Time> ParseRFC3339(std::string_view text);

}  // namespace base

template <>
struct fmt::formatter<base::Time> : fmt::formatter<std::string_view> {
  // Default text: "2006-01-02 15:04:05.999999999 -0700 MST"
  auto format(const base::Time& t, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(t.Format("2006-01-02 15:04:05.999999999 -0700 MST"), ctx);
  }
};
