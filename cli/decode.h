// Value decoders: how option values and positional arguments are read into the
// supported value types.
//
//   std::chrono::nanoseconds       duration syntax ("300ms", "1.5h")
//   base::Time                     fifteen date-time forms, first that parses
//   type with UnmarshalText        its own text parser (base::URL among them)
//   type with UnmarshalBinary      the argument's bytes
//   bool                           "1", "t", "T", "TRUE", "true", "True", "0", "f", ...
//   signed/unsigned integers       decimal, 0x, 0o, 0b or leading-0 octal, "_" separators
//   float, double                  decimal, hexadecimal, infinities, NaN
//   std::string                    unchanged
//   list of any of these           one value per argument (a list with its own hook is
//                                  read as one value through the hook)
//
// The decoders keep no state: safe from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/error.h"
#include "base/hooks.h"
#include "base/result.h"
#include "base/time.h"
#include "cli/names.h"

namespace cli {

// Stores the texts into the value at `field` (a pointer to the value's type).
using decodeFunc = base::Error (*)(void* field, const std::vector<std::string>& values);

// A usage error (no command yet) when the number of values differs from count.
base::Error assertArgumentCount(const std::vector<std::string>& values, std::size_t count);

base::Error decodeDuration(void* field, const std::vector<std::string>& values);
base::Error decodeTime(void* field, const std::vector<std::string>& values);
base::Error decodeBool(void* field, const std::vector<std::string>& values);
base::Error decodeString(void* field, const std::vector<std::string>& values);
base::Error decodeFloat32(void* field, const std::vector<std::string>& values);
base::Error decodeFloat64(void* field, const std::vector<std::string>& values);

// The fifteen date-time forms in the order they are tried.
base::Result<base::Time> parseTimeValue(std::string_view text);

namespace detail {

// Parses one value after the count check; the result is narrowed to T by the caller.
base::Result<std::int64_t> parseSigned(const std::vector<std::string>& values, int bits);
base::Result<std::uint64_t> parseUnsigned(const std::vector<std::string>& values, int bits);

template <class T>
base::Error decodeSigned(void* field, const std::vector<std::string>& values) {
  auto [v, err] = parseSigned(values, sizeof(T) * 8);
  if (err) return err;
  *static_cast<T*>(field) = static_cast<T>(v);
  return {};
}

template <class T>
base::Error decodeUnsigned(void* field, const std::vector<std::string>& values) {
  auto [v, err] = parseUnsigned(values, sizeof(T) * 8);
  if (err) return err;
  *static_cast<T*>(field) = static_cast<T>(v);
  return {};
}

template <class T>
base::Error decodeTextUnmarshaler(void* field, const std::vector<std::string>& values) {
  if (auto err = assertArgumentCount(values, 1)) return err;
  return static_cast<T*>(field)->UnmarshalText(values[0]);
}

template <class T>
base::Error decodeBinaryUnmarshaler(void* field, const std::vector<std::string>& values) {
  if (auto err = assertArgumentCount(values, 1)) return err;
  return static_cast<T*>(field)->UnmarshalBinary(values[0]);
}

template <class T>
constexpr bool isSignedInteger = std::is_same_v<T, signed char> || std::is_same_v<T, short> || std::is_same_v<T, int> ||
                                 std::is_same_v<T, long> || std::is_same_v<T, long long>;
template <class T>
constexpr bool isUnsignedInteger = std::is_same_v<T, unsigned char> || std::is_same_v<T, unsigned short> ||
                                   std::is_same_v<T, unsigned int> || std::is_same_v<T, unsigned long> ||
                                   std::is_same_v<T, unsigned long long>;

}  // namespace detail

namespace detail {

enum class valueKind {
  kNone,
  kDuration,
  kTime,
  kText,
  kBinary,
  kBool,
  kSigned,
  kUnsigned,
  kFloat32,
  kFloat64,
  kString
};

// Which row of the supported types T falls in. The order matters: durations and times
// before hooks, a text hook before a binary one.
template <class T>
constexpr valueKind valueKindOf() {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_same_v<U, std::chrono::nanoseconds>) return valueKind::kDuration;
  else if constexpr (std::is_same_v<U, base::Time>) return valueKind::kTime;
  else if constexpr (base::TextUnmarshaler<U>) return valueKind::kText;
  else if constexpr (base::BinaryUnmarshaler<U>) return valueKind::kBinary;
  else if constexpr (std::is_same_v<U, bool>) return valueKind::kBool;
  else if constexpr (isSignedInteger<U>) return valueKind::kSigned;
  else if constexpr (isUnsignedInteger<U>) return valueKind::kUnsigned;
  else if constexpr (std::is_same_v<U, float>) return valueKind::kFloat32;
  else if constexpr (std::is_same_v<U, double>) return valueKind::kFloat64;
  else if constexpr (std::is_same_v<U, std::string>) return valueKind::kString;
  else return valueKind::kNone;
}

template <class L>
constexpr bool sliceSupported() {
  using U = std::remove_cv_t<L>;
  if constexpr (!ListType<U>) {
    return false;
  } else {
    constexpr valueKind own = valueKindOf<U>();
    return own == valueKind::kText || own == valueKind::kBinary ||
           valueKindOf<typename U::value_type>() != valueKind::kNone;
  }
}

}  // namespace detail

