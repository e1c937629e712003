// The wire engine's per-field templates: size, back-to-front encoding, decoding,
// equality, merging and the text form, each expanded at compile time from a record's
// field table. Internal to encoding/proto; the entry points are in message.h.
#pragma once

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "base/coding.h"
#include "base/io.h"
#include "encoding/proto/enums.h"
#include "encoding/proto/fields.h"
#include "encoding/proto/text.h"
#include "encoding/proto/wire.h"

// Glue between a record and its fields is forced inline even in unoptimised builds, so
// that each level of nested records costs two stack frames (a record's and the field's).
#define PROTO_INLINE [[gnu::always_inline]] inline

namespace encoding::proto::detail {

// The package type of T's descriptor; its Errors() supplies the error values that decoding reports
// on failure.
template <Record T>
using PackageOf = typename std::decay_t<decltype(kDesc<T>)>::package;

// The descriptor type of T's I-th field: its static get() reaches the member in a record, and
// MemberOf names that member's C++ type.
template <Record T, std::size_t I>
using FieldOf = std::decay_t<decltype(kField<T, I>)>;

template <Record T, std::size_t I>
using MemberOf = typename FieldOf<T, I>::type;

// The field's key, built once per field at compile time by MakeKey from its number and wire type;
// kKeyLength is how many varint bytes it takes.
template <Record T, std::size_t I>
inline constexpr std::uint64_t kKey = MakeKey(kField<T, I>.number, kWireType<T, I>);

template <std::uint64_t Key>
inline constexpr int kKeyLength = base::coding::VarintLength(Key);

// Writes Key so that it ends at pos and returns its new start. A key below 0x80 is a single byte
// and is stored directly; larger keys go through the general varint writer.
template <std::uint64_t Key>
inline std::uint8_t* PutKeyBefore(std::uint8_t* pos) {
  if constexpr (Key < 0x80) {
    *--pos = static_cast<std::uint8_t>(Key);
    return pos;
  } else {
    return base::coding::PutVarintBefore(pos, Key);
  }
}

// Calls fn once per index in ascending order, passing each index as an integral_constant so fn can
// use it as a template argument.
template <Record T, std::size_t... I, class Fn>
constexpr void ForEachIndex(std::index_sequence<I...>, Fn&& fn) {
  (fn(std::integral_constant<std::size_t, I>{}), ...);
}
template <Record T, class Fn>
constexpr void ForEachField(Fn&& fn) {
  ForEachIndex<T>(std::make_index_sequence<kFieldCount<T>>{}, fn);
}

// Only the return type is used: I... shifted by Offset, so Offset 3 over 0,1,2 gives 3,4,5, and an
// empty sequence stays empty (IndexRange<B, B>).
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
  // index starts at the field count, meaning no tree field; count tallies fields that list records
  // of T itself.
  std::size_t index = sizeof...(I);
  int count = 0;
  ((kKind<T, I> == Kind::kRepeatedMessage && std::is_same_v<typename VectorOf<MemberOf<T, I>>::type, T>
        ? (index = I, ++count)
        : 0),
   ...);
  // With 4 fields, no such field gives 4 (not a tree), one at index 2 gives 2, and two give 5,
  // which the static_assert in SizeOf rejects.
  return count > 1 ? sizeof...(I) + 1 : index;
}

// The index of T's field of children, kFieldCount<T> when T is no tree.
template <Record T>
inline constexpr std::size_t kTreeField = TreeFieldIndex<T>(std::make_index_sequence<kFieldCount<T>>{});

// True only when T has exactly one field listing records of its own type.
template <class T>
concept TreeRecord = Record<T> && kTreeField<T> < kFieldCount<T>;

template <Record T>
PROTO_INLINE const auto& ChildrenOf(const T& m) {
  // The tree field's list of children, reached through its descriptor's get().
  return FieldOf<T, kTreeField<T>>::get(m);
}
template <Record T>
PROTO_INLINE auto& ChildrenOf(T& m) {
  return FieldOf<T, kTreeField<T>>::get(m);
}

// The levels of a tree walk still open, the innermost on top. The first levels live in
// the stack itself, so walking a shallow tree allocates nothing.
template <class Frame>
class WalkStack {
 public:
  WalkStack() = default;
  // Copying is deleted because data_ may point into this object's own inline_ array, which a copy
  // would still point at.
  WalkStack(const WalkStack&) = delete;
  WalkStack& operator=(const WalkStack&) = delete;

  bool empty() const { return n_ == 0; }
  // Precondition: not empty. Frame references from top() are valid only until the next push, which
  // may move the frames; each walk re-reads top() after pushing.
  Frame& top() { return data_[n_ - 1]; }
  void push(const Frame& f) {
    // Full at 16, 32, 64 and so on; Grow doubles the room before the frame is stored.
    if (n_ == cap_) [[unlikely]]
      Grow();
    data_[n_++] = f;
  }
  // Only the count drops; the frame's storage stays for reuse.
  void pop() { --n_; }

 private:
  // Number of levels held without allocating.
  static constexpr std::size_t kInline = 16;

  void Grow() {
    // Twice the current capacity, e.g. 16 to 32. The frames already held are copied over, and the
    // old spill vector, if any, is released when spill_ is replaced.
    std::vector<Frame> bigger(cap_ * 2);
    std::copy_n(data_, n_, bigger.data());
    spill_ = std::move(bigger);
    data_ = spill_.data();
    cap_ = spill_.size();
  }

  // Default-constructed frames, overwritten by push.
  Frame inline_[kInline];
  std::vector<Frame> spill_;
  Frame* data_ = inline_;
  std::size_t n_ = 0;
  std::size_t cap_ = kInline;
};

// ---- scalars

template <class Raw>
constexpr bool NotZero(Raw r) {
  return r != Raw{};  // NaN is unequal to zero (written); negative zero is equal (not written)
}

