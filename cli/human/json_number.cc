/*
 * Encodes and decodes JSON numbers for the unit types, using the error records of the JSON codec.
 * Floats print in fixed notation except at very small or very large magnitudes, and non-finite
 * values are refused. Decoding trims JSON whitespace, lets null leave the target alone and checks
 * the text against the JSON number grammar before parsing it. A valid number that does not fit the
 * target type is reported as a type mismatch; any other text gets a syntax or type error chosen by
 * its first character.
 */
#include "cli/human/json_number.h"

#include <cmath>

#include "base/strconv.h"
#include "encoding/json/codec_errors.h"
#include "encoding/json/errors.h"

namespace cli::human {

namespace json = encoding::json;

base::Error appendJSONFloat(std::string* out, double v) {
  if (!std::isfinite(v)) {
    std::string s = base::FormatFloat(v, 'g', -1, 64);
    return base::Make<json::UnsupportedValueError>(s, s);
  }
  double a = std::fabs(v);
  // Exponent form is used only below 1e-6 or from 1e21 up, and zero is always fixed: 1e21 prints
  // as "1e+21", 0.5 as "0.5".
  char notation = (a != 0 && (a < 1e-6 || a >= 1e21)) ? 'e' : 'f';
  std::size_t start = out->size();
  base::AppendFloat(*out, v, notation, -1, 64);
  if (notation == 'e') {
    // e-07 -> e-7, as JSON writers usually do
    std::size_t n = out->size() - start;
    char* b = out->data() + start;
    // Drops the leading zero of a two-digit negative exponent, so "1e-07" becomes "1e-7"; positive
    // and three-digit exponents stay as printed.
    if (n >= 4 && b[n - 4] == 'e' && b[n - 3] == '-' && b[n - 2] == '0') {
      b[n - 2] = b[n - 1];
      out->pop_back();
    }
  }
  return {};
}

void appendJSONInt(std::string* out, std::int64_t v) { out->append(std::to_string(v)); }

namespace {

std::string_view trimJSONSpace(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

bool isJSONNumber(std::string_view s) {
  std::size_t i = 0, n = s.size();
  auto digit = [&](std::size_t k) { return k < n && s[k] >= '0' && s[k] <= '9'; };
  if (i < n && s[i] == '-') ++i;
  if (!digit(i)) return false;
  // A leading zero may not be followed by more digits, so "01" stops after the zero and fails the
  // final length check.
  if (s[i] == '0') {
    ++i;
  } else {
    while (digit(i)) ++i;
  }
  if (i < n && s[i] == '.') {
    // A point needs at least one digit after it, so "1." fails.
    if (!digit(++i)) return false;
    while (digit(i)) ++i;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digit(i)) return false;
    while (digit(i)) ++i;
  }
  return i == n;
}

// What a non-number JSON value is, for the type mismatch error; empty when the text does
// not start like JSON.
std::string_view kindOf(std::string_view s) {
  if (s.empty()) return {};
  switch (s.front()) {
    case '"': return "string";
    // Only the first character is read, so any text starting with t or f is named a bool.
    case 't': case 'f': return "bool";
    case '{': return "object";
    case '[': return "array";
    default: return {};
  }
}

// Checks the text and classifies it; an empty error with *number set means a number.
base::Error classify(std::string_view s, const char* type, bool* number, bool* null) {
  *number = *null = false;
  if (s == "null") {
    *null = true;
    return {};
  }
  if (isJSONNumber(s)) {
    *number = true;
    return {};
  }
  std::string_view kind = kindOf(s);
  if (!kind.empty()) return base::Make<json::UnmarshalTypeError>(std::string(kind), type);
  if (s.empty()) return base::Make<json::SyntaxError>("json: unexpected end of JSON input");
  // A single quote is shown escaped inside the quoted character of the message.
  std::string c = s.front() == '\'' ? std::string("\\'") : std::string(1, s.front());
  return base::Make<json::SyntaxError>("json: invalid character '" + c + "' looking for beginning of value");
}

}  // namespace

base::Error parseJSONFloat(std::string_view json, double* v) {
  std::string_view s = trimJSONSpace(json);
  bool number, null;
  if (auto err = classify(s, "float64", &number, &null)) return err;
  if (null) return {};
  auto [f, err] = base::ParseFloat(s, 64);
  // The text already passed the grammar check, so a failure here means the value does not fit a
  // float64, for example 1e400, and it is reported as a mismatch naming the number.
  if (err) return base::Make<json::UnmarshalTypeError>("number " + std::string(s), "float64");
  *v = f;
  return {};
}

base::Error parseJSONInt(std::string_view json, std::int64_t* v) {
  std::string_view s = trimJSONSpace(json);
  bool number, null;
  if (auto err = classify(s, "int64", &number, &null)) return err;
  if (null) return {};
  // Fractions and exponents pass the grammar but not ParseInt, so "1.5" and "1e30" become type
  // mismatches against int64.
  auto [i, err] = base::ParseInt(s, 10, 64);
  if (err) return base::Make<json::UnmarshalTypeError>("number " + std::string(s), "int64");
  *v = i;
  return {};
}

}  // namespace cli::human
