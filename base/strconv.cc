/*
 * Converts text to integers, booleans and floats, and floats back to text. Failures come back as a
 * NumError that holds the function name, the whole input and a cause such as ErrSyntax or
 * ErrRange. ParseInt strips the sign and hands the rest to ParseUint before applying signed
 * limits. ParseFloat handles infinities and NaN itself, checks the grammar with ScanFloat and
 * passes the cleaned text to std::from_chars. AppendFloat gets digits from std::to_chars, reads
 * them into a Digits record and lays them out in e, f or g form with FmtE and FmtF; fixed notation
 * with a precision first tries an integer fast path.
 */
#include "base/strconv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/ascii.h"
#include "base/decimal.h"
#include "base/quote.h"

namespace base {
namespace {

using ascii::ToLower;

constexpr std::string_view kParseInt = "strconv.ParseInt";
constexpr std::string_view kParseUint = "strconv.ParseUint";
constexpr std::string_view kParseFloat = "strconv.ParseFloat";
constexpr std::string_view kParseBool = "strconv.ParseBool";

Error NumErr(std::string_view func, std::string_view num, Error err) {
  return Make<NumError>(std::string(func), std::string(num), std::move(err));
}

// Whether the underscores of s (sign and base prefix included) each stand between two
// digits, or between the base prefix and a digit.
bool UnderscoreOK(std::string_view s) {
  // A small state machine over the last thing seen: an underscore needs a digit or a prefix before
  // it and a digit after it. "1_000" and "0x_1" pass; "_1", "1__0", "1_" and "1_.5" fail.
  char saw = '^';  // ^ start, 0 digit or prefix, _ underscore, ! anything else
  std::size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' && (ToLower(s[1]) == 'b' || ToLower(s[1]) == 'o' || ToLower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = ToLower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    char c = s[i];
    if ((c >= '0' && c <= '9') || (hex && ToLower(c) >= 'a' && ToLower(c) <= 'f')) {
      saw = '0';
      continue;
    }
    if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

int BitsOf(int bits) { return bits == 0 ? 64 : bits; }

}  // namespace

const Error& ErrSyntax() {
  static const Error e = New("invalid syntax");
  return e;
}

const Error& ErrRange() {
  static const Error e = New("value out of range");
  return e;
}

std::string NumError::Message() const { return Func + ": parsing " + Quote(Num) + ": " + Err.Text(); }

Result<std::uint64_t> ParseUint(std::string_view s, int base, int bits) {
  const std::string_view s0 = s;
  if (s.empty()) return NumErr(kParseUint, s0, ErrSyntax());
  // Base 0 takes the base from a prefix (0b, 0o, 0x, or a bare leading 0 for octal), and it is the
  // only mode that skips underscores; with an explicit base an underscore is a syntax error.
  const bool base0 = base == 0;
  if (base0) {
    base = 10;
    if (s[0] == '0') {
      // The size test needs a digit after the prefix. "0x" alone is read as octal with "x" left
      // over, which is not an octal digit. "0" alone leaves nothing and parses as 0.
      if (s.size() >= 3 && ToLower(s[1]) == 'b') {
        base = 2;
        s.remove_prefix(2);
      } else if (s.size() >= 3 && ToLower(s[1]) == 'o') {
        base = 8;
        s.remove_prefix(2);
      } else if (s.size() >= 3 && ToLower(s[1]) == 'x') {
        base = 16;
        s.remove_prefix(2);
      } else {
        base = 8;
        s.remove_prefix(1);
      }
    }
  } else if (base < 2 || base > 36) {
    return NumErr(kParseUint, s0, New(fmt::format("invalid base {}", base)));
  }
  if (bits < 0 || bits > 64) return NumErr(kParseUint, s0, New(fmt::format("invalid bit size {}", bits)));
  bits = BitsOf(bits);
  const std::uint64_t maxVal = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
  // cutoff is the smallest n for which n*base no longer fits in 64 bits. For base 10 it is
  // 1844674407370955162, and any n at or above it makes the next digit overflow.
  const std::uint64_t cutoff = ~std::uint64_t{0} / static_cast<std::uint64_t>(base) + 1;
  bool underscores = false;
  std::uint64_t n = 0;
  for (char c : s) {
    unsigned d;
    if (c == '_' && base0) {
      underscores = true;
      continue;
    } else if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (ToLower(c) >= 'a' && ToLower(c) <= 'z') {
      d = static_cast<unsigned>(ToLower(c) - 'a' + 10);
    } else {
      return NumErr(kParseUint, s0, ErrSyntax());
    }
    if (d >= static_cast<unsigned>(base)) return NumErr(kParseUint, s0, ErrSyntax());
    if (n >= cutoff) return {maxVal, NumErr(kParseUint, s0, ErrRange())};
    n *= static_cast<std::uint64_t>(base);
    std::uint64_t n1 = n + d;
    // n1 < n catches the addition wrapping, and n1 > maxVal catches the narrower sizes: with bits
    // 8, "256" gives 250 + 6 = 256, so the result is 255 with ErrRange.
    if (n1 < n || n1 > maxVal) return {maxVal, NumErr(kParseUint, s0, ErrRange())};
    n = n1;
  }
  // Underscores are checked afterwards against the whole original text, so an underscore may
  // follow the base prefix.
  if (underscores && !UnderscoreOK(s0)) return NumErr(kParseUint, s0, ErrSyntax());
  return n;
}

Result<std::int64_t> ParseInt(std::string_view s, int base, int bits) {
  const std::string_view s0 = s;
  if (s.empty()) return NumErr(kParseInt, s0, ErrSyntax());
  bool neg = false;
  if (s[0] == '+') {
    s.remove_prefix(1);
  } else if (s[0] == '-') {
    neg = true;
    s.remove_prefix(1);
  }
  auto [un, err] = ParseUint(s, base, bits);
  // Other errors are rebuilt under the ParseInt name with the full input, taking the cause out of
  // the inner NumError so it is not nested twice. A range error goes on: un then holds the
  // unsigned maximum, which the signed checks below turn into the signed limit.
  if (err && !err.Is(ErrRange())) {
    auto* ne = Exactly<NumError>(err);
    return NumErr(kParseInt, s0, ne ? ne->Err : err);
  }
  bits = BitsOf(bits);
  // cutoff is 2^(bits-1). For bits 8 it is 128, so positives stop at 127 and negatives at -128.
  // "300" with bits 8 comes back from ParseUint as 255 and leaves here as 127 with ErrRange.
  const std::uint64_t cutoff = std::uint64_t{1} << (bits - 1);
  if (!neg && un >= cutoff) return {static_cast<std::int64_t>(cutoff - 1), NumErr(kParseInt, s0, ErrRange())};
  if (neg && un > cutoff) return {-static_cast<std::int64_t>(cutoff - 1) - 1, NumErr(kParseInt, s0, ErrRange())};
  // Negating in unsigned arithmetic keeps the most negative value defined.
  return static_cast<std::int64_t>(neg ? ~un + 1 : un);
}

Result<bool> ParseBool(std::string_view s) {
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") return false;
  return {false, NumErr(kParseBool, s, ErrSyntax())};
}

namespace {

// Case-insensitive length of the common prefix of s and word (word in lower case).
std::size_t CommonPrefixFold(std::string_view s, std::string_view word) {
  std::size_t n = 0;
  while (n < s.size() && n < word.size() && ToLower(s[n]) == word[n]) ++n;
  return n;
}

// The scanned form of a finite float text: what from_chars gets (sign, base prefix and
// underscores removed) and a rough magnitude to tell overflow from underflow.
struct FloatText {
  bool neg = false;
  bool hex = false;
  bool zero = true;      // the mantissa has no non-zero digit
  std::string clean;     // mantissa and exponent for from_chars
  std::int64_t mag = 0;  // the value is about base^mag (base 10, or 2 for hex)
};

// Checks s against the platform's float grammar; false for a syntax error.
bool ScanFloat(std::string_view s, FloatText& ft) {
  // Copies mantissa and exponent into ft.clean without the sign, the hex prefix or underscores,
  // since from_chars takes neither a leading plus nor a 0x prefix. Counts significant digits to
  // estimate the magnitude.
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    ft.neg = s[i] == '-';
    ++i;
  }
  const std::size_t body = i;
  // Hex needs a character after "0x". "0x" alone scans as a decimal 0 followed by x and fails the
  // end check.
  if (i + 2 < s.size() && s[i] == '0' && ToLower(s[i + 1]) == 'x') {
    ft.hex = true;
    i += 2;
  }
  bool underscores = false, sawdot = false, sawdigits = false;
  std::int64_t intDigits = 0;      // significant digits before the point
  std::int64_t leadFracZeros = 0;  // zeros after the point before the first significant digit
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '_') {
      underscores = true;
      continue;
    }
    if (c == '.') {
      if (sawdot) break;
      sawdot = true;
      ft.clean.push_back('.');
      continue;
    }
    bool digit = (c >= '0' && c <= '9') || (ft.hex && ToLower(c) >= 'a' && ToLower(c) <= 'f');
    if (!digit) break;
    sawdigits = true;
    ft.clean.push_back(c);
    // Leading zeros are not significant. In "0.00123" the first zero counts nowhere and the two
    // after the point go to leadFracZeros. In "120.5" the zero after a non-zero digit counts, so
    // intDigits is 3.
    if (c != '0') {
      ft.zero = false;
    } else if (ft.zero) {
      if (sawdot) ++leadFracZeros;
      continue;
    }
    if (!sawdot) ++intDigits;
  }
  if (!sawdigits) return false;
  std::int64_t e = 0;
  const char expChar = ft.hex ? 'p' : 'e';
  if (i < s.size() && ToLower(s[i]) == expChar) {
    ft.clean.push_back(expChar);
    ++i;
    if (i >= s.size()) return false;
    int esign = 1;
    if (s[i] == '+' || s[i] == '-') {
      if (s[i] == '-') {
        esign = -1;
        ft.clean.push_back('-');
      }
      ++i;
    }
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    for (; i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '_'); ++i) {
      if (s[i] == '_') {
        underscores = true;
        continue;
      }
      ft.clean.push_back(s[i]);
      if (e < 100000) e = e * 10 + (s[i] - '0');
    }
    e *= esign;
  } else if (ft.hex) {
    return false;  // a hexadecimal mantissa needs its exponent
  }
  if (i != s.size()) return false;
  if (underscores && !UnderscoreOK(s.substr(body))) return false;
  // mag estimates the decimal exponent, or the binary one for hex. "123e5" gives lead 3 and mag 8,
  // and "0.00123e-400" gives lead -2 and mag -402. A hex digit is four bits, so "0x1p-2000" gives
  // 4 - 2000 = -1996.
  std::int64_t lead = intDigits > 0 ? intDigits : -leadFracZeros;
  ft.mag = ft.hex ? 4 * lead + e : lead + e;
  return true;
}

