// The protocol-buffer wire engine: every schema record of the system is a plain record
// with one field table, from which the engine derives encoding (back to front, one
// allocation of exactly the measured size), size, decoding (in place, merging, with the
// schema's error texts), equality, merging, the one-line text form, the JSON field
// annotations of the system's JSON codec, and registration.
//
//   struct Tag {
//     std::string Name;
//     std::string Value;
//     PROTO_MESSAGE(Tag);  // Marshal, MarshalTo, MarshalToSizedBuffer, Size, Unmarshal, Reset, String, ...
//     PROTO_EQUAL(Tag);    // Equal, only for records whose schema asks for it
//   };
//   PROTO_FIELDS(Tag, Package, "tracing.Tag", PROTO_PATH(4),
//                PROTO_FIELD(Name, 1, "name", .json = "name"),
//                PROTO_FIELD(Value, 2, "value", .json = "value"))
//
// PROTO_FIELDS goes in the record's namespace after the record (and after the tables of
// the records it holds, except itself); fields in ascending number. Package is a type
// with `static constexpr std::string_view kName` ("tracing"), `kFile` ("tracing.proto"),
// `static std::string_view FileDescriptor()` (gzip-compressed) and
// `static const encoding::proto::PackageErrors& Errors()`. See fields.h for the member
// types and FieldOpts for the options (JSON key annotation, schema JSON name, schema
// type). Records are not synchronised: decoding or changing one needs exclusive access,
// encoding only reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>

#include "base/error.h"
#include "base/refl.h"
#include "base/result.h"
#include "encoding/proto/enums.h"
#include "encoding/proto/fields.h"
#include "encoding/proto/internal/common.h"
#include "encoding/proto/internal/decode.h"
#include "encoding/proto/internal/encode.h"
#include "encoding/proto/internal/equal.h"
#include "encoding/proto/internal/size.h"
#include "encoding/proto/internal/text.h"
#include "encoding/proto/registry.h"
#include "encoding/proto/wire.h"

