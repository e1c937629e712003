/*
 * Turns numbers into short texts and scans the numbers and words that the unit parsers read from
 * text. ftoa and appendFtoa divide a value by a scale and pick the decimals by the size of the
 * result. parseNextToken splits text into a leading number or word and the rest, with the rest's
 * leading white space removed, and parseFloat converts the number token. The scanners return views
 * into the given text, so their results live only as long as that text does.
 */
#include "cli/human/scan.h"

#include <cmath>

#include "base/ascii.h"
#include "base/strconv.h"
#include "base/unicode.h"
#include "base/utf8.h"

namespace cli::human {

std::string ftoa(double value, double scale) {
  std::string s;
  appendFtoa(s, value, scale);
  return s;
}

void appendFtoa(std::string& out, double value, double scale) {
  // -0 compares equal to 0, so both print "0" without a sign.
  if (value == 0) {
    out.push_back('0');
    return;
  }
  // "NaN", "+Inf" or "-Inf".
  if (!std::isfinite(value)) return base::AppendFloat(out, value, 'f', 0, 64);
  if (value < 0) {
    out.push_back('-');
    value = -value;
  }
  const double q = value / scale;
  // Example: 1500 at scale 1000 gives q 1.5 and two decimals, "1.50", trimmed to "1.5"; 123456 at
  // the same scale gives q 123.456 and "123".
  const int prec = q >= 100 ? 0 : q >= 10 ? 1 : scale > 1 ? 2 : 3;
  const std::size_t at = out.size();
  base::AppendFloat(out, q, 'f', prec, 64);
  // Trim only when a point was written: a whole number such as "100" must keep its zeros.
  if (out.find('.', at) != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
}

bool isNumberPrefix(char32_t c) { return c == '-' || c == '+' || base::unicode::IsDigit(c); }

namespace {

bool isDigitAt(std::string_view s, std::size_t i, std::size_t* size) {
  if (i >= s.size()) return false;
  auto d = base::utf8::DecodeRune(s.substr(i));
  *size = d.size;
  return base::unicode::IsDigit(d.rune);
}

std::size_t skipDigits(std::string_view s, std::size_t i) {
  std::size_t n = 0;
  while (isDigitAt(s, i, &n)) i += n;
  return i;
}

std::size_t skipSigns(std::string_view s, std::size_t i) {
  while (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  return i;
}

}  // namespace

Scanned parseNextNumber(std::string_view text) {
  std::size_t i = skipDigits(text, skipSigns(text, 0));
  if (i < text.size() && text[i] == '.') i = skipDigits(text, i + 1);
  // An "e" or "E" is taken together with any signs and digits after it, so "1e3x" gives the token
  // "1e3" and the rest "x".
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) i = skipDigits(text, skipSigns(text, i + 1));
  return {text.substr(0, i), base::unicode::TrimLeftSpace(text.substr(i))};
}

Scanned parseNextToken(std::string_view text) {
  if (text.empty()) return {};
  if (isNumberPrefix(base::utf8::DecodeRune(text).rune)) return parseNextNumber(text);
  std::size_t i = 0;
  while (i < text.size()) {
    auto d = base::utf8::DecodeRune(text.substr(i));
    // A sign or digit ends a word as well as white space does, so "ms5" gives "ms" with the rest
    // "5".
    if (isNumberPrefix(d.rune) || base::unicode::IsSpace(d.rune)) break;
    i += d.size;
  }
  return {text.substr(0, i), base::unicode::TrimLeftSpace(text.substr(i))};
}

ScannedFloat parseFloat(std::string_view text) {
  Scanned s = parseNextNumber(text);
  auto [v, err] = base::ParseFloat(s.token, 64);
  return {v, s.rest, err};
}

bool isFoldedPrefix(std::string_view word, std::string_view name) {
  return !word.empty() && base::ascii::HasPrefixFold(name, word);
}

}  // namespace cli::human
