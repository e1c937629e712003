/*
 * Parses UTC timestamps shaped YYYY-MM-DDTHH:MM:SS[.fraction]Z with word-wide bit tests, and hands
 * every other length or ending to base::ParseRFC3339, replacing its failure with
 * ErrInvalidTimestamp. The fast path loads the first 19 bytes into three 64-bit words and checks
 * separators and digits on whole words. It then reads each field from two digits, range-checks
 * them and turns the civil date into Unix seconds. Each error accessor returns one function-local
 * static record, so errors compare by identity; Init builds them all at startup.
 */
#include "encoding/iso8601/iso8601.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/coding.h"
#include "base/startup.h"

namespace encoding::iso8601 {

// Each accessor returns the same static object on every call, which is what lets callers match
// errors with ==.
#define ISO8601_ERROR(name, text)                 \
  const base::Error& name() {                     \
    static const base::Error e = base::New(text); \
    return e;                                     \
  }
ISO8601_ERROR(ErrInvalidTimestamp, "invalid ISO8601 timestamp")
ISO8601_ERROR(ErrMonthOutOfRange, "month out of range")
ISO8601_ERROR(ErrDayOutOfRange, "day out of range")
ISO8601_ERROR(ErrHourOutOfRange, "hour out of range")
ISO8601_ERROR(ErrMinuteOutOfRange, "minute out of range")
ISO8601_ERROR(ErrSecondOutOfRange, "second out of range")
#undef ISO8601_ERROR

namespace {

// Bytes in text order from the low end of the word.
using base::coding::LoadFixed64;

constexpr std::uint64_t kOnes = 0x0101010101010101ull;

// Every byte of w is '0'..'9': high nibble 3, and adding 6 leaves it 3.
bool AllDigits(std::uint64_t w) {
  constexpr std::uint64_t hi = 0xF0F0F0F0F0F0F0F0ull, three = kOnes * 0x30;
  // Example: '7' is 0x37 and 0x37+6 = 0x3D keeps high nibble 3, while ':' is 0x3A and 0x3A+6 =
  // 0x40 fails; after the first test no byte exceeds 0x3F, so adding 6 never carries into the next
  // byte.
  return (w & hi) == three && ((w + kOnes * 0x06) & hi) == three;
}

constexpr std::uint64_t Byte(int i, std::uint64_t v) { return v << (8 * i); }

constexpr std::int64_t kPow10[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// No digit check here: callers use it only after AllDigits has passed on the same bytes.
int D2(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  // Counts years from March so a leap day ends the year; 1970-01-01 becomes year 1969, era 4,
  // year-of-era 369, day-of-year 306, and 4*146097 + 135080 - 719468 gives 0.
  y -= m <= 2;
  std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  std::int64_t yoe = y - era * 400;
  std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool Leap(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

}  // namespace

base::Result<base::Time> Parse(std::string_view text) {
  const std::size_t n = text.size();
  // The fast path needs 20 bytes (no fraction) to 30 bytes (nine fraction digits) ending in 'Z'.
  if (n < 20 || n > 30 || text[n - 1] != 'Z') {
    auto r = base::ParseRFC3339(text);
    if (r.err) return ErrInvalidTimestamp();
    return r.value;
  }
  // 21 bytes would leave one lone byte between the seconds and 'Z'; longer texts need the dot at
  // index 19.
  if (n == 21 || (n >= 22 && text[19] != '.')) return ErrInvalidTimestamp();

  const char* p = text.data();
  std::uint64_t a = LoadFixed64(p), b = LoadFixed64(p + 8);
  // Only bytes 16..18 come from the text; the five upper bytes are set to '0' so the shared digit
  // test passes for them.
  std::uint64_t c = static_cast<unsigned char>(p[16]) | std::uint64_t{static_cast<unsigned char>(p[17])} << 8 |
                    std::uint64_t{static_cast<unsigned char>(p[18])} << 16 | (kOnes * 0x30 & ~0xFFFFFFull);
  // Separators must have every bit of their pattern set; XOR then turns the accepted
  // ones into digits so one digit test covers all bytes.
  constexpr std::uint64_t sepA = Byte(4, 0x2D) | Byte(7, 0x2D), sepB = Byte(2, 0x54) | Byte(5, 0x3A),
                          sepC = Byte(0, 0x3A);
  if ((a & sepA) != sepA || (b & sepB) != sepB || (c & sepC) != sepC) return ErrInvalidTimestamp();
  // XOR turns each exact separator into '0'; a byte that merely contains the pattern bits can also
  // land on a digit and pass, as the tests with '/' and 'W' show.
  a ^= Byte(4, 0x1D) | Byte(7, 0x1D);
  b ^= Byte(2, 0x64) | Byte(5, 0x0A);
  c ^= Byte(0, 0x0A);
  if (!AllDigits(a) || !AllDigits(b) || !AllDigits(c)) return ErrInvalidTimestamp();

  int year = D2(p) * 100 + D2(p + 2);
  int month = D2(p + 5), day = D2(p + 8), hour = D2(p + 11), minute = D2(p + 14), second = D2(p + 17);

  std::int64_t nsec = 0;
  if (n >= 22) {
    for (std::size_t i = 20; i < n - 1; ++i) {
      char ch = p[i];
      if (ch < '0' || ch > '9') return ErrInvalidTimestamp();
      nsec = nsec * 10 + (ch - '0');
    }
    // Scales by the missing digits: '.123Z' makes n = 24, so 123 * kPow10[6] = 123000000.
    nsec *= kPow10[30 - n];
  }

  // The day is tested before the month, so '2021-00-00' reports the day.
  if (day < 1 || day > 31) return ErrDayOutOfRange();
  if (month < 1 || month > 12) return ErrMonthOutOfRange();
  if (hour > 23) return ErrHourOutOfRange();
  if (minute > 59) return ErrMinuteOutOfRange();
  if (second > 59) return ErrSecondOutOfRange();
  // February and the 30-day months are checked only once month and day are each in range.
  if (month == 2 && (day > 29 || (day == 29 && !Leap(year)))) return ErrDayOutOfRange();
  if (day == 31 && (month == 4 || month == 6 || month == 9 || month == 11)) return ErrDayOutOfRange();

  std::int64_t sec = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return base::Time::Unix(sec, nsec);
}

void Init() {
  // Calling each accessor creates its static record during startup instead of on first use.
  BASE_STARTUP_ONCE({
    base::Init();
    ErrInvalidTimestamp();
    ErrMonthOutOfRange();
    ErrDayOutOfRange();
    ErrHourOutOfRange();
    ErrMinuteOutOfRange();
    ErrSecondOutOfRange();
  });
}

}  // namespace encoding::iso8601
