/*
 * Formats Durations as text such as "1.2ms" or "1h2m3.5s" and parses such text back.
 * AppendDuration writes backwards from the end of a 32-byte buffer: unit first, then the fraction
 * through FmtFrac, then the integer digits through FmtInt, and the sign last. ParseDuration reads
 * repeated number-and-unit pairs, summing nanoseconds in a uint64 capped at 2^63 so that the most
 * negative value can still be parsed. TimeQuote escapes input text for the error messages.
 */
#include "base/duration.h"

#include <cstdint>

#include "base/time_internal.h"
#include "base/utf8.h"

namespace base {

namespace detail {

// Quotes s for error messages. Bytes below 0x20, and the bytes of any non-ASCII rune, are written
// as \xNN. A multi-byte rune is escaped over the full width DecodeRune reports for it. '"' and
// '\\' get a backslash.
std::string TimeQuote(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  while (!s.empty()) {
    auto c = static_cast<unsigned char>(s[0]);
    if (c >= 0x80 || c < ' ') {
      std::size_t width = c < 0x80 ? 1 : utf8::DecodeRune(s).size;
      for (std::size_t j = 0; j < width; ++j) {
        auto b = static_cast<unsigned char>(s[j]);
        out += "\\x";
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0xF]);
      }
      s.remove_prefix(width);
      continue;
    }
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(static_cast<char>(c));
    s.remove_prefix(1);
  }
  out.push_back('"');
  return out;
}

}  // namespace detail

namespace {

// Writes the fraction of v / 10^prec backwards ending at *w (no trailing zeros, no
// point when the fraction is zero) and returns v / 10^prec.
std::uint64_t FmtFrac(char* buf, int& w, std::uint64_t v, int prec) {
  // Zeros below the lowest nonzero digit are skipped, so 1200000 ns with prec 6 writes ".2",
  // returns 1, and gives "1.2ms".
  bool print = false;
  for (int i = 0; i < prec; ++i) {
    auto digit = static_cast<char>(v % 10);
    print = print || digit != 0;
    if (print) buf[--w] = static_cast<char>('0' + digit);
    v /= 10;
  }
  if (print) buf[--w] = '.';
  return v;
}

void FmtInt(char* buf, int& w, std::uint64_t v) {
  if (v == 0) {
    buf[--w] = '0';
    return;
  }
  for (; v > 0; v /= 10) buf[--w] = static_cast<char>('0' + v % 10);
}

}  // namespace

void AppendDuration(std::string& out, Duration d) {
  char buf[32];
  int w = sizeof buf;
  const std::int64_t n = d.count();
  const bool neg = n < 0;
  std::uint64_t u = static_cast<std::uint64_t>(n);
  // Two's-complement negation in unsigned form; for the most negative count this gives 2^63, which
  // fits in a uint64.
  if (neg) u = ~u + 1;
  if (u < 1000000000) {
    // Under a second: the largest unit below it, like "1.2ms".
    int prec = 0;
    buf[--w] = 's';
    if (u == 0) {
      buf[--w] = '0';
      out.append(buf + w, sizeof buf - w);
      return;
    } else if (u < 1000) {
      buf[--w] = 'n';
    } else if (u < 1000000) {
      prec = 3;
      // Microsecond range: up to three digits follow the point. The unit's two bytes are written
      // last byte first because w moves backwards.
      buf[--w] = '\xb5';
      buf[--w] = '\xc2';
    } else {
      prec = 6;
      buf[--w] = 'm';
    }
    u = FmtFrac(buf, w, u, prec);
    FmtInt(buf, w, u);
  } else {
    buf[--w] = 's';
    u = FmtFrac(buf, w, u, 9);
    // Example: 3723.5 s leaves 3723 after the fraction and writes "3.5s", then "2m", then "1h".
    // Once a larger unit is present, zero seconds and minutes are still written: one hour gives
    // "1h0m0s".
    FmtInt(buf, w, u % 60);
    u /= 60;
    if (u > 0) {
      buf[--w] = 'm';
      FmtInt(buf, w, u % 60);
      u /= 60;
      if (u > 0) {
        buf[--w] = 'h';
        FmtInt(buf, w, u);
      }
    }
  }
  // The longest output, for the most negative value, is 25 bytes, so the 32-byte buffer is never
  // overrun.
  if (neg) buf[--w] = '-';
  out.append(buf + w, sizeof buf - w);
}

