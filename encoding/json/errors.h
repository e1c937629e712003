// The error records of the decoding side. Both derive from base::ErrorBase, so callers
// tell them apart with base::As<SyntaxError>(err) / base::As<UnmarshalTypeError>(err).
//
// Error records are immutable once made: safe to share between threads.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "base/error.h"

namespace encoding::json {

// Malformed JSON. The message is complete ("json: ...: <excerpt>"); Offset stays 0.
class SyntaxError : public base::ErrorBase {
 public:
  explicit SyntaxError(std::string msg, std::int64_t offset = 0) : msg(std::move(msg)), Offset(offset) {}
  std::string Message() const override { return msg; }

  std::string msg;
  std::int64_t Offset = 0;
};

// A JSON value that does not fit the target type. Struct and Field are the paths of
// container types and of keys/indexes, filled in by the decoders on the way out (make
// a new record with the longer paths: error objects are immutable once shared).
class UnmarshalTypeError : public base::ErrorBase {
 public:
  UnmarshalTypeError(std::string value, std::string type, std::int64_t offset = 0, std::string strct = {},
                     std::string field = {})
      : Value(std::move(value)),
        Type(std::move(type)),
        Offset(offset),
        Struct(std::move(strct)),
        Field(std::move(field)) {}

  // "json: cannot unmarshal <Value> into value of type <Type>", or with a path
  // "json: cannot unmarshal <Value> into struct field <Struct>.<Field> of type <Type>".
  std::string Message() const override;

  std::string Value;  // what the input held ("number", "\"abc\"", "number 300 overflows")
  std::string Type;   // text of the run-time type that does not fit
  std::int64_t Offset = 0;
  std::string Struct;  // path of container types
  std::string Field;   // path of keys and indexes
};

}  // namespace encoding::json