namespace encoding::proto {

// The start-up values of the codec family's protocol-buffer package.
void Init();
const base::Error& ErrVarintOverflow();   // "varint overflowed 64 bits integer"
const base::Error& ErrUnknownWireType();  // "unknown wire type"

// What the runtime calls: a message encodes, measures and decodes itself; a custom value
// writes itself into a given buffer; protoMessage marks the runtime's message interface.
template <class T>
concept Message = requires(const T& c, T& m, std::string_view data) {
  c.Marshal();
  c.Size();
  m.Unmarshal(data);
};
template <class T>
concept customMessage = CustomType<T>;
template <class T>
concept protoMessage = requires(const T& t) { t.ProtoMessage(); };

namespace internal {
base::Error ErrShortBuffer(std::string_view record, std::size_t have, std::size_t need);
base::Error ErrSizeChanged(std::string_view record, std::size_t measured, std::size_t written);

template <class B>
std::span<std::uint8_t> Bytes(std::span<B> b) {
  return {reinterpret_cast<std::uint8_t*>(b.data()), b.size()};
}
}  // namespace internal

// The length of m's encoding.
template <Record T>
std::size_t Size(const T& m) {
  return internal::SizeOf(m);
}

// m's encoding in a new buffer of exactly Size(m) bytes. Fails only when a custom value
// fails to write itself (no buffer then).
template <Record T>
base::Result<std::string> Marshal(const T& m) {
  std::size_t n = internal::SizeOf(m);
  std::string out(n, '\0');
  auto* begin = reinterpret_cast<std::uint8_t*>(out.data());
  internal::EncodeState st{begin, {}};
  std::uint8_t* start = internal::EncodeRecord<false>(m, begin + n, st);
  if (start == nullptr) return st.err;
  if (start != begin) return internal::ErrSizeChanged(kDesc<T>.name(), n, static_cast<std::size_t>(begin + n - start));
  return out;
}

// Encodes m back to front so that the encoding ends at buf's end; gives the count. A buf
// shorter than Size(m) fails and is left untouched; on a custom value's failure what was
// written stays.
template <Record T, class B>
base::Result<std::size_t> MarshalToSizedBuffer(const T& m, std::span<B> buf) {
  std::span<std::uint8_t> b = internal::Bytes(buf);
  std::size_t n = internal::SizeOf(m);
  if (b.size() < n) return internal::ErrShortBuffer(kDesc<T>.name(), b.size(), n);
  std::uint8_t* end = b.data() + b.size();
  internal::EncodeState st{end - n, {}};
  std::uint8_t* start = internal::EncodeRecord<false>(m, end, st);
  if (start == nullptr) return st.err;
  return static_cast<std::size_t>(end - start);
}

// Encodes m into the first Size(m) bytes of buf; gives the count.
template <Record T, class B>
base::Result<std::size_t> MarshalTo(const T& m, std::span<B> buf) {
  std::span<std::uint8_t> b = internal::Bytes(buf);
  std::size_t n = internal::SizeOf(m);
  if (b.size() < n) return internal::ErrShortBuffer(kDesc<T>.name(), b.size(), n);
  return MarshalToSizedBuffer(m, b.first(n));
}

// Appends m's encoding to *b; deterministic writes unordered maps in key order. On
// failure *b holds what it held before.
template <Record T>
base::Error AppendMarshal(std::string* b, const T& m, bool deterministic) {
  std::size_t old = b->size();
  std::size_t n = internal::SizeOf(m);
  b->resize(old + n);
  auto* begin = reinterpret_cast<std::uint8_t*>(b->data()) + old;
  internal::EncodeState st{begin, {}};
  std::uint8_t* start = deterministic ? internal::EncodeRecord<true>(m, begin + n, st)
                                      : internal::EncodeRecord<false>(m, begin + n, st);
  if (start == nullptr) {
    b->resize(old);
    return st.err;
  }
  return {};
}

// Decodes data into m, merging with what m holds: singular values are replaced (the last
// occurrence wins), messages merged, lists and maps extended. On failure m keeps what was
// decoded before it. Records nest at most kMaxDepth levels deep.
template <Record T>
base::Error Unmarshal(std::span<const std::uint8_t> data, T& m) {
  internal::DecodeState st;
  if (!internal::DecodeRecord(st, m, data.data(), data.data() + data.size(), 0)) return st.err;
  return {};
}
template <Record T>
base::Error Unmarshal(std::string_view data, T& m) {
  return Unmarshal(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), m);
}

template <Record T>
void Reset(T& m) {
  m = T{};
}

// The written fields in the protocol-buffer text format on one line:
//   context { trace_id: "\000..." span_id: "..." } name: "x" time: 1500000000
template <Record T>
std::string String(const T& m) {
  std::string out;
  internal::AppendRecordText(out, m);
  if (!out.empty()) out.pop_back();
  return out;
}

// Member by member, in declaration order: numbers by value (NaN never equal, negative
// zero equal to zero), texts and byte lists by content, custom values by their own
// equality, nullable records equal when both absent, lists element by element.
template <Record T>
bool Equal(const T& a, const T& b) {
  return internal::EqualRecords(a, b);
}
// Absent records are equal to each other only.
template <Record T>
bool Equal(const T* a, const T* b) {
  return !a || !b ? !a && !b : internal::EqualRecords(*a, *b);
}

// The receiver's Equal with any other value: the same record type (by value or through a
// pointer) compares, anything else is unequal.
template <Record T, class U>
bool EqualAny(const T& self, const U& other) {
  if constexpr (std::is_same_v<std::decay_t<U>, T>) {
    return internal::EqualRecords(self, other);
  } else if constexpr (std::is_same_v<std::decay_t<U>, T*> || std::is_same_v<std::decay_t<U>, const T*>) {
    return other != nullptr && internal::EqualRecords(self, *other);
  } else {
    return false;
  }
}

