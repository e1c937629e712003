// The wire engine checked from the outside on a small schema of its own: the kinds the
// span records do not use (32-bit and unsigned integers, float, enums, maps, nullable
// records held by pointer, far field numbers), map entries, nesting depth, custom values
// that fail, registries.
//
//   package ct;
//   enum Kind { ZERO = 0; ONE = 1; }
//   message Val { string s = 1; }
//   message Rec {
//     int32 i32 = 1; uint32 u32 = 2; int64 i64 = 3; uint64 u64 = 4; fixed64 f64 = 5;
//     float f = 6; double d = 7; Kind k = 8; bytes b = 9; map<int64, Val> m = 10;
//     Rec next = 11; map<string, Val> named = 12; bytes q = 13 (custom); string far = 300;
//   }
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "base/io.h"
#include "encoding/proto/message.h"
#include "encoding/proto/prototest/bytes.h"
#include "encoding/proto/registry.h"

namespace ct {

// Package type read by PROTO_ENUM and PROTO_FIELDS for the ct types. Because kName is "ct",
// MessageDesc::name() shortens "ct.Rec" to "Rec" in decoder messages, as the errors checked below
// show.
struct Package {
  static constexpr std::string_view kName = "ct";
  static constexpr std::string_view kFile = "ct.proto";
  static std::string_view FileDescriptor() { return "ct descriptor"; }
  static const encoding::proto::PackageErrors& Errors() {
    static const encoding::proto::PackageErrors errors;
    return errors;
  }
};

// MakeEnumDesc static_asserts that the underlying type is std::int32_t, so this declaration must
// keep it.
enum Kind : std::int32_t { ZERO = 0, ONE = 1 };
// Only ZERO and ONE are tabled, so String of any other number falls back to its decimal digits;
// the Registries test checks 5.
PROTO_ENUM(Kind, Package, "ct.Kind", PROTO_PATH(0), PROTO_VALUE(ZERO), PROTO_VALUE(ONE))

// Four bytes; it can be told to fail when written.
struct Quad {
  // Copied verbatim in both directions, and Unmarshal touches it only when given exactly four
  // bytes.
  std::array<std::uint8_t, 4> b{};
  // When set, MarshalTo returns WriteError() before writing anything, so CustomValues can check
  // that the engine passes a custom value's own error through.
  bool failWrite = false;
  // Each error is a function-local static, so every call returns the same object and tests can
  // compare it by identity with Is or ==, not just by text.
  static const base::Error& WriteError() {
    static const base::Error e = base::New("quad: cannot write");
    return e;
  }
  static const base::Error& ReadError() {
    static const base::Error e = base::New("quad: not 4 bytes");
    return e;
  }
  // The size is fixed, so field 13 always costs six bytes: tag 6a, length 04 and the four bytes.
  // That is kQ, even for the zero record.
  int Size() const { return 4; }
  // Writes four bytes without checking out's size; the engine hands it a span of Size() bytes.
  base::Result<int> MarshalTo(std::span<std::uint8_t> out) const {
    if (failWrite) return WriteError();
    std::copy(b.begin(), b.end(), out.begin());
    return 4;
  }
  // Any other length fails with ReadError() and leaves b as it was.
  base::Error Unmarshal(std::span<const std::uint8_t> in) {
    if (in.size() != 4) return ReadError();
    std::copy(in.begin(), in.end(), b.begin());
    return {};
  }
  // Compares only the bytes; failWrite plays no part in equality.
  bool Equal(const Quad& o) const { return b == o.b; }
};

// Value record of both maps, with one string field, so an empty value encodes as "12 00" inside an
// entry.
struct Val {
  std::string S;
  PROTO_MESSAGE(Val);
  PROTO_EQUAL(Val);
};
PROTO_FIELDS(Val, Package, "ct.Val", PROTO_PATH(0), PROTO_FIELD(S, 1, "s", .json = "s"));

struct Rec {
  std::int32_t I32 = 0;
  std::uint32_t U32 = 0;
  std::int64_t I64 = 0;
  std::uint64_t U64 = 0;
  // Left alone, a uint64_t would travel as a varint. The .type option in the table makes it
  // fixed64: tag 29, then eight little-endian bytes.
  std::uint64_t F64 = 0;
  float F = 0;
  double D = 0;
  Kind K = ZERO;
  std::vector<std::uint8_t> B;
  // An ordered map, so entries are written in ascending key order whatever the insertion order.
  std::map<std::int64_t, Val> M;
  // Nullable: written only when non-null. A present but empty record still carries its own kQ,
  // because custom values are always written.
  std::unique_ptr<Rec> Next;
  // Unordered map, so the plain marshal order follows the hash table; EqualMergeAndDeterministic
  // compares its deterministic output instead.
  std::unordered_map<std::string, Val> Named;
  Quad Q;
  // Number 300 needs a two-byte tag: (300 << 3) | 2 = 2402, whose varint is e2 12.
  std::string Far;
  PROTO_MESSAGE(Rec);
  PROTO_EQUAL(Rec);
};
PROTO_FIELDS(Rec, Package, "ct.Rec", PROTO_PATH(1), PROTO_FIELD(I32, 1, "i32"), PROTO_FIELD(U32, 2, "u32"),
             PROTO_FIELD(I64, 3, "i64"), PROTO_FIELD(U64, 4, "u64"),
             PROTO_FIELD(F64, 5, "f64", .type = encoding::proto::Type::kFixed64), PROTO_FIELD(F, 6, "f"),
             PROTO_FIELD(D, 7, "d"), PROTO_FIELD(K, 8, "k"), PROTO_FIELD(B, 9, "b"), PROTO_FIELD(M, 10, "m"),
             PROTO_FIELD(Next, 11, "next"), PROTO_FIELD(Named, 12, "named"), PROTO_FIELD(Q, 13, "q"),
             PROTO_FIELD(Far, 300, "far"));

}  // namespace ct

