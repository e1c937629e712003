// The number-to-text rule and the text scanners shared by counts, rates and durations.
//
// The scanners keep no state: safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace cli::human {

// value / scale with no decimals from 100, one from 10, else two (scale > 1) or three
// (scale 1); trailing zeros and a trailing point removed. Non-finite values give "+Inf",
// "-Inf" or "NaN".
std::string ftoa(double value, double scale);
// Appends ftoa(value, scale) to out.
void appendFtoa(std::string& out, double value, double scale);

// "-", "+" and decimal digits (Unicode category Nd).
bool isNumberPrefix(char32_t c);

struct Scanned {
  std::string_view token;
  std::string_view rest;  // leading white space removed
};

// Signs, digits, an optional fraction and an optional exponent.
Scanned parseNextNumber(std::string_view text);
// A number, or a word running up to the next number prefix or white space.
Scanned parseNextToken(std::string_view text);

struct ScannedFloat {
  double value = 0;
  std::string_view rest;
  base::Error err;  // the number parser's error
};
ScannedFloat parseFloat(std::string_view text);

// ASCII case-insensitive: whether word is a prefix of name, at least one letter long.
bool isFoldedPrefix(std::string_view word, std::string_view name);

}  // namespace cli::human