// The decoder of one value of type T, or nullptr when T is not a supported scalar.
template <class T>
constexpr decodeFunc makeValueDecoder() {
  using U = std::remove_cv_t<T>;
  using detail::valueKind;
  constexpr valueKind kind = detail::valueKindOf<U>();
  if constexpr (kind == valueKind::kDuration) return &decodeDuration;
  else if constexpr (kind == valueKind::kTime) return &decodeTime;
  else if constexpr (kind == valueKind::kText) return &detail::decodeTextUnmarshaler<U>;
  else if constexpr (kind == valueKind::kBinary) return &detail::decodeBinaryUnmarshaler<U>;
  else if constexpr (kind == valueKind::kBool) return &decodeBool;
  else if constexpr (kind == valueKind::kSigned) return &detail::decodeSigned<U>;
  else if constexpr (kind == valueKind::kUnsigned) return &detail::decodeUnsigned<U>;
  else if constexpr (kind == valueKind::kFloat32) return &decodeFloat32;
  else if constexpr (kind == valueKind::kFloat64) return &decodeFloat64;
  else if constexpr (kind == valueKind::kString) return &decodeString;
  else return nullptr;
}

namespace detail {

template <class L>
base::Error decodeSlice(void* field, const std::vector<std::string>& values) {
  using E = typename L::value_type;
  auto& list = *static_cast<L*>(field);
  for (const auto& v : values) {
    E e{};
    if (auto err = makeValueDecoder<E>()(&e, {v})) return err;
    list.push_back(std::move(e));
  }
  return {};
}

}  // namespace detail

// The decoder of a list type: element by element, unless the list has a hook of its own,
// which then reads the list as one value. nullptr when unsupported (lists of lists).
template <class L>
constexpr decodeFunc makeSliceDecoder() {
  using U = std::remove_cv_t<L>;
  if constexpr (!detail::sliceSupported<U>()) {
    return nullptr;
  } else if constexpr (detail::valueKindOf<U>() != detail::valueKind::kNone) {
    return makeValueDecoder<U>();
  } else {
    return &detail::decodeSlice<U>;
  }
}

template <class T>
constexpr bool isSupportedFieldType() {
  if constexpr (ListType<std::remove_cv_t<T>>) {
    return detail::sliceSupported<T>();
  } else {
    return detail::valueKindOf<T>() != detail::valueKind::kNone;
  }
}

// The decoder for a field or parameter of type T: the list decoder for lists.
template <class T>
constexpr decodeFunc makeFieldDecoder() {
  if constexpr (ListType<std::remove_cv_t<T>>) {
    return makeSliceDecoder<T>();
  } else {
    return makeValueDecoder<T>();
  }
}

}  // namespace cli
