// Decoding a record in place from [begin, end): each field found by its number is merged
// into its member, any other field skipped. Every read stays within the data it was
// given; the first failure is kept in the DecodeState, with the package's error texts,
// and ends the decoding (what was decoded before it stays).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "base/io.h"
#include "base/traits.h"
#include "encoding/proto/fields.h"
#include "encoding/proto/internal/common.h"
#include "encoding/proto/internal/scalar.h"
#include "encoding/proto/wire.h"

namespace encoding::proto::internal {

struct DecodeState {
  base::Error err;
};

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
  auto n = static_cast<std::int64_t>(len);
  std::int64_t post;
  if (n < 0 || __builtin_add_overflow(static_cast<std::int64_t>(p - begin), n, &post)) [[unlikely]] {
    Fail(st, Pkg::Errors().invalidLength);
    return nullptr;
  }
  if (post > end - begin) [[unlikely]] {
    Fail(st, base::ErrUnexpectedEOF());
    return nullptr;
  }
  return begin + post;
}

template <Type t, class Pkg, class M>
inline bool DecodeScalar(DecodeState& st, M& member, const std::uint8_t*& p, const std::uint8_t* end) {
  using S = ScalarOf<M>;
  using Raw = typename S::Raw;
  constexpr int wire = WireTypeOf(t);
  if constexpr (wire == kWireFixed64 || wire == kWireFixed32) {
    constexpr std::ptrdiff_t width = wire == kWireFixed64 ? 8 : 4;
    // Integers are zeroed before the length check; floating-point members stay as they are.
    if constexpr (t != Type::kDouble && t != Type::kFloat) member = S::Make(Raw{});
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

// An undeclared (or reserved) field, from its first byte at fieldStart; p moves past it.
// Its end counts from origin: an end that overflows is the package's invalid-length
// error, an end beyond end "unexpected EOF". A record's fields count from the start of
// its data, a map entry's from their own start.
template <class Pkg>
bool SkipField(DecodeState& st, const std::uint8_t* origin, const std::uint8_t* fieldStart, const std::uint8_t*& p,
               const std::uint8_t* end) {
  auto [n, err] = Skip(std::span<const std::uint8_t>(fieldStart, static_cast<std::size_t>(end - fieldStart)),
                       Pkg::Errors());
  if (err) return Fail(st, std::move(err));
  std::int64_t post;
  if (n < 0 || __builtin_add_overflow(static_cast<std::int64_t>(fieldStart - origin), n, &post)) {
    return Fail(st, Pkg::Errors().invalidLength);
  }
  if (post > end - origin) return Fail(st, base::ErrUnexpectedEOF());
  p = origin + post;
  return true;
}

template <Record T>
bool DecodeRecord(DecodeState& st, T& m, const std::uint8_t* begin, const std::uint8_t* end, int depth);

// One map entry record: key as field 1 and value as field 2 whatever wire types they
// carry, anything else skipped; every part must end within the entry.
template <class Pkg, class Map>
bool DecodeMapEntry(DecodeState& st, Map& map, const std::uint8_t* begin, const std::uint8_t* p,
                    const std::uint8_t* entryEnd, int depth) {
  using K = typename MapOf<Map>::key;
  using V = typename MapOf<Map>::mapped;
  constexpr Type keyType = MapKeyType<K>();
  K key{};
  V value{};
  while (p < entryEnd) {
    const std::uint8_t* fieldStart = p;
    std::uint64_t wire;
    if (VarintStatus s = ReadVarint(p, entryEnd, wire); s != VarintStatus::kOk) return FailVarint<Pkg>(st, s);
    auto number = static_cast<std::int32_t>(static_cast<std::uint32_t>(wire >> 3));
    if (number == 1) {
      if constexpr (keyType == Type::kString) {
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
      value = V{};
      if (!DecodeRecord(st, value, p, valueEnd, depth + 1)) return false;
      p = valueEnd;
    } else if (!SkipField<Pkg>(st, fieldStart, fieldStart, p, entryEnd)) {
      return false;
    }
  }
  map.insert_or_assign(std::move(key), std::move(value));
  return true;
}

template <Record T, std::size_t I>
[[gnu::cold, gnu::noinline]] bool FailWrongWireType(DecodeState& st, int wireType) {
  return Fail(st, ErrWrongWireType(wireType, kField<T, I>.memberName));
}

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
  if (wireType != kWireType<T, I>) [[unlikely]]
    return FailWrongWireType<T, I>(st, wireType);
  auto& v = F::get(m);
  if constexpr (kind == Kind::kScalar) {
    return DecodeScalar<type, Pkg>(st, v, p, end);
  } else if constexpr (kind == Kind::kOptionalScalar) {
    if (!v) v.emplace();
    return DecodeScalar<type, Pkg>(st, *v, p, end);
  } else {
    const std::uint8_t* fieldEnd = ReadLength<Pkg>(st, begin, p, end);
    if (fieldEnd == nullptr) return false;
    const std::uint8_t* data = p;
    p = fieldEnd;
    if constexpr (kind == Kind::kString) {
      v.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(fieldEnd - data));
    } else if constexpr (kind == Kind::kBytes) {
      v.assign(data, fieldEnd);
    } else if constexpr (kind == Kind::kCustom) {
      if (base::Error err = v.Unmarshal(Span(data, fieldEnd))) return Fail(st, std::move(err));
    } else if constexpr (kind == Kind::kRepeatedCustom) {
      if (base::Error err = v.emplace_back().Unmarshal(Span(data, fieldEnd))) return Fail(st, std::move(err));
    } else if constexpr (kind == Kind::kRepeatedString) {
      v.emplace_back(reinterpret_cast<const char*>(data), static_cast<std::size_t>(fieldEnd - data));
    } else if constexpr (kind == Kind::kMessage) {
      return DecodeRecord(st, v, data, fieldEnd, depth + 1);
    } else if constexpr (kind == Kind::kNullable) {
      if (!v) {
        if constexpr (base::IsOptional<MemberOf<T, I>>::value) {
          v.emplace();
        } else {
          v = std::make_unique<typename NullableOf<MemberOf<T, I>>::type>();
        }
      }
      return DecodeRecord(st, *v, data, fieldEnd, depth + 1);
    } else if constexpr (kind == Kind::kRepeatedMessage) {
      return DecodeRecord(st, v.emplace_back(), data, fieldEnd, depth + 1);
    } else if constexpr (kind == Kind::kMap) {
      return DecodeMapEntry<Pkg>(st, v, begin, data, fieldEnd, depth);
    }
    return true;
  }
}

// A field's key: its number (the low 32 bits of key >> 3, as a signed number) and wire type.
struct Key {
  std::int32_t number;
  int wireType;
  VarintStatus status;
};

inline Key ReadKey(const std::uint8_t*& p, const std::uint8_t* end) {
  std::uint64_t key = 0;
  VarintStatus s = ReadVarint(p, end, key);
  return {static_cast<std::int32_t>(static_cast<std::uint32_t>(key >> 3)), static_cast<int>(key & 7), s};
}

enum class Dispatch : std::uint8_t { kFailed, kDone, kUnknown };

template <Record T, std::size_t... I>
TV_ALWAYS_INLINE Dispatch DispatchField(DecodeState& st, T& m, std::int32_t number, int wireType,
                                        const std::uint8_t* begin, const std::uint8_t*& p, const std::uint8_t* end,
                                        int depth, std::index_sequence<I...>) {
  Dispatch d = Dispatch::kUnknown;
  (void)((number == kField<T, I>.number &&
          ((d = DecodeField<T, I>(st, m, wireType, begin, p, end, depth) ? Dispatch::kDone : Dispatch::kFailed),
           true)) ||
         ...);
  return d;
}

// How a record's data fails outside its fields.
enum class RecordFailure : std::uint8_t {
  kTooDeep,              // the record is nested deeper than kMaxDepth
  kEndGroupForNonGroup,  // a key of wire type end group, with no group open
  kIllegalTag,           // a key of field number zero or below
};

template <Record T>
[[gnu::cold, gnu::noinline]] bool FailRecord(DecodeState& st, RecordFailure what, std::int32_t number, int wireType) {
  std::string_view name = kDesc<T>.name();
  return Fail(st, what == RecordFailure::kTooDeep               ? ErrTooDeep(name)
                  : what == RecordFailure::kEndGroupForNonGroup ? ErrEndGroupForNonGroup(name)
                                                                : ErrIllegalTag(name, number, wireType));
}

template <Record T>
bool DecodeRecord(DecodeState& st, T& m, const std::uint8_t* begin, const std::uint8_t* end, int depth) {
  using Pkg = PackageOf<T>;
  if (depth > kMaxDepth) [[unlikely]]
    return FailRecord<T>(st, RecordFailure::kTooDeep, 0, 0);
  const std::uint8_t* p = begin;
  while (p < end) {
    const std::uint8_t* fieldStart = p;
    auto [number, wireType, s] = ReadKey(p, end);
    if (s != VarintStatus::kOk) [[unlikely]]
      return FailVarint<Pkg>(st, s);
    if (wireType == kWireEndGroup) [[unlikely]]
      return FailRecord<T>(st, RecordFailure::kEndGroupForNonGroup, number, wireType);
    if (number <= 0) [[unlikely]]
      return FailRecord<T>(st, RecordFailure::kIllegalTag, number, wireType);
    switch (DispatchField(st, m, number, wireType, begin, p, end, depth, std::make_index_sequence<kFieldCount<T>>{})) {
      case Dispatch::kDone:
        break;
      case Dispatch::kFailed:
        return false;
      case Dispatch::kUnknown:
        if (!SkipField<Pkg>(st, begin, fieldStart, p, end)) return false;
        break;
    }
  }
  return true;
}

}  // namespace encoding::proto::internal
