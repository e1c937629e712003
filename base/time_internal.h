// Helpers shared by the duration and time texts and the time layout engine.
//
// Plain values and functions without state: safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/time.h"

namespace base::detail {

// The quoting of the time functions' error texts: like Quote for ASCII, but every byte
// of a non-ASCII or control character is written as \xNN.
std::string TimeQuote(std::string_view s);

// The calendar fields of a time in its own offset.
struct TimeFields {
  std::int64_t year;
  int month, day, hour, min, sec, yday;
  Weekday wd;
};
TimeFields FieldsOf(const Time& t);

// The same without the day of the year and the weekday, for the direct writers.
struct DateFields {
  std::int64_t year;
  int month, day, hour, min, sec;
};
DateFields DateOf(const Time& t);

bool IsLeap(std::int64_t year);
int DaysIn(int month, std::int64_t year);  // month 1..12

}  // namespace base::detail
