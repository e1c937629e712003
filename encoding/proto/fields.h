// Compile-time field tables of schema records. A record's table lists, in ascending field
// number, each member with its number, schema name and options; the member's C++ type
// says how it travels (see Kind), and an option gives the schema type where the C++ type
// leaves it open (fixed64 for a uint64_t, int32 kept in an int64_t).
//
// Member types and what they mean on the wire:
//   bool, integers, enums, float, double   scalars, written when not zero
//   a type with a Cast<T> specialisation   a scalar of another type (Timestamp on fixed64)
//   std::optional<scalar>                   a scalar with presence, written when present
//   std::string                             text (or bytes with .type = Type::kBytes)
//   std::vector<std::uint8_t>               bytes
//   a custom type (Size, MarshalTo, Unmarshal, see CustomType) bytes, always written
//   a record                                embedded message, always written
//   std::optional<record>, unique_ptr       nullable embedded message, written when present
//   std::vector<record / custom / string>   one occurrence per element, each always written
//   std::map / unordered_map<key, record>   one entry record per element
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/refl.h"
#include "base/result.h"
#include "base/traits.h"
#include "encoding/proto/wire.h"

namespace encoding::proto {

// Options of one field.
struct FieldOpts {
  const char* json = nullptr;       // JSON key annotation for the system's JSON codec: "traceId,omitempty"
  const char* json_name = nullptr;  // schema JSON name where it is not the lower camel case of the name
  Type type = Type::kAuto;          // schema type where the member's C++ type does not say it
};

template <auto MP>
struct Field {
  using owner = typename refl::detail::MemberPointerTraits<decltype(MP)>::owner;
  using type = typename refl::detail::MemberPointerTraits<decltype(MP)>::type;
  static constexpr auto member = MP;
  std::string_view memberName;  // "TraceID": the name in decoder messages
  int number;
  std::string_view name;  // schema name: "trace_id"
  FieldOpts opts;

  static type& get(owner& o) { return o.*MP; }
  static const type& get(const owner& o) { return o.*MP; }
};

// A record's position in its file: top-level index, then nested indexes.
struct IndexPath {
  std::array<int, 4> v{};
  int n = 0;
  constexpr IndexPath(std::initializer_list<int> path) {
    for (int i : path) v[static_cast<std::size_t>(n++)] = i;
  }
  constexpr std::span<const int> span() const { return {v.data(), static_cast<std::size_t>(n)}; }
};

// A record's table: its registered name ("tracing.Span"), its package (a type with
// kName, kFile, FileDescriptor() and Errors()), its index path and its fields.
template <class T, class Package, class Fields>
struct MessageDesc {
  using type = T;
  using package = Package;
  std::string_view fullName;
  IndexPath path;
  Fields fields;

