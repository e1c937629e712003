// Wire bytes written as spaced hexadecimal pairs in tests: Bytes("0a 01 6b") and back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/hex.h"

namespace encoding::proto::prototest {

// "0a 01 6b" -> the three bytes; blanks are ignored. A malformed text gives what was
// decoded before the fault.
inline std::string Bytes(std::string_view hex) {
  std::string digits;
  for (char c : hex) {
    if (c != ' ') digits.push_back(c);
  }
  std::string out(digits.size() / 2, '\0');
  auto [n, err] = base::hex::Decode(reinterpret_cast<std::uint8_t*>(out.data()), digits);
  out.resize(n);
  return out;
}

// The bytes as spaced hexadecimal pairs: "0a 01 6b".
inline std::string Hex(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(base::hex::kDigits[c >> 4]);
    out.push_back(base::hex::kDigits[c & 15]);
  }
  return out;
}

}  // namespace encoding::proto::prototest
