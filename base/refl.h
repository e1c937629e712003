// Compile-time record descriptions shared by the command framework (option records),
// the text printer (table rows), the JSON codec (records) and metrics annotations.
//
//   struct commonConfig { net::URL Tolvane; std::chrono::nanoseconds Timeout{}; bool Watch{}; };
//   REFL_DESCRIBE(commonConfig, "main.commonConfig",
//     REFL_FIELD(Tolvane, .flag = "-c,--tolvane", .help = "Address", .def = "http://..."),
//     REFL_FIELD(Timeout, .flag = "-t,--timeout", .def = "5s"),
//     REFL_FIELD(Watch, .flag = "-w,--watch"))
//   struct inspectConfig : commonConfig { std::int64_t Top{}; };
//   REFL_DESCRIBE(inspectConfig, "main.inspectConfig", REFL_EMBED(commonConfig), REFL_FIELD(Top, .flag = "-n,--top"))
//
// REFL_DESCRIBE goes in the namespace of the type (it defines a function found by
// argument-dependent lookup). Annotations are written in the order of the Tags members.
// A field is exported when its declared name starts with an upper-case ASCII letter; an
// embedded record's declared name is its type's short name, so embedding `commonConfig`
// is an unexported embedding, as the naming suggests.
//
// Descriptions are compile-time constants: safe to read from any thread.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/traits.h"

namespace refl {

// Annotations of one field. A null pointer is an absent annotation, "" an empty one.
struct Tags {
  const char* flag = nullptr;
  const char* help = nullptr;
  const char* def = nullptr;  // "default"
  const char* env = nullptr;
  const char* json = nullptr;
  const char* fmt = nullptr;
  const char* name = nullptr;  // metrics name
  const char* type = nullptr;  // metrics type
};

// An annotation as an optional text: nullopt when absent.
constexpr std::optional<std::string_view> Tag(const char* t) {
  if (t == nullptr) return std::nullopt;
  return std::string_view(t);
}

enum class FieldKind { kField, kEmbedBase, kEmbedMember, kBlank };

template <class T>
struct tag {
  using type = T;
};

constexpr bool IsExportedName(std::string_view name) { return !name.empty() && base::ascii::IsUpper(name[0]); }

namespace detail {
template <class M>
struct MemberPointerTraits;
template <class C, class T>
struct MemberPointerTraits<T C::*> {
  using owner = C;
  using type = T;
};

using base::PointeeOf;
}  // namespace detail

// An ordinary field.
template <auto MP>
struct Field {
  using owner = typename detail::MemberPointerTraits<decltype(MP)>::owner;
  using type = typename detail::MemberPointerTraits<decltype(MP)>::type;
  static constexpr FieldKind kind = FieldKind::kField;
  static constexpr auto member = MP;
  std::string_view name;
  Tags tags;
  constexpr bool exported() const { return IsExportedName(name); }
  static type& get(owner& o) { return o.*MP; }
  static const type& get(const owner& o) { return o.*MP; }
};

// An embedded record held as a public base class.
template <class Owner, class Base>
struct EmbedBase {
  static_assert(std::is_base_of_v<Base, Owner>, "REFL_EMBED needs a base class of the described type");
  using owner = Owner;
  using type = Base;
  using record = Base;
  static constexpr FieldKind kind = FieldKind::kEmbedBase;
  static constexpr bool pointer = false;
  std::string_view name;
  Tags tags;
  constexpr bool exported() const { return IsExportedName(name); }
  static Base& get(Owner& o) { return static_cast<Base&>(o); }
  static const Base& get(const Owner& o) { return static_cast<const Base&>(o); }
};

// An embedded record held as a member, by value or through a pointer
// (raw, unique or shared); `record` is the embedded record type.
template <auto MP>
struct EmbedMember {
  using owner = typename detail::MemberPointerTraits<decltype(MP)>::owner;
  using type = typename detail::MemberPointerTraits<decltype(MP)>::type;
  static constexpr bool pointer = !std::is_void_v<typename detail::PointeeOf<type>::type>;
  using record = std::conditional_t<pointer, typename detail::PointeeOf<type>::type, type>;
  static constexpr FieldKind kind = FieldKind::kEmbedMember;
  static constexpr auto member = MP;
  std::string_view name;
  Tags tags;
  constexpr bool exported() const { return IsExportedName(name); }
  static type& get(owner& o) { return o.*MP; }
  static const type& get(const owner& o) { return o.*MP; }
};

// The blank field "_": declares no value, only annotations (a command's one-line help).
struct Blank {
  static constexpr FieldKind kind = FieldKind::kBlank;
  std::string_view name = "_";
  Tags tags;
  constexpr bool exported() const { return false; }
};

template <class T, class Fields>
struct Descriptor {
  using type = T;
  std::string_view text;  // type text, e.g. "api.StateStatsResponse"
  Fields fields;
};

template <class T, class Fields>
constexpr Descriptor<T, Fields> MakeDescriptor(std::string_view text, Fields f) {
  return Descriptor<T, Fields>{text, f};
}

// Last element of a dotted type text: "api.StateStatsResponse" -> "StateStatsResponse".
constexpr std::string_view ShortName(std::string_view text) {
  auto cut = text.find_last_of(".:");
  return cut == std::string_view::npos ? text : text.substr(cut + 1);
}

template <class T>
concept Described = requires { refl_describe(tag<T>{}); };

template <Described T>
constexpr auto Describe() {
  return refl_describe(tag<T>{});
}

// The field descriptors of T, a std::tuple in declaration order.
template <Described T>
constexpr auto Fields() {
  return Describe<T>().fields;
}

template <Described T>
constexpr std::size_t FieldCount() {
  return std::tuple_size_v<decltype(Fields<T>())>;
}

// Calls fn(descriptor) for each field descriptor of T, in declaration order.
template <Described T, class Fn>
constexpr void ForEachField(Fn&& fn) {
  std::apply([&](const auto&... f) { (fn(f), ...); }, Fields<T>());
}

// Type texts in the notation that error messages and help pages use:
// bool, int8..int64, uint8..uint64, float32, float64, string, []T, [N]T, map[K]V, *T,
// duration, time, and described records by their declared text. A type can give its own
// text with a static member `kTypeText` or with ADL `refl_type_text(refl::tag<T>)`.
template <class T>
struct TypeText;

template <class T>
const std::string& TypeTextOf() {
  static const std::string text = TypeText<T>::Get();
  return text;
}

template <class T>
concept HasStaticTypeText = requires { std::string_view(T::kTypeText); };
template <class T>
concept HasAdlTypeText = requires { refl_type_text(tag<T>{}); };

template <class T>
struct TypeText {
  static std::string Get() {
    if constexpr (HasStaticTypeText<T>) {
      return std::string(T::kTypeText);
    } else if constexpr (HasAdlTypeText<T>) {
      return std::string(refl_type_text(tag<T>{}));
    } else if constexpr (Described<T>) {
      return std::string(Describe<T>().text);
    } else if constexpr (std::is_same_v<T, bool>) {
      return "bool";
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
      return "string";
    } else if constexpr (std::is_same_v<T, float>) {
      return "float32";
    } else if constexpr (std::is_same_v<T, double>) {
      return "float64";
    } else if constexpr (std::is_same_v<T, std::chrono::nanoseconds>) {
      return "duration";
    } else if constexpr (std::is_integral_v<T>) {
      // `long long` is the plain signed integer (base::Int) and `unsigned long long` the
      // plain unsigned one; the fixed-width aliases keep their widths; char types are bytes.
      if constexpr (std::is_same_v<T, long long>) return "int";
      else if constexpr (std::is_same_v<T, unsigned long long>) return "uint";
      else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, unsigned char>) return "uint8";
      else if constexpr (std::is_signed_v<T>) return "int" + std::to_string(sizeof(T) * 8);
      else return "uint" + std::to_string(sizeof(T) * 8);
    } else {
      return "unknown";
    }
  }
};

