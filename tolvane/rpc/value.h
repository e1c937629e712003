// Call parameters and results as the codecs see them: a value that encodes itself as
// JSON, and a target that a JSON value decodes into. Templates bind them to any type
// the JSON codec handles, so the codec interfaces stay virtual.
//
// A Value or Target borrows its object for one call, on one thread.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/result.h"
#include "encoding/json/json.h"

namespace tolvane::rpc {

class Value {
 public:
  virtual ~Value() = default;
  // The value's JSON text, as Marshal of the JSON codec writes it.
  virtual base::Result<std::string> MarshalJSON() const = 0;
};

class Target {
 public:
  virtual ~Target() = default;
  // Decodes the next JSON value of dec into the target.
  virtual base::Error Decode(encoding::json::Decoder& dec) = 0;
  // Decodes the one JSON value of data into the target.
  virtual base::Error Unmarshal(std::string_view data) = 0;
};

// The adapters borrow what they are made from: it must outlive them (a Client::Call
// makes them for the call).
template <class T>
class ValueOf final : public Value {
 public:
  explicit ValueOf(const T& v) : v_(v) {}
  base::Result<std::string> MarshalJSON() const override { return encoding::json::Marshal(v_); }

 private:
  const T& v_;
};

template <class T>
class TargetOf final : public Target {
 public:
  explicit TargetOf(T* p) : p_(p) {}
  base::Error Decode(encoding::json::Decoder& dec) override { return dec.Decode(p_); }
  base::Error Unmarshal(std::string_view data) override { return encoding::json::Unmarshal(data, p_); }

 private:
  T* p_;
};

}  // namespace tolvane::rpc
