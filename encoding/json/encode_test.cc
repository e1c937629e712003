/*
 * Checks the JSON encoder's Append, Marshal and MarshalIndent against exact expected text. The
 * cases cover string escaping (fixed cases, a byte-at-a-time reference escaper on random input,
 * and specials placed at block edges), numbers, bytes, durations, times, containers, map key
 * order, field annotations, embedding, cycles, depth limits, hooks and raw messages. The record
 * types in jt are registered with REFL_DESCRIBE, which gives the encoder each field's name and
 * annotation. Enc and EncErr wrap Append: Enc expects success and returns the text, while EncErr
 * expects failure, checks the buffer, and returns the error text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <unordered_map>

#include "base/quote.h"
#include "base/utf8.h"
#include "encoding/json/json.h"
#include "encoding/json/testtypes_test.h"

namespace jt {

// Each field tests one annotation form, and RecordAnnotations shows the result. "-" drops Skip,
// "-," names Dash "-", a name containing a quote falls back to "Quoted", and ",OmitEmpty" has no
// effect because only the lower-case option omits. ",string" quotes scalars and strings but leaves
// StrList as a plain list. hidden is never written.
struct Annotated {
  base::Int Skip{};
  base::Int Dash{};
  base::Int Renamed{};
  base::Int Quoted{};
  base::Int Unicode{};
  base::Int Spacey{};
  base::Int OmitCase{};
  base::Int Omit{};
  base::Int StrInt{};
  bool StrBool{};
  std::string StrStr;
  std::vector<base::Int> StrList;
  std::unique_ptr<base::Int> StrPtr;
  base::Int hidden{};
};
REFL_DESCRIBE(Annotated, "jt.Annotated", REFL_FIELD(Skip, .json = "-"), REFL_FIELD(Dash, .json = "-,"),
              REFL_FIELD(Renamed, .json = "renamed"), REFL_FIELD(Quoted, .json = "bad\"name"),
              REFL_FIELD(Unicode, .json = "ключ"), REFL_FIELD(Spacey, .json = "a b-c"),
              REFL_FIELD(OmitCase, .json = ",OmitEmpty"), REFL_FIELD(Omit, .json = ",omitempty"),
              REFL_FIELD(StrInt, .json = ",string"), REFL_FIELD(StrBool, .json = ",string"),
              REFL_FIELD(StrStr, .json = ",string"), REFL_FIELD(StrList, .json = ",string"),
              REFL_FIELD(StrPtr, .json = ",string,omitempty"), REFL_FIELD(hidden))

struct AllOmit {
  base::Int A{};
  std::string B;
  std::vector<base::Int> C;
  std::optional<std::vector<base::Int>> D;
  std::map<std::string, base::Int> E;
  std::unique_ptr<Inner> F;
  double G{};
  bool H{};
  std::array<base::Int, 0> I{};
  encoding::json::Value J;
};
// Every field is omitempty, so a default-built value encodes as "{}". An engaged optional holding
// an empty list and a G of -0.0 also count as empty, but a NaN in G is not empty and makes
// encoding fail.
REFL_DESCRIBE(AllOmit, "jt.AllOmit", REFL_FIELD(A, .json = ",omitempty"), REFL_FIELD(B, .json = ",omitempty"),
              REFL_FIELD(C, .json = ",omitempty"), REFL_FIELD(D, .json = ",omitempty"),
              REFL_FIELD(E, .json = ",omitempty"), REFL_FIELD(F, .json = ",omitempty"),
              REFL_FIELD(G, .json = ",omitempty"), REFL_FIELD(H, .json = ",omitempty"),
              REFL_FIELD(I, .json = ",omitempty"), REFL_FIELD(J, .json = ",omitempty"))

// A wrapped number that reports its own emptiness, as the number would.
struct Ticks {
  base::Int n = 0;
  // The encoder asks this method when deciding omitempty, so a zero n is left out just as a bare
  // zero number would be.
  bool IsEmptyValue() const { return n == 0; }
  // Writes the decimal digits straight into the output, with no quotes.
  base::Error MarshalJSON(std::string* out) const {
    out->append(std::to_string(n));
    return {};
  }
};
struct HasTicks {
  Ticks A;
  Ticks B;
};
// Only A is omitempty, so HasTicks{} encodes as {"B":0}, while A holding 7 shows up as "A":7.
REFL_DESCRIBE(HasTicks, "jt.HasTicks", REFL_FIELD(A, .json = ",omitempty"), REFL_FIELD(B))

// Promotion: a direct field hides promoted ones of its name.
struct Hides : Inner {
  // With Inner::X set to 1 and this X set to 3, the output is {"Y":2,"X":3}. Inner's Y is
  // promoted, and its X is hidden by this one.
  base::Int X{};
};
REFL_DESCRIBE(Hides, "jt.Hides", REFL_EMBED(Inner), REFL_FIELD(X))

// Two embedded records with X: neither X is a member; Y still is.
struct Conflict {
  Inner A;
  Other B;
};
// Conflict{{1, 2}, {3}} encodes as {"Y":2}, so both conflicting X members are dropped.
REFL_DESCRIBE(Conflict, "jt.Conflict", REFL_EMBED_MEMBER(A, "Inner"), REFL_EMBED_MEMBER(B, "Other"))

// ...unless exactly one of them names X through an annotation.
struct TaggedWins {
  TaggedX A;
  Other B;
};
// TaggedWins{{1}, {3}} encodes as {"X":1}, so the annotated X wins over Other's X.
REFL_DESCRIBE(TaggedWins, "jt.TaggedWins", REFL_EMBED_MEMBER(A, "TaggedX"), REFL_EMBED_MEMBER(B, "Other"))

// An embedded record with a name part is one member holding an object.
struct NamedEmbed {
  Inner A;
  base::Int Z{};
};
// The name "in" turns the embedded record into a nested object: {"in":{"X":1,"Y":2},"Z":3}.
REFL_DESCRIBE(NamedEmbed, "jt.NamedEmbed", REFL_EMBED_MEMBER(A, "Inner", .json = "in"), REFL_FIELD(Z))

struct OmitInner {
  base::Int X{};
  base::Int Q{};
};
// Q is omitempty, which lets PtrEmbed show that the test is applied behind a pointer.
REFL_DESCRIBE(OmitInner, "jt.OmitInner", REFL_FIELD(X), REFL_FIELD(Q, .json = ",omitempty"))

struct PtrEmbed {
  base::Int Z{};
  std::unique_ptr<OmitInner> P;
};
// Embedding through a unique_ptr promotes OmitInner's members only while P is non-null.
REFL_DESCRIBE(PtrEmbed, "jt.PtrEmbed", REFL_FIELD(Z), REFL_EMBED_MEMBER(P, "OmitInner"))

struct SameName {
  base::Int A{};
  base::Int B{};
};
// Both fields map to "x", and the encoder writes both members rather than choosing one.
REFL_DESCRIBE(SameName, "jt.SameName", REFL_FIELD(A, .json = "x"), REFL_FIELD(B, .json = "x"))

struct Cyc {
  std::shared_ptr<Cyc> Self;
};
// Self can point back to its own object, which is what the cycle check in PointerCyclesAndDepth
// relies on.
REFL_DESCRIBE(Cyc, "jt.Cyc", REFL_FIELD(Self))

struct WithHooks {
  RawHook H;
  TextKey T;
  BothHooks B;
};
// Puts three hook types side by side. In the expected output BothHooks{} encodes as the string
// "json".
REFL_DESCRIBE(WithHooks, "jt.WithHooks", REFL_FIELD(H), REFL_FIELD(T), REFL_FIELD(B))

}  // namespace jt

namespace encoding::json {
namespace {

template <class T>
std::string Enc(const T& v, std::uint32_t flags = 0) {
  std::string out;
  base::Error err = Append(&out, v, flags);
  EXPECT_FALSE(err) << err.Text();
  return out;
}

template <class T>
std::string EncErr(const T& v, std::uint32_t flags = 0) {
  // The "kept" sentinel checks that a failing Append cuts the buffer back to its length before the
  // call.
  std::string out = "kept";
  base::Error err = Append(&out, v, flags);
  EXPECT_EQ(out, "kept") << "the buffer must be cut back on failure";
  return err.Text();
}

TEST(Encode, Strings) {
  struct Case {
    std::string in;
    std::uint32_t flags;
    std::string want;
  } cases[] = {
      {"", 0, R"("")"},
      {"\t\n\r\b\f\x01\x1f", 0, R"("\t\n\r\u0008\u000c\u0001\u001f")"},
      {"q\"b\\", 0, R"("q\"b\\")"},
      {"\x7f", 0, "\"\x7f\""},
      {"\xff", 0, R"("\ufffd")"},
      {"a\xe2\x82z", 0, R"("a\ufffd\ufffdz")"},        // truncated sequence: one replacement per byte
      {"\xed\xa0\x80", 0, R"("\ufffd\ufffd\ufffd")"},  // an encoded surrogate is invalid
      {"\u2028\u2029", 0, R"("\u2028\u2029")"},
      {"é€😀", 0, "\"é€😀\""},
      {"a<b&c>d", 0, R"("a<b&c>d")"},
      {"a<b&c>d", AppendEscapeHTML, R"("a\u003cb\u0026c\u003ed")"},
      {"abcdefgh\"", 0, R"("abcdefgh\"")"},
      {"0123456789abcdefghijklmnopqrstuv\"wxyz<", AppendEscapeHTML,
       R"("0123456789abcdefghijklmnopqrstuv\"wxyz\u003c")"},
      {"0123456789abcdef0123456789abcdef\xc3", 0, R"("0123456789abcdef0123456789abcdef\ufffd")"},
  };
  for (const auto& c : cases) EXPECT_EQ(Enc(c.in, c.flags), c.want) << c.in;
}

// The string writer against a byte-at-a-time statement of the escaping rules, on random
// mixes of ASCII, escapes, multi-byte characters, line separators and broken sequences.
std::string ReferenceEscape(std::string_view s, bool html) {
  // States the rules one byte at a time with no blocks, so any mismatch points at the block-based
  // writer.
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      base::utf8::Decoded d = base::utf8::DecodeRune(s.substr(i));
      if (d.rune == base::utf8::kRuneError && d.size == 1) {
        out += "\\ufffd";
      } else if (d.rune == 0x2028 || d.rune == 0x2029) {
        out += d.rune == 0x2028 ? "\\u2028" : "\\u2029";
      } else {
        out.append(s.substr(i, d.size));
      }
      i += d.size;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || (html && (c == '<' || c == '>' || c == '&'))) {
      out += fmt::format("\\u{:04x}", c);
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
  return out + "\"";
}

TEST(Encode, StringsAgainstTheRules) {
  // A fixed seed makes every run test the same 3000 strings.
  std::mt19937 rng(11);
  const std::string pieces[] = {"a",
                                "bcdefgh",
                                " ",
                                "\"",
                                "\\",
                                "\n",
                                "\x01",
                                "<",
                                "&",
                                "é",
                                "€",
                                "😀",
                                "\u2028",
                                "\u2029",
                                "\xff",
                                "\xe2\x82",
                                "\xed\xa0\x80",
                                "\xc0\xaf",
                                "0123456789abcdef"};
  for (int round = 0; round < 3000; ++round) {
    std::string s;
    // parts ranges over 0..11, so the empty string is among the inputs.
    int parts = static_cast<int>(rng() % 12);
    for (int k = 0; k < parts; ++k) s += pieces[rng() % std::size(pieces)];
    for (bool html : {false, true}) {
      EXPECT_EQ(Enc(s, html ? std::uint32_t{AppendEscapeHTML} : 0u), ReferenceEscape(s, html)) << base::Quote(s);
    }
  }
}

// The string writer works in blocks of 16 bytes and reserves room per 1024 input bytes:
// what needs attention at every place in a block, across block and reservation edges,
// at the very end, and strings that grow six-fold.
TEST(Encode, StringsAtBlockAndRoomEdges) {
  const std::string specials[] = {
      "\"",     "\\",     "\n",   "\x01",     "\x7f",         "<",           "&", "é", "€", "😀",
      "\u2028", "\u2029", "\xff", "\xe2\x82", "\xed\xa0\x80", "\xf0\x9f\x98"};
  auto check = [](const std::string& s) {
    for (bool html : {false, true}) {
      ASSERT_EQ(Enc(s, html ? std::uint32_t{AppendEscapeHTML} : 0u), ReferenceEscape(s, html)) << base::Quote(s);
    }
  };
  for (const std::string& sp : specials) {
    // Moving the special through offsets 0..40 covers every position in the first two 16-byte
    // blocks and part of the third. The after values end the string at or near a block edge.
    for (std::size_t before = 0; before <= 40; ++before) {
      for (std::size_t after : {0, 1, 2, 15, 16, 17, 31})
        check(std::string(before, 'x') + sp + std::string(after, 'y'));
    }
    // These positions sit on and around multiples of 1024, where room is reserved. The second
    // check also ends the input right after the special.
    for (std::size_t at : {1000, 1020, 1023, 1024, 1025, 2040, 2047, 2048, 3071}) {
      std::string s(3100, 'z');
      s.replace(at, 0, sp);
      check(s);
      check(s.substr(0, at + sp.size()));
    }
    std::string many;
    for (int i = 0; i < 3000; ++i) many += sp;
    check(many);
    check("a" + many + "b");
  }
  std::string controls;
  for (int i = 0; i < 5000; ++i) controls += static_cast<char>(i % 32);
  check(controls);
}

TEST(Encode, Numbers) {
  EXPECT_EQ(Enc(std::int8_t{-128}), "-128");
  EXPECT_EQ(Enc(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(Enc(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(Enc(base::Int{0}), "0");
  EXPECT_EQ(Enc(std::uint16_t{42}), "42");
  struct Case {
    double v;
    int bits;
    std::string want;
  } floats[] = {
      {1e-7, 64, "1e-7"},
      {0.000001, 64, "0.000001"},
      {1e20, 64, "100000000000000000000"},
      {1e21, 64, "1e+21"},
      {-0.0, 64, "-0"},
      {1.5, 64, "1.5"},
      {123456789, 64, "123456789"},
      {5e-324, 64, "5e-324"},
      {1.7976931348623157e308, 64, "1.7976931348623157e+308"},
      {0.1, 32, "0.1"},
      {1e21, 32, "1e+21"},
      {1e-7, 32, "1e-7"},
      {16777216, 32, "16777216"},
      // Beyond the integers that the width holds exactly: the shortest digits, then zeros.
      {9.999999999999999e20, 64, "999999999999999900000"},
      {1.2345678901234568e20, 64, "123456789012345680000"},
      {18446744073709551616.0, 64, "18446744073709552000"},
      {-9223372036854775808.0, 64, "-9223372036854776000"},
      {9007199254740991, 64, "9007199254740991"},
      {9007199254740992, 64, "9007199254740992"},
      {1e20, 32, "100000000000000000000"},
      {123456789, 32, "123456790"},
      {3e10, 32, "30000000000"},
      {-3e10, 32, "-30000000000"},
  };
  for (const auto& c : floats) {
    if (c.bits == 32) {
      EXPECT_EQ(Enc(static_cast<float>(c.v)), c.want);
    } else {
      EXPECT_EQ(Enc(c.v), c.want);
    }
  }
  Value any;
  // The parsed numbers print like doubles: the int64 minimum loses its exact digits.
  ASSERT_FALSE(Unmarshal("[-9223372036854775808, 1e20]", &any));
  EXPECT_EQ(Marshal(any).value, "[-9223372036854776000,100000000000000000000]");

  // NaN and both infinities are errors. The message says "inf" even for negative infinity.
  EXPECT_EQ(EncErr(std::nan("")), "json: unsupported value: NaN");
  EXPECT_EQ(EncErr(-std::numeric_limits<double>::infinity()), "json: unsupported value: inf");
  EXPECT_EQ(EncErr(std::numeric_limits<float>::infinity()), "json: unsupported value: inf");

  // An empty Number writes 0, and only the leading numeric prefix of "12abc" is kept. Text with no
  // leading digit fails.
  EXPECT_EQ(Enc(Number()), "0");
  EXPECT_EQ(Enc(Number("12abc")), "12");
  EXPECT_EQ(Enc(Number("-1.5e+3")), "-1.5e+3");
  EXPECT_EQ(EncErr(Number("abc")), "json: expected digit but got 'a': abc");
}

TEST(Encode, BytesDurationsTimesAndNull) {
  EXPECT_EQ(Enc(std::vector<std::uint8_t>{}), R"("")");
  // Bytes are written as padded base64: the 4 bytes "ManM" give one full group "TWFu" plus "TQ==".
  EXPECT_EQ(Enc(std::vector<std::uint8_t>{'M', 'a', 'n', 'M'}), R"("TWFuTQ==")");
  std::vector<std::uint8_t> big(100, 0xff);
  // 100 bytes of 0xff form 33 full groups, giving 132 '/', and the last byte gives "/w==". That
  // makes 133 '/' followed by "w==".
  EXPECT_EQ(Enc(big), "\"" + std::string(133, '/') + "w==\"");
  EXPECT_EQ(Enc(std::optional<std::vector<std::uint8_t>>()), "null");

  using std::chrono::nanoseconds;
  EXPECT_EQ(Enc(nanoseconds(0)), R"("0s")");
  EXPECT_EQ(Enc(nanoseconds(1500)), "\"1.5\xc2\xb5s\"");
  EXPECT_EQ(Enc(std::chrono::duration_cast<nanoseconds>(std::chrono::minutes(90))), R"("1h30m0s")");
  // The int64 minimum prints its full magnitude with a minus sign, without overflowing.
  EXPECT_EQ(Enc(nanoseconds(std::numeric_limits<std::int64_t>::min())), R"("-2562047h47m16.854775808s")");

  // 123000000 ns prints as ".123" with trailing zeros trimmed, and UTC is written as Z.
  EXPECT_EQ(Enc(base::Time::Date(2021, 4, 3, 5, 6, 7, 123000000)), R"("2021-04-03T05:06:07.123Z")");
  // An offset of 7 * 3600 seconds is written as +07:00, and a zero fraction is left out entirely.
  EXPECT_EQ(Enc(base::Time::Date(2021, 4, 3, 5, 6, 7, 0, 7 * 3600)), R"("2021-04-03T05:06:07+07:00")");

  EXPECT_EQ(Enc(nullptr), "null");
  EXPECT_EQ(Enc(true) + Enc(false), "truefalse");
}

TEST(Encode, ListsArraysAndPointers) {
  EXPECT_EQ(Enc(std::vector<base::Int>{}), "[]");
  // An absent optional list is null, while a present empty one is [].
  EXPECT_EQ(Enc(std::optional<std::vector<base::Int>>()), "null");
  EXPECT_EQ(Enc(std::optional<std::vector<base::Int>>(std::vector<base::Int>{})), "[]");
  EXPECT_EQ(Enc(std::vector<bool>{true, false}), "[true,false]");
  EXPECT_EQ(Enc(std::array<std::string, 2>{"a", "b"}), R"(["a","b"])");
  EXPECT_EQ(Enc(std::map<std::string, std::optional<std::vector<std::string>>>{{"a", std::nullopt}}), R"({"a":null})");
  EXPECT_EQ(Enc(std::unique_ptr<base::Int>()), "null");
  EXPECT_EQ(Enc(std::make_shared<std::string>("x")), R"("x")");
  base::Int seven = 7;
  const base::Int* raw = &seven;
  // A raw pointer to a value encodes as the value it points to.
  EXPECT_EQ(Enc(raw), "7");
  // A failing element cuts the whole list back.
  EXPECT_EQ(EncErr(std::vector<double>{1, std::nan("")}), "json: unsupported value: NaN");
}

TEST(Encode, MapKeyOrder) {
  std::map<base::Int, std::string> ints{{9, "a"}, {10, "b"}, {-1, "c"}};
  // Sorting compares key text, so "10" comes before "9" and "-1" comes first. Without the flag,
  // the map's own numeric order is kept.
  EXPECT_EQ(Enc(ints, AppendSortMapKeys), R"({"-1":"c","10":"b","9":"a"})");
  EXPECT_EQ(Enc(ints), R"({"-1":"c","9":"a","10":"b"})");  // iteration order
  std::unordered_map<std::string, base::Int> strs{{"b", 2}, {"a", 1}, {"c", 3}, {"é", 4}, {"Z", 5}};
  // Keys are ordered byte-wise: upper-case Z comes before lower-case letters, and the multi-byte é
  // comes last.
  EXPECT_EQ(Enc(strs, AppendSortMapKeys), R"({"Z":5,"a":1,"b":2,"c":3,"é":4})");
  std::map<std::uint8_t, bool> bytes{{200, true}, {3, false}};
  // uint8_t keys are written as numbers, not as characters.
  EXPECT_EQ(Enc(bytes, AppendSortMapKeys), R"({"200":true,"3":false})");

  std::map<jt::TextKey, base::Int> text{{{10}, 1}, {{9}, 2}};
  // Key text comes from TextKey's hook and is sorted as text, so "k:10" comes before "k:9".
  EXPECT_EQ(Enc(text, AppendSortMapKeys), R"({"k:10":1,"k:9":2})");
  // A true second field makes the key hook fail. The error passes through whether or not keys are
  // sorted.
  std::map<jt::TextKey, base::Int> failing{{{1, true}, 1}, {{2}, 2}};
  EXPECT_EQ(EncErr(failing, AppendSortMapKeys), "text hook failed");
  EXPECT_EQ(EncErr(failing), "text hook failed");

  std::map<jt::Inner, base::Int> records{{{}, 1}};
  // A record key type is rejected, and the error names the map type.
  EXPECT_EQ(EncErr(records), "json: unsupported type: map[jt.Inner]int");
}

// Large tree maps are walked by several cursors at once (tree_walk.h); whatever the
// tree's shape, members come out in iteration order, each once.
TEST(Encode, LargeMapsInIterationOrder) {
  // Builds the expected text in the map's own iteration order, which for these string keys is also
  // sorted order.
  auto plain = [](const auto& m) {
    std::string want = "{";
    for (const auto& [k, v] : m) {
      if (want.size() > 1) want += ',';
      want += fmt::format("\"{}\":{}", k, v);
    }
    return want + "}";
  };
  std::mt19937 rng(5);
  using Strs = std::map<std::string, base::Int>;
  auto randomKeys = [&](std::size_t n) {
    Strs m;
    while (m.size() < n) m["k" + std::to_string(rng())] = static_cast<base::Int>(rng() % 1000);
    return m;
  };
  auto ascending = [](std::size_t n, bool down) {
    Strs m;
    for (std::size_t i = 0; i < n; ++i) m[fmt::format("k{:08}", down ? n - i : i)] = static_cast<base::Int>(i);
    return m;
  };
  std::vector<Strs> shapes;
  // The sizes run from empty, through both sides of 1024, up to 30000 keys.
  for (std::size_t n : {0, 1, 2, 1023, 1024, 1025, 1500, 4099, 30000}) shapes.push_back(randomKeys(n));
  shapes.push_back(ascending(3000, false));
  shapes.push_back(ascending(3000, true));
  Strs thinned = randomKeys(6000);  // a tree reshaped by erasing most of it
  // Each remaining entry is erased unless rng() % 4 is zero, so about three quarters of the 6000
  // keys go.
  for (auto it = thinned.begin(); it != thinned.end();) it = rng() % 4 ? thinned.erase(it) : std::next(it);
  shapes.push_back(thinned);
  for (const Strs& m : shapes) {
    EXPECT_EQ(Enc(m), plain(m)) << m.size();
    EXPECT_EQ(Enc(m, AppendSortMapKeys), plain(m)) << m.size();
  }

  // Sorting integer keys by their text collects the members with the same walk.
  std::map<base::Int, base::Int> ints;
  // Keys 0, 7, ... 13993 sort differently as text: "1001" comes before "105". plain(asText) gives
  // that order.
  for (base::Int i = 0; i < 2000; ++i) ints[i * 7] = i;
  std::map<std::string, base::Int> asText;
  for (const auto& [k, v] : ints) asText[std::to_string(k)] = v;
  EXPECT_EQ(Enc(ints, AppendSortMapKeys), plain(asText));
  EXPECT_EQ(Enc(ints), plain(ints));

  // Large maps inside large maps each have their own walk.
  std::map<std::string, Strs> nested;
  std::string want = "{";
  for (int i = 0; i < 3; ++i) {
    Strs& inner = nested["n" + std::to_string(i)] = randomKeys(1500 + 100 * static_cast<std::size_t>(i));
    want += fmt::format("{}\"n{}\":{}", i ? "," : "", i, plain(inner));
  }
  std::map<std::string, Strs> outer;
  // 1100 outer members, most of them empty maps and one holding 1500 keys, check that an inner
  // walk does not disturb the outer one.
  for (int i = 0; i < 1100; ++i) outer["o" + std::to_string(i)] = {};
  outer["o5"] = nested["n0"];
  EXPECT_EQ(Enc(nested), want + "}");
  std::string outerWant = "{";
  for (const auto& [k, v] : outer)
    outerWant += fmt::format("{}\"{}\":{}", outerWant.size() > 1 ? "," : "", k, plain(v));
  EXPECT_EQ(Enc(outer), outerWant + "}");

  // A member that fails stops the walk and cuts the whole map back.
  std::map<base::Int, double> floats;
  for (base::Int i = 0; i < 3000; ++i) floats[i] = static_cast<double>(i);
  // The NaN sits deep in the map, so the walk must fail partway and still restore the buffer,
  // sorted or not.
  floats[2222] = std::nan("");
  EXPECT_EQ(EncErr(floats), "json: unsupported value: NaN");
  EXPECT_EQ(EncErr(floats, AppendSortMapKeys), "json: unsupported value: NaN");
}

TEST(Encode, RecordAnnotations) {
  jt::Annotated a;
  a.Dash = 1;
  a.StrInt = 42;
  a.StrBool = true;
  a.StrStr = "s\"q";
  a.StrList = {1};
  // StrStr with ",string" is encoded twice: its JSON text "s\"q" is itself written as a JSON
  // string. Both Skip and hidden are missing from the output.
  EXPECT_EQ(Enc(a), R"({"-":1,"renamed":0,"Quoted":0,"ключ":0,"a b-c":0,"OmitCase":0,"StrInt":"42","StrBool":"true",)"
                    R"("StrStr":"\"s\\\"q\"","StrList":[1]})");
  a.Omit = 3;
  a.StrPtr = std::make_unique<base::Int>(5);
  // Only substrings are checked here, because StrPtr and Omit join a longer line.
  std::string out = Enc(a);
  EXPECT_NE(out.find(R"("Omit":3,)"), std::string::npos) << out;
  EXPECT_NE(out.find(R"("StrPtr":"5")"), std::string::npos) << out;

  EXPECT_EQ(Enc(jt::AllOmit{}), "{}");
  jt::AllOmit nonEmpty;
  nonEmpty.D = std::vector<base::Int>{};
  nonEmpty.G = -0.0;
  EXPECT_EQ(Enc(nonEmpty), "{}") << "an empty nullable list and negative zero count as empty";
  nonEmpty.G = std::nan("");
  EXPECT_EQ(EncErr(nonEmpty), "json: unsupported value: NaN") << "NaN is never empty";

  // Both members named "x" appear, in declaration order.
  EXPECT_EQ(Enc(jt::SameName{1, 2}), R"({"x":1,"x":2})");

  EXPECT_EQ(Enc(jt::HasTicks{}), R"({"B":0})") << "a type that says it is empty is left out";
  EXPECT_EQ(Enc(jt::HasTicks{{7}, {}}), R"({"A":7,"B":0})");
}

TEST(Encode, EmbeddedRecords) {
  jt::Hides h;
  h.Inner::X = 1;
  h.Y = 2;
  h.X = 3;
  EXPECT_EQ(Enc(h), R"({"Y":2,"X":3})");
  EXPECT_EQ(Enc(jt::Conflict{{1, 2}, {3}}), R"({"Y":2})");
  EXPECT_EQ(Enc(jt::TaggedWins{{1}, {3}}), R"({"X":1})");
  EXPECT_EQ(Enc(jt::NamedEmbed{{1, 2}, 3}), R"({"in":{"X":1,"Y":2},"Z":3})");

  jt::PtrEmbed p;
  p.Z = 1;
  // With P null, OmitInner's X and Q simply do not appear. This is not written as null.
  EXPECT_EQ(Enc(p), R"({"Z":1})") << "a null embedded pointer leaves its members out";
  p.P = std::make_unique<jt::OmitInner>();
  EXPECT_EQ(Enc(p), R"({"Z":1,"X":0})") << "omitempty is tested behind the pointer";
  p.P->Q = 4;
  EXPECT_EQ(Enc(p), R"({"Z":1,"X":0,"Q":4})");
}

TEST(Encode, PointerCyclesAndDepth) {
  auto c = std::make_shared<jt::Cyc>();
  // A self-pointing shared_ptr must be reported as a cycle naming jt.Cyc. The reset afterwards
  // breaks the loop so the object can be freed.
  c->Self = c;
  EXPECT_EQ(EncErr(c), "json: unsupported value: encountered a cycle via jt.Cyc");
  c->Self.reset();

  // A long chain without a cycle encodes.
  jt::Node head;
  jt::Node* tail = &head;
  // A 2000-node chain through unique_ptr is deep but acyclic, so it must not trip the cycle check.
  for (int i = 1; i < 2000; ++i) {
    tail->Next = std::make_unique<jt::Node>();
    tail = tail->Next.get();
    tail->V = i;
  }
  std::string out = Enc(head);
  EXPECT_EQ(out.substr(0, 20), R"({"V":0,"Next":{"V":1)");
  // Unlink iteratively: a recursive destructor over 2000 levels is fine, but be frugal.
  while (head.Next) head.Next = std::move(head.Next->Next);

  // Nesting through any values is bounded instead of exhausting the stack.
  auto nest = [](int levels) {
    Value v;
    for (int i = 0; i < levels; ++i) {
      Value::Array a;
      a.push_back(std::move(v));
      v = Value(std::move(a));
    }
    return v;
  };
  // 100001 nested arrays exceed the depth limit, while 10000 stay below it.
  Value deep = nest(100001);
  EXPECT_EQ(EncErr(deep), "json: unsupported value: exceeded max depth");
  Value ok = nest(10000);
  std::string text = Enc(ok);
  // Each level adds "[" and "]", and the innermost value is "null", so the length is 10000 * 2 +
  // 4.
  EXPECT_EQ(text.size(), 10000u * 2 + 4);
}

TEST(Encode, JSONHooks) {
  // Without flags only the surrounding whitespace is trimmed, and the inner spacing stays. With
  // AppendEscapeHTML the text comes out compacted and '<' is escaped.
  jt::RawHook h{" {\"a\" : \"<\"}\n", {}};
  EXPECT_EQ(Enc(h), R"({"a" : "<"})");
  EXPECT_EQ(Enc(h, AppendEscapeHTML), R"({"a":"\u003c"})");
  struct Case {
    std::string text;
    std::string want;
  } bad[] = {
      {"1 2",
       "json: error calling MarshalJSON for type jt.RawHook: json: invalid character '2' after top-level value: 2"},
      {"nope",
       "json: error calling MarshalJSON for type jt.RawHook: json: expected 'null' but found invalid token: nope"},
      {"", "json: error calling MarshalJSON for type jt.RawHook: json: unexpected end of JSON input: "},
      {"\"open",
       "json: error calling MarshalJSON for type jt.RawHook: json: missing '\"' at the end of a string value: \"open"},
  };
  for (const auto& c : bad) {
    std::string got = EncErr(jt::RawHook{c.text, {}});
    EXPECT_EQ(got, c.want) << c.text;
    // Inside a list, one bad hook result makes Marshal return a MarshalerError and empty text.
    auto [text, err] = Marshal(std::vector<jt::RawHook>{{"1", {}}, {c.text, {}}});
    EXPECT_TRUE(base::As<MarshalerError>(err));
    EXPECT_TRUE(text.empty());
  }
  base::Error own = base::New("hook's own error");
  std::string out;
  // An error returned by the hook itself comes back as the same error, not wrapped.
  EXPECT_TRUE(Append(&out, jt::RawHook{"1", own}, 0) == own);

  jt::WithHooks w{{"[1]", {}}, {7, false}, {}};
  EXPECT_EQ(Enc(w), R"({"H":[1],"T":"k:7","B":"json"})");
}

TEST(Encode, RawMessages) {
  // A default RawMessage writes null. Text after the first value is dropped.
  EXPECT_EQ(Enc(RawMessage()), "null");
  EXPECT_EQ(Enc(RawMessage("[1, 2]  more")), "[1, 2]");
  EXPECT_EQ(Enc(RawMessage("[1, \"<\"]"), AppendEscapeHTML), R"([1,"\u003c"])");
  // Leading whitespace is rejected unless AppendTrustRawMessage is set, in which case the bytes
  // are copied as given. An empty RawMessage("") is an error, unlike the default one.
  EXPECT_EQ(EncErr(RawMessage(" 1")),
            "json: unsupported value: json: invalid character ' ' looking for beginning of value:  1");
  EXPECT_EQ(Enc(RawMessage(" 1"), AppendTrustRawMessage), " 1");
  EXPECT_EQ(EncErr(RawMessage("")), "json: unsupported value: json: unexpected end of JSON input: ");
  std::unordered_map<std::string, RawMessage> m{{"a", RawMessage("1")}, {"b", RawMessage("{")}};
  // One malformed member fails the whole map in either key order.
  EXPECT_FALSE(EncErr(m).empty());
  EXPECT_FALSE(EncErr(m, AppendSortMapKeys).empty());
}

TEST(Encode, MarshalAndIndent) {
  auto [text, err] = Marshal(std::string("<"));
  EXPECT_EQ(text, R"("\u003c")");
  EXPECT_EQ(Marshal(Value()).value, "null");
  Value v(Value::Object{{"b", Value(Value::Array{})},
                        {"a", Value(Value::Array{Value(1), Value(Value::Object{}), Value("x,:[")})}});
  auto [ind, ierr] = MarshalIndent(v, ">", "\t");
  EXPECT_FALSE(ierr);
  // The prefix begins every line after the first, keys come out as "a" then "b", empty containers
  // stay "{}" and "[]", and the punctuation inside the string is left alone.
  EXPECT_EQ(ind, "{\n>\t\"a\": [\n>\t\t1,\n>\t\t{},\n>\t\t\"x,:[\"\n>\t],\n>\t\"b\": []\n>}");
}

TEST(Encode, AppendKeepsWhatWasThere) {
  std::string out(5000, 'p');
  ASSERT_FALSE(Append(&out, std::vector<base::Int>{1, 2}, 0));
  // Append adds after the existing 5000 bytes and leaves them untouched.
  EXPECT_EQ(out.size(), 5005u);
  EXPECT_EQ(out.substr(5000), "[1,2]");
  // Large outputs grow the buffer.
  std::vector<std::string> many(20000, "abcdefghij");
  std::string big;
  ASSERT_FALSE(Append(&big, many, 0));
  // Each element takes 13 bytes: 10 letters, 2 quotes and a comma. Dropping the last comma and
  // adding the brackets gives 20000 * 13 + 1.
  EXPECT_EQ(big.size(), 20000u * 13 + 1);
}

}  // namespace
}  // namespace encoding::json