template <class F>
Result<double> ParseFloatAs(std::string_view s) {
  const double inf = std::numeric_limits<double>::infinity();
  // Infinities and NaN.
  {
    std::string_view t = s;
    double sign = 1;
    bool signed_ = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
      sign = t[0] == '-' ? -1 : 1;
      signed_ = true;
      t.remove_prefix(1);
    }
    if (!t.empty() && ToLower(t[0]) == 'i') {
      std::size_t n = CommonPrefixFold(t, "infinity");
      // Accepts "inf" or "infinity" in any case with an optional sign; any other text starting
      // with i, such as "infin", is a syntax error.
      if ((n == 3 && t.size() == 3) || (n == 8 && t.size() == 8)) return sign * inf;
      return NumErr(kParseFloat, s, ErrSyntax());
    }
    if (!signed_ && !t.empty() && ToLower(t[0]) == 'n') {
      if (t.size() == 3 && CommonPrefixFold(t, "nan") == 3) return std::numeric_limits<double>::quiet_NaN();
      return NumErr(kParseFloat, s, ErrSyntax());
    }
  }
  FloatText ft;
  if (!ScanFloat(s, ft)) return NumErr(kParseFloat, s, ErrSyntax());
  const double sign = ft.neg ? -1.0 : 1.0;
  F v{};
  const char* b = ft.clean.data();
  const char* end = b + ft.clean.size();
  auto r = std::from_chars(b, end, v, ft.hex ? std::chars_format::hex : std::chars_format::general);
  // from_chars reports overflow and underflow alike, so mag decides. "1e400" has mag 401 and
  // becomes infinity with ErrRange, while "1e-400" becomes a zero of the input's sign with no
  // error.
  if (r.ec == std::errc::result_out_of_range) {
    if (!ft.zero && ft.mag > 0) return {sign * inf, NumErr(kParseFloat, s, ErrRange())};
    return sign * 0.0;  // underflow rounds to zero, as the platform does
  }
  if (r.ec != std::errc() || r.ptr != end) return NumErr(kParseFloat, s, ErrSyntax());
  double d = static_cast<double>(v);
  if (std::isinf(d)) return {sign * inf, NumErr(kParseFloat, s, ErrRange())};
  return sign * d;
}

}  // namespace

