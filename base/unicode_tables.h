// The generated range tables behind base/unicode.h (see gen_unicode_tables.py).
//
// The tables are constant: safe to read from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace base::unicode::tables {

struct Range {
  char32_t lo, hi;
};
// Code points lo, lo+stride, ..., hi map to themselves plus delta.
struct CaseRange {
  char32_t lo, hi;
  std::int32_t stride, delta;
};

extern const char kVersion[];
extern const Range kLetter[], kDigit[], kUpper[], kLower[], kPrint[], kSpaceSeparator[];
extern const std::size_t kLetterSize, kDigitSize, kUpperSize, kLowerSize, kPrintSize, kSpaceSeparatorSize;
extern const CaseRange kToLower[], kToUpper[];
extern const std::size_t kToLowerSize, kToUpperSize;

}  // namespace base::unicode::tables