template <Type t, class Raw>
constexpr std::uint64_t VarintValue(Raw r) {
  if constexpr (t == Type::kBool) {
    return r ? 1 : 0;
  } else if constexpr (t == Type::kSint32) {
    auto x = static_cast<std::int32_t>(r);
    // ZigZag in 32 bits: x >> 31 is all ones when negative, so -1 gives 1, 1 gives 2 and -2 gives
    // 3. The result never exceeds 32 bits, so a sint32 takes at most 5 bytes.
    return static_cast<std::uint32_t>(static_cast<std::uint32_t>(x) << 1 ^ static_cast<std::uint32_t>(x >> 31));
  } else if constexpr (t == Type::kSint64) {
    auto x = static_cast<std::int64_t>(r);
    // The same ZigZag over 64 bits, e.g. -3 gives 5.
    return static_cast<std::uint64_t>(x) << 1 ^ static_cast<std::uint64_t>(x >> 63);
  } else if constexpr (std::is_enum_v<Raw>) {
    // An enum is sign-extended through int64, so a negative enum value encodes like a negative
    // int32.
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::underlying_type_t<Raw>>(r)));
  } else {
    static_assert(std::is_integral_v<Raw>, "proto: a varint field needs an integer, enum or bool member");
    if constexpr (std::is_signed_v<Raw>) {
      return static_cast<std::uint64_t>(static_cast<std::int64_t>(r));  // sign-extended: 10 bytes when negative
    } else {
      return static_cast<std::uint64_t>(r);
    }
  }
}

// Inverse of VarintValue for the same schema type.
template <Type t, class Raw>
constexpr Raw FromVarint(std::uint64_t u) {
  if constexpr (t == Type::kBool) {
    return static_cast<Raw>(u != 0);
  } else if constexpr (t == Type::kSint32) {
    auto x = static_cast<std::uint32_t>(u);
    // Undoes ZigZag using the low 32 bits: 3 gives 1 ^ 0xFFFFFFFF, which is -2; the upper 32 bits
    // of u are dropped.
    return static_cast<Raw>(static_cast<std::int32_t>(x >> 1 ^ (0u - (x & 1))));
  } else if constexpr (t == Type::kSint64) {
    return static_cast<Raw>(static_cast<std::int64_t>(u >> 1 ^ (0ull - (u & 1))));
  } else if constexpr (std::is_enum_v<Raw>) {
    return static_cast<Raw>(static_cast<std::underlying_type_t<Raw>>(u));  // the low bits of its width
  } else {
    // Plain integers keep the low bits of their width, so the ten-byte varint of a negative int32
    // reads back as the same negative number.
    return static_cast<Raw>(u);
  }
}

// Fixed types take 8 or 4 bytes whatever their value. Varints take the length of their encoded
// value: sint32 -1 zigzags to 1 and takes one byte, while int32 -1 takes ten.
template <Type t, class Raw>
constexpr std::size_t ScalarSize(Raw r) {
  constexpr int wire = WireTypeOf(t);
  if constexpr (wire == kWireFixed64) {
    return 8;
  } else if constexpr (wire == kWireFixed32) {
    return 4;
  } else {
    return static_cast<std::size_t>(base::coding::VarintLength(VarintValue<t>(r)));
  }
}

// Moves pos back by the value's size and writes there, returning the new start. The caller must
// have measured room in front of pos, because nothing here checks it.
template <Type t, class Raw>
inline std::uint8_t* PutScalarBefore(std::uint8_t* pos, Raw r) {
  constexpr int wire = WireTypeOf(t);
  if constexpr (wire == kWireFixed64) {
    pos -= 8;
    if constexpr (t == Type::kDouble) {
      // The double's bit pattern is stored as a fixed 64-bit word.
      base::coding::StoreFixed64(pos, std::bit_cast<std::uint64_t>(static_cast<double>(r)));
    } else {
      base::coding::StoreFixed64(pos, static_cast<std::uint64_t>(r));
    }
  } else if constexpr (wire == kWireFixed32) {
    pos -= 4;
    if constexpr (t == Type::kFloat) {
      // The value is narrowed to float before its bits are taken.
      base::coding::StoreFixed32(pos, std::bit_cast<std::uint32_t>(static_cast<float>(r)));
    } else {
      base::coding::StoreFixed32(pos, static_cast<std::uint32_t>(r));
    }
  } else {
    pos = base::coding::PutVarintBefore(pos, VarintValue<t>(r));
  }
  return pos;
}

// ---- decode state

struct DecodeState {
  base::Error err;
};

// Returns false so failure paths can return its result; cold and not inlined, so building the
// error stays out of the decode loops.
[[gnu::cold, gnu::noinline]] inline bool Fail(DecodeState& st, base::Error err) {
  st.err = std::move(err);
  return false;
}

template <class Pkg>
[[gnu::cold, gnu::noinline]] bool FailVarint(DecodeState& st, VarintStatus s) {
  return Fail(st, VarintError(s, Pkg::Errors()));
}

// Reads a length and gives the end of the field's data, or nullptr on failure. Offsets
// count from begin, the start of the record's data: a negative length or an end that
// overflows is the package's invalid-length error, an end beyond the data "unexpected EOF".
template <class Pkg>
inline const std::uint8_t* ReadLength(DecodeState& st, const std::uint8_t* begin, const std::uint8_t*& p,
                                      const std::uint8_t* end) {
  std::uint64_t len;
  if (VarintStatus s = ReadVarint(p, end, len); s != VarintStatus::kOk) [[unlikely]] {
    FailVarint<Pkg>(st, s);
    return nullptr;
  }
  // A length of 2^63 or more turns negative here and takes the invalid-length error.
  auto n = static_cast<std::int64_t>(len);
  std::int64_t post;
  // post is the data's end as an offset from begin. The overflow check covers lengths that fit in
  // int64 but push the sum past it.
  if (n < 0 || __builtin_add_overflow(static_cast<std::int64_t>(p - begin), n, &post)) [[unlikely]] {
    Fail(st, Pkg::Errors().invalidLength);
    return nullptr;
  }
  // With 10 bytes of record, p at offset 2 and a length of 9, post is 11, which is beyond 10, so
  // the error is unexpected EOF.
  if (post > end - begin) [[unlikely]] {
    Fail(st, base::ErrUnexpectedEOF());
    return nullptr;
  }
  // On success p has moved past the length varint and is the start of the field's data.
  return begin + post;
}

