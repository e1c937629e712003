/*
 * Text, binary and JSON forms of U128: the text is the hex of the stored bytes, and binary
 * decoding copies exactly 16 bytes. JSON decoding strips one pair of quotes, then hex-decodes into
 * a scratch array.
 */
#include "tolvane/internal/pbtypes/u128.h"

#include <algorithm>
#include <cstring>

#include "base/hex.h"
#include "encoding/json/json.h"

namespace tolvane::internal::pbtypes {

std::string U128::String() const {
  std::string s;
  s.reserve(32);
  base::hex::Append(s, bytes.data(), bytes.size());
  return s;
}

std::string U128::GoString() const { return "U128(" + String() + ")"; }

base::Error U128::Unmarshal(std::span<const std::uint8_t> data) {
  // Any other length fails before a byte is written, so the value stays unchanged.
  if (data.size() != bytes.size()) {
    return base::Errorf("cannot decode a U128 from a byte sequence of length {}", data.size());
  }
  std::memcpy(bytes.data(), data.data(), bytes.size());
  return {};
}

base::Error U128::Unmarshal(std::string_view data) {
  return Unmarshal(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

base::Error U128::MarshalJSON(std::string* out) const {
  return encoding::json::Append(out, String(), encoding::json::AppendEscapeHTML);
}

base::Error U128::UnmarshalJSON(std::string_view json) {
  std::string_view text = json;
  // Quotes are stripped only as a pair; bare digits pass as they are, and null keeps all four
  // letters, so it fails with length 2.
  if (json.size() >= 2 && json.front() == '"' && json.back() == '"') text = json.substr(1, json.size() - 2);
  if (text.size() / 2 != 16) return base::Errorf("cannot decode a U128 from a string of length {}", text.size() / 2);
  // A 33rd digit passes the length check; the decoder refuses it, writing only whole pairs.
  std::array<std::uint8_t, 16> fresh{};
  if (auto [n, err] = base::hex::Decode(fresh.data(), text); err) return err;
  // Decoding into fresh and copying only on success leaves bytes unchanged when the decoder fails
  // partway.
  bytes = fresh;
  return {};
}

}  // namespace tolvane::internal::pbtypes