std::string FormatDuration(Duration d) {
  std::string out;
  AppendDuration(out, d);
  return out;
}

namespace {

// The magnitude of the most negative int64. Sums may reach it so that a '-' duration can, and a
// positive result is capped one below it at the end.
constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Consumes [0-9]*; false when the value passes 2^63.
bool LeadingInt(std::string_view& s, std::uint64_t& x) {
  x = 0;
  std::size_t i = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    // Checks before the multiply so x * 10 cannot wrap; exactly 2^63 is still accepted.
    if (x > kLimit / 10) return false;
    x = x * 10 + static_cast<std::uint64_t>(s[i] - '0');
    if (x > kLimit) return false;
  }
  s.remove_prefix(i);
  return true;
}

// Consumes [0-9]*, keeping as many leading digits as fit; scale is 10^(digits kept).
void LeadingFraction(std::string_view& s, std::uint64_t& x, double& scale) {
  x = 0;
  scale = 1;
  bool overflow = false;
  std::size_t i = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    // Digits past the precision that fits are still consumed but dropped, and scale counts only
    // the digits kept, so f / scale remains the leading part of the fraction.
    if (overflow) continue;
    if (x > (kLimit - 1) / 10) {
      overflow = true;
      continue;
    }
    std::uint64_t y = x * 10 + static_cast<std::uint64_t>(s[i] - '0');
    if (y > kLimit) {
      overflow = true;
      continue;
    }
    x = y;
    scale *= 10;
  }
  s.remove_prefix(i);
}

std::uint64_t UnitOf(std::string_view u) {
  if (u == "ns") return 1;
  // Three spellings all give 1000.
  if (u == "us" || u == "\xc2\xb5s" || u == "\xce\xbcs") return 1000;
  if (u == "ms") return 1000000;
  if (u == "s") return 1000000000;
  if (u == "m") return 60 * std::uint64_t{1000000000};
  if (u == "h") return 3600 * std::uint64_t{1000000000};
  return 0;
}

}  // namespace

Result<Duration> ParseDuration(std::string_view s) {
  const std::string_view orig = s;
  auto invalid = [&] { return Result<Duration>(New("time: invalid duration " + detail::TimeQuote(orig))); };
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  // A bare "0", with or without a sign, is the only number allowed without a unit.
  if (s == "0") return Duration(0);
  if (s.empty()) return invalid();
  std::uint64_t d = 0;
  while (!s.empty()) {
    if (!(s[0] == '.' || IsDigit(s[0]))) return invalid();
    std::uint64_t v = 0, f = 0;
    double scale = 1;
    std::size_t before = s.size();
    if (!LeadingInt(s, v)) return invalid();
    // Digits are needed on at least one side of the point: ".5s" and "5.s" parse, ".s" does not.
    bool pre = s.size() != before;
    bool post = false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      before = s.size();
      LeadingFraction(s, f, scale);
      post = s.size() != before;
    }
    if (!pre && !post) return invalid();
    std::size_t i = 0;
    while (i < s.size() && s[i] != '.' && !IsDigit(s[i])) ++i;
    if (i == 0) return New("time: missing unit in duration " + detail::TimeQuote(orig));
    std::string_view u = s.substr(0, i);
    s.remove_prefix(i);
    std::uint64_t unit = UnitOf(u);
    if (unit == 0) {
      return New("time: unknown unit " + detail::TimeQuote(u) + " in duration " + detail::TimeQuote(orig));
    }
    // Checked before the multiply: with unit h the limit is 2562047, and 2562048 h would exceed
    // 2^63 ns.
    if (v > kLimit / unit) return invalid();
    v *= unit;
    if (f > 0) {
      // At most 3.6e12 (an hour in nanoseconds), so the conversion is exact enough and safe.
      v += static_cast<std::uint64_t>(static_cast<double>(f) * (static_cast<double>(unit) / scale));
      if (v > kLimit) return invalid();
    }
    // Both are at most 2^63, so the sum could wrap past 2^64 without this check.
    if (v > kLimit - d) return invalid();
    d += v;
  }
  // A negative sum may be exactly 2^63, which negates to the most negative int64.
  if (neg) return Duration(static_cast<std::int64_t>(~d + 1));
  if (d > kLimit - 1) return invalid();
  return Duration(static_cast<std::int64_t>(d));
}

}  // namespace base