// Reads one scalar at p, stores it through ScalarOf<M>::Make and advances p past it; end bounds
// the read.
template <Type t, class Pkg, class M>
inline bool DecodeScalar(DecodeState& st, M& member, const std::uint8_t*& p, const std::uint8_t* end) {
  using S = ScalarOf<M>;
  using Raw = typename S::Raw;
  constexpr int wire = WireTypeOf(t);
  if constexpr (wire == kWireFixed64 || wire == kWireFixed32) {
    constexpr std::ptrdiff_t width = wire == kWireFixed64 ? 8 : 4;
    // Integers are zeroed before the length check; floating-point members stay as they are.
    if constexpr (t != Type::kDouble && t != Type::kFloat) member = S::Make(Raw{});
    // Fewer than width bytes left fails without moving p.
    if (end - p < width) [[unlikely]]
      return Fail(st, base::ErrUnexpectedEOF());
    if constexpr (t == Type::kDouble) {
      member = S::Make(static_cast<Raw>(std::bit_cast<double>(base::coding::LoadFixed64(p))));
    } else if constexpr (t == Type::kFloat) {
      member = S::Make(static_cast<Raw>(std::bit_cast<float>(base::coding::LoadFixed32(p))));
    } else if constexpr (wire == kWireFixed64) {
      member = S::Make(static_cast<Raw>(base::coding::LoadFixed64(p)));
    } else {
      member = S::Make(static_cast<Raw>(base::coding::LoadFixed32(p)));
    }
    p += width;
    return true;
  } else {
    std::uint64_t u = 0;
    VarintStatus s = ReadVarint(p, end, u);
    // Bool and ZigZag types check the read before storing, so a failed varint leaves these members
    // unchanged.
    if constexpr (t == Type::kBool || t == Type::kSint32 || t == Type::kSint64) {
      if (s != VarintStatus::kOk) [[unlikely]]
        return FailVarint<Pkg>(st, s);
      member = S::Make(FromVarint<t, Raw>(u));
    } else {
      // Plain integers take the bits as they are read, so a varint cut short leaves them.
      member = S::Make(FromVarint<t, Raw>(u));
      if (s != VarintStatus::kOk) [[unlikely]]
        return FailVarint<Pkg>(st, s);
    }
    return true;
  }
}

template <Record T>
bool DecodeRecord(DecodeState& st, T& m, const std::uint8_t* begin, const std::uint8_t* end, int depth);

template <class K>
constexpr Type MapKeyType() {
  if constexpr (std::is_same_v<K, std::string>) {
    return Type::kString;
  } else {
    return DefaultScalarType<K>();
  }
}

// One map entry record: key as field 1 and value as field 2 whatever wire types they
// carry, anything else skipped; every part must end within the entry.
template <class Pkg, class Map>
bool DecodeMapEntry(DecodeState& st, Map& map, const std::uint8_t* begin, const std::uint8_t* p,
                    const std::uint8_t* entryEnd, int depth) {
  using K = typename MapOf<Map>::key;
  using V = typename MapOf<Map>::mapped;
  constexpr Type keyType = MapKeyType<K>();
  // Both start defaulted, so an entry that lacks field 1 or field 2 still inserts a default key or
  // value.
  K key{};
  V value{};
  while (p < entryEnd) {
    const std::uint8_t* fieldStart = p;
    std::uint64_t wire;
    // Reads are bounded by entryEnd, so no part of the entry can run past it into the next field.
    if (VarintStatus s = ReadVarint(p, entryEnd, wire); s != VarintStatus::kOk) return FailVarint<Pkg>(st, s);
    auto number = static_cast<std::int32_t>(static_cast<std::uint32_t>(wire >> 3));
    if (number == 1) {
      if constexpr (keyType == Type::kString) {
        // Offsets are counted from begin, the start of the enclosing record's data, as ReadLength
        // requires.
        const std::uint8_t* keyEnd = ReadLength<Pkg>(st, begin, p, entryEnd);
        if (keyEnd == nullptr) return false;
        key.assign(reinterpret_cast<const char*>(p), static_cast<std::size_t>(keyEnd - p));
        p = keyEnd;
      } else if (!DecodeScalar<keyType, Pkg>(st, key, p, entryEnd)) {
        return false;
      }
    } else if (number == 2) {
      const std::uint8_t* valueEnd = ReadLength<Pkg>(st, begin, p, entryEnd);
      if (valueEnd == nullptr) return false;
      // Reset for each occurrence, so when field 2 appears twice in one entry, only the last value
      // stays.
      value = V{};
      // The value is a nested record and counts one level deeper.
      if (!DecodeRecord(st, value, p, valueEnd, depth + 1)) return false;
      p = valueEnd;
    } else {
      // Skip measures the whole field from its key, returning its byte count or an error.
      auto [n, err] = Skip(std::span<const std::uint8_t>(fieldStart, static_cast<std::size_t>(entryEnd - fieldStart)),
                           Pkg::Errors());
      if (err) return Fail(st, std::move(err));
      if (n < 0) return Fail(st, Pkg::Errors().invalidLength);
      if (n > entryEnd - fieldStart) return Fail(st, base::ErrUnexpectedEOF());
      p = fieldStart + n;
    }
  }
  // An entry whose key is already in the map replaces that value, so two entries with key "a"
  // leave the second.
  map.insert_or_assign(std::move(key), std::move(value));
  return true;
}

