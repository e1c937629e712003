// Records of every member kind, for the engine's tests; their schema is
// encoding/proto/testdata/enginetest.proto.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "base/result.h"
#include "encoding/proto/message.h"

namespace enginetest {

// Shared by every record below. Because kName is "enginetest", name() shortens "enginetest.Leaf"
// to "Leaf" in decoder messages.
struct Package {
  static constexpr std::string_view kName = "enginetest";
  static constexpr std::string_view kFile = "enginetest.proto";
  static std::string_view FileDescriptor() { return "not a descriptor"; }
  static const encoding::proto::PackageErrors& Errors() {
    static const encoding::proto::PackageErrors errors;
    return errors;
  }
};

enum Color : std::int32_t { RED = 0, GREEN = 1, BLUE = 2 };
PROTO_ENUM(Color, Package, "enginetest.Color", PROTO_PATH(0), PROTO_VALUE(RED), PROTO_VALUE(GREEN), PROTO_VALUE(BLUE))

// A custom value of exactly four bytes.
struct Quad {
  static constexpr std::string_view kTypeText = "enginetest.Quad";
  std::array<std::uint8_t, 4> b{};
  int Size() const { return 4; }
  base::Result<int> MarshalTo(std::span<std::uint8_t> out) const {
    // Unlike ct::Quad, this checks the buffer first and reports its size in the error.
    if (out.size() < 4) return base::Errorf("quad: short buffer {}", out.size());
    std::copy(b.begin(), b.end(), out.begin());
    return 4;
  }
  // A wrong length fails with LengthError() itself.
  static const base::Error& LengthError() {
    // A function-local static, so each failure returns the same object and tests can compare it by
    // identity.
    static const base::Error e = base::New("quad: not 4 bytes");
    return e;
  }
  base::Error Unmarshal(std::span<const std::uint8_t> in) {
    if (in.size() != 4) return LengthError();
    std::copy(in.begin(), in.end(), b.begin());
    return {};
  }
  // Defaulted equality compares the four bytes.
  friend bool operator==(const Quad&, const Quad&) = default;
};

// A scalar held as another type, as timestamps are.
struct Ticks {
  static constexpr std::string_view kTypeText = "enginetest.Ticks";
  // Ticks has no Size, MarshalTo or Unmarshal, so it is not a CustomType. The Cast specialisation
  // below makes KindOf treat it as a scalar.
  std::int64_t n = 0;
};

// A custom value that cannot write itself, and one whose size grows each time it is
// measured.
struct Broken {
  static const base::Error& Failure() {
    static const base::Error e = base::New("broken: cannot write");
    return e;
  }
  int Size() const { return 2; }
  // Size promises two bytes, but every write fails with Failure().
  base::Result<int> MarshalTo(std::span<std::uint8_t>) const { return Failure(); }
  base::Error Unmarshal(std::span<const std::uint8_t>) { return {}; }
};
struct Growing {
  // Mutable, so the const Size() can advance it: calls return 1000, 2000, 3000 and so on. Two
  // measurements of one record therefore never agree.
  mutable int size = 1;
  int Size() const { return size++ * 1000; }
  base::Result<int> MarshalTo(std::span<std::uint8_t> out) const {
    // Fills the whole span it is given and reports that length, whatever Size last returned.
    std::fill(out.begin(), out.end(), 0xee);
    return static_cast<int>(out.size());
  }
  base::Error Unmarshal(std::span<const std::uint8_t>) { return {}; }
};

}  // namespace enginetest

// Ticks travels as fixed64: Get hands n to the wire, and Make builds a Ticks from the decoded
// integer.
template <>
struct encoding::proto::Cast<enginetest::Ticks> {
  using Wire = std::int64_t;
  static constexpr Type kType = Type::kFixed64;
  static Wire Get(const enginetest::Ticks& t) { return t.n; }
  static enginetest::Ticks Make(Wire w) { return {w}; }
};