Result<double> ParseFloat(std::string_view s, int bits) {
  if (bits == 32) return ParseFloatAs<float>(s);
  return ParseFloatAs<double>(s);
}

namespace {

// Decimal digits without trailing zeros and the position of the decimal point:
// value = 0.d1d2d3... * 10^dp. Zero has no digits.
// A double has at most 767 significant decimal digits; later ones are zeros.
constexpr int kMaxDigits = 770;

// For 123.45, d holds "12345" with nd 5 and dp 3, since 0.12345 * 10^3 = 123.45.
struct Digits {
  char d[kMaxDigits + 1];
  int nd = 0;
  int dp = 0;
};

// Reads the digits out of to_chars' scientific form "d.ddde±x".
void FromScientific(const char* b, const char* e, Digits& digs) {
  // From "1.2500e+02" the digits 12500 are read, trailing zeros are dropped to leave 125, and dp
  // is 2 + 1 = 3; "0e+00" leaves no digits and dp 0.
  digs.nd = 0;
  const char* p = b;
  for (; p < e && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') digs.d[digs.nd++] = *p;
  }
  int exp = 0;
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), e, exp);
  while (digs.nd > 0 && digs.d[digs.nd - 1] == '0') --digs.nd;
  digs.dp = digs.nd == 0 ? 0 : exp + 1;
}