template <Record T, std::size_t I>
[[gnu::cold, gnu::noinline]] bool FailWrongWireType(DecodeState& st, int wireType) {
  return Fail(st, ErrWrongWireType(wireType, kField<T, I>.memberName));
}

// Views [data, end) as a span for custom types' Unmarshal.
template <class R>
std::span<const std::uint8_t> Span(const R* data, const R* end) {
  return {data, static_cast<std::size_t>(end - data)};
}

template <Record T, std::size_t I>
inline bool DecodeField(DecodeState& st, T& m, int wireType, const std::uint8_t* begin, const std::uint8_t*& p,
                        const std::uint8_t* end, int depth) {
  using F = FieldOf<T, I>;
  using Pkg = PackageOf<T>;
  constexpr Kind kind = kKind<T, I>;
  constexpr Type type = kSchemaType<T, I>;
  // A known field number arriving with another wire type fails rather than being skipped.
  if (wireType != kWireType<T, I>) [[unlikely]]
    return FailWrongWireType<T, I>(st, wireType);
  auto& v = F::get(m);
  if constexpr (kind == Kind::kScalar) {
    return DecodeScalar<type, Pkg>(st, v, p, end);
  } else if constexpr (kind == Kind::kOptionalScalar) {
    // Made present first, then read in place.
    if (!v) v.emplace();
    return DecodeScalar<type, Pkg>(st, *v, p, end);
  } else {
    // Every remaining kind is length-delimited. p is moved to fieldEnd before the contents are
    // decoded, so the nested work sees only [data, fieldEnd).
    const std::uint8_t* fieldEnd = ReadLength<Pkg>(st, begin, p, end);
    if (fieldEnd == nullptr) return false;
    const std::uint8_t* data = p;
    p = fieldEnd;
    if constexpr (kind == Kind::kString) {
      // A later occurrence of a string or bytes field replaces the earlier one.
      v.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(fieldEnd - data));
    } else if constexpr (kind == Kind::kBytes) {
      v.assign(data, fieldEnd);
    } else if constexpr (kind == Kind::kCustom) {
      // The custom type decodes its own bytes, and its error becomes the decode error.
      if (base::Error err = v.Unmarshal(Span(data, fieldEnd))) return Fail(st, std::move(err));
    } else if constexpr (kind == Kind::kRepeatedCustom) {
      if (base::Error err = v.emplace_back().Unmarshal(Span(data, fieldEnd))) return Fail(st, std::move(err));
    } else if constexpr (kind == Kind::kRepeatedString) {
      v.emplace_back(reinterpret_cast<const char*>(data), static_cast<std::size_t>(fieldEnd - data));
    } else if constexpr (kind == Kind::kMessage) {
      // v is not reset first, so a message field seen twice merges the second occurrence into the
      // first.
      return DecodeRecord(st, v, data, fieldEnd, depth + 1);
    } else if constexpr (kind == Kind::kNullable) {
      // Created on first occurrence, either as an engaged optional or through make_unique, and
      // merged into after that.
      if (!v) {
        if constexpr (base::IsOptional<MemberOf<T, I>>::value) {
          v.emplace();
        } else {
          v = std::make_unique<typename NullableOf<MemberOf<T, I>>::type>();
        }
      }
      return DecodeRecord(st, *v, data, fieldEnd, depth + 1);
    } else if constexpr (kind == Kind::kRepeatedMessage) {
      // Each occurrence appends one element decoded from that field's data.
      return DecodeRecord(st, v.emplace_back(), data, fieldEnd, depth + 1);
    } else if constexpr (kind == Kind::kMap) {
      // begin and depth pass unchanged; DecodeMapEntry adds the level for the value.
      return DecodeMapEntry<Pkg>(st, v, begin, data, fieldEnd, depth);
    }
    return true;
  }
}

// An undeclared (or reserved) field, from its first byte.
template <class Pkg>
bool SkipField(DecodeState& st, const std::uint8_t* begin, const std::uint8_t* fieldStart, const std::uint8_t*& p,
               const std::uint8_t* end) {
  // The span starts at the field's key, so n counts the key as well.
  auto [n, err] = Skip(std::span<const std::uint8_t>(fieldStart, static_cast<std::size_t>(end - fieldStart)),
                       Pkg::Errors());
  if (err) return Fail(st, std::move(err));
  std::int64_t post;
  // n is added to fieldStart's offset from begin, with the same checks as ReadLength.
  if (n < 0 || __builtin_add_overflow(static_cast<std::int64_t>(fieldStart - begin), n, &post)) {
    return Fail(st, Pkg::Errors().invalidLength);
  }
  if (post > end - begin) return Fail(st, base::ErrUnexpectedEOF());
  p = begin + post;
  return true;
}

// A field's key: its number (the low 32 bits of key >> 3, as a signed number) and wire type.
struct Key {
  std::int32_t number;
  int wireType;
  VarintStatus status;
};

// Advances p past the key even when the varint fails; for example, key 18 gives field 2 with wire
// type 2.
inline Key ReadKey(const std::uint8_t*& p, const std::uint8_t* end) {
  std::uint64_t key = 0;
  VarintStatus s = ReadVarint(p, end, key);
  return {static_cast<std::int32_t>(static_cast<std::uint32_t>(key >> 3)), static_cast<int>(key & 7), s};
}

// kUnknown means no declared field of the record has the number.
enum class Dispatch : std::uint8_t { kFailed, kDone, kUnknown };

template <Record T, std::size_t... I>
PROTO_INLINE Dispatch DispatchField(DecodeState& st, T& m, std::int32_t number, int wireType, const std::uint8_t* begin,
                                    const std::uint8_t*& p, const std::uint8_t* end, int depth,
                                    std::index_sequence<I...>) {
  // The || fold tests each declared number in table order. The first match decodes, sets d to
  // kDone or kFailed, and yields true through the comma, which stops the fold.
  Dispatch d = Dispatch::kUnknown;
  (void)((number == kField<T, I>.number &&
          ((d = DecodeField<T, I>(st, m, wireType, begin, p, end, depth) ? Dispatch::kDone : Dispatch::kFailed),
           true)) ||
         ...);
  return d;
}

