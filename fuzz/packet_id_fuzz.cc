// ParseID against a plain 128-bit reference; every parsed value prints back to the
// canonical text of the same number.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tolvane/packet/id.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto [id, err] = tolvane::packet::ParseID(text);
  // The reference number is built digit by digit in unsigned 128 bits; longer texts wrap modulo
  // 2^128.
  unsigned __int128 want = 0;
  bool digits = true;
  for (char c : text) {
    if (c < '0' || c > '9') {
      digits = false;
      break;
    }
    want = want * 10 + static_cast<unsigned>(c - '0');
  }
  // An empty text counts as all digits, so ParseID must accept it, and must refuse any text with
  // another byte.
  if (digits != !err) std::abort();
  if (err) {
    if (!id.IsZero()) std::abort();
    return 0;
  }
  auto [hi, lo] = id.Uint128();
  // The reference splits into 64-bit halves: 18446744073709551616 gives hi 1, lo 0.
  if (hi != static_cast<std::uint64_t>(want >> 64) || lo != static_cast<std::uint64_t>(want)) std::abort();
  std::string s = id.String();
  auto [back, err2] = tolvane::packet::ParseID(s);
  if (err2 || back != id) std::abort();
  // The binary form must also read back to the same ID.
  std::string bin = id.Bytes();
  tolvane::packet::ID fromBin;
  if (fromBin.UnmarshalBinary(bin) || fromBin != id) std::abort();
  return 0;
}