// With digits 125, dp 3 and prec 4 this writes "1.2500e+02": one digit, then prec fraction digits
// padded with zeros, then an exponent of at least two digits and three from 100 up. Zero writes
// e+00.
void FmtE(std::string& out, const Digits& d, int prec, char fmt) {
  out.push_back(d.nd != 0 ? d.d[0] : '0');
  if (prec > 0) {
    out.push_back('.');
    int i = 1;
    int m = std::min(d.nd, prec + 1);
    if (i < m) {
      out.append(d.d + i, d.d + m);
      i = m;
    }
    for (; i <= prec; ++i) out.push_back('0');
  }
  out.push_back(fmt);
  int exp = d.nd == 0 ? 0 : d.dp - 1;
  out.push_back(exp < 0 ? '-' : '+');
  if (exp < 0) exp = -exp;
  if (exp < 10) {
    out.push_back('0');
    out.push_back(static_cast<char>('0' + exp));
  } else if (exp < 100) {
    out.push_back(static_cast<char>('0' + exp / 10));
    out.push_back(static_cast<char>('0' + exp % 10));
  } else {
    out.push_back(static_cast<char>('0' + exp / 100));
    out.push_back(static_cast<char>('0' + exp / 10 % 10));
    out.push_back(static_cast<char>('0' + exp % 10));
  }
}

// For 1.25 (digits 125, dp 1) and prec 3 this writes "1.250". For 12500 (dp 5) the integer part is
// padded to "12500". For 0.005 (digits 5, dp -2) the positions before index 0 are zeros, giving
// "0.005".
void FmtF(std::string& out, const Digits& d, int prec) {
  if (d.dp > 0) {
    int m = std::min(d.nd, d.dp);
    out.append(d.d, d.d + m);
    for (; m < d.dp; ++m) out.push_back('0');
  } else {
    out.push_back('0');
  }
  if (prec > 0) {
    out.push_back('.');
    for (int i = 1; i <= prec; ++i) {
      int j = d.dp + i - 1;
      out.push_back(j >= 0 && j < d.nd ? d.d[j] : '0');
    }
  }
}

}  // namespace