namespace encoding::proto {
namespace {

using prototest::Bytes;
using prototest::Hex;

// Repeats a hex byte n times, each followed by a space, e.g. Rep("ff", 2) = "ff ff ". The trailing
// space lets the next byte be appended directly.
std::string Rep(std::string_view byte, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out.append(byte).append(" ");
  return out;
}

// The zero record still writes its custom value.
const std::string kQ = "6a 04 00 00 00 00";

// Besides returning the hex, this checks that Marshal succeeds and that Size() predicted the exact
// byte count.
std::string Enc(const ct::Rec& r) {
  auto [b, err] = r.Marshal();
  EXPECT_FALSE(err) << err.Text();
  EXPECT_EQ(b.size(), r.Size());
  return Hex(b);
}

// Round-trips hand-written hex through Bytes and Hex, so doubled spaces from string concatenation
// do not break the comparison with Enc's output.
std::string N(std::string_view hex) { return Hex(Bytes(hex)); }

// Fields are written in ascending number, so each case's bytes are the fields numbered below 13,
// then kQ, then field 300. The same bytes are then decoded back and compared.
TEST(ConformanceEngine, WrittenWhen) {
  struct Case {
    std::string name;
    ct::Rec r;
    std::string fields;  // what stands before the custom value
    std::string after;   // what follows it
  };
  std::vector<Case> cases;
  // set mutates the Case's default Rec in place. Case holds a unique_ptr and so is move-only,
  // hence the std::move into the vector.
  auto add = [&](std::string name, auto set, std::string fields, std::string after = "") {
    Case c;
    c.name = std::move(name);
    set(c.r);
    c.fields = std::move(fields);
    c.after = std::move(after);
    cases.push_back(std::move(c));
  };
  add("zero", [](ct::Rec&) {}, "");
  add("int32 1", [](ct::Rec& r) { r.I32 = 1; }, "08 01");
  // An int32 is sign-extended to 64 bits before varint encoding, so -1 takes ten bytes: nine ff
  // then 01.
  add("int32 -1", [](ct::Rec& r) { r.I32 = -1; }, "08 " + Rep("ff", 9) + "01");
  // 0x80000000 sign-extends to 0xffffffff80000000. Its 7-bit groups are four zeros, then bits
  // 28..34 = 1111000 (f8), four full groups (ff) and the top bit (01).
  add(
      "int32 min", [](ct::Rec& r) { r.I32 = std::numeric_limits<std::int32_t>::min(); },
      "08 80 80 80 80 f8 ff ff ff ff 01");
  // Unsigned values are not sign-extended, so 2^32-1 takes only five bytes, ending in 0f.
  add("uint32 max", [](ct::Rec& r) { r.U32 = 0xffffffffu; }, "10 ff ff ff ff 0f");
  add("int64 -1", [](ct::Rec& r) { r.I64 = -1; }, "18 " + Rep("ff", 9) + "01");
  // 300 = 0b10_0101100, so the low group 0x2c with its continuation bit set becomes ac, followed
  // by 02.
  add("int64 300", [](ct::Rec& r) { r.I64 = 300; }, "18 ac 02");
  add("uint64 max", [](ct::Rec& r) { r.U64 = ~0ull; }, "20 " + Rep("ff", 9) + "01");
  add("fixed64", [](ct::Rec& r) { r.F64 = 0x0102030405060708u; }, "29 08 07 06 05 04 03 02 01");
  add("float 1", [](ct::Rec& r) { r.F = 1.0f; }, "35 00 00 80 3f");
  // NaN is nonzero and so is written, as the little-endian float bits 0x7fc00000. Its round trip
  // is exempt from Equal below because NaN never equals itself.
  add("float NaN", [](ct::Rec& r) { r.F = std::numeric_limits<float>::quiet_NaN(); }, "35 00 00 c0 7f");
  // Negative zero counts as zero and is omitted. The decoded +0 then compares equal, which means
  // Equal treats -0 and +0 alike.
  add("float -0", [](ct::Rec& r) { r.F = -0.0f; }, "");
  add("double -0", [](ct::Rec& r) { r.D = -0.0; }, "");
  add("double -2", [](ct::Rec& r) { r.D = -2.0; }, "39 00 00 00 00 00 00 00 c0");
  add("enum ONE", [](ct::Rec& r) { r.K = ct::ONE; }, "40 01");
  // An enum outside its tabled values is still written, sign-extended like int32: fe, eight ff,
  // then 01.
  add("enum -2", [](ct::Rec& r) { r.K = static_cast<ct::Kind>(-2); }, "40 fe " + Rep("ff", 8) + "01");
  add("bytes empty", [](ct::Rec& r) { r.B = {}; }, "");
  add("bytes 00", [](ct::Rec& r) { r.B = {0}; }, "4a 01 00");
  // operator[] inserts a default entry. The entry writes key 0 (08 00) and the empty value (12 00)
  // explicitly, so its length is 4.
  add("map zero key and empty value", [](ct::Rec& r) { r.M[0]; }, "52 04 08 00 12 00");
  add("map negative key", [](ct::Rec& r) { r.M[-1].S = "a"; }, "52 10 08 " + Rep("ff", 9) + "01 12 03 0a 01 61");
  // Inserted as 2 then 1, but written as 1 then 2, because std::map iterates in key order.
  add(
      "map in key order",
      [](ct::Rec& r) {
        r.M[2];
        r.M[1];
      },
      "52 04 08 01 12 00 52 04 08 02 12 00");
  // The nested record is empty but present, so it is written with a length of 6 that covers its
  // own kQ.
  add("nullable present and empty", [](ct::Rec& r) { r.Next = std::make_unique<ct::Rec>(); }, "5a 06 " + kQ);
  add("string map", [](ct::Rec& r) { r.Named[""]; }, "62 04 0a 00 12 00");
  // 300 is above 13, so this field follows the custom value.
  add("field 300", [](ct::Rec& r) { r.Far = "x"; }, "", "e2 12 01 78");
  for (const Case& c : cases) {
    EXPECT_EQ(Enc(c.r), N(c.fields + " " + kQ + " " + c.after)) << c.name;
    ct::Rec back;
    ASSERT_FALSE(back.Unmarshal(Bytes(c.fields + " " + kQ + " " + c.after))) << c.name;
    if (c.name != "float NaN") {
      EXPECT_TRUE(back.Equal(c.r)) << c.name;
    }
  }
}

// The 32-bit fields keep the low 32 bits of a wider varint. "85 80 80 80 10" is 2^32 + 5, so I32
// and U32 get 5, and enum "81 .. 10" (2^32 + 1) gets ONE.
TEST(ConformanceEngine, VarintWidths) {
  ct::Rec r;
  ASSERT_FALSE(r.Unmarshal(Bytes("08 85 80 80 80 10 10 85 80 80 80 10 40 81 80 80 80 10")));
  EXPECT_EQ(r.I32, 5) << "low 32 bits";
  EXPECT_EQ(r.U32, 5u);
  EXPECT_EQ(r.K, ct::ONE);
  // For I32, the five-byte varint 0xffffffff reads as -1. For I64, nine 80 bytes then 01 set only
  // bit 63, which is the int64 minimum.
  ASSERT_FALSE(r.Unmarshal(Bytes("08 ff ff ff ff 0f 18 80 80 80 80 80 80 80 80 80 01")));
  EXPECT_EQ(r.I32, -1);
  EXPECT_EQ(r.I64, std::numeric_limits<std::int64_t>::min());

  // Floats left alone on a short read; fixed integers zeroed first.
  ct::Rec s;
  // Nonzero starting values show what each short read leaves behind.
  s.F = 2.5f;
  s.D = 3.5;
  s.F64 = 9;
  // A float needs four bytes and only three follow the tag, so the read fails and F keeps 2.5.
  EXPECT_EQ(s.Unmarshal(Bytes("35 01 02 03")).Text(), "unexpected EOF");
  EXPECT_EQ(s.F, 2.5f);
  EXPECT_TRUE(s.Unmarshal(Bytes("39 01")));
  EXPECT_EQ(s.D, 3.5);
  EXPECT_TRUE(s.Unmarshal(Bytes("29 01")));
  EXPECT_EQ(s.F64, 0u);
  // Tag 30 is field 6 with wire type 0. A float field rejects varints, and the message names the
  // C++ member, F.
  EXPECT_EQ(s.Unmarshal(Bytes("30 00")).Text(), "proto: wrong wireType = 0 for field F");
  // e0 12 is field 300 with wire type 0, so the same check applies beyond one-byte tags.
  EXPECT_EQ(s.Unmarshal(Bytes("e0 12 00")).Text(), "proto: wrong wireType = 0 for field Far");
  // Tag 0c is field 1 with wire type 4, an end group where no group was opened.
  EXPECT_EQ(s.Unmarshal(Bytes("0c")).Text(), "proto: Rec: wiretype end group for non-group");
  // The error comes from the nested record in field 11 meeting tag 0 inside its four-byte body, so
  // it names Rec, the inner record's type.
  EXPECT_EQ(s.Unmarshal(Bytes("5a 01 00")).Text(), "proto: Rec: illegal tag 0 (wire type 0)");
}

// Entries decoded before a failure stay in the map, so several cases expect both an error and
// contents.
TEST(ConformanceEngine, MapEntries) {
  struct Case {
    std::string name, input;
    std::map<std::int64_t, std::string> want;
    std::string message;
  };
  const std::string eof = "unexpected EOF";
  // Inside an entry, a later key or value replaces an earlier one. Unknown fields are skipped but
  // must end within the entry, and a value that fails to decode is not stored.
  for (const Case& c : std::vector<Case>{
           {"key and value", "52 07 08 05 12 03 0a 01 61", {{5, "a"}}, ""},
           {"key only", "52 02 08 05", {{5, ""}}, ""},
           {"value only", "52 05 12 03 0a 01 61", {{0, "a"}}, ""},
           {"empty entry", "52 00", {{0, ""}}, ""},
           {"later key wins", "52 04 08 01 08 02", {{2, ""}}, ""},
           {"later value is a fresh record", "52 09 08 01 12 03 0a 01 61 12 00", {{1, ""}}, ""},
           {"other field ending beyond the entry", "52 09 18 07 08 01 21 00 00 00 00", {}, eof},
           {"other fields passed over", "52 0f 18 07 08 01 21 00 00 00 00 00 00 00 00 12 00", {{1, ""}}, ""},
           {"key of another wire type", "52 04 0d 05 12 00", {{5, ""}}, ""},
           {"value of another wire type", "52 04 08 01 10 00", {{1, ""}}, ""},
           {"later entry of the same key wins",
            "52 07 08 01 12 03 0a 01 61 52 07 08 01 12 03 0a 01 62",
            {{1, "b"}},
            ""},
           {"two keys", "52 02 08 01 52 02 08 02", {{1, ""}, {2, ""}}, ""},
           {"value of negative length",
            "52 0d 08 01 12 " + Rep("80", 9) + "01",
            {},
            "proto: negative length found during unmarshaling"},
           {"value whose end overflows",
            "52 0c 08 01 12 " + Rep("ff", 8) + "7f",
            {},
            "proto: negative length found during unmarshaling"},
           {"value beyond the entry", "52 04 08 01 12 03 0a 01 61", {}, eof},
           {"key beyond the entry", "52 02 08 96 01", {}, eof},
           {"other field beyond the entry", "52 02 1a 05 61 61 61 61 61", {}, eof},
           {"entry beyond the data", "52 05 08 01", {}, eof},
           {"failed value is not stored",
            "52 02 08 01 52 06 08 07 12 02 00 00",
            {{1, ""}},
            "proto: Val: illegal tag 0 (wire type 0)"},
           {"end group in an entry", "52 02 08 01 52 01 1c", {{1, ""}}, "proto: unexpected end of group"},
           {"wire type 6 in an entry", "52 01 1e", {}, "proto: illegal wireType 6"},
           {"key varint overflow", "52 0c 08 " + Rep("ff", 10) + "01", {}, "proto: integer overflow"},
       }) {
    ct::Rec r;
    base::Error err = r.Unmarshal(Bytes(c.input));
    EXPECT_EQ(err.Text(), c.message) << c.name;
    // Compares only each value's S, enough to tell which occurrence was kept.
    std::map<std::int64_t, std::string> got;
    for (const auto& [k, v] : r.M) got[k] = v.S;
    EXPECT_EQ(got, c.want) << c.name;
  }

  // The first entry carries key "k" and an explicitly empty Val. The second carries only a value,
  // so its key defaults to "".
  ct::Rec named;
  ASSERT_FALSE(named.Unmarshal(Bytes("62 07 0a 01 6b 12 02 0a 00 62 05 12 03 0a 01 76")));
  ASSERT_EQ(named.Named.size(), 2u);
  EXPECT_EQ(named.Named.at("k").S, "");
  EXPECT_EQ(named.Named.at("").S, "v");
}

// n records nested through field 11, innermost empty.
std::string Nested(int n) {
  // Each level's length prefix is the size of everything inside it, so the levels are built from
  // the innermost outward, with inner as the running size.
  std::string rev;  // built back to front
  std::uint64_t inner = 0;
  for (int i = 0; i < n; i++) {
    std::uint8_t buf[10];
    std::uint8_t* end = buf + sizeof buf;
    // PutVarintBefore writes the varint ending at end and returns its start. Its bytes are pushed
    // in reverse so that the final reversal restores them.
    std::uint8_t* p = base::coding::PutVarintBefore(end, inner);
    for (std::uint8_t* q = end; q != p;) rev.push_back(static_cast<char>(*--q));
    rev.push_back(0x5a);
    // Each level adds one tag byte plus its length varint. For example, Nested(2): inner goes 0 →
    // 2, giving "5a 02 5a 00".
    inner += 1 + static_cast<std::uint64_t>(end - p);
  }
  return std::string(rev.rbegin(), rev.rend());
}

// Counts Next links, so a record decoded from Nested(n) has depth n.
int Depth(const ct::Rec& r) {
  int d = 0;
  for (const ct::Rec* p = r.Next.get(); p; p = p->Next.get()) d++;
  return d;
}

TEST(ConformanceEngine, NestingDepth) {
  ct::Rec ok;
  // Exactly kMaxDepth levels must decode, and marshal, merge, Size and String must all handle the
  // result.
  base::Error err = ok.Unmarshal(Nested(kMaxDepth));
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(Depth(ok), kMaxDepth);
  // Everything else the engine does walks such a record without trouble too.
  std::string again = ok.Marshal().value;
  ct::Rec twice;
  ASSERT_FALSE(twice.Unmarshal(again));
  EXPECT_TRUE(twice.Equal(ok));
  twice.XXX_Merge(ok);
  EXPECT_EQ(twice.Size(), ok.Size());
  EXPECT_FALSE(ok.String().empty());
  // One level past the limit, and far past it, both fail with an error naming Rec.
  for (int n : {kMaxDepth + 1, 5 * kMaxDepth}) {
    ct::Rec deep;
    err = deep.Unmarshal(Nested(n));
    ASSERT_TRUE(err) << n;
    EXPECT_TRUE(err.Text().starts_with("proto: Rec")) << err.Text();
  }
}

TEST(ConformanceEngine, CustomValues) {
  ct::Rec r;
  r.Far = "abc";
  r.Q.failWrite = true;
  // When the custom value fails, Marshal returns no bytes at all, together with the custom error.
  auto [b, err] = r.Marshal();
  EXPECT_TRUE(err.Is(ct::Quad::WriteError()));
  EXPECT_TRUE(b.empty());

  // The 0xee fill shows which bytes were overwritten before the failure.
  std::vector<std::uint8_t> buf(r.Size(), 0xee);
  // Fields are written from the buffer's end backwards, so field 300 lands first and Q then fails.
  // The reported count is 0 even though six bytes changed.
  auto [n, err2] = r.MarshalToSizedBuffer(std::span<std::uint8_t>(buf));
  EXPECT_EQ(err2, ct::Quad::WriteError()) << "passed on unchanged";
  EXPECT_EQ(n, 0u);
  // The higher field was written before the failure, at the buffer's end.
  EXPECT_EQ(Hex(std::string(buf.end() - 6, buf.end())), "e2 12 03 61 62 63");

  std::string appended = "keep";
  // On failure the appended string keeps its earlier contents.
  EXPECT_TRUE(r.XXX_Marshal(&appended, false));
  EXPECT_EQ(appended, "keep");

  ct::Rec d;
  // The length 03 gives Quad three bytes, so its own ReadError object comes back.
  base::Error derr = d.Unmarshal(Bytes("6a 03 00 00 00"));
  EXPECT_EQ(derr, ct::Quad::ReadError()) << "the custom type's error itself";
}

TEST(ConformanceEngine, EqualMergeAndDeterministic) {
  ct::Rec a, b;
  EXPECT_TRUE(a.Equal(b));
  a.Next = std::make_unique<ct::Rec>();
  EXPECT_FALSE(a.Equal(b));
  EXPECT_FALSE(b.Equal(a));
  b.Next = std::make_unique<ct::Rec>();
  EXPECT_TRUE(a.Equal(b));
  a.M[1].S = "x";
  EXPECT_FALSE(a.Equal(b));
  b.M[1].S = "x";
  EXPECT_TRUE(a.Equal(b));
  // NaN makes a record unequal even to itself, while the -0.0 set next compares equal to b's 0.
  a.F = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(a.Equal(a));
  a.F = -0.0f;
  EXPECT_TRUE(a.Equal(b));
  // An empty vector with reserved capacity equals an empty one, so capacity is ignored.
  a.B = {};
  b.B.reserve(8);
  EXPECT_TRUE(a.Equal(b));

  ct::Rec src;
  src.I32 = 4;
  src.M[2].S = "two";
  src.Named["n"].S = "v";
  src.Next = std::make_unique<ct::Rec>();
  src.Next->Far = "inner";
  // Merging into a record and decoding onto it must agree. The nested Next is merged field by
  // field, so I64 7 survives, while the value under map key 2 is replaced by src's.
  ct::Rec viaMerge, viaBytes;
  viaMerge.M[2].S = "old";
  viaMerge.Next = std::make_unique<ct::Rec>();
  viaMerge.Next->I64 = 7;
  viaBytes.M[2].S = "old";
  viaBytes.Next = std::make_unique<ct::Rec>();
  viaBytes.Next->I64 = 7;
  viaMerge.XXX_Merge(src);
  ASSERT_FALSE(viaBytes.Unmarshal(src.Marshal().value));
  EXPECT_TRUE(viaMerge.Equal(viaBytes));
  EXPECT_EQ(viaMerge.Next->I64, 7);
  EXPECT_EQ(viaMerge.Next->Far, "inner");
  EXPECT_EQ(viaMerge.M[2].S, "two");

  ct::Rec many;
  // 50 keys put enough entries in the unordered map that two instances built differently can hold
  // them in different orders.
  for (int i = 0; i < 50; i++) many.Named["k" + std::to_string(i)].S = std::to_string(i);
  std::string det1, det2;
  ASSERT_FALSE(many.XXX_Marshal(&det1, true));
  ct::Rec copy;
  ASSERT_FALSE(copy.Unmarshal(det1));
  ASSERT_FALSE(copy.XXX_Marshal(&det2, true));
  EXPECT_EQ(det1, det2);
  ct::Rec back;
  // The plain marshal's order is not compared; only the round trip must be equal.
  ASSERT_FALSE(back.Unmarshal(many.Marshal().value));
  EXPECT_TRUE(back.Equal(many));

  // Reset must bring a record with nested, map and string contents back to the zero record.
  ct::Rec reset = std::move(src);
  reset.Reset();
  EXPECT_TRUE(reset.Equal(ct::Rec{}));
}

TEST(ConformanceEngine, Registries) {
  // Registering Rec also registers its map entry types, named after the field: MEntry and
  // NamedEntry.
  RegisterType<ct::Rec>();
  const MessageType* t = LookupMessage("ct.Rec");
  ASSERT_NE(t, nullptr);
  const MapType* m = LookupMapType("ct.Rec.MEntry");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->key, Type::kInt64);
  EXPECT_EQ(m->value, "ct.Val");
  const MapType* named = LookupMapType("ct.Rec.NamedEntry");
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->key, Type::kString);