namespace enginetest {

struct Leaf {
  std::string Name;
  std::int32_t N = 0;
  PROTO_MESSAGE(Leaf);
  PROTO_EQUAL(Leaf);
};
PROTO_FIELDS(Leaf, Package, "enginetest.Leaf", PROTO_PATH(0), PROTO_FIELD(Name, 1, "name", .json = "name"),
             PROTO_FIELD(N, 2, "n", .json = "n,omitempty"));

// One member of each kind; the numbers of the scalar fields are their schema types'.
struct All {
  double D = 0;
  float F = 0;
  std::int64_t I64 = 0;
  std::uint64_t U64 = 0;
  std::int32_t I32 = 0;
  // The option turns this uint64_t from a varint into fixed64; Fx32 below does the same for
  // fixed32.
  std::uint64_t Fx64 = 0;
  std::uint32_t Fx32 = 0;
  bool B = false;
  std::string S;
  Leaf M;
  std::vector<std::uint8_t> By;
  std::uint32_t U32 = 0;
  Color E = RED;
  std::int32_t Sfx32 = 0;
  std::int64_t Sfx64 = 0;
  std::int32_t S32 = 0;
  std::int64_t S64 = 0;
  // optional of a record is nullable, while P below, an optional of a scalar, is a scalar with
  // presence.
  std::optional<Leaf> Opt;
  std::vector<Leaf> List;
  Quad Q;
  std::vector<Quad> Qs;
  std::vector<std::string> Ss;
  std::map<std::int64_t, Leaf> Map;
  std::optional<std::int32_t> P;
  Ticks T;
  // Held in 64 bits, but the schema type from the option is int32.
  std::int64_t Wide = 0;
  // The unique_ptr makes All move-only.
  std::unique_ptr<Leaf> Ptr;
  // Number 2000 needs a two-byte tag.
  std::unordered_map<std::string, Leaf> Named;
  PROTO_MESSAGE(All);
  PROTO_EQUAL(All);
};
// Numbers ascend strictly and skip 10, as FieldsAscending requires.
PROTO_FIELDS(All, Package, "enginetest.All", PROTO_PATH(1), PROTO_FIELD(D, 1, "d"), PROTO_FIELD(F, 2, "f"),
             PROTO_FIELD(I64, 3, "i64"), PROTO_FIELD(U64, 4, "u64"), PROTO_FIELD(I32, 5, "i32"),
             PROTO_FIELD(Fx64, 6, "fx64", .type = encoding::proto::Type::kFixed64),
             PROTO_FIELD(Fx32, 7, "fx32", .type = encoding::proto::Type::kFixed32), PROTO_FIELD(B, 8, "b"),
             PROTO_FIELD(S, 9, "s", .json = "s,omitempty"), PROTO_FIELD(M, 11, "m"), PROTO_FIELD(By, 12, "by"),
             PROTO_FIELD(U32, 13, "u32"), PROTO_FIELD(E, 14, "e"),
             PROTO_FIELD(Sfx32, 15, "sfx32", .type = encoding::proto::Type::kSfixed32),
             PROTO_FIELD(Sfx64, 16, "sfx64", .type = encoding::proto::Type::kSfixed64),
             PROTO_FIELD(S32, 17, "s32", .type = encoding::proto::Type::kSint32),
             PROTO_FIELD(S64, 18, "s64", .type = encoding::proto::Type::kSint64), PROTO_FIELD(Opt, 19, "opt"),
             PROTO_FIELD(List, 20, "list"), PROTO_FIELD(Q, 21, "q"), PROTO_FIELD(Qs, 22, "qs"),
             PROTO_FIELD(Ss, 23, "ss"), PROTO_FIELD(Map, 24, "map"), PROTO_FIELD(P, 25, "p"), PROTO_FIELD(T, 26, "t"),
             PROTO_FIELD(Wide, 27, "wide", .type = encoding::proto::Type::kInt32), PROTO_FIELD(Ptr, 28, "ptr"),
             PROTO_FIELD(Named, 2000, "named"));

// A record that holds a list of itself.
struct Tree {
  // A vector of the record itself: KindOf sees a vector of records and makes this field repeated
  // messages.
  std::vector<Tree> Next;
  std::string Name;
  PROTO_MESSAGE(Tree);
};
PROTO_FIELDS(Tree, Package, "enginetest.Tree", PROTO_PATH(2), PROTO_FIELD(Next, 1, "next"),
             PROTO_FIELD(Name, 2, "name"));

// Holds a Broken, so marshalling it always fails with Broken::Failure().
struct Faulty {
  std::string Name;
  Broken B;
  PROTO_MESSAGE(Faulty);
};
PROTO_FIELDS(Faulty, Package, "enginetest.Faulty", PROTO_PATH(3), PROTO_FIELD(Name, 1, "name"), PROTO_FIELD(B, 2, "b"));

// Holds a Growing, so its size changes every time it is measured.
struct Liar {
  Growing G;
  PROTO_MESSAGE(Liar);
};
PROTO_FIELDS(Liar, Package, "enginetest.Liar", PROTO_PATH(4), PROTO_FIELD(G, 1, "g"));

}  // namespace enginetest
