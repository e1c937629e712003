// The system's JSON codec: entry points.
//
//   auto [text, err] = json::Marshal(request);          // AppendEscapeHTML | AppendSortMapKeys
//   base::Error err = json::Unmarshal(bytes, &reply);   // no flags
//   json::Decoder dec(reader); err = dec.Decode(&reply);
//
// Values of any supported kind: bool, integers, floats, std::string, byte lists
// (std::vector<std::uint8_t>, base64), std::vector (a null list is
// std::optional<std::vector<T>>), std::array, std::map / std::unordered_map (keys sorted
// with AppendSortMapKeys), pointers (std::unique_ptr, std::shared_ptr, std::optional),
// records described with REFL_DESCRIBE, std::chrono::nanoseconds, base::Time, Number,
// RawMessage, Value (any JSON value), and types with the hooks of base/hooks.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/io.h"
#include "base/result.h"

namespace encoding::json {

enum AppendFlags : std::uint32_t {
  AppendEscapeHTML = 1,
  AppendSortMapKeys = 2,
  AppendTrustRawMessage = 4,
};

enum ParseFlags : std::uint32_t {
  ParseNone = 0,
};

// Appends the JSON text of v to *out.
template <class T>
base::Error Append(std::string* out, const T& v, std::uint32_t flags);

// The JSON text of v, with AppendEscapeHTML | AppendSortMapKeys.
template <class T>
base::Result<std::string> Marshal(const T& v);

// Decodes one JSON value from data into *v; anything but white space after it is an error.
template <class T>
base::Error Unmarshal(std::string_view data, T* v);

// Reads one JSON value after another from a byte stream.
class Decoder {
 public:
  explicit Decoder(base::Reader* r);
  // Decodes the next value into *v; at end of input returns base::ErrEOF().
  template <class T>
  base::Error Decode(T* v);
};

}  // namespace encoding::json
