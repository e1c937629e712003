// Per-type codecs: codec<T>::encode and codec<T>::decode, chosen at compile time.
// Precedence: the codec's own types first (Number, byte lists, durations, base::Time,
// Value, RawMessage; hooks on them are not consulted), then the hooks of base/hooks.h
// (a JSON hook beats a text hook), then the kind of the type. What needs work at run
// time (record field tables) is built once, in function-local statics.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/hooks.h"
#include "base/refl.h"
#include "base/time.h"
#include "base/traits.h"
#include "encoding/json/internal/decode.h"
#include "encoding/json/internal/encode.h"
#include "encoding/json/internal/fields.h"
#include "encoding/json/internal/tree_walk.h"
#include "encoding/json/types.h"
#include "encoding/json/value.h"

namespace encoding::json::internal {

// Declared ahead because the container, pointer and field helpers below call codec<E> for their
// elements, while codec's own cases call those helpers.
template <class T>
struct codec;

using base::IsMap;
using base::IsStdArray;
using base::IsVector;

// Maps whose iteration order is the byte order of their keys' texts.
template <class T>
struct IsByteOrderedMap : std::false_type {};
// std::less<std::string> compares characters as unsigned bytes, so these maps already iterate in
// the order that sorted encoding would give, and EncodeMap skips sorting for them.
template <class V, class A>
struct IsByteOrderedMap<std::map<std::string, V, std::less<std::string>, A>> : std::true_type {};
template <class V, class A>
struct IsByteOrderedMap<std::map<std::string, V, std::less<>, A>> : std::true_type {};

// The pointer kinds of base::PointerLike: what they hold, and how the decoder makes a
// value for a null one. Raw pointers are not owned: the decoder writes through them but
// never allocates.
template <class T>
struct PointerTraits {
  static constexpr bool value = false;
};
template <base::PointerLike P>
struct PointerTraits<P> {
  static constexpr bool value = true;
  // Only raw pointers are non-owning; optional and smart pointers can be given a fresh element
  // when null.
  static constexpr bool owning = !std::is_pointer_v<P>;
  using element = std::remove_reference_t<decltype(*std::declval<P&>())>;
  // A raw pointer matches none of the branches, so Make leaves it null; callers check owning
  // before relying on it.
  static void Make(P& p) {
    if constexpr (base::IsOptional<P>::value) {
      p.emplace();
    } else if constexpr (std::is_same_v<P, std::shared_ptr<element>>) {
      p = std::make_shared<element>();
    } else if constexpr (base::IsSmartPointer<P>::value) {
      p = std::make_unique<element>();
    }
  }
};

template <class T>
inline constexpr bool kIsPointer = PointerTraits<T>::value;

template <class T>
inline constexpr bool kIsBytes = std::is_same_v<T, std::vector<std::uint8_t>> || std::is_same_v<T, std::vector<char>>;

// bool is excluded so it keeps its own true/false form; enums count as integers and go through
// their underlying type.
template <class T>
inline constexpr bool kIsInteger = (std::is_integral_v<T> && !std::is_same_v<T, bool>) || std::is_enum_v<T>;

// Types with a dedicated case in codec; hooks declared on them are never consulted, because each
// hook flag below is false for them.
template <class T>
inline constexpr bool kIsSpecial = std::is_same_v<T, std::nullptr_t> || std::is_same_v<T, std::monostate> ||
                                   std::is_same_v<T, Number> || kIsBytes<T> ||
                                   std::is_same_v<T, std::chrono::nanoseconds> || std::is_same_v<T, base::Time> ||
                                   std::is_same_v<T, Value> || std::is_same_v<T, RawMessage>;

template <class T>
inline constexpr bool kHasJSONEncodeHook = !kIsSpecial<T> && base::JSONMarshaler<T>;
// A text hook applies only when no JSON hook does, so a type with both is encoded through
// MarshalJSON.
template <class T>
inline constexpr bool kHasTextEncodeHook = !kIsSpecial<T> && !kHasJSONEncodeHook<T> && base::TextMarshaler<T>;
template <class T>
inline constexpr bool kHasJSONDecodeHook = !kIsSpecial<T> && base::JSONUnmarshaler<T>;
// Same rule on the decoding side: UnmarshalJSON wins over UnmarshalText.
template <class T>
inline constexpr bool kHasTextDecodeHook = !kIsSpecial<T> && !kHasJSONDecodeHook<T> && base::TextUnmarshaler<T>;

// The integer type of an integer or enum type.
template <class T, bool = std::is_enum_v<T>>
struct IntegerOf {
  using type = T;
};
template <class T>
struct IntegerOf<T, true> {
  using type = std::underlying_type_t<T>;
};

// Enums report their underlying integer type, so an error for an enum field names the integer type
// text.
template <class T>
const std::string& TypeText() {
  if constexpr (std::is_enum_v<T>) {
    return refl::TypeTextOf<std::underlying_type_t<T>>();
  } else {
    return refl::TypeTextOf<T>();
  }
}

// Map keys: strings, integers (in quotes), or types with text hooks.
template <class K>
inline constexpr int kKeyKind = std::is_same_v<K, std::string>                         ? 1
                                : (base::TextMarshaler<K> || base::TextUnmarshaler<K>) ? 3
                                : kIsInteger<K>                                        ? 2
                                                                                       : 0;

// The map types with a shared path text in errors ("map[string]any" + inner path).
template <class M>
inline constexpr bool kIsSpecialisedMap = std::is_same_v<typename M::key_type, std::string> &&
                                          (std::is_same_v<typename M::mapped_type, Value> ||
                                           std::is_same_v<typename M::mapped_type, RawMessage> ||
                                           std::is_same_v<typename M::mapped_type, std::string> ||
                                           std::is_same_v<typename M::mapped_type, std::vector<std::string>> ||
                                           std::is_same_v<typename M::mapped_type, bool>);

// Whether an "omitempty" field is left out: false, zero, empty, null, or what the
// type's own IsEmptyValue says.
template <class T>
bool IsEmpty(const T& v) {
  // A type's own IsEmptyValue is checked before any built-in rule, so it overrides even the
  // string, number and container cases.
  if constexpr (base::EmptyReporter<T>) {
    return v.IsEmptyValue();
  } else if constexpr (kIsBytes<T> || std::is_same_v<T, RawMessage> || std::is_same_v<T, std::string> ||
                       std::is_same_v<T, std::string_view>) {
    return v.empty();
  } else if constexpr (std::is_same_v<T, Number>) {
    return v.empty();
  } else if constexpr (std::is_same_v<T, bool>) {
    return !v;
  } else if constexpr (kIsInteger<T>) {
    return v == T{};
  } else if constexpr (std::is_floating_point_v<T>) {
    return v == 0;
  } else if constexpr (std::is_same_v<T, std::chrono::nanoseconds>) {
    return v.count() == 0;
  } else if constexpr (std::is_same_v<T, Value>) {
    return v.IsNull();
  } else if constexpr (IsStdArray<T>::value) {
    // A std::array counts as empty only when its size is zero, whatever its elements hold.
    return std::tuple_size_v<T> == 0;
  } else if constexpr (IsVector<T>::value || IsMap<T>::value) {
    return v.empty();
  } else if constexpr (kIsPointer<T>) {
    // A nullable list or map is empty when null or when it holds no element.
    using E = typename PointerTraits<T>::element;
    // A null pointer is always empty; a non-null one is empty only when it is an optional holding
    // an empty list or map, so a non-null pointer to a zero value is still written.
    if (!v) return true;
    if constexpr (std::is_same_v<T, std::optional<E>> && (IsVector<E>::value || IsMap<E>::value)) {
      return v->empty();
    } else {
      return false;
    }
  } else {
    // Records and other types are never left out by omitempty unless they report emptiness
    // themselves.
    return false;
  }
}

// Field I of a record's descriptor, as the field table is built from it at compile time.
template <class Rec, std::size_t I>
struct Step {
  using Desc = std::tuple_element_t<I, std::decay_t<decltype(refl::Fields<Rec>())>>;
  // The descriptor is a constexpr value, so its tags and name can be parsed at compile time in
  // CollectField.
  static constexpr Desc desc = std::get<I>(refl::Fields<Rec>());
  static constexpr refl::FieldKind kind = Desc::kind;
};

template <class S>
constexpr bool IsPointerEmbed() {
  // Only embedded members can be pointers; embedded bases are reached by a plain cast.
  if constexpr (S::kind == refl::FieldKind::kEmbedMember) {
    return S::Desc::pointer;
  } else {
    return false;
  }
}

// String option modes of a leaf: 0 none, 1 string-wrapped (bool, floats, strings),
// 2 string-wrapped integer.
template <class T>
constexpr int StringMode() {
  // Pointers take the mode of what they point to, so a string option on a pointer to an integer
  // still wraps the integer.
  if constexpr (kIsPointer<T>) {
    return StringMode<std::remove_const_t<typename PointerTraits<T>::element>>();
  } else if constexpr (std::is_same_v<T, bool> || std::is_floating_point_v<T> || std::is_same_v<T, std::string> ||
                       std::is_same_v<T, Number>) {
    return 1;
  } else if constexpr (kIsInteger<T>) {
    return 2;
  } else {
    // Types outside these cases ignore the string option and encode plainly.
    return 0;
  }
}

// A non-template adapter with the codec for T behind a plain function pointer, so DecodeFromString
// and its integer variant can call back into the right codec.
template <class T>
bool DecodeInto(Dec& d, std::string_view& in, void* target) {
  return codec<T>::decode(d, in, *static_cast<T*>(target));
}

template <int Mode, class... Steps>
struct Along;

// The last step of a path: the field itself, reached after any embedded records in front of it.
template <int Mode, class S>
struct Along<Mode, S> {
  template <class Cur>
  static EncodeResult Encode(Enc& e, const Cur& c) {
    const auto& v = S::Desc::get(c);
    using T = std::decay_t<decltype(v)>;
    if constexpr (Mode == 0) {
      return codec<T>::encode(e, v) ? EncodeResult::kOK : EncodeResult::kFail;
    } else {
      // The start length lets WrapInString put quotes around exactly the text just written, e.g.
      // 42 becomes "42".
      std::size_t start = e.out.Len();
      if (!codec<T>::encode(e, v)) return EncodeResult::kFail;
      WrapInString(e, start);
      return EncodeResult::kOK;
    }
  }
  template <class Cur>
  TV_ALWAYS_INLINE static bool Decode(Dec& d, std::string_view& in, Cur& c) {
    auto& v = S::Desc::get(c);
    using T = std::decay_t<decltype(v)>;
    // Plain integer fields without hooks are decoded right here, skipping the codec's dispatch;
    // enums are not integral and go through the codec.
    if constexpr (Mode == 0 && std::is_integral_v<T> && !std::is_same_v<T, bool> && !kHasJSONDecodeHook<T> &&
                  !kHasTextDecodeHook<T>) {
      return DecodeInteger(d, in, v, &TypeText<T>);  // in the field's own function, no call further
    } else if constexpr (Mode == 0) {
      return codec<T>::decode(d, in, v);
    } else if constexpr (Mode == 1) {
      // Mode 1 reads a quoted string and decodes its contents as T.
      return DecodeFromString(d, in, &v, &DecodeInto<T>);
    } else {
      // Mode 2 is the same for integers, with the type text for the error when the contents do not
      // parse.
      return DecodeFromStringToInt(d, in, &v, &DecodeInto<T>, TypeText<T>());
    }
  }
  template <class Cur>
  static bool Empty(const Cur& c) {
    return IsEmpty(S::Desc::get(c));
  }
};

// A step through an embedded record R: either a base class or a member holding a record, then the
// rest of the path inside R.
template <int Mode, class S, class Next, class... More>
struct Along<Mode, S, Next, More...> {
  using Rest = Along<Mode, Next, More...>;
  using R = typename S::Desc::record;

