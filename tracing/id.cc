/*
 * Implements the operations both identifier types share once, as a template over the derived type
 * and the byte count, and instantiates it for the two sizes at the end to match the header's
 * extern declarations. Text goes through hexadecimal: printing drops leading '0' digits and
 * parsing right-aligns the digits into the bytes. The binary forms copy the N bytes unchanged. The
 * number views read eight-byte halves big-endian, and TraceID::Next adds one across both halves.
 */
#include "tracing/id.h"

#include <algorithm>
#include <cstring>

#include "base/coding.h"
#include "base/hex.h"

namespace tracing {
namespace detail {

template <class D, std::size_t N>
bool Identifier<D, N>::IsZero() const {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

template <class D, std::size_t N>
std::string Identifier<D, N>::String() const {
  // One buffer of 2N digits; the result is its tail after the leading '0' characters.
  std::string s;
  s.reserve(2 * N);
  base::hex::Append(s, bytes.data(), N);
  // For the span id ending 0a bc, the digits are "0000000000000abc", the first non-'0' is at 13,
  // and "abc" remains; an all-zero id finds none, the npos is clamped to the size, and everything
  // is erased.
  s.erase(0, std::min(s.find_first_not_of('0'), s.size()));
  return s;
}

template <class D, std::size_t N>
std::string Identifier<D, N>::GoString() const {
  return fmt::format("{}({})", D::kTypeText.substr(D::kTypeText.find('.') + 1), String());
}

template <class D, std::size_t N>
base::Error Identifier<D, N>::MarshalText(std::string* out) const {
  out->append(String());
  return {};
}

template <class D, std::size_t N>
base::Error Identifier<D, N>::UnmarshalText(std::string_view text) {
  // The length is checked before any digit is read, so an overlong text fails on its length even
  // if it also holds non-hex characters.
  if (text.size() > 2 * N) {
    return base::Errorf("cannot unmarshal {} from a text value of length {} (must be at most {} characters)", D::kWord,
                        text.size(), 2 * N);
  }
  // An odd-length text reads as if a '0' stood before it: the pairs after the first
  // character go from the second byte on, then the first character alone.
  std::array<std::uint8_t, N> scratch{};
  // n is the count of bytes the text fills. For "abc", n=2 and the pair "bc" goes into scratch[1],
  // then 'a' gives scratch[0]=0x0a, and the copy below puts 0x0a 0xbc in the last two bytes.
  // Because the pairs are decoded first, "g1z" reports the 'z' before the 'g'.
  std::size_t n = (text.size() + 1) / 2;
  std::string_view pairs = text.substr(text.size() % 2);
  base::Error err = base::hex::Decode(scratch.data() + text.size() % 2, pairs).err;
  if (!err && text.size() % 2 == 1) {
    int v = base::hex::DigitValue(static_cast<unsigned char>(text[0]));
    if (v < 0) {
      err = base::Make<base::hex::InvalidByteError>(static_cast<unsigned char>(text[0]));
    } else {
      scratch[0] = static_cast<std::uint8_t>(v);
    }
  }
  if (err) return base::Errorf("cannot unmarshal {} from non-hex text string: {}", D::kWord, base::Wrap(err));
  // Reached only without error, so a failed parse never touches bytes; zeroing first clears the
  // leading bytes that a short text does not reach.
  bytes.fill(0);
  std::copy_n(scratch.begin(), n, bytes.end() - static_cast<std::ptrdiff_t>(n));
  return {};
}

template <class D, std::size_t N>
std::string Identifier<D, N>::Marshal() const {
  return std::string(reinterpret_cast<const char*>(bytes.data()), N);
}

template <class D, std::size_t N>
base::Result<int> Identifier<D, N>::MarshalTo(std::span<std::uint8_t> buf) const {
  // A short buffer gets no partial copy; nothing is written.
  if (buf.size() < N) return base::Errorf("cannot marshal {} into a byte slice of length {}", D::kWord, buf.size());
  std::memcpy(buf.data(), bytes.data(), N);
  return static_cast<int>(N);
}

template <class D, std::size_t N>
base::Result<int> Identifier<D, N>::MarshalTo(std::span<char> buf) const {
  return MarshalTo(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(buf.data()), buf.size()));
}

template <class D, std::size_t N>
base::Error Identifier<D, N>::Unmarshal(std::span<const std::uint8_t> data) {
  if (data.size() != N)
    return base::Errorf("cannot unmarshal {} from a byte slice of length {}", D::kWord, data.size());
  std::memcpy(bytes.data(), data.data(), N);
  return {};
}

template <class D, std::size_t N>
base::Error Identifier<D, N>::Unmarshal(std::string_view data) {
  return Unmarshal(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

template struct Identifier<TraceID, 16>;
template struct Identifier<SpanID, 8>;

}  // namespace detail

std::uint64_t TraceID::High() const { return base::coding::LoadBigEndian64(bytes.data()); }
std::uint64_t TraceID::Low() const { return base::coding::LoadBigEndian64(bytes.data() + 8); }

TraceID TraceID::Next() const {
  std::uint64_t low = Low() + 1;
  // Low wraps to zero only when it was all ones, and then high grows by one; all ones in both
  // halves wraps the whole identifier to zero.
  std::uint64_t high = High() + (low == 0 ? 1 : 0);
  TraceID next;
  base::coding::StoreBigEndian64(next.bytes.data(), high);
  base::coding::StoreBigEndian64(next.bytes.data() + 8, low);
  return next;
}

std::uint64_t SpanID::Bits() const { return base::coding::LoadBigEndian64(bytes.data()); }

}  // namespace tracing
