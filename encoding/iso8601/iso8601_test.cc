/*
 * Checks Parse against known Unix instants on the fast path, the exact error record chosen for
 * each malformed or out-of-range text, and that texts outside the fast path's shape get what the
 * RFC 3339 parser gives.
 */
#include "encoding/iso8601/iso8601.h"

#include <gtest/gtest.h>

#include <string>

namespace encoding::iso8601 {
namespace {

TEST(Iso8601Test, FastPathInstants) {
  // The separator cases pass because '/', 'W', '?', 'U', ';', '>' and '\' contain every bit of
  // '-', 'T' or ':' and XOR to digits; year 0000 is a leap year since 0 % 400 == 0.
  const struct {
    std::string text;
    std::int64_t unix;
    int nsec;
  } cases[] = {
      {"2021-04-03T05:06:07Z", 1617426367, 0},
      {"2021-04-03T05:06:07.123Z", 1617426367, 123000000},
      {"2021-04-03T05:06:07.1Z", 1617426367, 100000000},
      {"2021-04-03T05:06:07.123456789Z", 1617426367, 123456789},
      {"2021/04/03W05?06?07Z", 1617426367, 0},  // other accepted separators
      {"2021-04-03U05;06>07Z", 1617426367, 0},
      {"2021-04-03\\05:06:07Z", 1617426367, 0},
      {"1970-01-01T00:00:00Z", 0, 0},
      {"1969-12-31T23:59:59.999999999Z", -1, 999999999},
      {"2004-02-29T00:00:00Z", 1078012800, 0},
      {"2000-02-29T00:00:00Z", 951782400, 0},
      {"0000-02-29T00:00:00Z", -62162121600, 0},  // year 0 is a leap year
      {"9999-12-31T23:59:59Z", 253402300799, 0},
  };
  for (const auto& c : cases) {
    auto [t, err] = Parse(c.text);
    ASSERT_TRUE(err.ok()) << c.text << ": " << err.Text();
    EXPECT_EQ(t.UnixSeconds(), c.unix) << c.text;
    EXPECT_EQ(t.Nanosecond(), c.nsec) << c.text;
    // Fast-path results carry no zone offset.
    EXPECT_EQ(t.Offset(), 0) << c.text;
  }
}

TEST(Iso8601Test, Errors) {
  const struct {
    std::string text;
    // Expected errors are held by reference so the loop can compare record identity, not just
    // text.
    const base::Error& err;
  } cases[] = {
      {"2021-04-03T05:06:07.Z", ErrInvalidTimestamp()},  // 21 bytes
      {"2021-04-03T05:06:07xxZ", ErrInvalidTimestamp()},
      {"2021-04-03 05:06:07Z", ErrInvalidTimestamp()},  // space: not offered to the fallback
      {"2021-04-03T05:06:07.12a4Z", ErrInvalidTimestamp()},
      {"2021-04-03T05-06:07Z", ErrInvalidTimestamp()},
      {"2021-0a-03T05:06:07Z", ErrInvalidTimestamp()},
      {"2021-04-03T05:06:0\xffZ", ErrInvalidTimestamp()},
      {"2005-02-29T00:00:00Z", ErrDayOutOfRange()},
      {"1900-02-29T00:00:00Z", ErrDayOutOfRange()},
      {"2021-02-30T00:00:00Z", ErrDayOutOfRange()},
      {"2021-04-31T00:00:00Z", ErrDayOutOfRange()},
      {"2021-11-31T00:00:00Z", ErrDayOutOfRange()},
      {"2021-13-01T00:00:00Z", ErrMonthOutOfRange()},
      {"2021-00-01T00:00:00Z", ErrMonthOutOfRange()},
      {"2021-00-00T00:00:00Z", ErrDayOutOfRange()},  // the day is checked first
      {"2021-01-32T00:00:00Z", ErrDayOutOfRange()},
      {"2021-01-01T24:00:00Z", ErrHourOutOfRange()},
      {"2021-01-01T23:60:00Z", ErrMinuteOutOfRange()},
      {"2021-01-01T23:59:60Z", ErrSecondOutOfRange()},
      {"not a time", ErrInvalidTimestamp()},  // fallback failure
      {"", ErrInvalidTimestamp()},
      {"2021-04-03T05:06:07+25:00", ErrInvalidTimestamp()},
  };
  for (const auto& c : cases) {
    auto [t, err] = Parse(c.text);
    EXPECT_TRUE(err == c.err) << c.text << " gave " << err.Text() << ", want " << c.err.Text();
    // Every failing case must also leave the zero time.
    EXPECT_TRUE(t.IsZero()) << c.text;
  }
  EXPECT_EQ(ErrInvalidTimestamp().Text(), "invalid ISO8601 timestamp");
  EXPECT_EQ(ErrSecondOutOfRange().Text(), "second out of range");
}

// Other forms go to the strict RFC 3339 parser and keep what it gives.
TEST(Iso8601Test, Fallback) {
  // 25 bytes not ending in 'Z' go to the fallback, which keeps the +07:00 offset and the wall hour
  // 5, seven hours before the UTC instant of the Z form.
  auto [t, err] = Parse("2021-04-03T05:06:07+07:00");
  ASSERT_TRUE(err.ok()) << err.Text();
  EXPECT_EQ(t.Offset(), 7 * 3600);
  EXPECT_EQ(t.Hour(), 5);
  EXPECT_EQ(t.UnixSeconds(), 1617426367 - 7 * 3600);

  // Ten fraction digits (31 bytes) are the strict parser's to judge.
  std::string ten = "2021-04-03T05:06:07.1234567891Z";
  // 31 bytes exceed the fast path's 30, so Parse must agree with base::ParseRFC3339 whichever way
  // it decides, with its error replaced by ErrInvalidTimestamp.
  auto [want, wantErr] = base::ParseRFC3339(ten);
  auto [got, gotErr] = Parse(ten);
  EXPECT_EQ(gotErr.ok(), wantErr.ok());
  if (wantErr.ok()) {
    EXPECT_TRUE(got.Equal(want));
  } else {
    EXPECT_TRUE(gotErr == ErrInvalidTimestamp());
  }
}

}  // namespace
}  // namespace encoding::iso8601