namespace {

// Fixed notation with up to 9 fraction digits for a non-negative value whose scaled
// form a * 10^prec stays below 2^53: the scaled product is one rounding away from the
// exact one, so unless it lies within a few units of a halfway point, its nearest
// integer is the correctly rounded digit string. Everything else takes the exact path.
bool AppendFixedFast(std::string& out, double a, int prec) {
  static constexpr double kPow10[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  if (prec > 9 || !(a < 0x1p53)) return false;
  const double r = a * kPow10[prec];
  if (!(r < 0x1p53)) return false;
  const double whole = std::floor(r);
  const double frac = r - whole;
  // Products near a halfway point go to the exact path, since rounding the product could have
  // moved them across it: 0.125 with prec 2 gives r = 12.5 and is formatted exactly.
  if (std::fabs(frac - 0.5) <= std::max(r, 1.0) * 0x1p-50) return false;
  const auto n = static_cast<std::uint64_t>(whole) + (frac > 0.5 ? 1 : 0);
  const auto scale = static_cast<std::uint64_t>(kPow10[prec]);
  decimal::AppendUint(out, n / scale);
  if (prec == 0) return true;
  out.push_back('.');
  char digits[9];
  std::uint64_t f = n % scale;
  // Fraction digits are written from the right, keeping leading zeros: 1.05 with prec 2 gives n
  // 105, whole part 1 and fraction "05".
  for (int i = prec - 1; i >= 0; --i, f /= 10) digits[i] = static_cast<char>('0' + f % 10);
  out.append(digits, static_cast<std::size_t>(prec));
  return true;
}

}  // namespace

void AppendFloat(std::string& out, double v, char fmt, int prec, int bits) {
  if (bits == 32) v = static_cast<float>(v);
  if (std::isnan(v)) {
    out.append("NaN");
    return;
  }
  if (std::isinf(v)) {
    out.append(v > 0 ? "+Inf" : "-Inf");
    return;
  }
  if (fmt != 'e' && fmt != 'E' && fmt != 'f' && fmt != 'g' && fmt != 'G') {
    out.push_back('%');
    out.push_back(fmt);
    return;
  }
  if (std::signbit(v)) out.push_back('-');
  const double a = std::fabs(v);
  const bool shortest = prec < 0;
  if (fmt == 'f' && !shortest) {
    if (AppendFixedFast(out, a, prec)) return;
    // Exact digits with the requested fraction length; 310 places hold any integer part,
    // and past 1074 fraction digits every digit is zero.
    const int p = std::min(prec, 1080);
    std::size_t at = out.size();
    out.resize(at + 312 + static_cast<std::size_t>(p));
    auto r = std::to_chars(out.data() + at, out.data() + out.size(), a, std::chars_format::fixed, p);
    out.resize(static_cast<std::size_t>(r.ptr - out.data()));
    out.append(static_cast<std::size_t>(prec - p), '0');
    return;
  }
  char buf[sizeof(Digits::d) + 16];
  Digits digs;
  std::to_chars_result r;
  if (shortest) {
    // With no precision, scientific to_chars gives the shortest digits that read back to the same
    // value. The float overload does so for 32 bits, so 0.1 as float32 yields the single digit 1.
    r = bits == 32 ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(a), std::chars_format::scientific)
                   : std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
  } else {
    // e wants prec+1 significant digits and g wants prec of them, at least 1. to_chars counts its
    // precision after the point, hence the minus one, and kMaxDigits caps what Digits can hold.
    int digits = fmt == 'e' || fmt == 'E' ? prec + 1 : std::max(prec, 1);
    if (fmt == 'g' || fmt == 'G') prec = std::max(prec, 1);
    r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, std::min(digits, kMaxDigits) - 1);
  }
  FromScientific(buf, r.ptr, digs);
  if (shortest) {
    // The shortest form takes its precision from the digits found: for 123.45 (nd 5, dp 3), e gets
    // 4 fraction digits, f gets 2 and g gets 5.
    if (fmt == 'e' || fmt == 'E') prec = digs.nd - 1;
    if (fmt == 'f') prec = std::max(digs.nd - digs.dp, 0);
    if (fmt == 'g' || fmt == 'G') prec = digs.nd;
  }
  switch (fmt) {
    case 'e':
    case 'E':
      FmtE(out, digs, prec, fmt);
      return;
    case 'f':
      FmtF(out, digs, prec);
      return;
    default: {
      int eprec = prec;
      if (eprec > digs.nd && digs.nd >= digs.dp) eprec = digs.nd;
      // The shortest form decides as if the precision were 6.
      if (shortest) eprec = 6;
      int exp = digs.dp - 1;
      // The g form switches to e when the exponent is below -4 or reaches eprec: shortest 123456
      // (exp 5) prints "123456", while shortest 1234567 (exp 6) prints "1.234567e+06".
      if (exp < -4 || exp >= eprec) {
        if (prec > digs.nd) prec = digs.nd;
        FmtE(out, digs, prec - 1, static_cast<char>(fmt + 'e' - 'g'));
        return;
      }
      // Trailing zeros are dropped here: 0.5 with prec 5 has digits 5 and dp 0, so prec becomes 1
      // and the result is "0.5".
      if (prec > digs.dp) prec = digs.nd;
      FmtF(out, digs, std::max(prec - digs.dp, 0));
    }
  }
}

std::string FormatFloat(double v, char fmt, int prec, int bits) {
  std::string out;
  AppendFloat(out, v, fmt, prec, bits);
  return out;
}

}  // namespace base