  // A message type registered twice keeps the first registration.
  MessageType other = *t;
  other.make = nullptr;
  RegisterMessage(other);
  EXPECT_NE(LookupMessage("ct.Rec")->make, nullptr);

  // A later file of the same name replaces the earlier one.
  RegisterFile("ct-test.proto", "first");
  RegisterFile("ct-test.proto", "second");
  EXPECT_EQ(LookupFile("ct-test.proto"), "second");
  EXPECT_EQ(LookupFile("no such file"), "");

  // The enum registers once here; String falls back to decimal digits for numbers without a name.
  RegisterEnum<ct::Kind>();
  EXPECT_EQ(String(ct::ONE), "ONE");
  EXPECT_EQ(String(static_cast<ct::Kind>(5)), "5");
  // Returns Package::FileDescriptor() and the path given by PROTO_PATH(0).
  auto [fd, path] = EnumDescriptor(ct::ZERO);
  EXPECT_EQ(fd, "ct descriptor");
  EXPECT_EQ(std::vector<int>(path.begin(), path.end()), std::vector<int>{0});
  // A second registration of the same name ends the process with code 2, so EXPECT_EXIT runs it in
  // a child process.
  EXPECT_EXIT(RegisterEnum<ct::Kind>(), ::testing::ExitedWithCode(2), "proto: duplicate enum registered: ct.Kind");
  // Distinct tables under an already registered name fail the same way.
  static const EnumTables other_tables;
  EXPECT_EXIT(RegisterEnum("ct.Kind", &other_tables), ::testing::ExitedWithCode(2),
              "proto: duplicate enum registered: ct.Kind");
}

}  // namespace
}  // namespace encoding::proto
