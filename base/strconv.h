// Number and boolean parsing with the platform-style error texts:
//   strconv.ParseInt: parsing "08": invalid syntax
//   strconv.ParseInt: parsing "300": value out of range
// and shortest float formatting.
//
// The functions keep no state and their errors are immutable: safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/result.h"

namespace base {

// Sentinels for the two kinds of number failures (compared by identity).
const Error& ErrSyntax();  // "invalid syntax"
const Error& ErrRange();   // "value out of range"

// A number parse failure: "<Func>: parsing <Quote(Num)>: <Err>", Unwrap gives Err.
class NumError : public ErrorBase {
 public:
  NumError(std::string func, std::string num, Error err)
      : Func(std::move(func)), Num(std::move(num)), Err(std::move(err)) {}
  std::string Message() const override;
  Error Unwrap() const override { return Err; }
  std::string Func, Num;
  Error Err;
};

// base 0 takes the prefixes 0x/0X, 0o/0O, 0b/0B and a leading 0 (octal), and allows a
// single "_" between digits or after the prefix; bits is 0 (=64), 8, 16, 32 or 64.
Result<std::int64_t> ParseInt(std::string_view s, int base, int bits);
Result<std::uint64_t> ParseUint(std::string_view s, int base, int bits);
// Decimal or hexadecimal floats, "inf"/"infinity"/"nan" in any case, with optional sign;
// bits 32 rounds to float. Out-of-range values give ±Inf and ErrRange.
Result<double> ParseFloat(std::string_view s, int bits);
// "1", "t", "T", "TRUE", "true", "True", "0", "f", "F", "FALSE", "false", "False".
Result<bool> ParseBool(std::string_view s);

// Float formatting in the printf notations: fmt 'e', 'E', 'f', 'g', 'G'; prec -1 is the shortest text
// that reads back exactly at the given bit size (32 or 64).
std::string FormatFloat(double v, char fmt, int prec, int bits);
void AppendFloat(std::string& out, double v, char fmt, int prec, int bits);

}  // namespace base
