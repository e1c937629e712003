// The error records of the encoding side and of unusable decode targets. The records of
// malformed input and of type mismatches (SyntaxError, UnmarshalTypeError) are in
// errors.h.
//
// Error records are immutable once made: safe to share between threads.
#pragma once

#include <string>
#include <utility>

#include "base/error.h"

namespace encoding::json {

// A type without a JSON form: "json: unsupported type: <Type>".
class UnsupportedTypeError : public base::ErrorBase {
 public:
  explicit UnsupportedTypeError(std::string type) : Type(std::move(type)) {}
  std::string Message() const override { return "json: unsupported type: " + Type; }
  std::string Type;
};

// A value without a JSON form (NaN, infinities, pointer cycles, invalid raw messages, too
// deep nesting): "json: unsupported value: <Str>". Value is the offending value's text
// where the encoder has it (the float, the raw message), else empty.
class UnsupportedValueError : public base::ErrorBase {
 public:
  UnsupportedValueError(std::string value, std::string str) : Value(std::move(value)), Str(std::move(str)) {}
  std::string Message() const override { return "json: unsupported value: " + Str; }
  std::string Value;
  std::string Str;
};

// A hook failed or wrote something that is not one JSON value:
// "json: error calling <hook> for type <Type>: <Err>". The hook name is left empty by
// the codec and reads "MarshalJSON" then.
class MarshalerError : public base::ErrorBase {
 public:
  MarshalerError(std::string type, base::Error err, std::string hook = {})
      : Type(std::move(type)), Err(std::move(err)), Hook(std::move(hook)) {}
  std::string Message() const override;
  base::Error Unwrap() const override { return Err; }
  std::string Type;
  base::Error Err;
  std::string Hook;
};

// A decode target that cannot be written. Type is the target's type text ("*main.T"),
// empty for no target at all; Pointer tells whether that type is a pointer type.
//   json: Unmarshal(nil)   json: Unmarshal(non-pointer T)   json: Unmarshal(nil *T)
class InvalidUnmarshalError : public base::ErrorBase {
 public:
  explicit InvalidUnmarshalError(std::string type = {}, bool pointer = true)
      : Type(std::move(type)), Pointer(pointer) {}
  std::string Message() const override;
  std::string Type;
  bool Pointer = true;
};

}  // namespace encoding::json
