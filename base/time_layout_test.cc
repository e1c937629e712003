/*
 * Table-driven tests of the four layout helpers: each test loops over a const array of cases and
 * compares every output the helper gives. SCOPED_TRACE or streamed input labels each failure with
 * the case that broke it. Outputs such as the offset or the month and day are compared only when
 * the case expects success. The tests share no state.
 */
#include "base/time_layout.h"

#include <gtest/gtest.h>

namespace base::layout {
namespace {

// The first element of a layout, and what stands around it; look-alikes stay text.
TEST(TimeLayout, NextChunk) {
  const struct {
    std::string_view layout, prefix;
    Elem elem;
    std::string_view suffix;
    // Defaults to 0, so cases without a fraction element can leave it out.
    int digits = 0;
  } cases[] = {
      {"", "", kNone, ""},
      {"at 15:04", "at ", kHour, ":04"},
      {"January", "", kLongMonth, ""},
      {"Janet Jan", "Janet ", kMonth, ""},  // "Jan" before a lower-case letter is text
      {"Monk Monday", "Monk ", kLongWeekDay, ""},
      {"_2006", "_", kLongYear, ""},  // not the space-padded day
      {"__2", "", kUnderYearDay, ""},
      {"002x", "", kZeroYearDay, "x"},
      {"-07:00:00Z", "", kNumColonSecondsTZ, "Z"},
      {"Z07", "", kISO8601ShortTZ, ""},
      {"05.000 ", "", kZeroSecond, ".000 "},
      {".999 ", "", kFracSecond9, " ", 3},
      {",00", "", kFracSecond0, "", 2},
      {".0001", ".00", kZeroMonth, ""},  // a digit run that goes on is no fraction
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    Chunk got = NextChunk(c.layout);
    EXPECT_EQ(got.prefix, c.prefix);
    EXPECT_EQ(got.elem, c.elem);
    EXPECT_EQ(got.suffix, c.suffix);
    // The digit count is checked only for kFracSecond0 and kFracSecond9, so other cases keep
    // digits at its default and skip this check.
    if (c.elem == kFracSecond0 || c.elem == kFracSecond9) {
      EXPECT_EQ(got.digits, c.digits);
    }
  }
}

TEST(TimeLayout, TimeZoneLen) {
  const struct {
    std::string_view value;
    std::size_t len;
  } cases[] = {
      {"MST 2006", 3}, {"CEST", 4},  {"WITA", 4},  {"ChST", 4}, {"AWST", 4},    {"ABCD", 0},
      {"NZDT!", 4},    {"ACWST", 5}, {"ABCDE", 0}, {"GMT", 3},  {"GMT+3 x", 5}, {"GMT+13", 3},
      {"-07", 3},      {"+13", 0},   {"Mst", 0},   {"MS", 0},   {"", 0},
  };
  // A length of 0 means no abbreviation at the front, and a shorter expected length means only
  // part of the value is read, as "GMT+13" expects just the 3 letters of "GMT".
  for (const auto& c : cases) EXPECT_EQ(TimeZoneLen(c.value), c.len) << c.value;
}

TEST(TimeLayout, ReadZoneOffset) {
  const struct {
    Elem elem;
    std::string_view value;
    bool ok;
    int offset;
    std::string rangeErr;
    // The text value must still hold after the call, because ReadZoneOffset moves the view past
    // what it read; "+0100" under kNumColonTZ expects it untouched.
    std::string_view rest;
  } cases[] = {
      {kNumTZ, "-0700 x", true, -7 * 3600, "", " x"},
      {kNumColonTZ, "+05:30", true, 5 * 3600 + 30 * 60, "", ""},
      {kNumShortTZ, "+01", true, 3600, "", ""},
      {kNumSecondsTZ, "-010203", true, -(3600 + 2 * 60 + 3), "", ""},
      {kISO8601ColonSecondsTZ, "+01:02:03", true, 3600 + 2 * 60 + 3, "", ""},
      {kNumTZ, "+2400", true, 24 * 3600, "", ""},  // written by some
      {kNumTZ, "+2500", true, 25 * 3600, "time zone offset hour", ""},
      {kNumColonTZ, "+01:61", true, 3600 + 61 * 60, "time zone offset minute", ""},
      {kNumTZ, "*0700", false, 7 * 3600, "", ""},     // no sign
      {kNumColonTZ, "+0100", false, 0, "", "+0100"},  // too short for the shape: nothing read
      {kNumTZ, "+07a0", false, 7 * 3600, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // A copy of the case's view, because ReadZoneOffset takes value by reference and advances it.
    std::string_view value = c.value;
    int offset = 0;
    std::string rangeErr;
    EXPECT_EQ(ReadZoneOffset(c.elem, value, &offset, &rangeErr), c.ok);
    // On failure the offset is not compared, so the offsets listed for failing cases are not
    // checked.
    if (c.ok) {
      EXPECT_EQ(offset, c.offset);
    }
    // Checked for every case: it stays empty unless a field is out of range, while the call still
    // returns true, as with "+2500".
    EXPECT_EQ(rangeErr, c.rangeErr);
    EXPECT_EQ(value, c.rest);
  }
}

TEST(TimeLayout, DateOfYearDay) {
  const struct {
    std::int64_t year;
    int yday;
    bool ok;
    int month, day;
  } cases[] = {
      {2011, 1, true, 1, 1},     {2011, 59, true, 2, 28},  {2011, 60, true, 3, 1},  {2011, 365, true, 12, 31},
      {2011, 366, false, 0, 0},  {2011, 0, false, 0, 0},   {2012, 60, true, 2, 29}, {2012, 61, true, 3, 1},
      {2012, 366, true, 12, 31}, {2012, 367, false, 0, 0}, {2000, 60, true, 2, 29}, {1900, 60, true, 3, 1},
  };
  for (const auto& c : cases) {
    int month = 0, day = 0;
    EXPECT_EQ(DateOfYearDay(c.year, c.yday, &month, &day), c.ok) << c.year << " " << c.yday;
    if (c.ok) {
      // Month and day are folded into one number so a single comparison shows both, e.g. February
      // 29 becomes 229, matching 2 * 100 + 29.
      EXPECT_EQ(month * 100 + day, c.month * 100 + c.day) << c.year << " " << c.yday;
    }
  }
}

}  // namespace
}  // namespace base::layout
