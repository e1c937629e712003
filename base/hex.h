// Hexadecimal text: lower-case encoding and a decoder with the platform's error texts.
//
//   auto [n, err] = base::hex::Decode(dst, "0aff");  // n bytes written before any error
//
// The functions keep no state (the sentinel error is made once, on first use): safe from
// any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/error.h"
#include "base/result.h"

namespace base::hex {

inline constexpr char kDigits[] = "0123456789abcdef";

// "encoding/hex: odd length hex string"
inline const Error& ErrLength() {
  static const Error e = New("encoding/hex: odd length hex string");
  return e;
}

// A byte that is not a hexadecimal digit: "encoding/hex: invalid byte: U+0067 'g'".
class InvalidByteError : public ErrorBase {
 public:
  explicit InvalidByteError(unsigned char b) : byte(b) {}
  std::string Message() const override {
    // The byte read as a code point; printable ones are shown in single quotes.
    std::string s = fmt::format("encoding/hex: invalid byte: U+{:04X}", byte);
    if (byte >= 0x20 && byte < 0x7f) {
      s += fmt::format(" '{}'", static_cast<char>(byte));
    } else if (byte > 0xa0 && byte != 0xad) {
      s += " '";
      s.push_back(static_cast<char>(0xc0 | (byte >> 6)));
      s.push_back(static_cast<char>(0x80 | (byte & 0x3f)));
      s += "'";
    }
    return s;
  }
  unsigned char byte;
};

// 0..15, or -1 for a byte that is no hexadecimal digit (either case).
constexpr int DigitValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline void Append(std::string& out, const std::uint8_t* data, std::size_t n) {
  for (std::size_t i = 0; i < n; i++) {
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 0xf]);
  }
}

// Decodes src into dst, which must hold src.size()/2 bytes. Pairs are written as they
// are read, so on an error the bytes before the bad pair are already stored; the count
// of bytes written comes with the error. An odd final digit is checked before the
// length is refused.
inline Result<std::size_t> Decode(std::uint8_t* dst, std::string_view src) {
  std::size_t i = 0;
  for (; i + 1 < src.size(); i += 2) {
    int hi = DigitValue(static_cast<unsigned char>(src[i]));
    if (hi < 0) return {i / 2, Make<InvalidByteError>(static_cast<unsigned char>(src[i]))};
    int lo = DigitValue(static_cast<unsigned char>(src[i + 1]));
    if (lo < 0) return {i / 2, Make<InvalidByteError>(static_cast<unsigned char>(src[i + 1]))};
    dst[i / 2] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  if (src.size() % 2 == 1) {
    if (DigitValue(static_cast<unsigned char>(src[i])) < 0) {
      return {i / 2, Make<InvalidByteError>(static_cast<unsigned char>(src[i]))};
    }
    return {i / 2, ErrLength()};
  }
  return {i / 2};
}

}  // namespace base::hex