template <class T, class A>
struct TypeText<std::vector<T, A>> {
  static std::string Get() { return "[]" + TypeTextOf<T>(); }
};
template <class T, std::size_t N>
struct TypeText<std::array<T, N>> {
  static std::string Get() { return "[" + std::to_string(N) + "]" + TypeTextOf<T>(); }
};
template <class K, class V, class C, class A>
struct TypeText<std::map<K, V, C, A>> {
  static std::string Get() { return "map[" + TypeTextOf<K>() + "]" + TypeTextOf<V>(); }
};
template <class K, class V, class H, class E, class A>
struct TypeText<std::unordered_map<K, V, H, E, A>> {
  static std::string Get() { return "map[" + TypeTextOf<K>() + "]" + TypeTextOf<V>(); }
};
template <class T>
struct TypeText<T*> {
  static std::string Get() { return "*" + TypeTextOf<T>(); }
};
template <class T, class D>
struct TypeText<std::unique_ptr<T, D>> {
  static std::string Get() { return "*" + TypeTextOf<T>(); }
};
template <class T>
struct TypeText<std::shared_ptr<T>> {
  static std::string Get() { return "*" + TypeTextOf<T>(); }
};
template <class T>
struct TypeText<std::optional<T>> {
  static std::string Get() { return "*" + TypeTextOf<T>(); }
};

}  // namespace refl

// Describes a record; place it in the record's namespace, after the record.
#define REFL_DESCRIBE(T, TEXT, ...)                                       \
  [[maybe_unused]] constexpr auto refl_describe(::refl::tag<T>) {         \
    using Self [[maybe_unused]] = T;                                      \
    return ::refl::MakeDescriptor<T>(TEXT, std::make_tuple(__VA_ARGS__)); \
  }

// An ordinary field with optional annotations: REFL_FIELD(Top, .flag = "-n,--top").
#define REFL_FIELD(member, ...)           \
  ::refl::Field<&Self::member> {          \
    #member, ::refl::Tags { __VA_ARGS__ } \
  }
// An embedded record held as a public base class; named after the base's short type name.
#define REFL_EMBED(Base, ...)                              \
  ::refl::EmbedBase<Self, Base> {                          \
    ::refl::ShortName(#Base), ::refl::Tags { __VA_ARGS__ } \
  }
// An embedded record held as a member (by value or pointer); `name` is its declared name.
#define REFL_EMBED_MEMBER(member, name, ...) \
  ::refl::EmbedMember<&Self::member> {       \
    name, ::refl::Tags { __VA_ARGS__ }       \
  }
// The blank field "_".
#define REFL_BLANK(...)               \
  ::refl::Blank {                     \
    "_", ::refl::Tags { __VA_ARGS__ } \
  }