template <Record T>
[[gnu::cold, gnu::noinline]] bool FailRecord(DecodeState& st, int what, std::int32_t number, int wireType) {
  std::string_view name = kDesc<T>.name();
  return Fail(st, what == 0   ? ErrTooDeep(name)
                  : what == 1 ? ErrEndGroupForNonGroup(name)
                              : ErrIllegalTag(name, number, wireType));
}

template <Record T>
bool DecodeRecord(DecodeState& st, T& m, const std::uint8_t* begin, const std::uint8_t* end, int depth) {
  using Pkg = PackageOf<T>;
  // depth rises by one per nested message, nullable, repeated message or map value. Tree children
  // also recurse here, so this bound limits how deep a decoded tree may be.
  if (depth > kMaxDepth) [[unlikely]]
    return FailRecord<T>(st, 0, 0, 0);
  const std::uint8_t* p = begin;
  // Fields are decoded in wire order until the data ends exactly; a field that would run past end
  // has already failed in ReadLength or the scalar read.
  while (p < end) {
    const std::uint8_t* fieldStart = p;
    auto [number, wireType, s] = ReadKey(p, end);
    if (s != VarintStatus::kOk) [[unlikely]]
      return FailVarint<Pkg>(st, s);
    if (wireType == kWireEndGroup) [[unlikely]]
      return FailRecord<T>(st, 1, number, wireType);
    // Zero and negative numbers are illegal. Because the number is the low 32 bits taken as
    // signed, keys whose number reaches 2^31 are rejected here too.
    if (number <= 0) [[unlikely]]
      return FailRecord<T>(st, 2, number, wireType);
    switch (DispatchField(st, m, number, wireType, begin, p, end, depth, std::make_index_sequence<kFieldCount<T>>{})) {
      case Dispatch::kDone:
        break;
      case Dispatch::kFailed:
        return false;
      case Dispatch::kUnknown:
        // Unknown fields are skipped and not kept, so re-encoding drops them.
        if (!SkipField<Pkg>(st, begin, fieldStart, p, end)) return false;
        break;
    }
  }
  return true;
}

// ---- size

template <Record T>
std::size_t SizeOf(const T& m);

template <class V>
inline std::size_t CustomSize(const V& v) {
  // A negative Size counts as zero here; encoding refuses such a value in PutCustomBefore.
  return static_cast<std::size_t>(std::max(v.Size(), 0));
}

template <std::size_t KeyLen>
constexpr std::size_t Delimited(std::size_t n) {
  // With a one-byte key and 200 bytes of data, the length varint takes 2 bytes, giving 203.
  return KeyLen + static_cast<std::size_t>(base::coding::VarintLength(n)) + n;
}

template <class Map>
std::size_t MapEntrySize(const typename Map::key_type& key, const typename Map::mapped_type& value) {
  constexpr Type keyType = MapKeyType<typename Map::key_type>();
  // One byte for the key of field 1, which MakeKey keeps below 0x80 for both key types.
  std::size_t n = 1;
  if constexpr (keyType == Type::kString) {
    n += static_cast<std::size_t>(base::coding::VarintLength(key.size())) + key.size();
  } else {
    n += ScalarSize<keyType>(key);
  }
  // The value is field 2 with a one-byte key; key "ab" with a 3-byte value gives 1+1+2 plus 1+1+3,
  // which is 9.
  return n + Delimited<1>(SizeOf(value));
}

// Must follow EncodeField's rules field by field, because encoding writes into exactly the room
// this measures.
template <Record T, std::size_t I>
std::size_t FieldSize(const T& m) {
  constexpr Kind kind = kKind<T, I>;
  constexpr Type type = kSchemaType<T, I>;
  constexpr std::size_t keyLen = kKeyLength<kKey<T, I>>;
  const auto& v = FieldOf<T, I>::get(m);
  if constexpr (kind == Kind::kScalar) {
    auto raw = ScalarOf<MemberOf<T, I>>::Get(v);
    // Zero scalars are not written, so they add nothing.
    return NotZero(raw) ? keyLen + ScalarSize<type>(raw) : 0;
  } else if constexpr (kind == Kind::kOptionalScalar) {
    return v ? keyLen + ScalarSize<type>(ScalarOf<typename MemberOf<T, I>::value_type>::Get(*v)) : 0;
  } else if constexpr (kind == Kind::kString || kind == Kind::kBytes) {
    return v.empty() ? 0 : Delimited<keyLen>(v.size());
  } else if constexpr (kind == Kind::kCustom) {
    // Custom values and messages are written even when empty; an empty message still costs its key
    // plus a one-byte length.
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
      for (const auto& e : v) n += Delimited<keyLen>(e.size());
    } else if constexpr (kind == Kind::kMap) {
      for (const auto& [key, value] : v) n += Delimited<keyLen>(MapEntrySize<MemberOf<T, I>>(key, value));
    }
    return n;
  }
}

template <Record T, std::size_t... I>
PROTO_INLINE std::size_t SizeFields(const T& m, std::index_sequence<I...>) {
  // The fold adds every field's size, starting from zero, so a record with no fields measures 0.
  return (std::size_t{0} + ... + FieldSize<T, I>(m));
}

