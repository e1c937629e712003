/*
 * Tests the Time value. They cover civil fields and weekdays from Date and Unix, how Date and
 * AddDate carry out-of-range fields, saturation at the int64 limits, Format with layouts spelled
 * as the reference moment 2006-01-02 15:04:05 -0700 MST, and parsing with ParseRFC3339 and
 * ParseTime. They also cover Local under a TZ setting. Most checks compare formatted text, so the
 * formatter is exercised by nearly every case. LocalUsesTZ changes the process environment and
 * restores it before it ends.
 */
#include "base/time.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <limits>

namespace base {
namespace {

using std::chrono::hours;
using std::chrono::nanoseconds;

// ".999999999" drops trailing zeros of the fraction, and the whole fraction when it is zero.
// "Z07:00" prints "Z" for a zero offset. "MST" adds the zone abbreviation, so each expected string
// shows both offset and zone name, e.g. "0001-01-01T00:00:00Z UTC" for the zero Time.
std::string Str(const Time& t) { return t.Format("2006-01-02T15:04:05.999999999Z07:00 MST"); }

TEST(Time, CivilFields) {
  Time zero;
  EXPECT_TRUE(zero.IsZero());
  EXPECT_EQ(Str(zero), "0001-01-01T00:00:00Z UTC");
  EXPECT_EQ(zero.WeekdayOf(), Weekday::Monday);
  // -62135596800 = -719162 days × 86400 s, the days from 0001-01-01 to 1970-01-01.
  EXPECT_EQ(zero.UnixSeconds(), -62135596800);

  Time epoch = Time::Unix(0, 0);
  EXPECT_EQ(Str(epoch), "1970-01-01T00:00:00Z UTC");
  EXPECT_EQ(epoch.WeekdayOf(), Weekday::Thursday);

  // The offset is -3*3600-1800 = -12600 s, i.e. -03:30, and the fields are local to it. UTC is 3.5
  // hours later: 23:59:58 + 3:30 = 03:29:58 on the next day, which crosses into 2013.
  Time t = Time::Date(2012, 12, 31, 23, 59, 58, 7, -3 * 3600 - 1800, "NST");
  EXPECT_EQ(t.Year(), 2012);
  EXPECT_EQ(t.Month(), 12);
  EXPECT_EQ(t.Day(), 31);
  EXPECT_EQ(t.Hour(), 23);
  EXPECT_EQ(t.Minute(), 59);
  EXPECT_EQ(t.Second(), 58);
  EXPECT_EQ(t.Nanosecond(), 7);
  // 2012 is a leap year, so Dec 31 is day 366.
  EXPECT_EQ(t.YearDay(), 366);
  EXPECT_EQ(t.WeekdayOf(), Weekday::Monday);
  EXPECT_EQ(Str(t.UTC()), "2013-01-01T03:29:58.000000007Z UTC");
  // Equal and UnixNanos compare the instant only, so a different offset and zone name do not
  // matter.
  EXPECT_TRUE(t.Equal(t.UTC()));
  EXPECT_EQ(t.UnixNanos(), t.UTC().UnixNanos());

  // One nanosecond before the epoch, the same instant as UnixNano(-1) below.
  Time before = Time::Unix(-1, 999999999);
  EXPECT_EQ(Str(before), "1969-12-31T23:59:59.999999999Z UTC");
  EXPECT_EQ(Str(Time::UnixNano(-1)), "1969-12-31T23:59:59.999999999Z UTC");
  // A negative nanosecond borrows a second: (0, -1) becomes (-1, 999999999), so UnixNanos is -1.
  EXPECT_EQ(Time::Unix(0, -1).UnixNanos(), -1);
  EXPECT_TRUE(before.Before(epoch));
  EXPECT_TRUE(epoch.After(before));
  EXPECT_EQ(before.Compare(epoch), -1);
}

// Date takes fields outside their ranges and carries the excess into the next larger field.
// AddDate adds to year, month and day and then normalises the same way.
TEST(Time, DateNormalisesAndAddDate) {
  struct Case {
    Time got;
    std::string want;
  };
  // Month 13 of 2011 is January 2012, month 0 is December 2010 and month -11 is January 2010. Day
  // 0 of March is the last day of February: 28 in 2011, 29 in 2012. For 25:61:61 and 1000000005
  // ns, the carries run 1 s + 5 ns, then 62 s = 1 min 2 s, then 62 min = 1 h 2 min, then 26 h = 1
  // day 2 h, giving 2011-01-02T02:02:02.000000005.
  const Case cases[] = {
      {Time::Date(2011, 13, 1, 0, 0, 0, 0), "2012-01-01T00:00:00Z"},
      {Time::Date(2011, 3, 0, 0, 0, 0, 0), "2011-02-28T00:00:00Z"},
      {Time::Date(2012, 3, 0, 0, 0, 0, 0), "2012-02-29T00:00:00Z"},
      {Time::Date(2011, 0, 1, 0, 0, 0, 0), "2010-12-01T00:00:00Z"},
      {Time::Date(2011, -11, 1, 0, 0, 0, 0), "2010-01-01T00:00:00Z"},
      {Time::Date(2011, 1, 1, 25, 61, 61, 1000000005), "2011-01-02T02:02:02.000000005Z"},
      {Time::Date(2011, 1, 1, 0, 0, 0, -1), "2010-12-31T23:59:59.999999999Z"},
      {Time::Date(2000, 2, 29, 0, 0, 0, 0).AddDate(1, 0, 0), "2001-03-01T00:00:00Z"},
      {Time::Date(2011, 1, 31, 0, 0, 0, 0).AddDate(0, 1, 0), "2011-03-03T00:00:00Z"},
      {Time::Date(2011, 10, 31, 0, 0, 0, 0).AddDate(0, 1, 0), "2011-12-01T00:00:00Z"},
      {Time::Date(2011, 12, 31, 0, 0, 0, 0).AddDate(0, 0, 1), "2012-01-01T00:00:00Z"},
      {Time::Date(2011, 3, 15, 0, 0, 0, 0).AddDate(0, -13, 0), "2010-02-15T00:00:00Z"},
      {Time::Date(2011, 3, 1, 0, 0, 0, 0).AddDate(0, 0, -1), "2011-02-28T00:00:00Z"},
      {Time::Date(1600, 2, 29, 0, 0, 0, 0).AddDate(400, 0, 0), "2000-02-29T00:00:00Z"},
      {Time::Date(1900, 2, 28, 0, 0, 0, 0).AddDate(0, 0, 1), "1900-03-01T00:00:00Z"},
      {Time::Date(-1, 12, 31, 0, 0, 0, 0).AddDate(0, 0, 1), "0000-01-01T00:00:00Z"},
      // The offset and abbreviation stay; the fields are local to them.
      {Time::Date(2011, 3, 27, 1, 30, 0, 0, 3600, "CET").AddDate(0, 0, 1), "2011-03-28T01:30:00+01:00"},
  };
  // AddDate does no clamping to month ends. Feb 29 2000 plus a year is Feb 29 2001, which becomes
  // Mar 1. Jan 31 plus a month is Feb 31, three days past Feb 28, so Mar 3. 1900 has no Feb 29
  // (divisible by 100, not by 400), while 1600 and 2000 do. FormatRFC3339Nano prints only the
  // offset, never a zone name.
  for (const auto& c : cases) EXPECT_EQ(c.got.FormatRFC3339Nano(), c.want);
}

// The direct writer gives the layout engine's text, on either side of where it hands over
// to it (offsets, years beyond four digits), and appends to what is there.
TEST(Time, AppendRFC3339NanoMatchesTheLayout) {
  // The fractions have zero, two, one and nine significant digits. The years are 0, 9999, 10000
  // and -1, around the four-digit limit. The offsets are whole-hour, zero with a name, and
  // half-hour. Also included are both int64 nanosecond extremes and the zero Time.
  const Time cases[] = {
      Time::Date(2011, 3, 27, 1, 30, 0, 0),
      Time::Date(2011, 3, 27, 1, 30, 0, 120000000),
      Time::Date(2011, 3, 27, 1, 30, 0, 1),
      Time::Date(2011, 3, 27, 1, 30, 0, 999999999),
      Time::Date(0, 1, 1, 0, 0, 0, 0),
      Time::Date(9999, 12, 31, 23, 59, 59, 999999999),
      Time::Date(10000, 1, 1, 0, 0, 0, 0),
      Time::Date(-1, 12, 31, 23, 59, 59, 5),
      Time::Date(2011, 3, 27, 1, 30, 0, 50, 3600, "CET"),
      Time::Date(2011, 3, 27, 1, 30, 0, 0, 0, "GMT"),
      Time::Date(2011, 3, 27, 1, 30, 0, 0, -5 * 3600 - 1800),
      Time::UnixNano(std::numeric_limits<std::int64_t>::min()),
      Time::UnixNano(std::numeric_limits<std::int64_t>::max()),
      Time(),
  };
  for (const Time& t : cases) {
    // The expected text comes from the general layout engine, which the direct writer must match
    // byte for byte.
    std::string want = t.Format(kRFC3339Nano);
    // A prefix is already in the buffer, so the check also proves AppendRFC3339Nano appends rather
    // than overwrites.
    std::string out = "at ";
    t.AppendRFC3339Nano(out);
    EXPECT_EQ(out, "at " + want);
    EXPECT_EQ(t.FormatRFC3339Nano(), want);
  }
}

// Time and Duration arithmetic clamps at the int64 limits instead of wrapping.
TEST(Time, SaturatingArithmetic) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  // Seconds kMax with 999999999 ns is the largest instant, and the seconds field keeps kMax in
  // full.
  Time top = Time::Unix(kMax, 999999999);
  EXPECT_EQ(top.sec(), kMax);
  EXPECT_EQ(top.nsec(), 999999999);
  // Adding anything positive to the top instant leaves it unchanged.
  EXPECT_TRUE(top.Add(hours(1)).Equal(top));
  EXPECT_TRUE(top.Add(Duration(kMax)).Equal(top));
  // A year of kMin is far outside the seconds range, so Date clamps the seconds to kMin.
  Time bottom = Time::Date(kMin, 1, 1, 0, 0, 0, 0);
  EXPECT_EQ(bottom.sec(), kMin);
  EXPECT_TRUE(bottom.Add(Duration(kMin)).Equal(bottom));
  // The true difference far exceeds int64 nanoseconds, so Sub returns the Duration limit with the
  // matching sign.
  EXPECT_EQ(top.Sub(bottom), Duration(kMax));
  EXPECT_EQ(bottom.Sub(top), Duration(kMin));
  // UnixNanos clamps too: these instants lie far outside roughly ±292 years of nanoseconds.
  EXPECT_EQ(top.UnixNanos(), kMax);
  EXPECT_EQ(bottom.UnixNanos(), kMin);
  // The zero Time is 62135596800 s, about 1969 years, before the epoch, so the difference clamps
  // to the lowest Duration.
  EXPECT_EQ(Time().Sub(Time::Unix(0, 0)), Duration(kMin));  // beyond ~292 years
  EXPECT_EQ(Time::Date(kMax, 12, 31, 0, 0, 0, 0).sec(), kMax);
  // Adding kMax years clamps instead of overflowing the year-to-seconds conversion.
  EXPECT_EQ(Time::Date(2000, 1, 1, 0, 0, 0, 0).AddDate(kMax, 0, 0).sec(), kMax);
  // Formatting extremes stays defined.
  EXPECT_FALSE(top.FormatRFC3339Nano().empty());
  EXPECT_FALSE(bottom.Format(kRFC1123).empty());

