// The value hooks through which a type chooses its own text, binary and JSON forms.
// Encode hooks append to *out and are const; decode hooks read the whole input.
//
//   struct QueueKey {
//     base::Error MarshalText(std::string* out) const;
//     base::Error UnmarshalText(std::string_view text);
//     base::Error MarshalJSON(std::string* out) const;   // exactly one JSON value
//     base::Error UnmarshalJSON(std::string_view json);
//   };
#pragma once

#include <concepts>
#include <string>
#include <string_view>

#include "base/error.h"

namespace base {

template <class T>
concept TextMarshaler = requires(const T& t, std::string* out) {
  { t.MarshalText(out) } -> std::same_as<Error>;
};
template <class T>
concept TextUnmarshaler = requires(T& t, std::string_view s) {
  { t.UnmarshalText(s) } -> std::same_as<Error>;
};
template <class T>
concept BinaryMarshaler = requires(const T& t, std::string* out) {
  { t.MarshalBinary(out) } -> std::same_as<Error>;
};
template <class T>
concept BinaryUnmarshaler = requires(T& t, std::string_view s) {
  { t.UnmarshalBinary(s) } -> std::same_as<Error>;
};
template <class T>
concept JSONMarshaler = requires(const T& t, std::string* out) {
  { t.MarshalJSON(out) } -> std::same_as<Error>;
};
template <class T>
concept JSONUnmarshaler = requires(T& t, std::string_view s) {
  { t.UnmarshalJSON(s) } -> std::same_as<Error>;
};
// A value type that says when an "omitempty" annotation leaves it out: a type that wraps
// a number is empty when the number is zero, as the number itself would be.
template <class T>
concept EmptyReporter = requires(const T& t) {
  { t.IsEmptyValue() } -> std::same_as<bool>;
};
// A type with a String() text form.
template <class T>
concept Stringer = requires(const T& t) {
  { t.String() } -> std::convertible_to<std::string>;
};

}  // namespace base
