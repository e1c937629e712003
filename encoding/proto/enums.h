// Schema enumerations: a plain C++ enum with a 32-bit underlying type, and a table of its
// named values written once after it:
//
//   enum Measure_Type : std::int32_t { OBSERVATION = 0, INCREMENT = 1 };
//   PROTO_ENUM(Measure_Type, Package, "tracing.Measure_Type", PROTO_PATH(13, 0),
//              PROTO_VALUE(OBSERVATION), PROTO_VALUE(INCREMENT))
//
// PROTO_ENUM goes in the enum's namespace; it defines String(v) (the value's name, or its
// number in decimal) and EnumDescriptor(v) (the package's compressed file descriptor and
// the enum's index path), both found by argument-dependent lookup, and makes the enum
// printable with fmt. The number-to-name and name-to-number tables are built once, at
// the first use (the package's Init() registers them).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "base/refl.h"
#include "encoding/proto/fields.h"

namespace encoding::proto {

template <class E>
struct EnumValue {
  std::string_view name;
  E number;
};

template <class E, class Package, std::size_t N>
struct EnumDesc {
  using type = E;
  using package = Package;
  std::string_view fullName;
  IndexPath path;
  std::array<EnumValue<E>, N> values;
};

template <class E, class Package, std::size_t N>
constexpr EnumDesc<E, Package, N> MakeEnumDesc(std::string_view fullName, IndexPath path,
                                               std::array<EnumValue<E>, N> values) {
  static_assert(std::is_same_v<std::underlying_type_t<E>, std::int32_t>, "proto: enums are 32-bit signed");
  return {fullName, path, values};
}

template <class E>
concept Enum = std::is_enum_v<E> && requires { proto_enum(refl::tag<E>{}); };

template <Enum E>
inline constexpr auto kEnumDesc = proto_enum(refl::tag<E>{});

// The two process-wide tables of one enumeration.
struct EnumTables {
  std::map<std::int32_t, std::string_view> names;
  std::map<std::string_view, std::int32_t> values;
};

template <Enum E>
const EnumTables& TablesOf() {
  static const EnumTables tables = [] {
    EnumTables t;
    for (const auto& v : kEnumDesc<E>.values) {
      t.names.emplace(static_cast<std::int32_t>(v.number), v.name);
      t.values.emplace(v.name, static_cast<std::int32_t>(v.number));
    }
    return t;
  }();
  return tables;
}

template <Enum E>
std::string EnumString(E v) {
  const auto& names = TablesOf<E>().names;
  auto it = names.find(static_cast<std::int32_t>(v));
  return it != names.end() ? std::string(it->second) : std::to_string(static_cast<std::int32_t>(v));
}

template <class E>
void AppendEnumText(std::string& out, E v) {
  if constexpr (Enum<E>) {
    out.append(EnumString(v));
  } else {
    out.append(std::to_string(static_cast<std::int64_t>(static_cast<std::underlying_type_t<E>>(v))));
  }
}

// The compressed file descriptor of a record's or enum's package, and its index path.
using DescriptorRef = std::pair<std::string_view, std::span<const int>>;

}  // namespace encoding::proto

#define PROTO_PATH(...) \
  ::encoding::proto::IndexPath { __VA_ARGS__ }
#define PROTO_VALUE(name) \
  ::encoding::proto::EnumValue<Self> { #name, name }

#define PROTO_ENUM(E, PACKAGE, FULLNAME, PATH, ...)                                              \
  [[maybe_unused]] constexpr auto proto_enum(::refl::tag<E>) {                                   \
    using Self [[maybe_unused]] = E;                                                             \
    return ::encoding::proto::MakeEnumDesc<E, PACKAGE>(FULLNAME, PATH, std::array{__VA_ARGS__}); \
  }                                                                                              \
  [[maybe_unused]] inline std::string String(E v) { return ::encoding::proto::EnumString(v); }   \
  [[maybe_unused]] inline ::encoding::proto::DescriptorRef EnumDescriptor(E) {                   \
    return {PACKAGE::FileDescriptor(), ::encoding::proto::kEnumDesc<E>.path.span()};             \
  }

template <class E>
  requires encoding::proto::Enum<E>
struct fmt::formatter<E> : fmt::formatter<std::string_view> {
  auto format(E v, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(encoding::proto::EnumString(v), ctx);
  }
};