  // 100 s 250 ns minus 500 ns borrows a second: 99 s 999999750 ns. 99 s is 00:01:39, and
  // ".999999999" drops the trailing zero, giving ".99999975".
  Time a = Time::Unix(100, 250);
  Time b = a.Add(nanoseconds(-500));
  EXPECT_EQ(b.Sub(a), nanoseconds(-500));
  EXPECT_EQ(Str(b), "1970-01-01T00:01:39.99999975Z UTC");
}

TEST(Time, Format) {
  // t is the reference moment itself (only the 123456789 ns fraction differs), so a recognised
  // token prints the same text it is spelled with. The cases show which tokens are read and how
  // they pad.
  Time t = Time::Date(2006, 1, 2, 15, 4, 5, 123456789, -7 * 3600, "MST");
  struct Case {
    std::string_view layout;
    std::string want;
  };
  // "_2" pads the day with a space, "__2" pads the day-of-year to three places with spaces, and
  // "002" pads it with zeros (Jan 2 is day 2). ".00" gives exactly two digits, cut off rather than
  // rounded, and ",999" uses a comma. "1.000x" is month 1 followed by a fraction. "5.9" is second
  // 5 followed by one digit. "_2006" prints unchanged, so the "_" there is text before a year, not
  // "_2".
  const Case cases[] = {
      {"2006-01-02 15:04:05.999999999 -0700 MST", "2006-01-02 15:04:05.123456789 -0700 MST"},
      {kANSIC, "Mon Jan  2 15:04:05 2006"},
      {kUnixDate, "Mon Jan  2 15:04:05 MST 2006"},
      {kRubyDate, "Mon Jan 02 15:04:05 -0700 2006"},
      {kRFC822, "02 Jan 06 15:04 MST"},
      {kRFC822Z, "02 Jan 06 15:04 -0700"},
      {kRFC850, "Monday, 02-Jan-06 15:04:05 MST"},
      {kRFC1123, "Mon, 02 Jan 2006 15:04:05 MST"},
      {kRFC1123Z, "Mon, 02 Jan 2006 15:04:05 -0700"},
      {kRFC3339, "2006-01-02T15:04:05-07:00"},
      {kRFC3339Nano, "2006-01-02T15:04:05.123456789-07:00"},
      {kKitchen, "3:04PM"},
      {kStamp, "Jan  2 15:04:05"},
      {kStampMilli, "Jan  2 15:04:05.123"},
      {kStampMicro, "Jan  2 15:04:05.123456"},
      {kStampNano, "Jan  2 15:04:05.123456789"},
      {"Monday January 1 2 3 4 5 pm", "Monday January 1 2 3 4 5 pm"},
      {"_2 __2 002 06 .00 ,999", " 2   2 002 06 .12 ,123"},
      {"Z0700 Z07 -07:00:00 -070000 Z07:00:00", "-0700 -07 -07:00:00 -070000 -07:00:00"},
      {"Janx Monx _2006 Jane 1", "Janx Monx _2006 Jane 1"},  // a lower-case letter after a name is text
      {"1.000x 5.9", "1.123x 5.1"},
  };
  // The layout is streamed so a failure names its case.
  for (const auto& c : cases) EXPECT_EQ(t.Format(c.layout), c.want) << c.layout;

  Time utc = Time::Date(2009, 11, 10, 23, 0, 0, 0);
  // At zero offset the Z tokens print "Z" and the numeric tokens "+0000". "MST" prints the zone
  // name "UTC".
  EXPECT_EQ(utc.Format("Z07:00 Z0700 MST -0700 -07:00"), "Z Z UTC +0000 +00:00");
  EXPECT_EQ(utc.Format("03:04 PM pm"), "11:00 PM pm");
  // A 12-hour clock has no hour 0: hour 0 prints as 12AM and hour 12 as 12PM.
  EXPECT_EQ(Time::Date(2009, 11, 10, 0, 0, 0, 0).Format(kKitchen), "12:00AM");
  EXPECT_EQ(Time::Date(2009, 11, 10, 12, 0, 0, 0).Format(kKitchen), "12:00PM");
  // With no abbreviation given, "MST" prints the offset in the "-0700" form, here +0530.
  EXPECT_EQ(Time::Date(2009, 1, 1, 0, 0, 0, 0, 5 * 3600 + 1800).Format("MST Z07:00"), "+0530 +05:30");
  // Years past four digits are printed in full.
  EXPECT_EQ(Time::Date(12345, 1, 1, 0, 0, 0, 0).FormatRFC3339(), "12345-01-01T00:00:00Z");
  // For year -5, "2006" gives a sign and four digits, and "06" gives the last two digits without
  // the sign.
  EXPECT_EQ(Time::Date(-5, 1, 1, 0, 0, 0, 0).Format("2006 06"), "-0005 05");
  // The fmt formatter uses a layout with the offset and zone name, and the fraction is trimmed to
  // ".5".
  EXPECT_EQ(fmt::format("{}", Time::Unix(1, 500000000)), "1970-01-01 00:00:01.5 +0000 UTC");
}

TEST(Time, RFC3339RoundTrip) {
  struct Case {
    std::string text;
    std::int64_t unixNanos;
    int offset;
  };
  // For "-09:30" the offset is -(9*3600 + 30*60) = -34200. Local 11:06:39 is 20:36:39 UTC, so the
  // seconds are 1425726399 + 34200. The year-1 case saturates UnixNanos at the int64 minimum.
  // Re-formatting must give back the exact text, including the shortest fraction.
  const Case cases[] = {
      {"1970-01-01T00:00:01.5Z", 1500000000, 0},
      {"2015-03-07T11:06:39Z", 1425726399000000000, 0},
      {"2015-03-07T11:06:39.000000001+01:00", 1425722799000000001, 3600},
      {"2015-03-07T11:06:39.12-09:30", 1425760599120000000, -34200},
      {"0001-01-01T00:00:00Z", std::numeric_limits<std::int64_t>::min(), 0},
  };
  for (const auto& c : cases) {
    auto [t, err] = ParseRFC3339(c.text);
    ASSERT_FALSE(err) << c.text << ": " << err.Text();
    EXPECT_EQ(t.UnixNanos(), c.unixNanos) << c.text;
    EXPECT_EQ(t.Offset(), c.offset) << c.text;
    EXPECT_EQ(t.FormatRFC3339Nano(), c.text);
  }
  // FormatRFC3339 leaves out the fraction entirely.
  EXPECT_EQ(Time::Unix(1425726399, 120000000).FormatRFC3339(), "2015-03-07T11:06:39Z");

  // The rejected forms are: no offset, lower-case "t", an empty fraction, ten fraction digits, a
  // one-digit hour, offset hour 24, a comma fraction, Feb 29 in non-leap 2015, a space before "Z",
  // and empty text.
  for (const char* bad : {"2015-03-07T11:06:39", "2015-03-07t11:06:39Z", "2015-03-07T11:06:39.Z",
                          "2015-03-07T11:06:39.1234567891Z", "2015-03-07T1:06:39Z", "2015-03-07T11:06:39+24:00",
                          "2015-03-07T11:06:39,5Z", "2015-02-29T00:00:00Z", "2015-03-07T11:06:39 Z", ""}) {
    auto [t, err] = ParseRFC3339(bad);
    EXPECT_TRUE(err) << bad;
    // As checks that the error's concrete type is TimeParseError.
    EXPECT_NE(As<TimeParseError>(err), nullptr) << bad;
  }
  // A layout mismatch names the full text, the layout, the remaining text and the layout element
  // it failed on. Here nothing is left to match "Z07:00".
  EXPECT_EQ(ParseRFC3339("2015-03-07T11:06:39").err.Text(),
            R"(parsing time "2015-03-07T11:06:39" as "2006-01-02T15:04:05Z07:00": cannot parse "" as "Z07:00")");
}

// Each of the fifteen layouts: one text that parses and one that does not.
TEST(Time, ParseLayouts) {
  struct Case {
    std::string_view layout;
    std::string good, want;  // want: RFC 3339 form and zone abbreviation of the result
    std::string bad, err;
  };
  // A zone abbreviation parses with offset 0 and keeps its name (PST gives "Z PST"). A numeric
  // offset becomes the name, e.g. "-0800". Two-digit years 69 and up go to the 1900s and lower
  // ones to the 2000s: 69 gives 1969, 68 gives 2068. A layout without a year gives year 0, and
  // "12:06AM" is hour 0. Names match without regard to case. Range errors leave out the "as" part.
  const Case cases[] = {
      {kANSIC, "Sat Mar  7 11:06:39 2015", "2015-03-07T11:06:39Z UTC", "Sat Mar  7 11:06:39",
       R"(parsing time "Sat Mar  7 11:06:39" as "Mon Jan _2 15:04:05 2006": cannot parse "" as "2006")"},
      {kUnixDate, "Sat Mar  7 11:06:39 PST 2015", "2015-03-07T11:06:39Z PST", "Sat Mar  7 11:06:39 Pacific 2015",
       R"(parsing time "Sat Mar  7 11:06:39 Pacific 2015" as "Mon Jan _2 15:04:05 MST 2006": cannot parse "Pacific 2015" as "MST")"},
      {kRubyDate, "Sat Mar 07 11:06:39 -0800 2015", "2015-03-07T11:06:39-08:00 -0800", "Sat Mar 07 11:06:39 PST 2015",
       R"(parsing time "Sat Mar 07 11:06:39 PST 2015" as "Mon Jan 02 15:04:05 -0700 2006": cannot parse "PST 2015" as "-0700")"},
      {kRFC822, "07 Mar 15 11:06 UTC", "2015-03-07T11:06:00Z UTC", "7 Mar 15 11:06 UTC",
       R"(parsing time "7 Mar 15 11:06 UTC" as "02 Jan 06 15:04 MST": cannot parse "7 Mar 15 11:06 UTC" as "02")"},
      {kRFC822Z, "07 Mar 69 11:06 +0100", "1969-03-07T11:06:00+01:00 +0100", "07 Mar 15 11:06 +01:00",
       R"(parsing time "07 Mar 15 11:06 +01:00" as "02 Jan 06 15:04 -0700": cannot parse "+01:00" as "-0700")"},
      {kRFC850, "Saturday, 07-Mar-68 11:06:39 CET", "2068-03-07T11:06:39Z CET", "Sat, 07-Mar-15 11:06:39 CET",
       R"(parsing time "Sat, 07-Mar-15 11:06:39 CET" as "Monday, 02-Jan-06 15:04:05 MST": cannot parse "Sat, 07-Mar-15 11:06:39 CET" as "Monday")"},
      {kRFC1123, "Sat, 07 Mar 2015 11:06:39 GMT", "2015-03-07T11:06:39Z GMT", "Sat, 07 Mar 2015 11:06 GMT",
       R"(parsing time "Sat, 07 Mar 2015 11:06 GMT" as "Mon, 02 Jan 2006 15:04:05 MST": cannot parse " GMT" as ":")"},
      {kRFC1123Z, "sat, 07 MAR 2015 11:06:39 -0130", "2015-03-07T11:06:39-01:30 -0130",
       "Sat, 07 Mar 2015 11:06:39 -2500",
       R"(parsing time "Sat, 07 Mar 2015 11:06:39 -2500": time zone offset hour out of range)"},
      {kRFC3339, "2015-03-07T11:06:39.5+01:00", "2015-03-07T11:06:39.5+01:00 +0100", "2015-03-07 11:06:39Z",
       R"(parsing time "2015-03-07 11:06:39Z" as "2006-01-02T15:04:05Z07:00": cannot parse " 11:06:39Z" as "T")"},
      {kRFC3339Nano, "2015-03-07T11:06:39.123456789Z", "2015-03-07T11:06:39.123456789Z UTC", "2015-02-29T11:06:39.5Z",
       R"(parsing time "2015-02-29T11:06:39.5Z": day out of range)"},
      {kKitchen, "12:06AM", "0000-01-01T00:06:00Z UTC", "13:06PM", R"(parsing time "13:06PM": hour out of range)"},
      {kStamp, "Mar  7 11:06:39", "0000-03-07T11:06:39Z UTC", "Mar  7 11:06",
       R"(parsing time "Mar  7 11:06" as "Jan _2 15:04:05": cannot parse "" as ":")"},
      {kStampMilli, "Mar 17 11:06:39.123", "0000-03-17T11:06:39.123Z UTC", "Mar  7 11:06:39.12",
       R"(parsing time "Mar  7 11:06:39.12" as "Jan _2 15:04:05.000": cannot parse ".12" as ".000")"},
      {kStampMicro, "Mar  7 11:06:39.123456", "0000-03-07T11:06:39.123456Z UTC", "Mar  7 11:06:39",
       R"(parsing time "Mar  7 11:06:39" as "Jan _2 15:04:05.000000": cannot parse "" as ".000000")"},
      {kStampNano, "Mar  7 11:06:39.123456789", "0000-03-07T11:06:39.123456789Z UTC", "Mar  7 11:06:39.1234567890",
       R"(parsing time "Mar  7 11:06:39.1234567890": extra text: "0")"},
  };
  // Each good text must parse cleanly and print as want. The bad text must fail with exactly the
  // given message and return the zero Time, never a partly filled one.
  for (const auto& c : cases) {
    auto [t, err] = ParseTime(c.layout, c.good);
    EXPECT_FALSE(err) << c.good << ": " << err.Text();
    EXPECT_EQ(Str(t), c.want) << c.good;
    auto [bt, berr] = ParseTime(c.layout, c.bad);
    EXPECT_EQ(berr.Text(), c.err) << c.bad;
    EXPECT_TRUE(bt.IsZero());
  }
}

TEST(Time, ParseDetails) {
  struct Case {
    std::string_view layout;
    std::string text, want;
  };
  // Day-of-year 060 in leap 2012 is 31 + 29, i.e. Feb 29. In 2011 Jan and Feb hold 59 days, so 60
  // is Mar 1. A ".999" layout fraction is optional in the text, and more than nine digits are cut
  // to nine. "GMT+3" yields offset +03:00 and keeps the text as the zone name.
  const Case cases[] = {
      // A fraction after the seconds is taken even when the layout has none.
      {"15:04:05", "11:06:39.25", "0000-01-01T11:06:39.25Z UTC"},
      {"15:04:05 MST", "11:06:39,5 UTC", "0000-01-01T11:06:39.5Z UTC"},
      {"2006-01-02 15:04:05.999", "2015-03-07 11:06:39", "2015-03-07T11:06:39Z UTC"},
      {"2006-01-02 15:04:05.999", "2015-03-07 11:06:39.1234567891", "2015-03-07T11:06:39.123456789Z UTC"},
      {"02 Jan 06 15:04 MST", "07 Mar 15 11:06 GMT+3", "2015-03-07T11:06:00+03:00 GMT+3"},
      {"Jan _2", "Mar 17", "0000-03-17T00:00:00Z UTC"},
      {"Jan  2 2006", "Mar    7   2015", "2015-03-07T00:00:00Z UTC"},  // blank runs match
      {"2006 002", "2012 060", "2012-02-29T00:00:00Z UTC"},
      {"2006 __2", "2011  60", "2011-03-01T00:00:00Z UTC"},
      {"2006-01-02T15:04:05Z07:00:00", "2015-03-07T11:06:39+01:00:30", "2015-03-07T11:06:39+01:00 +0100"},
      {"3:04pm", "3:04pm", "0000-01-01T15:04:00Z UTC"},
  };
  for (const auto& c : cases) {
    auto [t, err] = ParseTime(c.layout, c.text);
    EXPECT_FALSE(err) << c.text << ": " << err.Text();
    EXPECT_EQ(Str(t), c.want) << c.text;
  }
  struct Bad {
    std::string_view layout;
    std::string text, err;
  };
  // Day 366 does not exist in 2011. Day 60 of 2011 is in March, so it contradicts month 02.
  // Invalid bytes appear escaped in the message. Empty text fails at the first element.
  const Bad bad[] = {
      {"2006-01-02", "2015-13-01", R"(parsing time "2015-13-01": month out of range)"},
      {"2006-01-02", "2015-04-31", R"(parsing time "2015-04-31": day out of range)"},
      {"15:04", "11:60", R"(parsing time "11:60": minute out of range)"},
      {"2006 002", "2011 366", R"(parsing time "2011 366": day-of-year out of range)"},
      {"2006-01 002", "2011-02 060", R"(parsing time "2011-02 060": day-of-year does not match month)"},
      {"Jan", "Foo", R"(parsing time "Foo" as "Jan": cannot parse "Foo" as "Jan")"},
      {"3:04PM", "3:04XM", R"(parsing time "3:04XM" as "3:04PM": cannot parse "XM" as "PM")"},
      {"2006", "\xff\x01", R"(parsing time "\xff\x01" as "2006": cannot parse "\xff\x01" as "2006")"},
      {"2006", "", R"(parsing time "" as "2006": cannot parse "" as "2006")"},
  };
  for (const auto& b : bad) EXPECT_EQ(ParseTime(b.layout, b.text).err.Text(), b.err) << b.text;
}

TEST(Time, LocalUsesTZ) {
  // The old TZ is copied before setenv can replace the string getenv returned.
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  // In a POSIX TZ value a negative offset means east of UTC, so "ABC-2" is UTC+2, i.e. 7200 s.
  setenv("TZ", "ABC-2", 1);
  // tzset makes the C library read the new TZ.
  tzset();
  Time t = Time::Unix(0, 0).Local();
  EXPECT_EQ(t.Offset(), 7200);
  EXPECT_EQ(t.Zone(), "ABC");
  EXPECT_EQ(t.Hour(), 2);
  // Local changes only the zone; the instant is the same.
  EXPECT_TRUE(t.Equal(Time::Unix(0, 0)));
  // The old value is put back, or TZ is unset if it was not set, and then tzset runs again so
  // later tests see the process zone.
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  // The wall clock is close to the system's.
  Time now = Time::Now();
  // A tolerance of 5 s allows for the two clock reads.
  EXPECT_LT(std::abs(now.UnixSeconds() - static_cast<std::int64_t>(::time(nullptr))), 5);
}

}  // namespace
}  // namespace base
