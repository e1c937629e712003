// UTF-8 decoding and encoding.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base::utf8 {

inline constexpr char32_t kRuneError = 0xFFFD;
inline constexpr char32_t kMaxRune = 0x10FFFF;

struct Decoded {
  char32_t rune;
  std::size_t size;  // bytes consumed: 0 only for empty input; 1 for an invalid byte
};

// Decodes the first character; an invalid or truncated sequence gives (kRuneError, 1).
Decoded DecodeRune(std::string_view s);
// Decodes the last character.
Decoded DecodeLastRune(std::string_view s);
// Appends the encoding of r (invalid code points and surrogates as U+FFFD).
void AppendRune(std::string& out, char32_t r);
std::size_t RuneLen(char32_t r);
bool Valid(std::string_view s);
bool ValidRune(char32_t r);
// Number of characters, each invalid byte counting as one.
std::size_t RuneCount(std::string_view s);
// Whether s begins with a complete (possibly invalid) encoding.
bool FullRune(std::string_view s);

}  // namespace base::utf8