  // "Span" of "tracing.Span": the name in decoder messages.
  constexpr std::string_view name() const {
    return fullName.size() > Package::kName.size() && fullName.starts_with(Package::kName) &&
                   fullName[Package::kName.size()] == '.'
               ? fullName.substr(Package::kName.size() + 1)
               : fullName;
  }
};

template <class T, class Package, class Fields>
constexpr MessageDesc<T, Package, Fields> MakeMessageDesc(std::string_view fullName, IndexPath path, Fields f) {
  return {fullName, path, f};
}

// A record with a field table.
template <class T>
concept Record = requires { proto_message(refl::tag<T>{}); };

template <Record T>
inline constexpr auto kDesc = proto_message(refl::tag<T>{});

template <Record T>
inline constexpr std::size_t kFieldCount = std::tuple_size_v<decltype(kDesc<T>.fields)>;

template <Record T, std::size_t I>
inline constexpr auto kField = std::get<I>(kDesc<T>.fields);

// A scalar member held as another type: specialise with Wire (the integer or float the
// wire carries), kType, Get and Make.
//   template <> struct Cast<Timestamp> {
//     using Wire = std::int64_t;
//     static constexpr Type kType = Type::kFixed64;
//     static Wire Get(const Timestamp& t) { return t.Nanos(); }
//     static Timestamp Make(Wire w) { return Timestamp(w); }
//   };
template <class T>
struct Cast;

template <class T>
concept CastType = requires { typename Cast<T>::Wire; };

// A value type that writes itself as a bytes field: Size, MarshalTo into exactly Size
// bytes, Unmarshal from exactly the field's bytes (its errors are passed on unchanged).
template <class T>
concept CustomType = !Record<T> &&
                     requires(const T& c, T& m, std::span<std::uint8_t> out, std::span<const std::uint8_t> in) {
                       { c.Size() } -> std::convertible_to<int>;
                       { c.MarshalTo(out) } -> std::same_as<base::Result<int>>;
                       { m.Unmarshal(in) } -> std::same_as<base::Error>;
                     };

namespace internal {

template <class T>
struct NullableOf {
  using type = void;
};
template <class T>
struct NullableOf<std::optional<T>> {
  using type = T;
};
template <class T, class D>
struct NullableOf<std::unique_ptr<T, D>> {
  using type = T;
};

// A std::vector, or a list type that says it is one through base::IsVector.
template <class T>
struct VectorOf {
  using type = void;
};
template <class T>
  requires base::IsVector<T>::value
struct VectorOf<T> {
  using type = typename T::value_type;
};

template <class T>
struct MapOf {
  static constexpr bool value = false;
};
template <class K, class V, class C, class A>
struct MapOf<std::map<K, V, C, A>> {
  static constexpr bool value = true;
  static constexpr bool ordered = true;
  using key = K;
  using mapped = V;
};
template <class K, class V, class H, class E, class A>
struct MapOf<std::unordered_map<K, V, H, E, A>> {
  static constexpr bool value = true;
  static constexpr bool ordered = false;
  using key = K;
  using mapped = V;
};

template <class T>
inline constexpr bool kIsPlainScalar = std::is_arithmetic_v<T> || std::is_enum_v<T>;

template <class T>
inline constexpr bool kIsScalar = kIsPlainScalar<T> || CastType<T>;

// The value the wire carries for a scalar member type.
template <class T>
struct ScalarOf {
  using Raw = T;
  static Raw Get(const T& v) { return v; }
  static T Make(Raw r) { return r; }
};
template <CastType T>
struct ScalarOf<T> {
  using Raw = typename Cast<T>::Wire;
  static Raw Get(const T& v) { return Cast<T>::Get(v); }
  static T Make(Raw r) { return Cast<T>::Make(r); }
};

template <class T>
constexpr Type DefaultScalarType() {
  if constexpr (CastType<T>) {
    return Cast<T>::kType;
  } else if constexpr (std::is_same_v<T, bool>) {
    return Type::kBool;
  } else if constexpr (std::is_same_v<T, float>) {
    return Type::kFloat;
  } else if constexpr (std::is_same_v<T, double>) {
    return Type::kDouble;
  } else if constexpr (std::is_enum_v<T>) {
    return Type::kEnum;
  } else if constexpr (std::is_signed_v<T>) {
    return sizeof(T) <= 4 ? Type::kInt32 : Type::kInt64;
  } else {
    return sizeof(T) <= 4 ? Type::kUint32 : Type::kUint64;
  }
}

}  // namespace internal

// How a member travels; chosen from its C++ type.
enum class Kind : std::uint8_t {
  kScalar,
  kOptionalScalar,
  kString,
  kBytes,
  kCustom,
  kMessage,
  kNullable,
  kRepeatedMessage,
  kRepeatedCustom,
  kRepeatedString,
  kMap,
};

template <class M>
constexpr Kind KindOf() {
  using Nullable = typename internal::NullableOf<M>::type;
  using Element = typename internal::VectorOf<M>::type;
  if constexpr (Record<M>) {
    return Kind::kMessage;
  } else if constexpr (!std::is_void_v<Nullable> && Record<Nullable>) {
    return Kind::kNullable;
  } else if constexpr (base::IsOptional<M>::value && internal::kIsScalar<Nullable>) {
    return Kind::kOptionalScalar;
  } else if constexpr (std::is_same_v<M, std::string>) {
    return Kind::kString;
  } else if constexpr (std::is_same_v<M, std::vector<std::uint8_t>>) {
    return Kind::kBytes;
  } else if constexpr (CustomType<M>) {
    return Kind::kCustom;
  } else if constexpr (internal::kIsScalar<M>) {
    return Kind::kScalar;
  } else if constexpr (!std::is_void_v<Element> && Record<Element>) {
    return Kind::kRepeatedMessage;
  } else if constexpr (!std::is_void_v<Element> && CustomType<Element>) {
    return Kind::kRepeatedCustom;
  } else if constexpr (std::is_same_v<Element, std::string>) {
    return Kind::kRepeatedString;
  } else if constexpr (internal::MapOf<M>::value) {
    static_assert(Record<typename internal::MapOf<M>::mapped>, "proto: map values must be records");
    return Kind::kMap;
  } else {
    static_assert(sizeof(M) == 0, "proto: member type without a wire form (repeated scalars are not supported)");
  }
}

// The schema type of a field: its option, or what its member type says.
template <class F>
constexpr Type SchemaTypeOf(const F& f) {
  using M = typename F::type;
  constexpr Kind k = KindOf<M>();
  if (f.opts.type != Type::kAuto) return f.opts.type;
  if constexpr (k == Kind::kScalar) {
    return internal::DefaultScalarType<M>();
  } else if constexpr (k == Kind::kOptionalScalar) {
    return internal::DefaultScalarType<typename M::value_type>();
  } else if constexpr (k == Kind::kString || k == Kind::kRepeatedString) {
    return Type::kString;
  } else if constexpr (k == Kind::kBytes || k == Kind::kCustom || k == Kind::kRepeatedCustom) {
    return Type::kBytes;
  } else {
    return Type::kMessage;
  }
}

template <Record T, std::size_t I>
inline constexpr Type kSchemaType = SchemaTypeOf(kField<T, I>);

template <Record T, std::size_t I>
inline constexpr Kind kKind = KindOf<typename std::decay_t<decltype(kField<T, I>)>::type>();

template <Record T, std::size_t I>
inline constexpr int kWireType = kKind<T, I> == Kind::kMap ? kWireBytes : WireTypeOf(kSchemaType<T, I>);

// Tables list fields in strictly ascending number, each number from 1 to 2^29-1.
template <Record T>
constexpr bool FieldsAscending() {
  return []<std::size_t... I>(std::index_sequence<I...>) {
    int last = 0;
    bool ok = true;
    ((ok = ok && kField<T, I>.number > last && kField<T, I>.number < (1 << 29), last = kField<T, I>.number), ...);
    return ok;
  }(std::make_index_sequence<kFieldCount<T>>{});
}

}  // namespace encoding::proto
