// Equality and merging of records, member by member, with the wire's meaning: two
// records are equal when their members are, and merging gives what decoding the
// source's encoding into the destination would give.
#pragma once

#include <concepts>
#include <cstddef>
#include <memory>

#include "base/attributes.h"
#include "base/traits.h"
#include "encoding/proto/fields.h"
#include "encoding/proto/internal/common.h"
#include "encoding/proto/internal/scalar.h"

namespace encoding::proto::internal {

template <Record T>
bool EqualRecords(const T& a, const T& b);

template <class V>
bool EqualCustom(const V& a, const V& b) {
  if constexpr (requires {
                  { a.Equal(b) } -> std::convertible_to<bool>;
                }) {
    return a.Equal(b);
  } else {
    return a == b;
  }
}

template <class V, class Eq>
bool EqualLists(const V& a, const V& b, Eq eq) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); i++) {
    if (!eq(a[i], b[i])) return false;
  }
  return true;
}

template <Record T, std::size_t I>
bool FieldEqual(const T& x, const T& y) {
  constexpr Kind kind = kKind<T, I>;
  using M = MemberOf<T, I>;
  const auto& a = FieldOf<T, I>::get(x);
  const auto& b = FieldOf<T, I>::get(y);
  if constexpr (kind == Kind::kScalar) {
    return ScalarOf<M>::Get(a) == ScalarOf<M>::Get(b);  // numeric: NaN never equal, -0 == 0
  } else if constexpr (kind == Kind::kOptionalScalar) {
    using S = ScalarOf<typename M::value_type>;
    return a.has_value() == b.has_value() && (!a || S::Get(*a) == S::Get(*b));
  } else if constexpr (kind == Kind::kString || kind == Kind::kBytes || kind == Kind::kRepeatedString) {
    return a == b;
  } else if constexpr (kind == Kind::kCustom) {
    return EqualCustom(a, b);
  } else if constexpr (kind == Kind::kMessage) {
    return EqualRecords(a, b);
  } else if constexpr (kind == Kind::kNullable) {
    return !a || !b ? !a && !b : EqualRecords(*a, *b);
  } else if constexpr (kind == Kind::kRepeatedMessage) {
    return EqualLists(a, b, [](const auto& p, const auto& q) { return EqualRecords(p, q); });
  } else if constexpr (kind == Kind::kRepeatedCustom) {
    return EqualLists(a, b, [](const auto& p, const auto& q) { return EqualCustom(p, q); });
  } else if constexpr (kind == Kind::kMap) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a) {
      auto it = b.find(key);
      if (it == b.end() || !EqualRecords(value, it->second)) return false;
    }
    return true;
  }
}

template <Record T, std::size_t... I>
TV_ALWAYS_INLINE bool EqualFields(const T& a, const T& b, std::index_sequence<I...>) {
  return (FieldEqual<T, I>(a, b) && ...);
}

// Two tree levels by their fields and their number of children.
template <TreeRecord T>
bool EqualLevels(const T& x, const T& y) {
  constexpr std::size_t R = kTreeField<T>;
  return ChildrenOf(x).size() == ChildrenOf(y).size() && EqualFields(x, y, IndexRange<0, R>{}) &&
         EqualFields(x, y, IndexRange<R + 1, kFieldCount<T>>{});
}

// Two trees level by level: each pair of levels by EqualLevels, then their children
// pair by pair.
template <TreeRecord T>
bool EqualTrees(const T& a, const T& b) {
  struct Frame {
    const T* a;
    const T* b;
    std::size_t next;
  };
  if (!EqualLevels(a, b)) return false;
  WalkStack<Frame> stack;
  stack.push({&a, &b, 0});
  while (!stack.empty()) {
    Frame& f = stack.top();
    if (f.next == ChildrenOf(*f.a).size()) {
      stack.pop();
      continue;
    }
    const T& x = ChildrenOf(*f.a)[f.next];
    const T& y = ChildrenOf(*f.b)[f.next];
    f.next++;
    if (!EqualLevels(x, y)) return false;
    stack.push({&x, &y, 0});
  }
  return true;
}

