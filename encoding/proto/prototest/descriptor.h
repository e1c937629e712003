// The descriptor check: a record's field table (and an enum's value table) against the
// standard file descriptor of its schema, as the package registers it. The descriptor
// records below hold the part of the standard descriptor schema the check reads (and
// the options of encoding/proto/options.proto); they are decoded by the engine itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/refl.h"
#include "base/result.h"
#include "encoding/proto/internal/common.h"
#include "encoding/proto/message.h"

namespace encoding::proto::prototest {

namespace pb {

struct Package {
  static constexpr std::string_view kName = "google.protobuf";
  static constexpr std::string_view kFile = "google/protobuf/descriptor.proto";
  static std::string_view FileDescriptor() { return {}; }
  static const PackageErrors& Errors();
};

struct FieldOptions {
  std::optional<bool> Nullable;
  std::string CustomType;  // absent options are empty
  std::string CastType;
  std::string Member;
  std::string JSONTag;
  PROTO_MESSAGE(FieldOptions);
};
PROTO_FIELDS(FieldOptions, Package, "google.protobuf.FieldOptions", PROTO_PATH(12),
             PROTO_FIELD(Nullable, 51201, "nullable"), PROTO_FIELD(CustomType, 51202, "customtype"),
             PROTO_FIELD(CastType, 51203, "casttype"), PROTO_FIELD(Member, 51204, "member"),
             PROTO_FIELD(JSONTag, 51205, "jsontag"));

struct FieldDescriptorProto {
  std::string Name;
  std::int32_t Number = 0;
  std::int32_t Label = 0;  // 1 optional, 2 required, 3 repeated
  std::int32_t Type = 0;   // encoding::proto::Type
  std::string TypeName;
  std::string JSONName;
  FieldOptions Options;
  std::optional<bool> Proto3Optional;
  PROTO_MESSAGE(FieldDescriptorProto);
};
PROTO_FIELDS(FieldDescriptorProto, Package, "google.protobuf.FieldDescriptorProto", PROTO_PATH(4),
             PROTO_FIELD(Name, 1, "name"), PROTO_FIELD(Number, 3, "number"), PROTO_FIELD(Label, 4, "label"),
             PROTO_FIELD(Type, 5, "type"), PROTO_FIELD(TypeName, 6, "type_name"), PROTO_FIELD(Options, 8, "options"),
             PROTO_FIELD(JSONName, 10, "json_name"), PROTO_FIELD(Proto3Optional, 17, "proto3_optional"));

struct MessageOptions {
  std::optional<bool> MapEntry;
  std::optional<bool> Equal;
  PROTO_MESSAGE(MessageOptions);
};
PROTO_FIELDS(MessageOptions, Package, "google.protobuf.MessageOptions", PROTO_PATH(11),
             PROTO_FIELD(MapEntry, 7, "map_entry"), PROTO_FIELD(Equal, 51101, "equal"));

struct ReservedRange {
  std::int32_t Start = 0;
  std::int32_t End = 0;  // exclusive
  PROTO_MESSAGE(ReservedRange);
};
PROTO_FIELDS(ReservedRange, Package, "google.protobuf.DescriptorProto.ReservedRange", PROTO_PATH(2, 1),
             PROTO_FIELD(Start, 1, "start"), PROTO_FIELD(End, 2, "end"));

struct EnumValueOptions {
  std::optional<bool> Deprecated;
  PROTO_MESSAGE(EnumValueOptions);
};
PROTO_FIELDS(EnumValueOptions, Package, "google.protobuf.EnumValueOptions", PROTO_PATH(14),
             PROTO_FIELD(Deprecated, 1, "deprecated"));

struct EnumValueDescriptorProto {
  std::string Name;
  std::int32_t Number = 0;
  EnumValueOptions Options;
  PROTO_MESSAGE(EnumValueDescriptorProto);
};
PROTO_FIELDS(EnumValueDescriptorProto, Package, "google.protobuf.EnumValueDescriptorProto", PROTO_PATH(7),
             PROTO_FIELD(Name, 1, "name"), PROTO_FIELD(Number, 2, "number"), PROTO_FIELD(Options, 3, "options"));

struct EnumDescriptorProto {
  std::string Name;
  std::vector<EnumValueDescriptorProto> Value;
  PROTO_MESSAGE(EnumDescriptorProto);
};
PROTO_FIELDS(EnumDescriptorProto, Package, "google.protobuf.EnumDescriptorProto", PROTO_PATH(6),
             PROTO_FIELD(Name, 1, "name"), PROTO_FIELD(Value, 2, "value"));

struct DescriptorProto {
  std::string Name;
  std::vector<FieldDescriptorProto> Field;
  std::vector<DescriptorProto> NestedType;
  std::vector<EnumDescriptorProto> EnumType;
  MessageOptions Options;
  std::vector<ReservedRange> Reserved;
  PROTO_MESSAGE(DescriptorProto);
};
PROTO_FIELDS(DescriptorProto, Package, "google.protobuf.DescriptorProto", PROTO_PATH(2), PROTO_FIELD(Name, 1, "name"),
             PROTO_FIELD(Field, 2, "field"), PROTO_FIELD(NestedType, 3, "nested_type"),
             PROTO_FIELD(EnumType, 4, "enum_type"), PROTO_FIELD(Options, 7, "options"),
             PROTO_FIELD(Reserved, 9, "reserved_range"));

struct FileOptions {
  std::string PackagePath;
  std::optional<bool> Accessors;
  std::optional<bool> EnumPrefix;
  std::optional<bool> OwnCodec;
  std::optional<bool> UnknownFields;
  std::optional<bool> SizeCache;
  std::optional<bool> MarkerMember;
  PROTO_MESSAGE(FileOptions);
};
PROTO_FIELDS(FileOptions, Package, "google.protobuf.FileOptions", PROTO_PATH(10),
             PROTO_FIELD(PackagePath, 51001, "package_path"), PROTO_FIELD(Accessors, 51002, "accessors"),
             PROTO_FIELD(EnumPrefix, 51003, "enum_prefix"), PROTO_FIELD(OwnCodec, 51004, "own_codec"),
             PROTO_FIELD(UnknownFields, 51005, "unknown_fields"), PROTO_FIELD(SizeCache, 51006, "size_cache"),
             PROTO_FIELD(MarkerMember, 51007, "marker_member"));

struct FileDescriptorProto {
  std::string Name;
  std::string Package;
  std::vector<std::string> Dependency;
  std::vector<DescriptorProto> MessageType;
  std::vector<EnumDescriptorProto> EnumType;
  FileOptions Options;
  std::string Syntax;
  PROTO_MESSAGE(FileDescriptorProto);
};
PROTO_FIELDS(FileDescriptorProto, pb::Package, "google.protobuf.FileDescriptorProto", PROTO_PATH(1),
             PROTO_FIELD(Name, 1, "name"), PROTO_FIELD(Package, 2, "package"), PROTO_FIELD(Dependency, 3, "dependency"),
             PROTO_FIELD(MessageType, 4, "message_type"), PROTO_FIELD(EnumType, 5, "enum_type"),
             PROTO_FIELD(Options, 8, "options"), PROTO_FIELD(Syntax, 12, "syntax"));

}  // namespace pb

// The bytes of a gzip stream.
base::Result<std::string> Gunzip(std::string_view compressed);

// The file descriptor that a package registers, decompressed and decoded.
base::Result<pb::FileDescriptorProto> ParseCompressed(std::string_view compressed);

// "trace_id" -> "TraceId", "traceId": the default member and JSON names of a field.
std::string UpperCamel(std::string_view name);
std::string LowerCamel(std::string_view name);

namespace detail {

// The bytes of a scalar schema type's value.
constexpr int WidthOf(Type t) {
  switch (t) {
    case Type::kBool:
      return 1;
    case Type::kInt32:
    case Type::kUint32:
    case Type::kSint32:
    case Type::kFixed32:
    case Type::kSfixed32:
    case Type::kFloat:
    case Type::kEnum:
      return 4;
    default:
      return 8;
  }
}

struct FieldFacts {
  std::string_view member, name;
  int number;
  const char* json;
  const char* jsonName;
  Type type;
  bool repeated, map, optional, nullable, message;
  std::string customType, castType;  // empty when not custom / not cast
  std::string typeName;              // a message field's record or an enum field's enum, by full name
};

struct RecordFacts {
  std::string_view fullName;
  std::span<const int> path;
  bool equal;
  std::vector<FieldFacts> fields;
};

std::vector<std::string> Check(const pb::FileDescriptorProto& file, const RecordFacts& record);
std::vector<std::string> CheckEnum(const pb::FileDescriptorProto& file, std::string_view fullName,
                                   std::span<const int> path,
                                   const std::vector<std::pair<std::string_view, std::int32_t>>& values);

template <class M>
std::string TypeNameOf() {
  if constexpr (Record<M>) {
    return std::string(kDesc<M>.fullName);
  } else if constexpr (Enum<M>) {
    return std::string(kEnumDesc<M>.fullName);
  } else {
    return {};
  }
}

template <class M>
using ElementOf = std::conditional_t<KindOf<M>() == Kind::kNullable, typename proto::internal::NullableOf<M>::type,
                                     typename proto::internal::VectorOf<M>::type>;

template <Record T, std::size_t I>
FieldFacts FactsOf() {
  using M = proto::internal::MemberOf<T, I>;
  constexpr Kind kind = kKind<T, I>;
  constexpr auto& f = kField<T, I>;
  FieldFacts facts{f.memberName, f.name, f.number, f.opts.json, f.opts.json_name, kSchemaType<T, I>};
  facts.repeated = kind == Kind::kRepeatedMessage || kind == Kind::kRepeatedCustom || kind == Kind::kRepeatedString ||
                   kind == Kind::kMap;
  facts.map = kind == Kind::kMap;
  facts.optional = kind == Kind::kOptionalScalar;
  facts.nullable = kind == Kind::kNullable;
  facts.message = kind == Kind::kMessage || kind == Kind::kNullable || kind == Kind::kRepeatedMessage;
  if constexpr (kind == Kind::kCustom) {
    facts.customType = refl::TypeTextOf<M>();
  } else if constexpr (kind == Kind::kRepeatedCustom) {
    facts.customType = refl::TypeTextOf<typename M::value_type>();
  } else if constexpr (kind == Kind::kScalar && CastType<M>) {
    facts.castType = refl::TypeTextOf<M>();
  } else if constexpr (kind == Kind::kScalar) {
    // A member of another width than its varint schema type is a cast: "int64" on int32.
    constexpr Type natural = proto::internal::DefaultScalarType<M>();
    if (f.opts.type != Type::kAuto && WireTypeOf(f.opts.type) == WireTypeOf(natural) &&
        WidthOf(f.opts.type) != WidthOf(natural)) {
      facts.castType = refl::TypeTextOf<M>();
    }
  }
  if constexpr (kind == Kind::kMessage || kind == Kind::kScalar) {
    facts.typeName = TypeNameOf<M>();
  } else if constexpr (kind == Kind::kNullable || kind == Kind::kRepeatedMessage) {
    facts.typeName = TypeNameOf<ElementOf<M>>();
  } else if constexpr (kind == Kind::kOptionalScalar) {
    facts.typeName = TypeNameOf<typename M::value_type>();
  } else if constexpr (kind == Kind::kMap) {
    facts.typeName = TypeNameOf<typename M::mapped_type>();
  }
  return facts;
}

}  // namespace detail

// The differences between T's field table and its message in file, one text each; empty
// when they agree on the name and index path, the equality option, and for every field
// the number, name, JSON name, type, label, message or enum type, and the options that
// say how the member is held (nullable, customtype, casttype, member, jsontag).
template <Record T>
std::vector<std::string> CheckRecord(const pb::FileDescriptorProto& file) {
  constexpr bool hasEqual = requires(const T& t) { t.Equal(t); };
  detail::RecordFacts facts{kDesc<T>.fullName, kDesc<T>.path.span(), hasEqual, {}};
  proto::internal::ForEachField<T>([&]<class I>(I) { facts.fields.push_back(detail::FactsOf<T, I::value>()); });
  return detail::Check(file, facts);
}

template <Enum E>
std::vector<std::string> CheckEnum(const pb::FileDescriptorProto& file) {
  std::vector<std::pair<std::string_view, std::int32_t>> values;
  for (const auto& v : kEnumDesc<E>.values) values.emplace_back(v.name, static_cast<std::int32_t>(v.number));
  return detail::CheckEnum(file, kEnumDesc<E>.fullName, kEnumDesc<E>.path.span(), values);
}

}  // namespace encoding::proto::prototest