// What decoding src's encoding into dst gives, without the encoding.
template <Record T>
void Merge(T& dst, const T& src) {
  if (&dst == &src) {
    // Its lists would grow while they are read: merge a copy.
    T copy;
    internal::MergeRecords(copy, src);
    internal::MergeRecords(dst, copy);
    return;
  }
  internal::MergeRecords(dst, src);
}

template <Record T>
DescriptorRef Descriptor() {
  return {internal::PackageOf<T>::FileDescriptor(), kDesc<T>.path.span()};
}

// Registers T under its full name, then the entry type of each of its map fields under
// the full name, a dot, the member name and "Entry".
template <Record T>
void RegisterType() {
  MessageType t;
  t.name = kDesc<T>.fullName;
  t.type = &typeid(T);
  t.make = [] { return static_cast<void*>(new T()); };
  t.destroy = [](void* p) { delete static_cast<T*>(p); };
  // Through the record's own operations where it has them, which a generated record
  // compiles in its package's sources.
  if constexpr (protoMessage<T>) {
    t.marshal = [](const void* p) { return static_cast<const T*>(p)->Marshal(); };
    t.unmarshal = [](void* p, std::string_view data) { return static_cast<T*>(p)->Unmarshal(data); };
    t.text = [](const void* p) { return static_cast<const T*>(p)->String(); };
  } else {
    t.marshal = [](const void* p) { return Marshal(*static_cast<const T*>(p)); };
    t.unmarshal = [](void* p, std::string_view data) { return Unmarshal(data, *static_cast<T*>(p)); };
    t.text = [](const void* p) { return String(*static_cast<const T*>(p)); };
  }
  RegisterMessage(t);
  internal::ForEachField<T>([]<class I>(I) {
    if constexpr (kKind<T, I::value> == Kind::kMap) {
      using Map = internal::MemberOf<T, I::value>;
      MapType m;
      m.name = std::string(kDesc<T>.fullName).append(".").append(kField<T, I::value>.memberName).append("Entry");
      m.key = internal::MapKeyType<typename Map::key_type>();
      m.value = kDesc<typename Map::mapped_type>.fullName;
      RegisterMapType(std::move(m));
    }
  });
}

template <Enum E>
void RegisterEnum() {
  RegisterEnum(kEnumDesc<E>.fullName, &TablesOf<E>());
}

// Registers the package's compressed file descriptor under its file name.
template <class Package>
void RegisterFileOf() {
  RegisterFile(Package::kFile, Package::FileDescriptor());
}

namespace internal {
// The JSON codec's view of a record: its members with their JSON key annotations.
template <Record T>
constexpr auto ReflDescriptor() {
  return []<std::size_t... I>(std::index_sequence<I...>) {
    return refl::MakeDescriptor<T>(kDesc<T>.fullName,
                                   std::make_tuple(refl::Field<FieldOf<T, I>::member>{
                                       kField<T, I>.memberName, refl::Tags{.json = kField<T, I>.opts.json}}...));
  }(std::make_index_sequence<kFieldCount<T>>{});
}
}  // namespace internal

}  // namespace encoding::proto

// The operations of a record, declared inside it. The protocol-buffer runtime calls
// the message interface (Reset, String, ProtoMessage) and the hooks (Descriptor and the
// XXX_ operations) through the registry; the system's own code calls the rest directly
// (the execution result calls MarshalToSizedBuffer, Size and Unmarshal of each of its
// spans). PROTO_FIELDS defines them inline; a generated record's sources define them
// out of line (PROTO_RECORD_OPERATIONS and the PROTO_*_CODE macros below).
#define PROTO_MESSAGE(T)                                                               \
  void Reset();                                                                        \
  std::string String() const;                                                          \
  void ProtoMessage() const {}                                                         \
  ::encoding::proto::DescriptorRef Descriptor() const;                                 \
  ::base::Error XXX_Unmarshal(std::string_view data);                                  \
  ::base::Error XXX_Marshal(std::string* b, bool deterministic) const;                 \
  void XXX_Merge(const T& src);                                                        \
  std::size_t XXX_Size() const;                                                        \
  void XXX_DiscardUnknown() {}                                                         \
  ::base::Result<std::string> Marshal() const;                                         \
  ::base::Result<std::size_t> MarshalTo(std::span<std::uint8_t> buf) const;            \
  ::base::Result<std::size_t> MarshalTo(std::span<char> buf) const;                    \
  ::base::Result<std::size_t> MarshalToSizedBuffer(std::span<std::uint8_t> buf) const; \
  ::base::Result<std::size_t> MarshalToSizedBuffer(std::span<char> buf) const;         \
  std::size_t Size() const;                                                            \
  ::base::Error Unmarshal(std::span<const std::uint8_t> data);                         \
  ::base::Error Unmarshal(std::string_view data)

