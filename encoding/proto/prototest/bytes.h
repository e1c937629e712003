// Byte strings written as hexadecimal pairs, for the tables of wire tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/hex.h"

namespace encoding::proto::prototest {

// "0a 01 6b" -> the three bytes; blanks are ignored. Bad digits abort: tables are ours.
inline std::string Bytes(std::string_view hex) {
  std::string digits;
  for (char c : hex) {
    if (c != ' ') digits.push_back(c);
  }
  std::string out(digits.size() / 2, '\0');
  if (digits.size() % 2 != 0 || base::hex::Decode(reinterpret_cast<std::uint8_t*>(out.data()), digits).err) {
    std::abort();
  }
  return out;
}

// The bytes as "0a 01 6b".
inline std::string Hex(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(base::hex::kDigits[c >> 4]);
    out.push_back(base::hex::kDigits[c & 15]);
  }
  return out;
}

// n zero bytes as " 00 00 ...", to splice into the texts above.
inline std::string ZeroHex(int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += " 00";
  return out;
}

}  // namespace encoding::proto::prototest
