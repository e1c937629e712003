// UTF-8 decoding and encoding.
//
// The functions keep no state: safe from any thread.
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
// Overlong forms, surrogates and values beyond U+10FFFF are invalid. Inline: the JSON
// codec and the text scanners call it once per non-ASCII character.
inline Decoded DecodeRune(std::string_view s) {
  if (s.empty()) return {kRuneError, 0};
  auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1};
  constexpr Decoded kBad{kRuneError, 1};
  std::size_t n = s.size();
  if (b0 < 0xC2 || b0 > 0xF4 || n < 2) return kBad;
  auto b1 = static_cast<unsigned char>(s[1]);
  if (b0 < 0xE0) {
    if ((b1 & 0xC0) != 0x80) return kBad;
    return {static_cast<char32_t>((b0 & 0x1F) << 6 | (b1 & 0x3F)), 2};
  }
  // The second byte's range rules out overlong forms, surrogates and values above
  // U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 == 0xE0) {
    lo = 0xA0;
  } else if (b0 == 0xED) {
    hi = 0x9F;
  } else if (b0 == 0xF0) {
    lo = 0x90;
  } else if (b0 == 0xF4) {
    hi = 0x8F;
  }
  if (b1 < lo || b1 > hi || n < 3) return kBad;
  auto b2 = static_cast<unsigned char>(s[2]);
  if ((b2 & 0xC0) != 0x80) return kBad;
  if (b0 < 0xF0) return {static_cast<char32_t>((b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F)), 3};
  if (n < 4) return kBad;
  auto b3 = static_cast<unsigned char>(s[3]);
  if ((b3 & 0xC0) != 0x80) return kBad;
  return {static_cast<char32_t>((b0 & 0x07) << 18 | (b1 & 0x3F) << 12 | (b2 & 0x3F) << 6 | (b3 & 0x3F)), 4};
}
// Whether a decoded character stands for bytes that are no valid UTF-8.
inline bool Invalid(const Decoded& d) { return d.rune == kRuneError && d.size == 1; }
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