// The size of a tree level's fields other than its children.
template <TreeRecord T>
std::size_t SizeOwnFields(const T& m) {
  constexpr std::size_t R = kTreeField<T>;
  // The two ranges leave out index R; when R is the last field, the second range is empty.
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
  WalkStack<Frame> stack;
  // The root's own fields count first; its children are added as they finish.
  stack.push({&root, 0, SizeOwnFields(root)});
  for (;;) {
    Frame& f = stack.top();
    const auto& kids = ChildrenOf(*f.node);
    if (f.next < kids.size()) {
      // Children are measured in order, and next is advanced before a push, because the push may
      // move f.
      const T& kid = kids[f.next++];
      if (ChildrenOf(kid).empty()) {
        f.size += Delimited<keyLen>(SizeOwnFields(kid));  // a leaf needs no level of its own
      } else {
        stack.push({&kid, 0, SizeOwnFields(kid)});
      }
      continue;
    }
    // A level is finished: its total, wrapped in key and length, joins its parent's size. The
    // root's total comes back unwrapped, like SizeFields for any record.
    std::size_t n = f.size;
    stack.pop();
    if (stack.empty()) return n;
    stack.top().size += Delimited<keyLen>(n);
  }
}

template <Record T>
std::size_t SizeOf(const T& m) {
  // TreeFieldIndex gives count plus one when two fields list T itself, which fails this check.
  static_assert(kTreeField<T> <= kFieldCount<T>, "proto: a record lists records of its own type in one field at most");
  if constexpr (TreeRecord<T>) {
    // With one own-field of 5 bytes and a single leaf child of 3 bytes and a one-byte key, the
    // total is 5 + 1 + 1 + 3, which is 10.
    return SizeTree(m);
  } else {
    return SizeFields(m, std::make_index_sequence<kFieldCount<T>>{});
  }
}

// ---- encode, back to front

struct EncodeState {
  // Encoding runs from the buffer's end toward begin; only PutCustomBefore checks its writes
  // against this bound.
  std::uint8_t* begin;  // nothing is written in front of it
  base::Error err;
};

[[gnu::cold, gnu::noinline]] inline std::uint8_t* FailEncode(EncodeState& st, base::Error err) {
  // Returns nullptr, which every encode step passes upward as failure.
  st.err = std::move(err);
  return nullptr;
}

template <bool Det, Record T>
std::uint8_t* EncodeRecord(const T& m, std::uint8_t* pos, EncodeState& st);

template <std::uint64_t Key>
inline std::uint8_t* PutBytesBefore(std::uint8_t* pos, const void* data, std::size_t n) {
  // Written back to front: data, then its length, then the key, so the key comes first in the
  // buffer.
  pos -= n;
  // An empty payload copies nothing.
  if (n != 0) std::memcpy(pos, data, n);
  pos = base::coding::PutVarintBefore(pos, n);
  return PutKeyBefore<Key>(pos);
}

template <std::uint64_t Key, bool Det, Record R>
PROTO_INLINE std::uint8_t* PutRecordBefore(const R& r, std::uint8_t* pos, EncodeState& st) {
  std::uint8_t* end = pos;
  // The record is written first, so its length is simply how far pos moved and nested records need
  // no size pass of their own.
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
  // The room must hold the data, its length varint and the key; a size of 5 with a one-byte key
  // needs 7 bytes in front of pos.
  if (size < 0 || static_cast<std::size_t>(pos - st.begin) < n + base::coding::VarintLength(n) + kKeyLength<Key>) {
    return FailEncode(st, base::Errorf("proto: custom value of size {} does not fit the room measured for it", size));
  }
  pos -= n;
  // MarshalTo gets exactly n bytes; its error ends the encoding.
  if (auto r = v.MarshalTo(std::span<std::uint8_t>(pos, n)); r.err) return FailEncode(st, std::move(r.err));
  pos = base::coding::PutVarintBefore(pos, n);
  return PutKeyBefore<Key>(pos);
}

