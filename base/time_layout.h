// The layout engine of Time::Format and ParseTime. A layout is written in the notation
// of the reference time "Mon Jan 2 15:04:05 MST 2006": each element of that time
// ("Jan", "02", "15", "-07:00", ".000", ...) stands for a field, everything else is
// literal text. Here are the layout's splitting into elements and the readers of the
// elements that are more than a few lines, each testable alone.
//
// Plain values and functions without state: safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base::layout {

enum Elem {
  kNone,
  kLongMonth,              // January
  kMonth,                  // Jan
  kNumMonth,               // 1
  kZeroMonth,              // 01
  kLongWeekDay,            // Monday
  kWeekDay,                // Mon
  kDay,                    // 2
  kUnderDay,               // _2
  kZeroDay,                // 02
  kUnderYearDay,           // __2
  kZeroYearDay,            // 002
  kHour,                   // 15
  kHour12,                 // 3
  kZeroHour12,             // 03
  kMinute,                 // 4
  kZeroMinute,             // 04
  kSecond,                 // 5
  kZeroSecond,             // 05
  kLongYear,               // 2006
  kYear,                   // 06
  kPM,                     // PM
  kpm,                     // pm
  kTZ,                     // MST
  kISO8601TZ,              // Z0700
  kISO8601SecondsTZ,       // Z070000
  kISO8601ShortTZ,         // Z07
  kISO8601ColonTZ,         // Z07:00
  kISO8601ColonSecondsTZ,  // Z07:00:00
  kNumTZ,                  // -0700
  kNumSecondsTZ,           // -070000
  kNumShortTZ,             // -07
  kNumColonTZ,             // -07:00
  kNumColonSecondsTZ,      // -07:00:00
  kFracSecond0,            // .0, .00, ... (trailing zeros kept)
  kFracSecond9,            // .9, .99, ... (trailing zeros dropped)
};

// A layout up to and with its first element: literal text, the element, and the layout
// after it. kNone when the layout holds no element (prefix is then all of it).
struct Chunk {
  std::string_view prefix;
  Elem elem = kNone;
  std::string_view suffix;
  int digits = 0;  // fraction digits
  char sep = '.';  // fraction separator, '.' or ','
};

Chunk NextChunk(std::string_view layout);

// The length of a zone abbreviation at the front of value ("MST", "CEST", "GMT+3",
// "-07"), or 0 when there is none.
std::size_t TimeZoneLen(std::string_view value);

// Reads the numeric zone offset that elem (one of the numeric zone elements; for the
// ISO 8601 ones, a "Z" is read by the caller) stands for at the front of value, in
// seconds east of UTC. False when the text does not have the element's shape. A field
// beyond its range ("time zone offset hour") is named in *rangeErr; 24 hours and 60
// minutes or seconds are accepted.
bool ReadZoneOffset(Elem elem, std::string_view& value, int* offset, std::string* rangeErr);

// The month and day of the yday-th day (from 1) of year. False for a day beyond the
// year's end.
bool DateOfYearDay(std::int64_t year, int yday, int* month, int* day);

}  // namespace base::layout