  template <class Cur>
  static EncodeResult Encode(Enc& e, const Cur& c) {
    const auto& m = S::Desc::get(c);
    if constexpr (IsPointerEmbed<S>()) {
      // A null embedded pointer has no fields to write, so every field promoted through it is
      // skipped rather than written as null.
      if (!m) return EncodeResult::kSkip;
      return Rest::Encode(e, static_cast<const R&>(*m));
    } else {
      return Rest::Encode(e, static_cast<const R&>(m));
    }
  }
  template <class Cur>
  static bool Decode(Dec& d, std::string_view& in, Cur& c) {
    auto& m = S::Desc::get(c);
    if constexpr (IsPointerEmbed<S>()) {
      // A null embedded pointer must be made before any promoted field can be written into it.
      if (!m) {
        using P = std::decay_t<decltype(m)>;
        // An unexported embedded pointer cannot be given a value, so the input is dropped and
        // decoding fails.
        if constexpr (!S::desc.exported()) {
          in = {};
          return d.Fail(base::Errorf("json: cannot set embedded pointer to unexported struct: {}", TypeText<R>()));
        } else if constexpr (!PointerTraits<P>::owning) {
          in = {};
          // A raw pointer is never allocated by the decoder, so a null one cannot be filled.
          return d.Fail(base::Errorf("json: cannot set embedded raw pointer to struct: {}", TypeText<R>()));
        } else {
          PointerTraits<P>::Make(m);
        }
      }
      return Rest::Decode(d, in, static_cast<R&>(*m));
    } else {
      return Rest::Decode(d, in, static_cast<R&>(m));
    }
  }
  template <class Cur>
  static bool Empty(const Cur& c) {
    const auto& m = S::Desc::get(c);
    if constexpr (IsPointerEmbed<S>()) {
      // A field behind a null embedded pointer counts as empty for omitempty.
      if (!m) return true;
      return Rest::Empty(static_cast<const R&>(*m));
    } else {
      return Rest::Empty(static_cast<const R&>(m));
    }
  }
};

// Entry points with a fixed signature, stored in FieldInfo; the record arrives as void* and is
// cast back to the table's Root type.
template <class Root, int Mode, class... Steps>
EncodeResult EncodeField(Enc& e, const void* record) {
  return Along<Mode, Steps...>::Encode(e, *static_cast<const Root*>(record));
}
template <class Root, int Mode, class... Steps>
bool DecodeField(Dec& d, std::string_view& in, void* record) {
  return Along<Mode, Steps...>::Decode(d, in, *static_cast<Root*>(record));
}
template <class Root, class... Steps>
bool EmptyField(const void* record) {
  // Emptiness does not depend on the string option, so mode 0 serves every field.
  return Along<0, Steps...>::Empty(*static_cast<const Root*>(record));
}

// Whether R is already a record on the embedding path; promotion stops there, so a record embedded
// in itself does not recurse forever.
template <class R, class... Steps>
constexpr bool OnPath() {
  return (std::is_same_v<R, typename Steps::Desc::record> || ...);
}

// Declared ahead because CollectField recurses into BuildFields for promoted records.
template <class Root, class Rec, class... Prefix>
std::vector<FieldInfo> BuildFields();

// void for plain fields, so R below is defined for every step even when unused.
template <class S>
struct EmbeddedRecordOf {
  using type = void;
};
template <class S>
  requires(S::kind == refl::FieldKind::kEmbedBase || S::kind == refl::FieldKind::kEmbedMember)
struct EmbeddedRecordOf<S> {
  using type = typename S::Desc::record;
};

template <class Root, class Rec, std::size_t I, class... Prefix>
void CollectField(std::vector<FieldInfo>& direct, std::vector<EmbeddedField>& embedded) {
  using S = Step<Rec, I>;
  if constexpr (S::kind != refl::FieldKind::kBlank) {
    constexpr bool isEmbedded = S::kind != refl::FieldKind::kField;
    constexpr bool exported = S::desc.exported();
    constexpr TagInfo tag = ParseTag(S::desc.tags.json);
    using R = typename EmbeddedRecordOf<S>::type;
    // An embedded record without a name tag has its fields promoted; with a name, or when its type
    // has no descriptor, it stays a single field.
    constexpr bool promote = isEmbedded && !tag.hasName && refl::Described<R>;
    // Dropped: an unexported plain field, a skip tag, or an unexported embedded member that cannot
    // be promoted and has no name; a named embedded member is kept even when unexported.
    constexpr bool dropped = !(exported || isEmbedded) || tag.skip ||
                             (isEmbedded && !tag.hasName && !promote && !exported);
    if constexpr (promote) {
      // A skipped, self-embedded or already-visited embedded record adds nothing.
      if constexpr (!tag.skip && !std::is_same_v<R, Root> && !OnPath<R, Prefix...>()) {
        std::vector<FieldInfo> sub = BuildFields<Root, R, Prefix..., S>();
        for (std::size_t k = 0; k < sub.size(); ++k) {
          // The index keeps the embedding field's position in the high 32 bits and the promoted
          // field's position in the low ones, e.g. field 2's fifth promoted member gets (2 << 32)
          // | 4.
          embedded.push_back({static_cast<std::int64_t>(I) << 32 | static_cast<std::int64_t>(k), std::move(sub[k])});
        }
      }
    } else if constexpr (!dropped) {
      using T = std::decay_t<typename S::Desc::type>;
      // The string option only takes effect for the types StringMode accepts; elsewhere it is mode
      // 0.
      constexpr int mode = tag.string ? StringMode<T>() : 0;
      FieldInfo f;
      f.encode = &EncodeField<Root, mode, Prefix..., S>;
      f.decode = &DecodeField<Root, mode, Prefix..., S>;
      f.empty = &EmptyField<Root, Prefix..., S>;
      f.tag = tag.hasName;
      // A tag name that fails IsValidTag falls back to the declared name, while f.tag still
      // records that a name was given.
      f.name = std::string(tag.hasName && IsValidTag(tag.name) ? tag.name : S::desc.name);
      f.omitempty = tag.omitempty;
      // Direct fields have zero in the low 32 bits, so they order before any field promoted from
      // the same position.
      f.index = static_cast<std::int64_t>(I) << 32;
      direct.push_back(std::move(f));
    }
  }
}

template <class Root, class Rec, class... Prefix, std::size_t... I>
void CollectFields(std::index_sequence<I...>, std::vector<FieldInfo>& direct, std::vector<EmbeddedField>& embedded) {
  (CollectField<Root, Rec, I, Prefix...>(direct, embedded), ...);
}

template <class Root, class Rec, class... Prefix>
std::vector<FieldInfo> BuildFields() {
  // Returns the resolved list for an embedded record, which its parent then merges as promoted
  // fields.
  std::vector<FieldInfo> direct;
  std::vector<EmbeddedField> embedded;
  CollectFields<Root, Rec, Prefix...>(std::make_index_sequence<refl::FieldCount<Rec>()>{}, direct, embedded);
  return ResolveFields(std::move(direct), std::move(embedded));
}

// Built once per T on first use; the static's initialisation runs once even with concurrent first
// calls, and the table is never deleted.
template <class T>
const StructTable& TableOf() {
  static const StructTable* table = [] {
    std::vector<FieldInfo> direct;
    std::vector<EmbeddedField> embedded;
    // Root and Rec are both T here: the top of every field path.
    CollectFields<T, T>(std::make_index_sequence<refl::FieldCount<T>()>{}, direct, embedded);
    return new StructTable(TypeText<T>(), std::move(direct), std::move(embedded));
  }();
  return *table;
}

// A record whose members are all plain fields without the string option, named by keys
// that need no escape (ASCII letters, digits, '_' and '-', up to 24 bytes, no two alike),
// decodes the members that come in declared order in the compact layout through code made
// for it: each member's frame (separator, key and colon) compared as constant words, its
// value decoded inline. At the first member that is not the next one so written, the
// table-driven loop takes over, as if it had read the ones before itself.
template <class T, std::size_t I>
constexpr std::string_view InOrderName() {
  // Takes the tag name as written, or the declared name; IsInOrderField then requires it to be
  // plain.
  constexpr TagInfo tag = ParseTag(Step<T, I>::desc.tags.json);
  return tag.hasName ? tag.name : Step<T, I>::desc.name;
}

// Names of 1 to 24 bytes from [A-Za-z0-9_-] need no escape, so their frame bytes equal the input
// bytes exactly; a frame is then at most 28 bytes.
constexpr bool IsPlainMemberName(std::string_view name) {
  if (name.empty() || name.size() > 24) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

template <class T, std::size_t I>
constexpr bool IsInOrderField() {
  using S = Step<T, I>;
  // Embedded bases and members disqualify the record, since their fields would not follow in
  // declared order.
  if constexpr (S::kind != refl::FieldKind::kField) {
    return false;
  } else {
    constexpr TagInfo tag = ParseTag(S::desc.tags.json);
    // A string-wrapped field needs the table path's wrapping logic, so it disqualifies the record
    // too.
    return S::desc.exported() && !tag.skip && !tag.string && IsPlainMemberName(InOrderName<T, I>());
  }
}

template <class T, std::size_t... I>
constexpr bool InOrderFields(std::index_sequence<I...>) {
  // A record without fields gains nothing from the in-order path and uses the table.
  if constexpr (sizeof...(I) == 0) {
    return false;
  } else if constexpr (!(IsInOrderField<T, I>() && ...)) {
    return false;
  } else {
    // Two fields with the same name would make the table resolve one of them away, so duplicates
    // disqualify.
    const std::string_view names[] = {InOrderName<T, I>()...};
    for (std::size_t a = 0; a < sizeof...(I); ++a) {
      for (std::size_t b = a + 1; b < sizeof...(I); ++b) {
        if (names[a] == names[b]) return false;
      }
    }
    return true;
  }
}

template <class T>
inline constexpr bool kDecodesInOrder = InOrderFields<T>(std::make_index_sequence<refl::FieldCount<T>()>{});

// The frame of field I: '{' (the first) or ',', '"', the name, '"' and ':'.
template <class T, std::size_t I>
constexpr auto MemberFrame() {
  // The first member opens the object; e.g. field 0 named id gives {"id": (6 bytes), field 1 named
  // name gives ,"name": (8 bytes).
  constexpr std::string_view name = InOrderName<T, I>();
  std::array<char, name.size() + 4> f{};
  f[0] = I == 0 ? '{' : ',';
  f[1] = '"';
  for (std::size_t k = 0; k < name.size(); ++k) f[k + 2] = name[k];
  f[name.size() + 2] = '"';
  f[name.size() + 3] = ':';
  return f;
}
template <class T, std::size_t I>
inline constexpr auto kMemberFrame = MemberFrame<T, I>();

// The bytes of f at `at` as a native word of W bytes.
template <class W, std::size_t N>
constexpr W FrameWord(const std::array<char, N>& f, std::size_t at) {
  // Builds the word a memcpy load of the same bytes would give on this machine: on little endian
  // byte k lands at bits 8k, on big endian at the top end.
  W w = 0;
  for (std::size_t k = 0; k < sizeof(W); ++k) {
    const auto byte = static_cast<W>(static_cast<unsigned char>(f[at + k]));
    w |= std::endian::native == std::endian::little ? byte << (8 * k) : byte << (8 * (sizeof(W) - 1 - k));
  }
  return w;
}

// Whether the N bytes at p are those of F, in words of 8 bytes (4 for a short frame), the
// last one overlapping the one before.
template <const auto& F, std::size_t... K>
TV_ALWAYS_INLINE bool EqualFrameWords(const char* p, std::index_sequence<K...>) {
  // Frames are at least 5 bytes, so a 4-byte word always fits; 8-byte words are used from 8 bytes
  // up.
  constexpr std::size_t N = F.size();
  using W = std::conditional_t<(N >= 8), std::uint64_t, std::uint32_t>;
  constexpr std::size_t kWords = sizeof...(K);
  // The last word is placed to end at N, overlapping its neighbour: N 6 with 4-byte words compares
  // offsets 0 and 2; N 13 with 8-byte words compares 0 and 5; no load reads past byte N.
  auto at = [](std::size_t k) { return k + 1 == kWords ? N - sizeof(W) : k * sizeof(W); };
  // memcpy makes the load valid at any alignment.
  auto load = [&](std::size_t off) {
    W w;
    std::memcpy(&w, p + off, sizeof(W));
    return w;
  };
  // The XORs are OR'd together and tested once, so a mismatch in any word fails without a branch
  // per word.
  return (((load(at(K)) ^ FrameWord<W>(F, at(K))) | ...)) == 0;
}
template <const auto& F>
TV_ALWAYS_INLINE bool EqualFrame(const char* p) {
  constexpr std::size_t W = F.size() >= 8 ? 8 : 4;
  // The word count is N rounded up to whole words: N 6 gives 2 words of 4, N 8 one word of 8, N 13
  // two of 8.
  return EqualFrameWords<F>(p, std::make_index_sequence<(F.size() + W - 1) / W>{});
}

// Field I when its frame is next in `in` with a value byte after it: true when decoded,
// false with `failed` clear when it is not next, or set when its value failed.
template <class T, std::size_t I>
TV_ALWAYS_INLINE bool DecodeNextInOrder(Dec& d, std::string_view& in, T& v, bool& failed) {
  constexpr auto& frame = kMemberFrame<T, I>;
  // At least one byte must follow the frame so in[frame.size()] is readable, and it must not be
  // whitespace, so only the compact layout is taken; otherwise nothing is consumed and the table
  // loop starts at this member.
  if (in.size() <= frame.size() || !EqualFrame<frame>(in.data()) || IsSpace(in[frame.size()])) return false;
  in.remove_prefix(frame.size());
  // The single-step Along decodes the value in place, integers inline.
  if (Along<0, Step<T, I>>::Decode(d, in, v)) return true;
  failed = true;
  return false;
}

template <class T, std::size_t... I>
bool DecodeInOrder(Dec& d, std::string_view& in, T& v, std::index_sequence<I...>) {
  // null consumes its four bytes and leaves v as it was.
  if (IsNull(in)) {
    in.remove_prefix(4);
    return true;
  }
  const StructTable& t = TableOf<T>();
  if (in.size() < 2 || in[0] != '{') return InputError(d, in, t.typeText());
  if (!Enter(d, in)) return false;
  // start stays at the '{' for error paths and for the table loop when it takes over.
  const std::string_view start = in;
  std::size_t done = 0;
  bool failed = false;
  ((DecodeNextInOrder<T, I>(d, in, v, failed) && (++done, true)) && ...);
  if (failed) {
    Leave(d);
    // done is the position of the member whose value failed, since it was never counted.
    return ContainerFailure(d, start, in, t.typeText(), t.fields()[done].name);
  }
  // Every field came in order and the object closes right after: finished without the table.
  if (done == sizeof...(I) && !in.empty() && in[0] == '}') {
    in.remove_prefix(1);
    Leave(d);
    return true;
  }
  // Otherwise the table loop continues from the current position, told how many fields were
  // already read.
  return DecodeStructFrom(d, in, t, &v, start, done);
}

template <class T>
bool DecodeRecord(Dec& d, std::string_view& in, T& v) {
  if constexpr (kDecodesInOrder<T>) {
    return DecodeInOrder(d, in, v, std::make_index_sequence<refl::FieldCount<T>()>{});
  } else {
    return DecodeStruct(d, in, TableOf<T>(), &v);
  }
}

// Keys for sorting and writing: the key's text (as it appears inside the quotes).
struct KeyList {
  // For string keys key points at the map's own key text; other keys are written into arena and
  // key stays null until SortKeys resolves it from offsets, as appends to arena may move its
  // buffer.
  struct Item {
    const char* key;
    std::size_t len;
    // The key object itself, so a text key can be encoded again after sorting.
    const void* keyp;
    const void* value;
  };
  std::vector<Item> items;
  std::string arena;
  std::vector<std::size_t> offsets;
};

// Pooled per thread; nested maps take their own.
class PooledKeyList {
 public:
  PooledKeyList();
  ~PooledKeyList();
  PooledKeyList(const PooledKeyList&) = delete;
  PooledKeyList& operator=(const PooledKeyList&) = delete;
  KeyList* operator->() { return list_; }
  KeyList& operator*() { return *list_; }

 private:
  KeyList* list_;
};

// Sorts the items by key bytes (keys in the arena are resolved first).
void SortKeys(KeyList& list);

// The decimal text of an integer key, appended.
template <class K>
void AppendIntKey(std::string& into, const K& k) {
  using I = typename IntegerOf<K>::type;
  // Signed and unsigned types, enums via their underlying type, are written with their own decimal
  // routines so negative values keep their sign.
  if constexpr (std::is_signed_v<I>) {
    base::decimal::AppendInt(into, static_cast<I>(k));
  } else {
    base::decimal::AppendUint(into, static_cast<I>(k));
  }
}

template <class K>
bool EncodeKey(Enc& e, const K& k) {
  // Text keys are escaped like any JSON string.
  if constexpr (kKeyKind<K> == 1) {
    AppendString(e.out, k, e.html());
  } else if constexpr (kKeyKind<K> == 2) {
    // Integer keys are written as quoted decimal text, e.g. 42 becomes "42".
    e.out.Put('"');
    if constexpr (std::is_enum_v<K>) {
      codec<std::underlying_type_t<K>>::encode(e, static_cast<std::underlying_type_t<K>>(k));
    } else {
      codec<K>::encode(e, k);
    }
    e.out.Put('"');
  } else {
    Scratch s;
    // A failing MarshalText fails the encoding; otherwise its text is written as an escaped JSON
    // string.
    if (base::Error err = k.MarshalText(s.get())) return e.Fail(err);
    AppendString(e.out, *s.get(), e.html());
  }
  return true;
}

template <class K>
bool DecodeKey(Dec& d, std::string_view& in, K& k) {
  if constexpr (kKeyKind<K> == 1) {
    return DecodeString(d, in, k);
  } else if constexpr (kKeyKind<K> == 2) {
    // The quoted key's contents are decoded as the integer type.
    return DecodeFromString(d, in, &k, &DecodeInto<K>);
  } else {
    std::string content;
    bool isNull = false;
    if (!TextHookInput(d, in, &content, &isNull, "*" + TypeText<K>())) return false;
    // A null key leaves k unchanged; the map decoder resets k before each key.
    if (isNull) return true;
    if (base::Error err = k.UnmarshalText(content)) return d.Fail(err);
    return true;
  }
}

// The key's default text form for error paths.
template <class K>
std::string KeyPathText(const K& k) {
  if constexpr (kKeyKind<K> == 1) {
    return k;
  } else if constexpr (kKeyKind<K> == 2) {
    std::string s;
    AppendIntKey(s, k);
    return s;
  } else if constexpr (base::Stringer<K>) {
    return std::string(k.String());
  } else if constexpr (base::TextMarshaler<K>) {
    std::string s;
    // Only names the key in an error text: what the marshaler wrote before any failure
    // serves, and its failure is reported where the key is encoded.
    base::Ignore(k.MarshalText(&s));
    return s;
  } else {
    return {};
  }
}

template <class M>
bool EncodeMap(Enc& e, const M& m) {
  using K = typename M::key_type;
  using V = typename M::mapped_type;
  // Keys without a text form, or with only an unmarshaler, cannot be written, so the map fails as
  // unsupported.
  if constexpr (kKeyKind<K> == 0 || (kKeyKind<K> == 3 && !base::TextMarshaler<K>)) {
    return e.Fail(UnsupportedType(TypeText<M>()));
  } else {
    return EncodeContainer(e, '{', '}', [&] {
      bool first = true;
      auto member = [&](const K& k, const V& v) {
        if (!first) e.out.Put(',');
        first = false;
        if (!EncodeKey(e, k)) return false;
        e.out.Put(':');
        return codec<V>::encode(e, v);
      };
      // Sorting is skipped when not asked for, when the map already iterates in byte order, or
      // when one entry leaves nothing to order.
      if (!(e.flags & AppendSortMapKeys) || IsByteOrderedMap<M>::value || m.size() < 2) {
        return ForEachMember(m, [&](const auto& kv) { return member(kv.first, kv.second); });
      }
      PooledKeyList list;
      list->items.reserve(m.size());
      ForEachMember(m, [&](const auto& kv) {
        const auto& [k, v] = kv;
        if constexpr (kKeyKind<K> == 1) {
          // String keys point into the map's own storage, which stays put while it is only read.
          list->items.push_back({k.data(), k.size(), &k, &v});
        } else {
          std::size_t off = list->arena.size();
          if constexpr (kKeyKind<K> == 2) {
            AppendIntKey(list->arena, k);
          } else if (k.MarshalText(&list->arena)) {
            list->arena.resize(off);  // errors while sorting are ignored; writing reports them
          }
          list->offsets.push_back(off);
          // The length is what was just appended; key stays null until SortKeys turns the offset
          // into a pointer.
          list->items.push_back({nullptr, list->arena.size() - off, &k, &v});
        }
        return true;
      });
      SortKeys(*list);
      for (const auto& it : list->items) {
        const V& v = *static_cast<const V*>(it.value);
        if (!first) e.out.Put(',');
        first = false;
        if constexpr (kKeyKind<K> == 1 || kKeyKind<K> == 2) {
          // The sorted key text is what the key encoder writes.
          if constexpr (kKeyKind<K> == 1) {
            // The sorted bytes are the unescaped key, so they are escaped as they are written.
            AppendString(e.out, std::string_view(it.key, it.len), e.html());
          } else {
            // Decimal digits need no escape and go straight between quotes.
            e.out.Put('"');
            e.out.Append(it.key, it.len);
            e.out.Put('"');
          }
        } else {
          // Text keys are encoded again from the key itself, so a failing hook reports.
          if (!EncodeKey(e, *static_cast<const K*>(it.keyp))) return false;
        }
        e.out.Put(':');
        if (!codec<V>::encode(e, v)) return false;
      }
      return true;
    });
  }
}

// The map's entry for key, made when missing, and whether it was made. Objects usually
// list their keys in ascending order, so an ordered map is given its end as the hint:
// one comparison with the last key, and a search of the tree only when that fails.
template <class M, class K, class... V>
std::pair<typename M::iterator, bool> Slot(M& m, const K& key, V&&... value) {
  // Ordered maps have key_comp; emplace_hint returns only an iterator, so whether a node was made
  // is read off the size change.
  if constexpr (requires { m.key_comp(); }) {
    const std::size_t before = m.size();
    auto it = m.emplace_hint(m.end(), std::piecewise_construct, std::forward_as_tuple(key),
                             std::forward_as_tuple(std::forward<V>(value)...));
    // With keys arriving as a, b, c, each hint at end is right and costs a single comparison.
    return {it, m.size() != before};
  } else if constexpr (std::is_same_v<K, std::string_view>) {
    // A string_view key is turned into the map's key type for try_emplace.
    return m.try_emplace(typename M::key_type(key), std::forward<V>(value)...);
  } else {
    // try_emplace makes the value only when the key is absent, leaving an existing entry
    // untouched.
    return m.try_emplace(key, std::forward<V>(value)...);
  }
}

// Maps of text to text take each value as decoded text and make it in the map's node.
template <class M>
inline constexpr bool kIsStringToStringMap = std::is_same_v<typename M::key_type, std::string> &&
                                             std::is_same_v<typename M::mapped_type, std::string>;

template <class M>
inline bool DecodeMapMembers(Dec& d, std::string_view& in, M& m) {
  using K = typename M::key_type;
  using V = typename M::mapped_type;
  // A map whose keys have no text form cannot take any object, so the value is reported as a type
  // mismatch.
  if constexpr (kKeyKind<K> == 0) {
    return ValueTypeError(d, in, TypeText<M>());
  } else {
    // null empties the map; an object adds to the existing entries instead of replacing them.
    if (IsNull(in)) {
      m.clear();
      in.remove_prefix(4);
      return true;
    }
    if (in.size() < 2 || in[0] != '{') return InputError(d, in, TypeText<M>());
    if (!Enter(d, in)) return false;
    std::string_view start = in;
    // key and keyText live across members so the failure path can name the key that failed.
    K key{};
    std::string_view keyText;  // a text key as decoded
    auto readKey = [&](std::string_view& in) {
      if constexpr (kKeyKind<K> == 1) {
        // A text key that needs no decoding is taken from the input as it stands.
        std::size_t plain;
        // When PlainString accepts the key, keyText views the input itself and no std::string is
        // made.
        if (in.size() >= 2 && in[0] == '"' && PlainString(d, in, &keyText, &plain)) return true;
        key.clear();
        if (!DecodeKey(d, in, key)) return false;
        // Otherwise keyText views key, which stays alive until the next member's key is read.
        keyText = key;
        return true;
      } else {
        // Reset for each member, so a null text key does not reuse the previous key's value.
        key = K{};
        return DecodeKey(d, in, key);
      }
    };
    auto decodeValue = [&](std::string_view& in) {
      if constexpr (kIsStringToStringMap<M>) {
        // The value first, then the node made with it: a null value stores the empty text.
        std::string_view value;
        if (!DecodeStringView(d, in, &value)) return false;
        // A repeated key overwrites the earlier value, so the last one wins.
        auto [it, inserted] = Slot(m, keyText, value);
        if (!inserted) it->second.assign(value);
        return true;
      } else {
        auto [it, inserted] = [&] {
          if constexpr (kKeyKind<K> == 1) {
            return Slot(m, keyText);
          } else {
            return Slot(m, key);
          }
        }();
        bool ok;
        if (inserted) {
          // A new entry is decoded in place and erased when it fails, so no half-made entry
          // remains.
          ok = codec<V>::decode(d, in, it->second);
          if (!ok) m.erase(it);
        } else {
          // An existing entry is decoded into a copy and replaced only on success, so a failing
          // member keeps the old value.
          V tmp{};
          ok = codec<V>::decode(d, in, tmp);
          if (ok) it->second = std::move(tmp);
        }
        return ok;
      }
    };
    auto member = [&](std::string_view& in) {
      if (decodeValue(in)) return true;
      // The nesting level is left before the error is built; the failing key becomes the path.
      Leave(d);
      std::string path;
      if constexpr (kKeyKind<K> == 1) {
        path = std::string(keyText);
      } else {
        path = KeyPathText(key);
      }
      if constexpr (kIsSpecialisedMap<M>) {
        return ContainerFailure(d, start, in, TypeText<M>(), path);
      } else {
        return MapFailure(d, start, in, TypeText<K>(), TypeText<V>(), path);
      }
    };
    // DecodeMembers drives the member loop, calling readKey and then member for each key.
    return DecodeMembers(d, in, readKey, member);
  }
}

// A map of text to text is decoded with every step inlined: its loop is most of a large
// reply's decoding, and in a large unit the compiler stops short of that on its own.
template <class M>
[[gnu::flatten]] bool DecodeTextMap(Dec& d, std::string_view& in, M& m) {
  return DecodeMapMembers(d, in, m);
}

template <class M>
bool DecodeMap(Dec& d, std::string_view& in, M& m) {
  if constexpr (kIsStringToStringMap<M>) {
    return DecodeTextMap(d, in, m);
  } else {
    return DecodeMapMembers(d, in, m);
  }
}

template <class L>
bool EncodeList(Enc& e, const L& l) {
  using E = typename L::value_type;
  return EncodeContainer(e, '[', ']', [&] {
    bool first = true;
    for (const auto& x : l) {
      if (!first) e.out.Put(',');
      first = false;
      // Elements of std::vector<bool> are proxies, so they are converted and written directly.
      if constexpr (std::is_same_v<E, bool>) {
        if (static_cast<bool>(x)) {
          e.out.Literal("true");
        } else {
          e.out.Literal("false");
        }
      } else if (!codec<E>::encode(e, x)) {
        return false;
      }
    }
    return true;
  });
}

template <class L>
bool DecodeVector(Dec& d, std::string_view& in, L& l) {
  using E = typename L::value_type;
  // null empties the list.
  if (IsNull(in)) {
    l.clear();
    in.remove_prefix(4);
    return true;
  }
  if (in.size() < 2 || in[0] != '[') return InputError(d, in, TypeText<L>());
  if (!Enter(d, in)) return false;
  std::string_view start = in;
  in.remove_prefix(1);
  // Cleared after the '[' check, so a list replaces the old contents entirely.
  l.clear();
  for (bool first = true;; first = false) {
    // A nonzero result ends the list: positive for success, otherwise failure.
    int r = NextElement(d, in, first);
    if (r != 0) {
      Leave(d);
      return r > 0;
    }
    // Growth is doubled by hand from 10 elements: capacities 10, 20, 40 and so on.
    if (l.size() == l.capacity()) l.reserve(l.capacity() == 0 ? 10 : 2 * l.capacity());
    bool ok;
    if constexpr (std::is_same_v<E, bool>) {
      bool b = false;
      ok = DecodeBool(d, in, b);
      // The bool is added even when it failed, so l.size() - 1 still names its index.
      l.push_back(b);
    } else if constexpr (std::is_same_v<E, std::string>) {
      // Made from the decoded text (empty for null, or when the element fails).
      std::string_view text;
      ok = DecodeStringView(d, in, &text);
      l.emplace_back(text);
    } else {
      // The element is added before decoding, so when the third element fails the size is 3 and
      // the path is "2".
      l.emplace_back();
      ok = codec<E>::decode(d, in, l.back());
    }
    if (!ok) {
      Leave(d);
      return ContainerFailure(d, start, in, TypeText<L>(), std::to_string(l.size() - 1));
    }
  }
}

template <class A>
bool DecodeArray(Dec& d, std::string_view& in, A& a) {
  using E = typename A::value_type;
  constexpr std::size_t n = std::tuple_size_v<A>;
  // null leaves a fixed-size array unchanged.
  if (IsNull(in)) {
    in.remove_prefix(4);
    return true;
  }
  if (in.size() < 2 || in[0] != '[') return InputError(d, in, TypeText<A>());
  if (!Enter(d, in)) return false;
  std::string_view start = in;
  in.remove_prefix(1);
  // When the input has fewer than n elements, the remaining ones keep their old values.
  for (std::size_t i = 0; i < n; ++i) {
    int r = NextElement(d, in, i == 0);
    if (r != 0) {
      Leave(d);
      return r > 0;
    }
    if (!codec<E>::decode(d, in, a[i])) {
      Leave(d);
      return ContainerFailure(d, start, in, TypeText<A>(), std::to_string(i));
    }
  }
  // Input elements beyond n are handed to SkipRemainingElements.
  return SkipRemainingElements(d, in);
}

// Pointers are followed without a check until a path holds many of them; only then are
// the addresses on the path kept, so that a cycle fails rather than recursing forever.
template <class P>
bool EncodePointer(Enc& e, const P& p) {
  using E = std::remove_const_t<typename PointerTraits<P>::element>;
  if (!p) {
    e.out.Literal("null");
    return true;
  }
  // An optional holds its value inline and cannot lead back to itself, so no depth is tracked.
  if constexpr (std::is_same_v<P, std::optional<typename PointerTraits<P>::element>>) {
    return codec<E>::encode(e, *p);
  } else {
    // The depth is raised on every path through here and lowered on every return.
    if (++e.ptrDepth < Enc::kStartDetectingCyclesAfter) {
      bool ok = codec<E>::encode(e, *p);
      --e.ptrDepth;
      return ok;
    }
    const void* addr = &*p;
    // The address set is only made once the depth threshold is reached.
    if (!e.ptrSeen) e.ptrSeen = std::make_unique<std::unordered_set<const void*>>();
    // An address already on the path means a cycle: the encoding fails instead of recursing.
    if (!e.ptrSeen->insert(addr).second) {
      --e.ptrDepth;
      return e.Fail(CycleError(TypeText<E>()));
    }
    bool ok = codec<E>::encode(e, *p);
    // Removed on the way out, so the same object reached twice side by side is not taken for a
    // cycle.
    e.ptrSeen->erase(addr);
    --e.ptrDepth;
    return ok;
  }
}

template <class P>
bool DecodePointer(Dec& d, std::string_view& in, P& p) {
  using E = typename PointerTraits<P>::element;
  // A pointer to const cannot be written through, so any value is a type mismatch.
  if constexpr (std::is_const_v<E>) {
    return ValueTypeError(d, in, TypeText<P>());
  } else {
    if (IsNull(in)) {
      if constexpr (kIsPointer<E>) {
        if (p && *p) return codec<E>::decode(d, in, *p);  // only the innermost pointer becomes null
      }
      if constexpr (PointerTraits<P>::owning) {
        p.reset();
      } else {
        // A raw pointer is only set to null; what it pointed to is neither freed nor changed.
        p = nullptr;
      }
      in.remove_prefix(4);
      return true;
    }
    if (!p) {
      // A null raw pointer cannot be given a target, since the decoder never allocates.
      if constexpr (!PointerTraits<P>::owning) {
        return ValueTypeError(d, in, TypeText<P>());
      }
      PointerTraits<P>::Make(p);
    }
    return codec<E>::decode(d, in, *p);
  }
}

template <class T>
bool EncodeJSONHook(Enc& e, const T& v) {
  Scratch s;
  if (base::Error err = v.MarshalJSON(s.get())) return e.Fail(err);
  // The hook's output is checked and appended by AppendJSONHookOutput, which gets the type text
  // for its errors.
  return AppendJSONHookOutput(e, *s.get(), TypeText<T>());
}

template <class T>
bool EncodeTextHook(Enc& e, const T& v) {
  Scratch s;
  if (base::Error err = v.MarshalText(s.get())) return e.Fail(err);
  // A text hook's output always becomes a quoted, escaped JSON string.
  AppendString(e.out, *s.get(), e.html());
  return true;
}

template <class T>
bool DecodeJSONHook(Dec& d, std::string_view& in, T& v) {
  std::string_view value;
  // JSONHookInput gives the hook the raw JSON text of the value.
  if (!JSONHookInput(d, in, &value)) return false;
  if (base::Error err = v.UnmarshalJSON(value)) return d.Fail(err);
  return true;
}

template <class T>
bool DecodeTextHook(Dec& d, std::string_view& in, T& v) {
  Scratch content;
  bool isNull = false;
  // The error type text names a pointer to T.
  if (!TextHookInput(d, in, content.get(), &isNull, "*" + TypeText<T>())) return false;
  // null does not call the hook, so the value keeps what it held.
  if (isNull) return true;
  if (base::Error err = v.UnmarshalText(*content.get())) return d.Fail(err);
  return true;
}

// The codec of T: the first case that fits, in the order of this file's opening comment.
template <class T>
struct codec {
  static bool encode(Enc& e, const T& v) {
    if constexpr (std::is_same_v<T, std::nullptr_t> || std::is_same_v<T, std::monostate>) {
      e.out.Literal("null");
      return true;
    } else if constexpr (std::is_same_v<T, Number>) {
      return AppendNumber(e, v);
    } else if constexpr (kIsBytes<T>) {
      // Both byte list types are read as unsigned bytes.
      AppendBytes(e.out, reinterpret_cast<const unsigned char*>(v.data()), v.size());
      return true;
    } else if constexpr (std::is_same_v<T, std::chrono::nanoseconds>) {
      AppendDuration(e.out, v);
      return true;
    } else if constexpr (std::is_same_v<T, base::Time>) {
      AppendTime(e.out, v);
      return true;
    } else if constexpr (std::is_same_v<T, Value>) {
      return EncodeValue(e, v);
    } else if constexpr (std::is_same_v<T, RawMessage>) {
      return AppendRawMessage(e, v);
    } else if constexpr (kHasJSONEncodeHook<T>) {
      return EncodeJSONHook(e, v);
    } else if constexpr (kHasTextEncodeHook<T>) {
      return EncodeTextHook(e, v);
    } else if constexpr (std::is_same_v<T, bool>) {
      if (v) {
        e.out.Literal("true");
      } else {
        e.out.Literal("false");
      }
      return true;
    } else if constexpr (std::is_enum_v<T>) {
      return codec<std::underlying_type_t<T>>::encode(e, static_cast<std::underlying_type_t<T>>(v));
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
      AppendInt(e.out, v);
      return true;
    } else if constexpr (std::is_integral_v<T>) {
      AppendUint(e.out, v);
      return true;
    } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
      // The bit size sets the precision the float is formatted with.
      return AppendFloat(e, v, sizeof(T) == 4 ? 32 : 64);
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
      AppendString(e.out, v, e.html());
      return true;
    } else if constexpr (IsVector<T>::value) {
      return EncodeList(e, v);
    } else if constexpr (IsStdArray<T>::value) {
      return EncodeList(e, v);
    } else if constexpr (IsMap<T>::value) {
      return EncodeMap(e, v);
    } else if constexpr (kIsPointer<T>) {
      return EncodePointer(e, v);
    } else if constexpr (refl::Described<T>) {
      return EncodeStruct(e, TableOf<T>(), &v);
    } else {
      return e.Fail(UnsupportedType(TypeText<T>()));
    }
  }

  static bool decode(Dec& d, std::string_view& in, T& v) {
    if constexpr (std::is_same_v<T, std::nullptr_t> || std::is_same_v<T, std::monostate>) {
      if (IsNull(in)) {
        in.remove_prefix(4);
        return true;
      }
      // Nothing but null fits these types; the error names the type as nil.
      return InputError(d, in, "nil");
    } else if constexpr (std::is_same_v<T, Number>) {
      return DecodeNumber(d, in, v);
    } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
      return DecodeBytes(d, in, v);
    } else if constexpr (std::is_same_v<T, std::vector<char>>) {
      // The existing bytes are copied in first, so whatever DecodeBytes leaves in place survives
      // the copy back.
      std::vector<std::uint8_t> tmp(v.begin(), v.end());
      if (!DecodeBytes(d, in, tmp)) return false;
      v.assign(tmp.begin(), tmp.end());
      return true;
    } else if constexpr (std::is_same_v<T, std::chrono::nanoseconds>) {
      return DecodeDuration(d, in, v);
    } else if constexpr (std::is_same_v<T, base::Time>) {
      return DecodeTime(d, in, v);
    } else if constexpr (std::is_same_v<T, Value>) {
      return DecodeValue(d, in, v);
    } else if constexpr (std::is_same_v<T, RawMessage>) {
      return DecodeRawMessage(d, in, v);
    } else if constexpr (kHasJSONDecodeHook<T>) {
      return DecodeJSONHook(d, in, v);
    } else if constexpr (kHasTextDecodeHook<T>) {
      return DecodeTextHook(d, in, v);
    } else if constexpr (std::is_same_v<T, bool>) {
      return DecodeBool(d, in, v);
    } else if constexpr (std::is_enum_v<T>) {
      using U = std::underlying_type_t<T>;
      // Decoded through the underlying integer, starting from v's current value, so a failure
      // leaves v unchanged.
      U u = static_cast<U>(v);
      if (!DecodeInteger(d, in, u, &TypeText<U>)) return false;
      v = static_cast<T>(u);
      return true;
    } else if constexpr (std::is_integral_v<T>) {
      return DecodeInteger(d, in, v, &TypeText<T>);
    } else if constexpr (std::is_same_v<T, float>) {
      double x;
      if (IsNull(in)) {
        in.remove_prefix(4);
        return true;
      }
      // Parsed as a double with 32-bit range and precision, then narrowed.
      if (!DecodeFloat(d, in, x, 32, TypeText<T>())) return false;
      v = static_cast<float>(x);
      return true;
    } else if constexpr (std::is_same_v<T, double>) {
      if (IsNull(in)) {
        in.remove_prefix(4);
        return true;
      }
      return DecodeFloat(d, in, v, 64, TypeText<T>());
    } else if constexpr (std::is_same_v<T, std::string>) {
      // null leaves the text unchanged rather than emptying it.
      if (IsNull(in)) {
        in.remove_prefix(4);
        return true;
      }
      return DecodeString(d, in, v);
    } else if constexpr (IsVector<T>::value) {
      return DecodeVector(d, in, v);
    } else if constexpr (IsStdArray<T>::value) {
      return DecodeArray(d, in, v);
    } else if constexpr (IsMap<T>::value) {
      return DecodeMap(d, in, v);
    } else if constexpr (kIsPointer<T>) {
      return DecodePointer(d, in, v);
    } else if constexpr (refl::Described<T>) {
      return DecodeRecord(d, in, v);
    } else {
      // A type with no case of its own takes no JSON value.
      return ValueTypeError(d, in, TypeText<T>());
    }
  }
};

}  // namespace encoding::json::internal
