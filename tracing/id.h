// Trace and span identifiers: 16 and 8 bytes kept exactly as stored, read as unsigned
// big-endian numbers where a number is needed. Text form: lower-case hexadecimal without
// leading '0' characters (the zero identifier is the empty text); binary form: the bytes
// as they are. Plain values.
//
// Plain values, not synchronised: a const one may be read from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/debug_form.h"
#include "base/error.h"
#include "base/result.h"

namespace tracing {

namespace detail {

// The operations both identifiers share; Derived names the type in messages and the
// debug form.
template <class Derived, std::size_t N>
struct Identifier {
  static constexpr std::size_t kSize = N;

  std::array<std::uint8_t, N> bytes{};

  static Derived FromBytes(const std::array<std::uint8_t, N>& b) {
    Derived d;
    d.bytes = b;
    return d;
  }

  bool IsZero() const;
  bool Equal(const Derived& o) const { return bytes == o.bytes; }

  // The text form; "" for the zero identifier.
  std::string String() const;
  // "TraceID(abc)" / "SpanID(abc)".
  std::string GoString() const;
  // Appends the text form; never fails.
  base::Error MarshalText(std::string* out) const;
  // At most 2N hexadecimal digits of either case, right-aligned; on error the value is
  // unchanged.
  base::Error UnmarshalText(std::string_view text);

  // A new buffer of N bytes holding the bytes.
  std::string Marshal() const;
  // Copies the N bytes to the front of buf and gives N; a shorter buf is left as it is.
  base::Result<int> MarshalTo(std::span<std::uint8_t> buf) const;
  base::Result<int> MarshalTo(std::span<char> buf) const;
  // Takes exactly N bytes; on error the value is unchanged.
  base::Error Unmarshal(std::span<const std::uint8_t> data);
  base::Error Unmarshal(std::string_view data);
  static constexpr int Size() { return static_cast<int>(N); }

  friend bool operator==(const Identifier&, const Identifier&) = default;
  friend auto operator<=>(const Identifier&, const Identifier&) = default;
};

}  // namespace detail

struct TraceID : detail::Identifier<TraceID, 16> {
  static constexpr std::string_view kTypeText = "tracing.TraceID";
  static constexpr std::string_view kWord = "trace id";

  // Bytes 0-7 and 8-15 as unsigned big-endian numbers.
  std::uint64_t High() const;
  std::uint64_t Low() const;
  // The identifier plus one as a 128-bit number; all 0xff bytes wrap to zero.
  TraceID Next() const;
};

struct SpanID : detail::Identifier<SpanID, 8> {
  static constexpr std::string_view kTypeText = "tracing.SpanID";
  static constexpr std::string_view kWord = "span id";

  // The 8 bytes as an unsigned big-endian number.
  std::uint64_t Bits() const;
};

extern template struct detail::Identifier<TraceID, 16>;
extern template struct detail::Identifier<SpanID, 8>;

}  // namespace tracing

// "{}" is the text form, "{:#}" the debug form.
template <class T>
  requires std::is_same_v<T, tracing::TraceID> || std::is_same_v<T, tracing::SpanID>
struct fmt::formatter<T> : base::DebugFormFormatter<T> {};
