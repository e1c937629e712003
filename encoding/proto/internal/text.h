// The text form of a record: its written fields in the protocol-buffer text format, on
// one line, each followed by a space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/attributes.h"
#include "encoding/proto/enums.h"
#include "encoding/proto/fields.h"
#include "encoding/proto/internal/common.h"
#include "encoding/proto/internal/scalar.h"
#include "encoding/proto/internal/size.h"
#include "encoding/proto/text.h"

namespace encoding::proto::internal {

// Declared ahead for map values, nested records and tree levels, which print through it
// recursively.
template <Record T>
void AppendRecordText(std::string& out, const T& m);

template <class V>
void AppendCustomText(std::string& out, const V& v) {
  // Encodes the custom value into a buffer of exactly its reported size and prints those bytes
  // quoted.
  std::vector<std::uint8_t> b(CustomSize(v));
  if (auto r = v.MarshalTo(std::span<std::uint8_t>(b)); r.err) {
    // On failure the error text goes in place of the value, so the line stays readable and the
    // rest of the fields still print.
    out.append("<error: ").append(r.err.Text()).append(">");
    return;
  }
  AppendQuotedBytes(out, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

template <Type t, class Raw>
void AppendScalarText(std::string& out, Raw r) {
  if constexpr (t == Type::kDouble) {
    AppendDoubleText(out, static_cast<double>(r));
  } else if constexpr (t == Type::kFloat) {
    AppendFloatText(out, static_cast<float>(r));
  } else if constexpr (t == Type::kBool) {
    out.append(r ? "true" : "false");
  } else if constexpr (std::is_enum_v<Raw>) {
    AppendEnumText(out, r);
  } else if constexpr (t == Type::kFixed64 || t == Type::kUint64 || t == Type::kFixed32 || t == Type::kUint32) {
    // Unsigned schema types print as the unsigned value of their width.
    using U = std::conditional_t<WireTypeOf(t) == kWireFixed32 || t == Type::kUint32, std::uint32_t, std::uint64_t>;
    out.append(std::to_string(static_cast<U>(r)));
  } else if constexpr (t == Type::kInt32 || t == Type::kSint32 || t == Type::kSfixed32) {
    // Signed types widen to int64, so sint32 -5 prints "-5".
    out.append(std::to_string(static_cast<std::int64_t>(r)));
  } else {
    out.append(std::to_string(static_cast<std::int64_t>(r)));
  }
}

template <class Map>
void AppendMapEntryText(std::string& out, std::string_view name, const typename Map::key_type& key,
                        const typename Map::mapped_type& value) {
  constexpr Type keyType = MapKeyType<typename Map::key_type>();
  // The key is always printed and the value always nested, even when empty: key 0 with an empty
  // value gives "name { key: 0 value { } } ".
  out.append(name).append(" { key: ");
  if constexpr (keyType == Type::kString) {
    AppendQuotedBytes(out, key);
  } else {
    AppendScalarText<keyType>(out, key);
  }
  out.append(" value { ");
  AppendRecordText(out, value);
  out.append("} } ");
}

inline void AppendNamedBytes(std::string& out, std::string_view name, std::string_view bytes) {
  // Each named piece ends in a space; String drops only the last one.
  out.append(name).append(": ");
  AppendQuotedBytes(out, bytes);
  out.push_back(' ');
}

template <class V>
void AppendNamedCustom(std::string& out, std::string_view name, const V& v) {
  out.append(name).append(": ");
  AppendCustomText(out, v);
  out.push_back(' ');
}

template <Type t, class Raw>
void AppendNamedScalar(std::string& out, std::string_view name, Raw raw) {
  out.append(name).append(": ");
  AppendScalarText<t>(out, raw);
  out.push_back(' ');
}

template <Record R>
TV_ALWAYS_INLINE void AppendNamedRecord(std::string& out, std::string_view name, const R& r) {
  out.append(name).append(" { ");
  AppendRecordText(out, r);
  out.append("} ");
}

template <Record T, std::size_t I>
void FieldText(std::string& out, const T& m) {
  constexpr Kind kind = kKind<T, I>;
  constexpr Type type = kSchemaType<T, I>;
  constexpr std::string_view name = kField<T, I>.name;
  using M = MemberOf<T, I>;
  const auto& v = FieldOf<T, I>::get(m);
  if constexpr (kind == Kind::kScalar) {
    // Follows the size rule: zero values are skipped, so the text shows exactly the written
    // fields.
    if (NotZero(ScalarOf<M>::Get(v))) AppendNamedScalar<type>(out, name, ScalarOf<M>::Get(v));
  } else if constexpr (kind == Kind::kOptionalScalar) {
    // A set optional prints even at zero, matching how it is measured.
    if (v) AppendNamedScalar<type>(out, name, ScalarOf<typename M::value_type>::Get(*v));
  } else if constexpr (kind == Kind::kString) {
    if (!v.empty()) AppendNamedBytes(out, name, v);
  } else if constexpr (kind == Kind::kBytes) {
    if (!v.empty()) AppendNamedBytes(out, name, std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
  } else if constexpr (kind == Kind::kCustom) {
    // Custom values and plain messages always print, an empty message as "name { } ".
    AppendNamedCustom(out, name, v);
  } else if constexpr (kind == Kind::kMessage) {
    AppendNamedRecord(out, name, v);
  } else if constexpr (kind == Kind::kNullable) {
    if (v) AppendNamedRecord(out, name, *v);
  } else if constexpr (kind == Kind::kRepeatedMessage) {
    for (std::size_t i = 0; i < v.size(); i++) AppendNamedRecord(out, name, v[i]);
  } else if constexpr (kind == Kind::kRepeatedCustom) {
    for (const auto& e : v) AppendNamedCustom(out, name, e);
  } else if constexpr (kind == Kind::kRepeatedString) {
    for (const auto& e : v) AppendNamedBytes(out, name, e);
  } else if constexpr (kind == Kind::kMap) {
    for (const auto& [key, value] : v) AppendMapEntryText<M>(out, name, key, value);
  }
}

template <Record T, std::size_t... I>
TV_ALWAYS_INLINE void TextFields(std::string& out, const T& m, std::index_sequence<I...>) {
  (FieldText<T, I>(out, m), ...);
}

// A tree as the nested calls would write it: a level's fields before its children,
// each child as "name { ... } ", then its fields after them.
template <TreeRecord T>
void AppendTreeText(std::string& out, const T& root) {
  constexpr std::size_t R = kTreeField<T>;
  constexpr std::string_view name = kField<T, R>.name;
  struct Frame {
    const T* node;
    std::size_t next;
  };
  WalkStack<Frame> stack;
  // The root's opening "name { " is the caller's; here only its fields before the children are
  // written.
  TextFields(out, root, IndexRange<0, R>{});
  stack.push({&root, 0});
  for (;;) {
    Frame& f = stack.top();
    const auto& kids = ChildrenOf(*f.node);
    if (f.next < kids.size()) {
      const T& kid = kids[f.next++];
      // Opens the child and writes its leading fields before pushing it, so its own children land
      // inside its braces.
      out.append(name).append(" { ");
      TextFields(out, kid, IndexRange<0, R>{});
      stack.push({&kid, 0});
      continue;
    }
    // Once all children are printed, the fields after R follow; this must come before the closing
    // brace.
    TextFields(out, *f.node, IndexRange<R + 1, kFieldCount<T>>{});
    stack.pop();
    if (stack.empty()) return;
    // Closes only non-root levels; the root returned above has no brace of its own here. For a
    // root with one leaf child this gives: root's first fields, "name { ", the child's fields, "}
    // ", then the root's later fields.
    out.append("} ");
  }
}

// Each written field as "name: value " or "name { ... } ".
template <Record T>
void AppendRecordText(std::string& out, const T& m) {
  if constexpr (TreeRecord<T>) {
    AppendTreeText(out, m);
  } else {
    TextFields(out, m, std::make_index_sequence<kFieldCount<T>>{});
  }
}

}  // namespace encoding::proto::internal