// Equal(other): true for an equal record of the same type (by value or through a
// non-null pointer), false for anything else.
#define PROTO_EQUAL(T)                                \
  template <class U>                                  \
  bool Equal(const U& other) const {                  \
    return ::encoding::proto::EqualAny(*this, other); \
  }                                                   \
  static_assert(true)

#define PROTO_FIELD(member, number, name, ...)                          \
  ::encoding::proto::Field<&Self::member> {                             \
    #member, number, name, ::encoding::proto::FieldOpts { __VA_ARGS__ } \
  }

// A record's field table and the JSON codec's view of it, without its operations.
#define PROTO_TABLE(T, PACKAGE, FULLNAME, PATH, ...)                                                          \
  [[maybe_unused]] constexpr auto proto_message(::refl::tag<T>) {                                             \
    using Self [[maybe_unused]] = T;                                                                          \
    return ::encoding::proto::MakeMessageDesc<T, PACKAGE>(FULLNAME, PATH, std::make_tuple(__VA_ARGS__));      \
  }                                                                                                           \
  static_assert(::encoding::proto::FieldsAscending<T>(), "proto: fields must be listed in ascending number"); \
  [[maybe_unused]] constexpr auto refl_describe(::refl::tag<T>) {                                             \
    return ::encoding::proto::internal::ReflDescriptor<T>();                                                  \
  }                                                                                                           \
  static_assert(true)

// A record's table and its operations, inline: the way to describe a record by hand.
// (The path is parenthesised on: expanded, it holds commas of its own.)
#define PROTO_FIELDS(T, PACKAGE, FULLNAME, PATH, ...)     \
  PROTO_TABLE(T, PACKAGE, FULLNAME, (PATH), __VA_ARGS__); \
  PROTO_DEFINE_OPERATIONS_(T, inline)

// A generated record's engine code is compiled in its package's sources, one concern per
// source file. Its header declares the decoding, comparing and text code's instantiations
// (PROTO_EXTERN_CODE, at global scope, before any use), so that no source that uses the
// record compiles them again; the size and encoding code stays free to be compiled, and
// inlined, where it is used (a record of another package nested in one's own is written
// some 10% faster so). The package's generated sources define the code together with the
// record's operations of that concern (PROTO_ENCODE_CODE and the others, at global scope,
// with the record's name qualified but without a leading "::"), and the record's
// remaining operations (PROTO_RECORD_OPERATIONS, in the record's namespace).
#define PROTO_EXTERN_CODE(T)      \
  PROTO_DECODE_CODE_(T, extern);  \
  PROTO_COMPARE_CODE_(T, extern); \
  PROTO_TEXT_CODE_(T, extern)
#define PROTO_ENCODE_CODE(T) PROTO_ENCODE_OPERATIONS_(T, )
#define PROTO_DECODE_CODE(T) \
  PROTO_DECODE_CODE_(T, );   \
  PROTO_DECODE_OPERATIONS_(T, )
#define PROTO_COMPARE_CODE(T) \
  PROTO_COMPARE_CODE_(T, );   \
  PROTO_COMPARE_OPERATIONS_(T, )
#define PROTO_TEXT_CODE(T) \
  PROTO_TEXT_CODE_(T, );   \
  PROTO_TEXT_OPERATIONS_(T, )
#define PROTO_RECORD_OPERATIONS(T) PROTO_RECORD_OPERATIONS_(T, )