template <Record T>
bool EqualRecords(const T& a, const T& b) {
  if constexpr (TreeRecord<T>) {
    return EqualTrees(a, b);
  } else {
    return EqualFields(a, b, std::make_index_sequence<kFieldCount<T>>{});
  }
}

template <Record T>
void MergeRecords(T& dst, const T& src);

// Merging gives what decoding src's encoding into dst gives: written scalars, texts and
// custom values replace, messages merge, lists grow, map entries replace.
template <Record T, std::size_t I>
void FieldMerge(T& x, const T& y) {
  constexpr Kind kind = kKind<T, I>;
  using M = MemberOf<T, I>;
  auto& d = FieldOf<T, I>::get(x);
  const auto& s = FieldOf<T, I>::get(y);
  if constexpr (kind == Kind::kScalar) {
    if (NotZero(ScalarOf<M>::Get(s))) d = s;
  } else if constexpr (kind == Kind::kOptionalScalar) {
    if (s) d = s;
  } else if constexpr (kind == Kind::kString || kind == Kind::kBytes) {
    if (!s.empty()) d = s;
  } else if constexpr (kind == Kind::kCustom) {
    d = s;
  } else if constexpr (kind == Kind::kMessage) {
    MergeRecords(d, s);
  } else if constexpr (kind == Kind::kNullable) {
    if (s) {
      if (!d) {
        if constexpr (base::IsOptional<M>::value) {
          d.emplace();
        } else {
          d = std::make_unique<typename NullableOf<M>::type>();
        }
      }
      MergeRecords(*d, *s);
    }
  } else if constexpr (kind == Kind::kRepeatedMessage) {
    // Merging into a fresh element copies, also records that cannot be copied.
    d.reserve(d.size() + s.size());
    for (const auto& e : s) MergeRecords(d.emplace_back(), e);
  } else if constexpr (kind == Kind::kRepeatedCustom || kind == Kind::kRepeatedString) {
    d.insert(d.end(), s.begin(), s.end());
  } else if constexpr (kind == Kind::kMap) {
    for (const auto& [key, value] : s) {
      auto& slot = d[key];
      slot = typename M::mapped_type{};
      MergeRecords(slot, value);
    }
  }
}

template <Record T, std::size_t... I>
TV_ALWAYS_INLINE void MergeFields(T& dst, const T& src, std::index_sequence<I...>) {
  (FieldMerge<T, I>(dst, src), ...);
}

// Merges src's own fields into dst and gives dst a fresh child for each of src's; the
// index of the first of them.
template <TreeRecord T>
std::size_t MergeLevel(T& dst, const T& src) {
  constexpr std::size_t R = kTreeField<T>;
  MergeFields(dst, src, IndexRange<0, R>{});
  MergeFields(dst, src, IndexRange<R + 1, kFieldCount<T>>{});
  auto& kids = ChildrenOf(dst);
  std::size_t first = kids.size();
  kids.reserve(first + ChildrenOf(src).size());
  for (std::size_t i = 0; i < ChildrenOf(src).size(); i++) kids.emplace_back();
  return first;
}

// A tree level by level: src's children are merged into fresh children appended to
// dst's, as decoding src's encoding into dst would give. A level's children are all
// made before any of them is filled, so the levels on the stack do not move.
template <TreeRecord T>
void MergeTrees(T& dst, const T& src) {
  struct Frame {
    T* dst;
    const T* src;
    std::size_t first;  // dst's child that src's first one merges into
    std::size_t next;
  };
  WalkStack<Frame> stack;
  stack.push({&dst, &src, MergeLevel(dst, src), 0});
  while (!stack.empty()) {
    Frame& f = stack.top();
    if (f.next == ChildrenOf(*f.src).size()) {
      stack.pop();
      continue;
    }
    T& d = ChildrenOf(*f.dst)[f.first + f.next];
    const T& s = ChildrenOf(*f.src)[f.next];
    f.next++;
    stack.push({&d, &s, MergeLevel(d, s), 0});
  }
}

template <Record T>
void MergeRecords(T& dst, const T& src) {
  if constexpr (TreeRecord<T>) {
    MergeTrees(dst, src);
  } else {
    MergeFields(dst, src, std::make_index_sequence<kFieldCount<T>>{});
  }
}

}  // namespace encoding::proto::internal
