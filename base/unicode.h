// Unicode character classes, from tables generated from Python's unicodedata
// (base/gen_unicode_tables.py writes base/unicode_tables.cc), and the text operations
// built on them: white-space trimming and lower-casing of UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace base::unicode {

bool IsLetter(char32_t r);   // categories L*
bool IsDigit(char32_t r);    // category Nd
bool IsUpper(char32_t r);    // category Lu
bool IsLower(char32_t r);    // category Ll
bool IsSpace(char32_t r);    // \t \n \v \f \r, space, U+0085, U+00A0 and the Z* spaces
bool IsPrint(char32_t r);    // L, M, N, P, S and U+0020
bool IsGraphic(char32_t r);  // L, M, N, P, S, Zs
// Simple case mappings (one code point to one); unchanged when there is none.
char32_t ToLower(char32_t r);
char32_t ToUpper(char32_t r);

// Text without the white space (IsSpace) at its ends. A byte that is no valid UTF-8 is
// no white space: trimming stops at it.
std::string_view TrimLeftSpace(std::string_view s);
std::string_view TrimRightSpace(std::string_view s);
std::string_view TrimSpace(std::string_view s);

// Every character lower-cased by ToLower; each byte that is no valid UTF-8 becomes
// U+FFFD. Some non-ASCII letters lower-case to ASCII ones (KELVIN SIGN to "k"), so this
// is no ASCII fold (base/ascii.h).
void AppendToLower(std::string& out, std::string_view s);
std::string ToLower(std::string_view s);

}  // namespace base::unicode
