// Unicode character classes, from tables generated from Python's unicodedata
// (base/gen_unicode_tables.py writes base/unicode_tables.cc).
#pragma once

namespace base::unicode {

bool IsLetter(char32_t r);   // categories L*
bool IsDigit(char32_t r);    // category Nd
bool IsUpper(char32_t r);    // category Lu
bool IsLower(char32_t r);    // category Ll
bool IsSpace(char32_t r);    // Go's unicode.IsSpace set
bool IsPrint(char32_t r);    // L, M, N, P, S and U+0020
bool IsGraphic(char32_t r);  // L, M, N, P, S, Zs
// Simple case mappings (one code point to one); unchanged when there is none.
char32_t ToLower(char32_t r);
char32_t ToUpper(char32_t r);

}  // namespace base::unicode