template <std::uint64_t Key, bool Det, class Map>
std::uint8_t* PutMapEntryBefore(const typename Map::key_type& key, const typename Map::mapped_type& value,
                                std::uint8_t* pos, EncodeState& st) {
  constexpr Type keyType = MapKeyType<typename Map::key_type>();
  std::uint8_t* end = pos;
  // Written back to front, so the value goes in first and the key ends up before it in the entry,
  // as field 1 then field 2.
  pos = PutRecordBefore<MakeKey(2, kWireBytes), Det>(value, pos, st);
  if (pos == nullptr) return nullptr;
  if constexpr (keyType == Type::kString) {
    pos = PutBytesBefore<MakeKey(1, kWireBytes)>(pos, key.data(), key.size());
  } else {
    pos = PutScalarBefore<keyType>(pos, key);
    pos = PutKeyBefore<MakeKey(1, WireTypeOf(keyType))>(pos);
  }
  // The entry's length spans key and value, and the map field's key goes in front.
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
    // The value is written first, then its key in front of it; zero writes nothing, as in
    // FieldSize.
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
    // From the last element down, so the elements appear in order; the loop stops at the first
    // failure.
    for (std::size_t i = v.size(); i-- > 0 && pos != nullptr;) pos = PutRecordBefore<key, Det>(v[i], pos, st);
    return pos;
  } else if constexpr (kind == Kind::kRepeatedCustom) {
    for (std::size_t i = v.size(); i-- > 0 && pos != nullptr;) pos = PutCustomBefore<key>(v[i], pos, st);
    return pos;
  } else if constexpr (kind == Kind::kRepeatedString) {
    // Strings cannot fail, so no check for nullptr is needed.
    for (std::size_t i = v.size(); i-- > 0;) pos = PutBytesBefore<key>(pos, v[i].data(), v[i].size());
    return pos;
  } else if constexpr (kind == Kind::kMap) {
    using Map = MemberOf<T, I>;
    if constexpr (MapOf<Map>::ordered) {
      // Iterating in reverse while writing backward leaves the entries in ascending key order.
      for (auto it = v.rbegin(); it != v.rend() && pos != nullptr; ++it) {
        pos = PutMapEntryBefore<key, Det, Map>(it->first, it->second, pos, st);
      }
    } else {
      // An unordered map is written in its own order, or in key order when asked to be
      // deterministic; back to front either way.
      std::vector<const typename Map::value_type*> entries;
      // Pointers to the entries avoid copying keys and values just to order them.
      entries.reserve(v.size());
      for (const auto& e : v) entries.push_back(&e);
      if constexpr (Det) {
        // Sorting by key makes the output the same for equal maps, whatever their iteration order.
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
PROTO_INLINE std::uint8_t* EncodeFieldsDown(const T& m, std::uint8_t* pos, EncodeState& st, std::index_sequence<I...>) {
  constexpr std::size_t n = sizeof...(I);
  (void)((pos = EncodeField<Det, T, B + n - 1 - I>(m, pos, st)) && ...);
  return pos;
}
template <bool Det, Record T, std::size_t B, std::size_t E>
PROTO_INLINE std::uint8_t* EncodeFields(const T& m, std::uint8_t* pos, EncodeState& st) {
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
  // The root's fields after the children are written first, because they end last.
  pos = EncodeFields<Det, T, R + 1, N>(root, pos, st);
  if (pos == nullptr) return nullptr;
  // end is where the level's encoding stops; only a child's frame uses it, to frame the level with
  // its length.
  stack.push({&root, ChildrenOf(root).size(), pos});
  for (;;) {
    Frame& f = stack.top();
    if (f.left > 0) {
      // Children are taken from the last, so they end up in order.
      const T& kid = ChildrenOf(*f.node)[--f.left];
      // The child's encoding ends here, including its fields after the children that are written
      // next.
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
    // All children are written, so the fields before the children come last, in front of them.
    pos = EncodeFields<Det, T, 0, R>(*f.node, pos, st);
    if (pos == nullptr) return nullptr;
    std::uint8_t* end = f.end;
    stack.pop();
    // The root returns unframed; whoever called EncodeRecord adds its key and length if it has
    // them.
    if (stack.empty()) return pos;
    // A finished child level gets its length, measured from its frame's end, and its key in front
    // of it.
    pos = base::coding::PutVarintBefore(pos, static_cast<std::uint64_t>(end - pos));
    pos = PutKeyBefore<kKey<T, R>>(pos);
  }
}

template <bool Det, Record T>
std::uint8_t* EncodeRecord(const T& m, std::uint8_t* pos, EncodeState& st) {
  if constexpr (TreeRecord<T>) {
    return EncodeTree<Det>(m, pos, st);
  } else {
    // Every field, highest index first, as EncodeFieldsDown orders them.
    return EncodeFields<Det, T, 0, kFieldCount<T>>(m, pos, st);
  }
}

// ---- equality, merging, reset

template <Record T>
bool EqualRecords(const T& a, const T& b);

template <class V>
bool EqualCustom(const V& a, const V& b) {
  // An Equal member is used when it exists and returns something convertible to bool; otherwise
  // ==.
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
  // Lists of different sizes are unequal without comparing elements; the rest compares pairwise in
  // order.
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
    // Two absent values are equal, one absent is not, and two present compare their scalars.
    return a.has_value() == b.has_value() && (!a || S::Get(*a) == S::Get(*b));
  } else if constexpr (kind == Kind::kString || kind == Kind::kBytes || kind == Kind::kRepeatedString) {
    return a == b;
  } else if constexpr (kind == Kind::kCustom) {
    return EqualCustom(a, b);
  } else if constexpr (kind == Kind::kMessage) {
    return EqualRecords(a, b);
  } else if constexpr (kind == Kind::kNullable) {
    // Both absent is equal and one absent is unequal; two present compare as records.
    return !a || !b ? !a && !b : EqualRecords(*a, *b);
  } else if constexpr (kind == Kind::kRepeatedMessage) {
    return EqualLists(a, b, [](const auto& p, const auto& q) { return EqualRecords(p, q); });
  } else if constexpr (kind == Kind::kRepeatedCustom) {
    return EqualLists(a, b, [](const auto& p, const auto& q) { return EqualCustom(p, q); });
  } else if constexpr (kind == Kind::kMap) {
    // Compared by key lookup, so the maps' iteration order does not matter.
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a) {
      auto it = b.find(key);
      if (it == b.end() || !EqualRecords(value, it->second)) return false;
    }
    return true;
  }
}

template <Record T, std::size_t... I>
PROTO_INLINE bool EqualFields(const T& a, const T& b, std::index_sequence<I...>) {
  return (FieldEqual<T, I>(a, b) && ...);
}

// Two tree levels by their fields and their number of children.
template <TreeRecord T>
bool EqualLevels(const T& x, const T& y) {
  constexpr std::size_t R = kTreeField<T>;
  // Children are compared only by count here; EqualTrees descends into them.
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
  // The roots are checked before any frame is pushed, so each pushed pair is already known equal
  // at its own level.
  if (!EqualLevels(a, b)) return false;
  WalkStack<Frame> stack;
  stack.push({&a, &b, 0});
  while (!stack.empty()) {
    Frame& f = stack.top();
    // Every child pair of this level is checked, so the pair is done.
    if (f.next == ChildrenOf(*f.a).size()) {
      stack.pop();
      continue;
    }
    const T& x = ChildrenOf(*f.a)[f.next];
    const T& y = ChildrenOf(*f.b)[f.next];
    f.next++;
    // A pair is pushed only after its levels compare equal; the first unequal pair ends the walk.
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
    // A zero source scalar is not written, so it leaves dst as it is.
    if (NotZero(ScalarOf<M>::Get(s))) d = s;
  } else if constexpr (kind == Kind::kOptionalScalar) {
    if (s) d = s;
  } else if constexpr (kind == Kind::kString || kind == Kind::kBytes) {
    if (!s.empty()) d = s;
  } else if constexpr (kind == Kind::kCustom) {
    // Custom values are encoded even when empty, so the source replaces dst unconditionally.
    d = s;
  } else if constexpr (kind == Kind::kMessage) {
    MergeRecords(d, s);
  } else if constexpr (kind == Kind::kNullable) {
    // An absent source changes nothing; a present one creates dst's record if needed and merges
    // into it.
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
    // Lists grow: the source's elements are appended after dst's.
    d.insert(d.end(), s.begin(), s.end());
  } else if constexpr (kind == Kind::kMap) {
    for (const auto& [key, value] : s) {
      // operator[] creates a missing entry. Resetting it before merging makes the source entry
      // replace dst's value, as decoding an entry with a fresh value does.
      auto& slot = d[key];
      slot = typename M::mapped_type{};
      MergeRecords(slot, value);
    }
  }
}

template <Record T, std::size_t... I>
PROTO_INLINE void MergeFields(T& dst, const T& src, std::index_sequence<I...>) {
  (FieldMerge<T, I>(dst, src), ...);
}

// Merges src's own fields into dst and gives dst a fresh child for each of src's; the
// index of the first of them.
template <TreeRecord T>
std::size_t MergeLevel(T& dst, const T& src) {
  constexpr std::size_t R = kTreeField<T>;
  // Every field except the children, using FieldMerge's rules.
  MergeFields(dst, src, IndexRange<0, R>{});
  MergeFields(dst, src, IndexRange<R + 1, kFieldCount<T>>{});
  auto& kids = ChildrenOf(dst);
  std::size_t first = kids.size();
  kids.reserve(first + ChildrenOf(src).size());
  // The new children are empty; MergeTrees fills each one as it descends.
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
  // The root's own fields are merged at once, and its fresh children start at the returned index.
  stack.push({&dst, &src, MergeLevel(dst, src), 0});
  while (!stack.empty()) {
    Frame& f = stack.top();
    if (f.next == ChildrenOf(*f.src).size()) {
      stack.pop();
      continue;
    }
    // Source child next merges into dst's child first+next, past any children dst already had.
    T& d = ChildrenOf(*f.dst)[f.first + f.next];
    const T& s = ChildrenOf(*f.src)[f.next];
    f.next++;
    // Merging the child's level appends its own fresh children, which a later frame fills.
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

// ---- text form: the written fields in the protocol-buffer text format, on one line

template <Record T>
void AppendRecordText(std::string& out, const T& m);

template <class V>
void AppendCustomText(std::string& out, const V& v) {
  // Marshaled into a buffer of its measured size; an error prints a marker in place of the bytes.
  std::vector<std::uint8_t> b(CustomSize(v));
  if (auto r = v.MarshalTo(std::span<std::uint8_t>(b)); r.err) {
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
    // An unsigned schema type prints through its width's unsigned type, so an int member holding
    // -1 in a uint32 field prints 4294967295.
    out.append(std::to_string(static_cast<U>(r)));
  } else if constexpr (t == Type::kInt32 || t == Type::kSint32 || t == Type::kSfixed32) {
    // Signed values widen to int64 before printing, so negatives keep their sign.
    out.append(std::to_string(static_cast<std::int64_t>(r)));
  } else {
    out.append(std::to_string(static_cast<std::int64_t>(r)));
  }
}

template <class Map>
void AppendMapEntryText(std::string& out, std::string_view name, const typename Map::key_type& key,
                        const typename Map::mapped_type& value) {
  constexpr Type keyType = MapKeyType<typename Map::key_type>();
  // Printed as "name { key: K value { ... } } ", with the value printed as a record.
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
  // A scalar prints as "name: value ", with a trailing space.
  out.append(name).append(": ");
  AppendScalarText<t>(out, raw);
  out.push_back(' ');
}

template <Record R>
PROTO_INLINE void AppendNamedRecord(std::string& out, std::string_view name, const R& r) {
  // A record prints as "name { fields } ", with a trailing space.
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
    // Printed only when written to the wire: zero scalars and empty texts are left out, while
    // custom values and messages always print.
    if (NotZero(ScalarOf<M>::Get(v))) AppendNamedScalar<type>(out, name, ScalarOf<M>::Get(v));
  } else if constexpr (kind == Kind::kOptionalScalar) {
    if (v) AppendNamedScalar<type>(out, name, ScalarOf<typename M::value_type>::Get(*v));
  } else if constexpr (kind == Kind::kString) {
    if (!v.empty()) AppendNamedBytes(out, name, v);
  } else if constexpr (kind == Kind::kBytes) {
    if (!v.empty()) AppendNamedBytes(out, name, std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
  } else if constexpr (kind == Kind::kCustom) {
    AppendNamedCustom(out, name, v);
  } else if constexpr (kind == Kind::kMessage) {
    AppendNamedRecord(out, name, v);
  } else if constexpr (kind == Kind::kNullable) {
    if (v) AppendNamedRecord(out, name, *v);
  } else if constexpr (kind == Kind::kRepeatedMessage) {
    // Each element prints as its own "name { ... } ", in order.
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
PROTO_INLINE void TextFields(std::string& out, const T& m, std::index_sequence<I...>) {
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
  // The root's fields before the children print first, without braces around the root.
  TextFields(out, root, IndexRange<0, R>{});
  stack.push({&root, 0});
  for (;;) {
    Frame& f = stack.top();
    const auto& kids = ChildrenOf(*f.node);
    if (f.next < kids.size()) {
      const T& kid = kids[f.next++];
      // Each child opens its block and prints its fields before the children, then becomes the
      // level being walked.
      out.append(name).append(" { ");
      TextFields(out, kid, IndexRange<0, R>{});
      stack.push({&kid, 0});
      continue;
    }
    // After its last child, a level prints its fields after the children and then closes its
    // block, unless it is the root.
    TextFields(out, *f.node, IndexRange<R + 1, kFieldCount<T>>{});
    stack.pop();
    if (stack.empty()) return;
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

}  // namespace encoding::proto::detail
