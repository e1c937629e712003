// Value: a dynamic JSON value (the codec's "any"): null, a boolean, a number (a double,
// or a Number when decoded with ParseNumbersAsNumber), a string, an array or an object.
//
// A Value is a plain value, not synchronised: a const one may be read from several
// threads.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "encoding/json/types.h"

namespace encoding::json {

class Value {
 public:
  static constexpr std::string_view kTypeText = "any";

  using Array = std::vector<Value>;
  using Object = std::map<std::string, Value, std::less<>>;
  enum class Kind : std::uint8_t { kNull, kBool, kFloat, kNumber, kString, kArray, kObject };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(double d) : v_(d) {}
  Value(int i) : v_(Number(std::to_string(i))) {}
  Value(long i) : v_(Number(std::to_string(i))) {}
  Value(long long i) : v_(Number(std::to_string(i))) {}
  Value(unsigned long long i) : v_(Number(std::to_string(i))) {}
  Value(Number n) : v_(std::move(n)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Object o) : v_(std::move(o)) {}

  Value(const Value&) = default;
  Value(Value&&) noexcept = default;
  Value& operator=(const Value&) = default;
  Value& operator=(Value&&) noexcept = default;
  // Nested arrays and objects are torn down without recursion.
  ~Value();

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool IsNull() const { return kind() == Kind::kNull; }

  // The held value of that kind, or nullptr.
  const bool* AsBool() const { return std::get_if<bool>(&v_); }
  const double* AsFloat() const { return std::get_if<double>(&v_); }
  const Number* AsNumber() const { return std::get_if<Number>(&v_); }
  const std::string* AsString() const { return std::get_if<std::string>(&v_); }
  const Array* AsArray() const { return std::get_if<Array>(&v_); }
  const Object* AsObject() const { return std::get_if<Object>(&v_); }
  Array* AsArray() { return std::get_if<Array>(&v_); }
  Object* AsObject() { return std::get_if<Object>(&v_); }

  // Makes this an empty array or object and returns it.
  Array& MakeArray() { return v_.emplace<Array>(); }
  Object& MakeObject() { return v_.emplace<Object>(); }

  friend bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

 private:
  void TearDown();

  std::variant<std::monostate, bool, double, Number, std::string, Array, Object> v_;
};

}  // namespace encoding::json
