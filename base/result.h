// Result<T>: a value and an error, unpacked with structured bindings:
//   auto [n, err] = base::ParseInt(text, 0, 64);
//
// A Result is a plain value, not synchronised.
#pragma once

#include <utility>

#include "base/error.h"

namespace base {

// The plain integer types of the system's records and options: 64 bits wide, and
// distinct from std::int64_t so that type texts can tell "int" from "int64".
using Int = long long;
using Uint = unsigned long long;

template <class T>
struct [[nodiscard]] Result {
  T value{};
  Error err;

  Result() = default;
  Result(T v) : value(std::move(v)) {}
  Result(Error e) : err(std::move(e)) {}
  Result(T v, Error e) : value(std::move(v)), err(std::move(e)) {}

  bool ok() const { return !err; }
};

}  // namespace base
