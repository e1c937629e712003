// Encoding a record back to front: EncodeRecord writes m's encoding so that it ends at
// pos and gives where it starts, the last field first, each nested record before its
// length, so that every length is known when it is written. The room in front of pos
// must be at least SizeOf(m) bytes; a custom value is held to it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "base/attributes.h"
#include "base/coding.h"
#include "base/error.h"
#include "encoding/proto/fields.h"
#include "encoding/proto/internal/common.h"
#include "encoding/proto/internal/scalar.h"
#include "encoding/proto/wire.h"

namespace encoding::proto::internal {

struct EncodeState {
  std::uint8_t* begin;  // nothing is written in front of it
  base::Error err;
};

[[gnu::cold, gnu::noinline]] inline std::uint8_t* FailEncode(EncodeState& st, base::Error err) {
  st.err = std::move(err);
  return nullptr;
}

template <bool Det, Record T>
std::uint8_t* EncodeRecord(const T& m, std::uint8_t* pos, EncodeState& st);

template <std::uint64_t Key>
inline std::uint8_t* PutBytesBefore(std::uint8_t* pos, const void* data, std::size_t n) {
  pos -= n;
  if (n != 0) std::memcpy(pos, data, n);
  pos = base::coding::PutVarintBefore(pos, n);
  return PutKeyBefore<Key>(pos);
}

template <std::uint64_t Key, bool Det, Record R>
TV_ALWAYS_INLINE std::uint8_t* PutRecordBefore(const R& r, std::uint8_t* pos, EncodeState& st) {
  std::uint8_t* end = pos;
  pos = EncodeRecord<Det>(r, pos, st);
  if (pos == nullptr) return nullptr;
  pos = base::coding::PutVarintBefore(pos, static_cast<std::uint64_t>(end - pos));
  return PutKeyBefore<Key>(pos);
}

// A custom value writes itself into exactly its Size bytes; its room is checked, so a
// type whose Size changed since it was measured cannot make the encoder write outside.
template <std::uint64_t Key, class V>
inline std::uint8_t* PutCustomBefore(const V& v, std::uint8_t* pos, EncodeState& st) {
  int size = v.Size();
  auto n = static_cast<std::size_t>(size);
  if (size < 0 || static_cast<std::size_t>(pos - st.begin) < n + base::coding::VarintLength(n) + kKeyLength<Key>) {
    return FailEncode(st, base::Errorf("proto: custom value of size {} does not fit the room measured for it", size));
  }
  pos -= n;
  if (auto r = v.MarshalTo(std::span<std::uint8_t>(pos, n)); r.err) return FailEncode(st, std::move(r.err));
  pos = base::coding::PutVarintBefore(pos, n);
  return PutKeyBefore<Key>(pos);
}

template <std::uint64_t Key, bool Det, class Map>
std::uint8_t* PutMapEntryBefore(const typename Map::key_type& key, const typename Map::mapped_type& value,
                                std::uint8_t* pos, EncodeState& st) {
  constexpr Type keyType = MapKeyType<typename Map::key_type>();
  std::uint8_t* end = pos;
  pos = PutRecordBefore<MakeKey(2, kWireBytes), Det>(value, pos, st);
  if (pos == nullptr) return nullptr;
  if constexpr (keyType == Type::kString) {
    pos = PutBytesBefore<MakeKey(1, kWireBytes)>(pos, key.data(), key.size());
  } else {
    pos = PutScalarBefore<keyType>(pos, key);
    pos = PutKeyBefore<MakeKey(1, WireTypeOf(keyType))>(pos);
  }
  pos = base::coding::PutVarintBefore(pos, static_cast<std::uint64_t>(end - pos));
  return PutKeyBefore<Key>(pos);
}

template <bool Det, Record T, std::size_t I>
std::uint8_t* EncodeField(const T& m, std::uint8_t* pos, EncodeState& st) {
  constexpr Kind kind = kKind<T, I>;
  constexpr Type type = kSchemaType<T, I>;
  constexpr std::uint64_t key = kKey<T, I>;
  const auto& v = FieldOf<T, I>::get(m);
  if constexpr (kind == Kind::kScalar) {
    auto raw = ScalarOf<MemberOf<T, I>>::Get(v);
    if (NotZero(raw)) pos = PutKeyBefore<key>(PutScalarBefore<type>(pos, raw));
    return pos;
  } else if constexpr (kind == Kind::kOptionalScalar) {
    if (v) pos = PutKeyBefore<key>(PutScalarBefore<type>(pos, ScalarOf<typename MemberOf<T, I>::value_type>::Get(*v)));
    return pos;
  } else if constexpr (kind == Kind::kString || kind == Kind::kBytes) {
    return v.empty() ? pos : PutBytesBefore<key>(pos, v.data(), v.size());
  } else if constexpr (kind == Kind::kCustom) {
    return PutCustomBefore<key>(v, pos, st);
  } else if constexpr (kind == Kind::kMessage) {
    return PutRecordBefore<key, Det>(v, pos, st);
  } else if constexpr (kind == Kind::kNullable) {
    return v ? PutRecordBefore<key, Det>(*v, pos, st) : pos;
  } else if constexpr (kind == Kind::kRepeatedMessage) {
    for (std::size_t i = v.size(); i-- > 0 && pos != nullptr;) pos = PutRecordBefore<key, Det>(v[i], pos, st);
    return pos;
  } else if constexpr (kind == Kind::kRepeatedCustom) {
    for (std::size_t i = v.size(); i-- > 0 && pos != nullptr;) pos = PutCustomBefore<key>(v[i], pos, st);
    return pos;
  } else if constexpr (kind == Kind::kRepeatedString) {
    for (std::size_t i = v.size(); i-- > 0;) pos = PutBytesBefore<key>(pos, v[i].data(), v[i].size());
    return pos;
  } else if constexpr (kind == Kind::kMap) {
    using Map = MemberOf<T, I>;
    if constexpr (MapOf<Map>::ordered) {
      for (auto it = v.rbegin(); it != v.rend() && pos != nullptr; ++it) {
        pos = PutMapEntryBefore<key, Det, Map>(it->first, it->second, pos, st);
      }
    } else {
      // An unordered map is written in its own order, or in key order when asked to be
      // deterministic; back to front either way.
      std::vector<const typename Map::value_type*> entries;
      entries.reserve(v.size());
      for (const auto& e : v) entries.push_back(&e);
      if constexpr (Det) {
        std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
      }
      for (auto it = entries.rbegin(); it != entries.rend() && pos != nullptr; ++it) {
        pos = PutMapEntryBefore<key, Det, Map>((*it)->first, (*it)->second, pos, st);
      }
    }
    return pos;
  }
}

// Fields B to E-1, from the highest number down.
template <bool Det, Record T, std::size_t B, std::size_t... I>
TV_ALWAYS_INLINE std::uint8_t* EncodeFieldsDown(const T& m, std::uint8_t* pos, EncodeState& st,
                                                std::index_sequence<I...>) {
  constexpr std::size_t n = sizeof...(I);
  (void)((pos = EncodeField<Det, T, B + n - 1 - I>(m, pos, st)) && ...);
  return pos;
}
template <bool Det, Record T, std::size_t B, std::size_t E>
TV_ALWAYS_INLINE std::uint8_t* EncodeFields(const T& m, std::uint8_t* pos, EncodeState& st) {
  return EncodeFieldsDown<Det, T, B>(m, pos, st, std::make_index_sequence<E - B>{});
}

// A tree back to front, as the nested calls would write it: a level's fields above its
// children, then its children from the last, each with its own levels below it, then
// its fields below the children, and then its length and key in front of it.
template <bool Det, TreeRecord T>
std::uint8_t* EncodeTree(const T& root, std::uint8_t* pos, EncodeState& st) {
  constexpr std::size_t R = kTreeField<T>;
  constexpr std::size_t N = kFieldCount<T>;
  struct Frame {
    const T* node;
    std::size_t left;   // children not written yet
    std::uint8_t* end;  // where this level's encoding ends
  };
  WalkStack<Frame> stack;
  pos = EncodeFields<Det, T, R + 1, N>(root, pos, st);
  if (pos == nullptr) return nullptr;
  stack.push({&root, ChildrenOf(root).size(), pos});
  for (;;) {
    Frame& f = stack.top();
    if (f.left > 0) {
      const T& kid = ChildrenOf(*f.node)[--f.left];
      std::uint8_t* end = pos;
      if (ChildrenOf(kid).empty()) {
        // A leaf needs no level of its own: its empty list of children writes nothing.
        pos = EncodeFields<Det, T, 0, N>(kid, pos, st);
        if (pos == nullptr) return nullptr;
        pos = base::coding::PutVarintBefore(pos, static_cast<std::uint64_t>(end - pos));
        pos = PutKeyBefore<kKey<T, R>>(pos);
        continue;
      }
      pos = EncodeFields<Det, T, R + 1, N>(kid, pos, st);
      if (pos == nullptr) return nullptr;
      stack.push({&kid, ChildrenOf(kid).size(), end});
      continue;
    }
    pos = EncodeFields<Det, T, 0, R>(*f.node, pos, st);
    if (pos == nullptr) return nullptr;
    std::uint8_t* end = f.end;
    stack.pop();
    if (stack.empty()) return pos;
    pos = base::coding::PutVarintBefore(pos, static_cast<std::uint64_t>(end - pos));
    pos = PutKeyBefore<kKey<T, R>>(pos);
  }
}

template <bool Det, Record T>
std::uint8_t* EncodeRecord(const T& m, std::uint8_t* pos, EncodeState& st) {
  if constexpr (TreeRecord<T>) {
    return EncodeTree<Det>(m, pos, st);
  } else {
    return EncodeFields<Det, T, 0, kFieldCount<T>>(m, pos, st);
  }
}

}  // namespace encoding::proto::internal
