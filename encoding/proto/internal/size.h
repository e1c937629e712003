// The length of a record's encoding, computed from its members as the encoder writes
// them: SizeOf(m) bytes is exactly the room EncodeRecord fills.
#pragma once

#include <algorithm>
#include <cstddef>

#include "base/attributes.h"
#include "base/coding.h"
#include "encoding/proto/fields.h"
#include "encoding/proto/internal/common.h"
#include "encoding/proto/internal/scalar.h"

namespace encoding::proto::internal {

// Declared ahead so that map entries, nested records and trees, sized above its definition, can
// recurse into it.
template <Record T>
std::size_t SizeOf(const T& m);

template <class V>
inline std::size_t CustomSize(const V& v) {
  // Size() is compared with an int zero, so a negative result is clamped to zero before the cast
  // and never wraps to a huge size_t.
  return static_cast<std::size_t>(std::max(v.Size(), 0));
}

template <std::size_t KeyLen>
constexpr std::size_t Delimited(std::size_t n) {
  // The key bytes, the varint of the length, then the payload: KeyLen 1 and n = 200 give 1 + 2 +
  // 200 = 203.
  return KeyLen + static_cast<std::size_t>(base::coding::VarintLength(n)) + n;
}

template <class Map>
std::size_t MapEntrySize(const typename Map::key_type& key, const typename Map::mapped_type& value) {
  constexpr Type keyType = MapKeyType<typename Map::key_type>();
  // Starts at 1 for the key field's one-byte tag; the key is counted even when it is zero or
  // empty.
  std::size_t n = 1;
  if constexpr (keyType == Type::kString) {
    n += static_cast<std::size_t>(base::coding::VarintLength(key.size())) + key.size();
  } else {
    n += ScalarSize<keyType>(key);
  }
  // The value always counts as a delimited record, even an empty one: key 0 and an empty value
  // give 1 + 1 + (1 + 1 + 0) = 4.
  return n + Delimited<1>(SizeOf(value));
}

template <Record T, std::size_t I>
std::size_t FieldSize(const T& m) {
  constexpr Kind kind = kKind<T, I>;
  constexpr Type type = kSchemaType<T, I>;
  constexpr std::size_t keyLen = kKeyLength<kKey<T, I>>;
  const auto& v = FieldOf<T, I>::get(m);
  if constexpr (kind == Kind::kScalar) {
    auto raw = ScalarOf<MemberOf<T, I>>::Get(v);
    // Only non-zero values are written, so NaN costs bytes and negative zero costs none.
    return NotZero(raw) ? keyLen + ScalarSize<type>(raw) : 0;
  } else if constexpr (kind == Kind::kOptionalScalar) {
    // Presence decides here, not the value: a set optional holding zero is still counted.
    return v ? keyLen + ScalarSize<type>(ScalarOf<typename MemberOf<T, I>::value_type>::Get(*v)) : 0;
  } else if constexpr (kind == Kind::kString || kind == Kind::kBytes) {
    return v.empty() ? 0 : Delimited<keyLen>(v.size());
  } else if constexpr (kind == Kind::kCustom) {
    // Custom values and plain messages are always written, so an empty one still costs keyLen + 1
    // bytes.
    return Delimited<keyLen>(CustomSize(v));
  } else if constexpr (kind == Kind::kMessage) {
    return Delimited<keyLen>(SizeOf(v));
  } else if constexpr (kind == Kind::kNullable) {
    return v ? Delimited<keyLen>(SizeOf(*v)) : 0;
  } else {
    std::size_t n = 0;
    if constexpr (kind == Kind::kRepeatedMessage) {
      for (const auto& e : v) n += Delimited<keyLen>(SizeOf(e));
    } else if constexpr (kind == Kind::kRepeatedCustom) {
      for (const auto& e : v) n += Delimited<keyLen>(CustomSize(e));
    } else if constexpr (kind == Kind::kRepeatedString) {
      // Unlike a singular string, each element is counted even when it is empty.
      for (const auto& e : v) n += Delimited<keyLen>(e.size());
    } else if constexpr (kind == Kind::kMap) {
      for (const auto& [key, value] : v) n += Delimited<keyLen>(MapEntrySize<MemberOf<T, I>>(key, value));
    }
    return n;
  }
}

template <Record T, std::size_t... I>
TV_ALWAYS_INLINE std::size_t SizeFields(const T& m, std::index_sequence<I...>) {
  // The fold starts at zero, so a record with no fields measures 0.
  return (std::size_t{0} + ... + FieldSize<T, I>(m));
}

// The size of a tree level's fields other than its children.
template <TreeRecord T>
std::size_t SizeOwnFields(const T& m) {
  constexpr std::size_t R = kTreeField<T>;
  // Skips index R, the children's field; SizeTree adds the children's delimited sizes itself.
  return SizeFields(m, IndexRange<0, R>{}) + SizeFields(m, IndexRange<R + 1, kFieldCount<T>>{});
}

// A tree's size, its deepest levels first: each level sums its own fields and the
// delimited sizes of its children.
template <TreeRecord T>
std::size_t SizeTree(const T& root) {
  constexpr std::size_t R = kTreeField<T>;
  constexpr std::size_t keyLen = kKeyLength<kKey<T, R>>;
  struct Frame {
    const T* node;
    std::size_t next;  // the child to measure next
    std::size_t size;  // of what was measured so far
  };
  // An explicit stack keeps the call depth fixed however deep the tree is.
  WalkStack<Frame> stack;
  stack.push({&root, 0, SizeOwnFields(root)});
  for (;;) {
    Frame& f = stack.top();
    const auto& kids = ChildrenOf(*f.node);
    if (f.next < kids.size()) {
      const T& kid = kids[f.next++];
      // A child without children is measured and added at once; only a child with children of its
      // own gets a frame.
      if (ChildrenOf(kid).empty()) {
        f.size += Delimited<keyLen>(SizeOwnFields(kid));  // a leaf needs no level of its own
      } else {
        stack.push({&kid, 0, SizeOwnFields(kid)});
      }
      continue;
    }
    // All children of this level are measured; its total becomes one delimited child of the level
    // below it on the stack.
    std::size_t n = f.size;
    stack.pop();
    // The root alone is returned without a key or a length prefix.
    if (stack.empty()) return n;
    stack.top().size += Delimited<keyLen>(n);
  }
}

template <Record T>
std::size_t SizeOf(const T& m) {
  // kTreeField equal to kFieldCount stands for "no such field"; a value above it fails to compile.
  static_assert(kTreeField<T> <= kFieldCount<T>, "proto: a record lists records of its own type in one field at most");
  if constexpr (TreeRecord<T>) {
    return SizeTree(m);
  } else {
    return SizeFields(m, std::make_index_sequence<kFieldCount<T>>{});
  }
}

}  // namespace encoding::proto::internal