#define PROTO_DECODE_CODE_(T, EXTERN)                                                                          \
  EXTERN template bool encoding::proto::internal::DecodeRecord<T>(encoding::proto::internal::DecodeState&, T&, \
                                                                  const std::uint8_t*, const std::uint8_t*, int)
#define PROTO_COMPARE_CODE_(T, EXTERN)                                                 \
  EXTERN template bool encoding::proto::internal::EqualRecords<T>(const T&, const T&); \
  EXTERN template void encoding::proto::internal::MergeRecords<T>(T&, const T&)
#define PROTO_TEXT_CODE_(T, EXTERN) \
  EXTERN template void encoding::proto::internal::AppendRecordText<T>(std::string&, const T&)

#define PROTO_DEFINE_OPERATIONS_(T, INLINE) \
  PROTO_RECORD_OPERATIONS_(T, INLINE);      \
  PROTO_ENCODE_OPERATIONS_(T, INLINE);      \
  PROTO_DECODE_OPERATIONS_(T, INLINE);      \
  PROTO_COMPARE_OPERATIONS_(T, INLINE);     \
  PROTO_TEXT_OPERATIONS_(T, INLINE)

#define PROTO_RECORD_OPERATIONS_(T, INLINE)                                                                    \
  INLINE void T::Reset() { ::encoding::proto::Reset(*this); }                                                  \
  INLINE ::encoding::proto::DescriptorRef T::Descriptor() const { return ::encoding::proto::Descriptor<T>(); } \
  static_assert(true)

#define PROTO_ENCODE_OPERATIONS_(T, INLINE)                                                           \
  INLINE ::base::Error T::XXX_Marshal(std::string* b, bool deterministic) const {                     \
    return ::encoding::proto::AppendMarshal(b, *this, deterministic);                                 \
  }                                                                                                   \
  INLINE std::size_t T::XXX_Size() const { return ::encoding::proto::Size(*this); }                   \
  INLINE ::base::Result<std::string> T::Marshal() const { return ::encoding::proto::Marshal(*this); } \
  INLINE ::base::Result<std::size_t> T::MarshalTo(std::span<std::uint8_t> buf) const {                \
    return ::encoding::proto::MarshalTo(*this, buf);                                                  \
  }                                                                                                   \
  INLINE ::base::Result<std::size_t> T::MarshalTo(std::span<char> buf) const {                        \
    return ::encoding::proto::MarshalTo(*this, buf);                                                  \
  }                                                                                                   \
  INLINE ::base::Result<std::size_t> T::MarshalToSizedBuffer(std::span<std::uint8_t> buf) const {     \
    return ::encoding::proto::MarshalToSizedBuffer(*this, buf);                                       \
  }                                                                                                   \
  INLINE ::base::Result<std::size_t> T::MarshalToSizedBuffer(std::span<char> buf) const {             \
    return ::encoding::proto::MarshalToSizedBuffer(*this, buf);                                       \
  }                                                                                                   \
  INLINE std::size_t T::Size() const { return ::encoding::proto::Size(*this); }                       \
  static_assert(true)

#define PROTO_DECODE_OPERATIONS_(T, INLINE)                                                                          \
  INLINE ::base::Error T::XXX_Unmarshal(std::string_view data) { return ::encoding::proto::Unmarshal(data, *this); } \
  INLINE ::base::Error T::Unmarshal(std::span<const std::uint8_t> data) {                                            \
    return ::encoding::proto::Unmarshal(data, *this);                                                                \
  }                                                                                                                  \
  INLINE ::base::Error T::Unmarshal(std::string_view data) { return ::encoding::proto::Unmarshal(data, *this); }     \
  static_assert(true)

#define PROTO_COMPARE_OPERATIONS_(T, INLINE)                                       \
  INLINE void T::XXX_Merge(const T& src) { ::encoding::proto::Merge(*this, src); } \
  static_assert(true)

#define PROTO_TEXT_OPERATIONS_(T, INLINE)                                           \
  INLINE std::string T::String() const { return ::encoding::proto::String(*this); } \
  static_assert(true)
