// What the engine's per-field templates share: a record's package, fields and members
// by index, the keys of its fields, walks over its field indexes, and the tree walk's
// pieces (a record's field of children and the stack of open levels). Everything here
// is derived at compile time from a record's field table (fields.h). These headers are
// the engine's own; its entry points are in message.h.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/attributes.h"
#include "base/coding.h"
#include "encoding/proto/fields.h"
#include "encoding/proto/wire.h"

namespace encoding::proto::internal {

template <Record T>
using PackageOf = typename std::decay_t<decltype(kDesc<T>)>::package;

template <Record T, std::size_t I>
using FieldOf = std::decay_t<decltype(kField<T, I>)>;

template <Record T, std::size_t I>
using MemberOf = typename FieldOf<T, I>::type;

template <Record T, std::size_t I>
inline constexpr std::uint64_t kKey = MakeKey(kField<T, I>.number, kWireType<T, I>);

template <std::uint64_t Key>
inline constexpr int kKeyLength = base::coding::VarintLength(Key);

template <std::uint64_t Key>
inline std::uint8_t* PutKeyBefore(std::uint8_t* pos) {
  if constexpr (Key < 0x80) {
    *--pos = static_cast<std::uint8_t>(Key);
    return pos;
  } else {
    return base::coding::PutVarintBefore(pos, Key);
  }
}

template <Record T, std::size_t... I, class Fn>
constexpr void ForEachIndex(std::index_sequence<I...>, Fn&& fn) {
  (fn(std::integral_constant<std::size_t, I>{}), ...);
}
template <Record T, class Fn>
constexpr void ForEachField(Fn&& fn) {
  ForEachIndex<T>(std::make_index_sequence<kFieldCount<T>>{}, fn);
}

template <std::size_t Offset, std::size_t... I>
constexpr std::index_sequence<(Offset + I)...> ShiftIndexes(std::index_sequence<I...>) {
  return {};
}
// The indexes B, B+1, ..., E-1.
template <std::size_t B, std::size_t E>
using IndexRange = decltype(ShiftIndexes<B>(std::make_index_sequence<E - B>{}));

// Trees: a record that lists records of its own type in one of its fields (a job node's
// children). Such a list can be nested as deep as memory allows, so the engine walks it
// with an explicit stack of levels rather than one call per level; every other field
// nests only as deep as the schema's types do.
template <Record T, std::size_t... I>
constexpr std::size_t TreeFieldIndex(std::index_sequence<I...>) {
  std::size_t index = sizeof...(I);
  int count = 0;
  ((kKind<T, I> == Kind::kRepeatedMessage && std::is_same_v<typename VectorOf<MemberOf<T, I>>::type, T>
        ? (index = I, ++count)
        : 0),
   ...);
  return count > 1 ? sizeof...(I) + 1 : index;
}

// The index of T's field of children, kFieldCount<T> when T is no tree.
template <Record T>
inline constexpr std::size_t kTreeField = TreeFieldIndex<T>(std::make_index_sequence<kFieldCount<T>>{});

template <class T>
concept TreeRecord = Record<T> && kTreeField<T> < kFieldCount<T>;

template <Record T>
TV_ALWAYS_INLINE const auto& ChildrenOf(const T& m) {
  return FieldOf<T, kTreeField<T>>::get(m);
}
template <Record T>
TV_ALWAYS_INLINE auto& ChildrenOf(T& m) {
  return FieldOf<T, kTreeField<T>>::get(m);
}

// The levels of a tree walk still open, the innermost on top. The first levels live in
// the stack itself, so walking a shallow tree allocates nothing.
template <class Frame>
class WalkStack {
 public:
  WalkStack() = default;
  WalkStack(const WalkStack&) = delete;
  WalkStack& operator=(const WalkStack&) = delete;

  bool empty() const { return n_ == 0; }
  Frame& top() { return data_[n_ - 1]; }
  void push(const Frame& f) {
    if (n_ == cap_) [[unlikely]]
      Grow();
    data_[n_++] = f;
  }
  void pop() { --n_; }

 private:
  static constexpr std::size_t kInline = 16;

  void Grow() {
    std::vector<Frame> bigger(cap_ * 2);
    std::copy_n(data_, n_, bigger.data());
    spill_ = std::move(bigger);
    data_ = spill_.data();
    cap_ = spill_.size();
  }

  Frame inline_[kInline];
  std::vector<Frame> spill_;
  Frame* data_ = inline_;
  std::size_t n_ = 0;
  std::size_t cap_ = kInline;
};

// The schema type of a map key: text, or the scalar type its C++ type says.
template <class K>
constexpr Type MapKeyType() {
  if constexpr (std::is_same_v<K, std::string>) {
    return Type::kString;
  } else {
    return DefaultScalarType<K>();
  }
}

}  // namespace encoding::proto::internal
