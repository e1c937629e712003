/*
 * Converts a 16-byte identifier (byte 0 most significant) to and from a compact form, which holds
 * its significant bytes least significant first, and also to a hex text and a JSON form. Size and
 * MarshalInto both use StartIndex, so Size always equals the count MarshalInto writes. Every
 * decoder checks its input before it changes bytes.
 */
#include "tolvane/packet/protobuf/compact_id.h"

#include <algorithm>
#include <cstring>

#include "base/hex.h"

namespace tolvane::packet::protobuf {
namespace {

// Returns 16 for the zero value, so the zero value's compact form is empty.
int StartIndex(const std::array<std::uint8_t, 16>& b) {
  int i = 0;
  while (i < 16 && b[i] == 0) i++;
  return i;
}

// Checks room before writing, so a short buffer is left untouched. Example: bytes[13]=0xaa and
// bytes[15]=0x01 give start 13 and n 3, and the output is 01 00 aa.
template <class Byte>
base::Result<int> MarshalInto(const std::array<std::uint8_t, 16>& b, std::span<Byte> buf) {
  int start = StartIndex(b);
  int n = 16 - start;
  if (buf.size() < static_cast<std::size_t>(n)) {
    return base::Errorf("cannot encode packet id into buffer of size {}", buf.size());
  }
  for (int i = 0; i < n; i++) buf[i] = static_cast<Byte>(b[15 - i]);
  return n;
}

}  // namespace

int CompactID::Size() const { return 16 - StartIndex(bytes); }

std::string CompactID::Marshal() const {
  std::string out(static_cast<std::size_t>(Size()), '\0');
  base::Ignore(MarshalInto(bytes, std::span<char>(out)));  // out is exactly Size() bytes
  return out;
}

base::Result<int> CompactID::MarshalTo(std::span<std::uint8_t> buf) const { return MarshalInto(bytes, buf); }
base::Result<int> CompactID::MarshalTo(std::span<char> buf) const { return MarshalInto(bytes, buf); }

base::Error CompactID::Unmarshal(std::span<const std::uint8_t> data) {
  if (data.size() > 16) return base::Errorf("cannot decode packet id from buffer of size {}", data.size());
  // Clearing first turns the bytes the input does not reach into high zeros. A trailing zero byte
  // of the input therefore vanishes on the next Marshal.
  bytes.fill(0);
  for (std::size_t i = 0; i < data.size(); i++) bytes[15 - i] = data[i];
  return {};
}

base::Error CompactID::Unmarshal(std::string_view data) {
  return Unmarshal(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

std::string CompactID::String() const {
  std::string s;
  s.reserve(32);
  base::hex::Append(s, bytes.data(), bytes.size());
  return s;
}

base::Error CompactID::MarshalJSON(std::string* out) const {
  out->push_back('"');
  base::hex::Append(*out, bytes.data(), bytes.size());
  out->push_back('"');
  return {};
}

base::Error CompactID::UnmarshalJSON(std::string_view raw) {
  std::string_view text = raw;
  // Quotes are stripped only as a pair; bare digits are read as they are.
  if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') text = raw.substr(1, raw.size() - 2);
  // Counts whole digit pairs: "null" gives 2 and "abc" gives 1.
  if (text.size() / 2 != 16) return base::Errorf("cannot decode packet id from a string of length {}", text.size() / 2);
  // A 33rd digit passes the length check above; the decoder refuses it, and needs room
  // only for the whole pairs.
  std::array<std::uint8_t, 16> fresh{};
  // Decodes into a scratch array so that bytes changes only on success.
  auto [n, err] = base::hex::Decode(fresh.data(), text);
  if (err) return err;
  bytes = fresh;
  return {};
}

}  // namespace tolvane::packet::protobuf
