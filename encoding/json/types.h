// The codec's option bits and its two text-holding value types.
//
// Number and RawMessage are plain values, not synchronised.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace encoding::json {

// Encoder options.
enum AppendFlags : std::uint32_t {
  AppendEscapeHTML = 1,       // '<', '>', '&' in strings as \u003c, \u003e, \u0026
  AppendSortMapKeys = 2,      // map members in ascending byte order of their keys
  AppendTrustRawMessage = 4,  // raw messages are written without validation
};

// Decoder options. Bits 0x10000000, 0x20000000 and 0x40000000 are hints that the codec
// computes from the input (see internal/token.h); callers never set them.
enum ParseFlags : std::uint32_t {
  ParseNone = 0,
  ParseRejectUnknownFields = 1,  // an object member without a record field is an error
  ParseNumbersAsNumber = 2,      // numbers in any values become Number, not double
  ParseAliasStrings = 4,         // accepted for compatibility; decoded texts are always copies
  ParseAliasNumbers = 8,         // likewise for Number
  ParseAliasRawMessages = 0x10,  // likewise for RawMessage
  ParseExactFieldNames = 0x20,   // no case-insensitive fallback for record keys
};

// A JSON number held as its text.
class Number {
 public:
  static constexpr std::string_view kTypeText = "json.Number";

  Number() = default;
  explicit Number(std::string text) : text_(std::move(text)) {}

  const std::string& String() const { return text_; }
  std::string& text() { return text_; }
  bool empty() const { return text_.empty(); }

  // The number as a 64-bit float or a 64-bit integer, with the platform's parse errors.
  base::Result<double> Float64() const;
  base::Result<std::int64_t> Int64() const;

  friend bool operator==(const Number&, const Number&) = default;

 private:
  std::string text_;
};

// The raw text of one JSON value. A default RawMessage is null (written as null); one
// made from a text holds that text, even an empty one (which is not valid JSON and so
// fails to encode).
class RawMessage {
 public:
  static constexpr std::string_view kTypeText = "json.RawMessage";

  RawMessage() = default;
  explicit RawMessage(std::string text) : text_(std::move(text)), null_(false) {}

  bool IsNull() const { return null_; }
  const std::string& str() const { return text_; }
  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  void Assign(std::string_view text) {
    text_.assign(text);
    null_ = false;
  }
  void Reset() {
    text_.clear();
    null_ = true;
  }

  friend bool operator==(const RawMessage&, const RawMessage&) = default;

 private:
  std::string text_;
  bool null_ = true;
};

}  // namespace encoding::json
