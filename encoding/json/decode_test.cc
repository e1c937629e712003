/*
 * Exercises Unmarshal and Parse on scalars, strings, records, lists, maps, hooks and dynamic
 * values, pinning both results and exact error texts. Several tests compare the decoder's fast
 * paths with reference readers from the internal namespace over generated inputs: the slow integer
 * decoders, the tokenizer's string unquoting, and the field-table decoding of a record with the
 * same type text. Many inputs are copied into buffers of their exact size, so a read past the end
 * would show. They are tried again with trailing spaces, so word-wide reads have room. The jt
 * records register their fields and type texts with REFL_DESCRIBE, and those type texts appear in
 * the expected errors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <unordered_map>

#include "base/utf8.h"
#include "encoding/json/internal/codec.h"
#include "encoding/json/internal/token.h"
#include "encoding/json/json.h"
#include "encoding/json/testtypes_test.h"

namespace jt {

struct Stats {
  std::int64_t Hits{};
  std::int64_t Misses{};
};
// The registered type text 'state.Stats' is what errors name, as in 'struct field
// state.Stats.Hits'.
REFL_DESCRIBE(Stats, "state.Stats", REFL_FIELD(Hits), REFL_FIELD(Misses))

struct Reply {
  std::string JobName;
  std::vector<std::string> Flows;
  std::map<std::string, jt::Stats> Stats;
};
// Key matching, skipping unknown keys and the record-layout tests all run against these three
// fields.
REFL_DESCRIBE(Reply, "api.StateInspectResponse", REFL_FIELD(JobName), REFL_FIELD(Flows), REFL_FIELD(Stats))

struct Lists {
  std::vector<base::Int> L;
  std::map<std::string, std::vector<std::string>> M;
  std::map<std::string, Inner> R;
};
REFL_DESCRIBE(Lists, "jt.Lists", REFL_FIELD(L), REFL_FIELD(M), REFL_FIELD(R))

struct StringOpts {
  base::Int I{};
  std::int8_t I8{};
  bool B{};
  double F{};
  std::string S;
  std::unique_ptr<base::Int> P;
};
// ',string' expects each value quoted: the decoder unquotes it and parses the text as the field's
// type, as StringOption checks.
REFL_DESCRIBE(StringOpts, "jt.StringOpts", REFL_FIELD(I, .json = ",string"), REFL_FIELD(I8, .json = ",string"),
              REFL_FIELD(B, .json = ",string"), REFL_FIELD(F, .json = ",string"), REFL_FIELD(S, .json = ",string"),
              REFL_FIELD(P, .json = ",string"))

struct Embeds {
  base::Int Z{};
  std::unique_ptr<Inner> P;
};
// P is an embedded pointer whose fields are promoted; EmbeddedPointers shows it is allocated only
// when a promoted member arrives.
REFL_DESCRIBE(Embeds, "jt.Embeds", REFL_FIELD(Z), REFL_EMBED_MEMBER(P, "Inner"))

struct HiddenEmbed {
  std::unique_ptr<Inner> p;
};
// The lowercase embed name makes the embedded type unexported, so a promoted member cannot be
// stored and decoding fails.
REFL_DESCRIBE(HiddenEmbed, "jt.HiddenEmbed", REFL_EMBED_MEMBER(p, "inner"))

struct Dup {
  base::Int A{};
  base::Int B{};
};
// Both fields claim 'x'; the tests expect A, the first, to take every such member and B to stay
// zero.
REFL_DESCRIBE(Dup, "jt.Dup", REFL_FIELD(A, .json = "x"), REFL_FIELD(B, .json = "x"))

struct Folded {
  base::Int Straße{};
  base::Int XÉTÉ{};
};
// Non-ASCII field names for case-insensitive key matching.
REFL_DESCRIBE(Folded, "jt.Folded", REFL_FIELD(Straße), REFL_FIELD(XÉTÉ))

struct Hooked {
  TextKey T;
  JSONSink J;
  std::map<TextKey, base::Int> K;
};
REFL_DESCRIBE(Hooked, "jt.Hooked", REFL_FIELD(T), REFL_FIELD(J), REFL_FIELD(K))

struct Times {
  std::chrono::nanoseconds D{};
  base::Time T;
  std::vector<std::uint8_t> B;
};
REFL_DESCRIBE(Times, "jt.Times", REFL_FIELD(D), REFL_FIELD(T), REFL_FIELD(B))

// Names of every length around the one-block match of a member frame ('"', the name,
// '"', ':' in 16 bytes).
struct Lengths {
  // Names run from 1 to 15 bytes and a frame is the name plus 3 bytes, so 13 bytes fill 16 exactly
  // and the last two names spill past one block.
  std::int64_t A{}, B{}, C{}, D{}, E{}, F{}, G{}, H{}, I{}, J{}, K{}, L{}, M{}, N{}, O{};
  friend bool operator==(const Lengths&, const Lengths&) = default;
};
REFL_DESCRIBE(Lengths, "jt.Lengths", REFL_FIELD(A, .json = "a"), REFL_FIELD(B, .json = "bb"),
              REFL_FIELD(C, .json = "ccc"), REFL_FIELD(D, .json = "dddd"), REFL_FIELD(E, .json = "eeeee"),
              REFL_FIELD(F, .json = "ffffff"), REFL_FIELD(G, .json = "ggggggg"), REFL_FIELD(H, .json = "hhhhhhhh"),
              REFL_FIELD(I, .json = "iiiiiiiii"), REFL_FIELD(J, .json = "jjjjjjjjjj"),
              REFL_FIELD(K, .json = "kkkkkkkkkkk"), REFL_FIELD(L, .json = "llllllllllll"),
              REFL_FIELD(M, .json = "mmmmmmmmmmmmm"), REFL_FIELD(N, .json = "nnnnnnnnnnnnnn"),
              REFL_FIELD(O, .json = "ooooooooooooooo"))

// One record twice: the first decodes members in declared order through its own code, the
// second (the same members and type text, plus an unexported field that no key reaches)
// through the field table alone.
struct Point {
  std::int64_t X{};
  std::string Label;
  friend bool operator==(const Point&, const Point&) = default;
};
// Point has only declared-order fields, so it is a nested record that the in-order decoder handles
// as well.
REFL_DESCRIBE(Point, "jt.Point", REFL_FIELD(X), REFL_FIELD(Label, .json = "label"))
struct InOrder {
  std::int64_t Count{};
  std::string Name;
  std::vector<std::string> Tags;
  Point At;
  std::optional<std::int32_t> Small;
  std::map<std::string, bool> On;
  bool Flag{};
};
REFL_DESCRIBE(InOrder, "jt.InOrder", REFL_FIELD(Count), REFL_FIELD(Name, .json = "name"), REFL_FIELD(Tags),
              REFL_FIELD(At), REFL_FIELD(Small), REFL_FIELD(On, .json = "on-off"), REFL_FIELD(Flag))
struct ByTable {
  std::int64_t Count{};
  std::string Name;
  std::vector<std::string> Tags;
  Point At;
  std::optional<std::int32_t> Small;
  std::map<std::string, bool> On;
  bool Flag{};
  // The extra unexported field is the only difference from InOrder; no JSON key reaches it.
  int hidden{};
};
// Registered under InOrder's type text so that both records give the same error messages and
// encoded forms.
REFL_DESCRIBE(ByTable, "jt.InOrder", REFL_FIELD(Count), REFL_FIELD(Name, .json = "name"), REFL_FIELD(Tags),
              REFL_FIELD(At), REFL_FIELD(Small), REFL_FIELD(On, .json = "on-off"), REFL_FIELD(Flag), REFL_FIELD(hidden))

}  // namespace jt

namespace encoding::json {
namespace {

template <class T>
std::string Err(std::string_view in, T* v) {
  // Returns the error's text, which the cases compare with the empty string for a success.
  return Unmarshal(in, v).Text();
}

template <class T>
std::string Err(std::string_view in) {
  // A value-initialised target, so this overload can sit in a table as a plain function pointer.
  T v{};
  return Err(in, &v);
}

// Integers too large for the type report 'number N overflows', while fractions, out-of-range
// floats and wrong kinds quote the value instead; a syntax error ends with the rest of the input
// from the fault.
TEST(Decode, ScalarErrors) {
  struct Case {
    std::string in;
    std::string (*run)(std::string_view);
    std::string want;
  } cases[] = {
      {"128", &Err<std::int8_t>, "json: cannot unmarshal number 128 overflows into value of type int8"},
      {"-129", &Err<std::int8_t>, "json: cannot unmarshal number -129 overflows into value of type int8"},
      {"1.5", &Err<std::int8_t>, R"(json: cannot unmarshal "1.5" into value of type int8)"},
      {"-1", &Err<std::uint8_t>, R"(json: cannot unmarshal "-1" into value of type uint8)"},
      {"9223372036854775808", &Err<std::int64_t>,
       "json: cannot unmarshal number 9223372036854775808 overflows into value of type int64"},
      {"-9223372036854775809", &Err<base::Int>,
       "json: cannot unmarshal number -9223372036854775809 overflows into value of type int"},
      {"18446744073709551616", &Err<std::uint64_t>,
       "json: cannot unmarshal number 18446744073709551616 overflows into value of type uint64"},
      {"1e400", &Err<double>, R"(json: cannot unmarshal "1e400" into value of type float64)"},
      {"1e39", &Err<float>, R"(json: cannot unmarshal "1e39" into value of type float32)"},
      {"012", &Err<base::Int>, "json: invalid leading character '0' in integer: 012"},
      {"1", &Err<bool>, R"(json: cannot unmarshal "1" into value of type bool)"},
      {"5", &Err<std::string>, R"(json: cannot unmarshal "5" into value of type string)"},
      {"\"abc", &Err<std::string>, "json: missing '\"' at the end of a string value: \"abc"},
      {"\"a\\x\"", &Err<std::string>, "json: invalid character 'x' in string escape code: \"a\\x\""},
      {"true", &Err<std::chrono::nanoseconds>, R"(json: cannot unmarshal "true" into value of type duration)"},
      {"\"5 parsecs\"", &Err<std::chrono::nanoseconds>,
       R"(json: cannot unmarshal "\"5 parsecs\"" into value of type duration)"},
      {"5", &Err<base::Time>, R"(json: cannot unmarshal "5" into value of type time)"},
      {"\"AQ!D\"", &Err<std::vector<std::uint8_t>>, "illegal base64 data at input byte 2"},
      {"[1,2,300]", &Err<std::vector<std::uint8_t>>,
       "json: cannot unmarshal number 300 overflows into struct field []uint8.2 of type uint8"},
      {"{}", &Err<Number>, R"(json: cannot unmarshal "{}" into value of type json.Number)"},
      {"-", &Err<Number>, "json: missing number value after sign: -"},
      {"nul", &Err<base::Int>, "json: unexpected end of JSON input: nul"},
      {"", &Err<base::Int>, "json: cannot decode integer from an empty input: "},
      {"1 x", &Err<base::Int>, "json: invalid character 'x' after top-level value: x"},
      {"\"x\" 1", &Err<base::Int>, "json: invalid character '1' after top-level value: 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.run(c.in), c.want) << c.in;
}

TEST(Decode, Scalars) {
  base::Int i = 0;
  // Spaces around the value are allowed, and the most negative int64 reads exactly.
  ASSERT_FALSE(Unmarshal(" -9223372036854775808 ", &i));
  EXPECT_EQ(i, std::numeric_limits<base::Int>::min());
  std::uint64_t u = 0;
  ASSERT_FALSE(Unmarshal("18446744073709551615", &u));
  EXPECT_EQ(u, std::numeric_limits<std::uint64_t>::max());
  double f = 1;
  // An underflowing exponent reads as zero without error, unlike 1e400 in the error table.
  ASSERT_FALSE(Unmarshal("1e-400", &f));
  EXPECT_EQ(f, 0);
  ASSERT_FALSE(Unmarshal("-0.0", &f));
  // The sign of negative zero survives.
  EXPECT_TRUE(std::signbit(f));
  std::string s;
  ASSERT_FALSE(Unmarshal(R"("a\u00e9\ud83d\ude00\ud83d\u0041\ud83d\n\/\"\\\t\b\f\r")", &s));
  EXPECT_EQ(s, "a\u00e9\U0001F600\uFFFDA\uFFFD\n/\"\\\t\b\f\r");
  // Invalid raw bytes become one U+FFFD each: 0xFF and the cut sequence 0xE2 0x82 give three,
  // while the valid 0xC3 0xA9 is kept.
  ASSERT_FALSE(Unmarshal("\"\xff\xe2\x82 ok \xc3\xa9\"", &s));
  EXPECT_EQ(s, "\uFFFD\uFFFD\uFFFD ok \u00e9");
  Number n;
  ASSERT_FALSE(Unmarshal("-12.5e+3", &n));
  EXPECT_EQ(n.String(), "-12.5e+3");

  jt::Times t;
  // D takes a count of nanoseconds, T goes through the ISO 8601 fast path and B takes base64.
  ASSERT_FALSE(Unmarshal(R"({"D":1500,"T":"2021-04-03T05:06:07.123Z","B":"AQID"})", &t));
  EXPECT_EQ(t.D.count(), 1500);
  EXPECT_TRUE(t.T.Equal(base::Time::Date(2021, 4, 3, 5, 6, 7, 123000000)));
  EXPECT_EQ(t.B, (std::vector<std::uint8_t>{1, 2, 3}));
  // The same fields also take a duration text ('1m30s' is 90 s), an offset time through the RFC
  // 3339 fallback and a list of byte numbers.
  ASSERT_FALSE(Unmarshal(R"({"D":"1m30s","T":"2021-04-03T05:06:07+07:00","B":[4,5]})", &t));
  EXPECT_EQ(t.D, std::chrono::seconds(90));
  EXPECT_EQ(t.T.Offset(), 7 * 3600);
  EXPECT_EQ(t.B, (std::vector<std::uint8_t>{4, 5}));
}

// Integers of every length read back exactly (digit runs are read eight at a time).
// Strings made of pieces whose decoded forms are known (plain runs of every length,
// escapes, surrogates, raw UTF-8, bytes that are no UTF-8), as values, map keys and map
// values, in a document that is valid UTF-8 where the pieces are and in one that is not.
TEST(Decode, StringsOfEveryMakeUp) {
  struct Piece {
    std::string_view json, text;
  };
  const Piece pieces[] = {
      {"a", "a"},
      {"abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghijklmnopqrstuvwxyz0123456789"},
      {R"(\n)", "\n"},
      {R"(\")", "\""},
      {R"(\\)", "\\"},
      {R"(\u00e9)", "\u00e9"},
      {R"(\u4e16)", "\u4e16"},
      {R"(\ud83d\ude00)", "\U0001F600"},
      {R"(\ud83d)", "\uFFFD"},
      {"\xc3\xa9", "\u00e9"},
      {"\xe4\xb8\x96\xe7\x95\x8c", "\u4e16\u754c"},
      {"\xf0\x9f\x98\x80", "\U0001F600"},
      {"\xff", "\uFFFD"},
      {"\xe4\xb8", "\uFFFD\uFFFD"},
      {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},
  };
  // A fixed seed keeps every generated case reproducible.
  std::mt19937 rng(11);
  for (int i = 0; i < 3000; ++i) {
    std::string json = "\"", want;
    bool valid = true;
    // Zero to eight pieces, so the empty string is covered too.
    for (std::size_t n = rng() % 9; n > 0; --n) {
      const Piece& p = pieces[rng() % std::size(pieces)];
      json += p.json;
      want += p.text;
      // valid only labels the failure message; it turns false once a piece decodes to U+FFFD.
      valid = valid && p.text.find("\uFFFD") == std::string_view::npos;
    }
    json += "\"";
    std::string s;
    ASSERT_FALSE(Unmarshal(json, &s)) << json;
    ASSERT_EQ(s, want) << json << (valid ? " valid" : "");
    std::vector<std::string> list;
    // The second element holds a raw 0xFF byte, so the whole document is invalid UTF-8 and the
    // first element is decoded without the input-wide valid-UTF-8 hint.
    ASSERT_FALSE(Unmarshal("[" + json + ",\"\xff\"]", &list)) << json;
    ASSERT_EQ(list.at(0), want) << json;
    std::map<std::string, std::string> m;
    // The same text as key and as value checks key unquoting against value unquoting.
    ASSERT_FALSE(Unmarshal("{" + json + ":" + json + "}", &m)) << json;
    ASSERT_EQ(m.size(), 1u);
    ASSERT_EQ(m.begin()->first, want) << json;
    ASSERT_EQ(m.begin()->second, want) << json;
  }
}

TEST(Decode, IntegersOfEveryLength) {
  std::mt19937_64 rng(5);
  for (int len = 1; len <= 20; ++len) {
    for (int round = 0; round < 50; ++round) {
      std::uint64_t u = rng();
      // Takes the first len decimal digits of a random number; when it has fewer, the whole text
      // is used.
      std::string digits = std::to_string(u).substr(0, len);
      // A leading zero is a syntax error ('012'), so it becomes 1.
      if (digits.size() > 1 && digits[0] == '0') digits[0] = '1';
      std::uint64_t want = 0;
      bool fits = true;
      for (char c : digits) {
        // Tracks whether the digits fit uint64 before the reference value itself overflows:
        // 20-digit runs above 18446744073709551615 set fits to false.
        if (want > (std::numeric_limits<std::uint64_t>::max() - (c - '0')) / 10) fits = false;
        want = want * 10 + static_cast<std::uint64_t>(c - '0');
      }
      std::uint64_t got = 0;
      // The trailing space gives the integer reader a byte after the digits.
      base::Error err = Unmarshal(digits + " ", &got);
      if (fits) {
        EXPECT_FALSE(err) << digits;
        EXPECT_EQ(got, want) << digits;
      } else {
        EXPECT_TRUE(base::As<UnmarshalTypeError>(err)) << digits;
      }
      std::int64_t s = 0;
      err = Unmarshal("-" + digits, &s);
      // The negative form fits int64 up to 2^63, i.e. -9223372036854775808; 0 - want wraps in
      // unsigned arithmetic before the cast.
      if (fits && want <= std::uint64_t{1} << 63) {
        EXPECT_FALSE(err) << digits;
        EXPECT_EQ(s, static_cast<std::int64_t>(0 - want)) << digits;
      } else {
        EXPECT_TRUE(base::As<UnmarshalTypeError>(err)) << digits;
      }
      std::vector<std::int64_t> l;
      // A digit run ended by a byte that cannot follow a number must fail, whatever its length.
      EXPECT_TRUE(Unmarshal("[" + digits + "x]", &l)) << "a digit run ended by a bad byte";
    }
  }
}

// The integer decoders read words of eight digits where the input has room for them, and
// bytes at a time near its end; anything their fast paths do not settle goes to the
// slow ones, which the tokenizer's readers back. Either way a number must come out as
// the slow path alone makes it: the same value, or the same error.
template <class I>
void ExpectAsSlowPath(const std::string& in) {
  using U = std::conditional_t<std::is_signed_v<I>, std::int64_t, std::uint64_t>;
  // Runs the slow decoder on a view of the input: it advances rest, writes want and records any
  // error in d.err.
  internal::Dec d;
  std::string_view rest = in;
  U want = 0;
  if constexpr (std::is_signed_v<I>) {
    internal::DecodeInt64Slow(d, rest, want, "int64");
  } else {
    internal::DecodeUint64Slow(d, rest, want, "uint64");
  }
  // FinishUnmarshal adds the trailing-text check that Unmarshal makes, so the two error texts can
  // be compared.
  base::Error wantErr = internal::FinishUnmarshal(internal::SkipSpaces(rest), d.err);
  I got = 0;
  base::Error err = Unmarshal(in, &got);
  EXPECT_EQ(err.Text(), wantErr.Text()) << in;
  // The value is compared only where the reference succeeded.
  if (!wantErr) {
    EXPECT_EQ(got, want) << in;
  }
}

TEST(Decode, IntegersAsTheSlowPathReadsThem) {
  // Lengths sit around the 8- and 16-digit word boundaries and the int64 and uint64 limits;
  // fractions, exponents and bad bytes fall right after a full word.
  const std::string texts[] = {
      "0",
      "7",
      "-0",
      "-7",
      "00",
      "01",
      "-01",
      "12345678",
      "123456789",
      "-12345678",
      "1234567890123456",
      "12345678901234567",
      "123456789012345678",
      "-123456789012345678",
      "999999999999999999",
      "1234567890123456789",
      "9223372036854775807",
      "9223372036854775808",
      "-9223372036854775808",
      "-9223372036854775809",
      "9999999999999999999",
      "-9999999999999999999",
      "18446744073709551615",
      "18446744073709551616",
      "10000000000000000000",
      "99999999999999999999",
      "123456789012345678901234567890",
      "1.5",
      "12345678.5",
      "1234567812345678.5",
      "1e5",
      "1E5",
      "12345678e1",
      "1234567812345678E1",
      "-",
      "-x",
      "x",
      "12345678x",
      "1234567812345678x",
  };
  for (const std::string& t : texts) {
    // Alone (no room for a word past the digits), then with room.
    for (const std::string& in : {t, t + std::string(32, ' ')}) {
      // Each text is checked with both a signed and an unsigned target.
      ExpectAsSlowPath<std::int64_t>(in);
      ExpectAsSlowPath<std::uint64_t>(in);
      // In a record field, whose decoder reads the integer itself: the same value, and
      // an error where the slow path has one.
      std::int64_t want = 0;
      const bool ok = !Unmarshal(in, &want);
      jt::Stats st;
      // Misses:7 after the member checks that the record decoder goes on correctly after the
      // integer it read itself.
      base::Error err = Unmarshal("{\"Hits\":" + in + ",\"Misses\":7}", &st);
      EXPECT_EQ(!err, ok) << in;
      if (ok) {
        EXPECT_EQ(st.Hits, want) << in;
        EXPECT_EQ(st.Misses, 7) << in;
      }
    }
  }
  // The overflow texts, in a record field and in a narrower type.
  jt::Stats st;
  // Inside a record the overflow names the field path with the registered type text.
  EXPECT_EQ(Err(R"({"Hits":9223372036854775808})", &st),
            "json: cannot unmarshal number 9223372036854775808 overflows into struct field "
            "state.Stats.Hits of type int64");
  EXPECT_EQ(Err(R"({"Hits":-9223372036854775809,"Misses":1})", &st),
            "json: cannot unmarshal number -9223372036854775809 overflows into struct field "
            "state.Stats.Hits of type int64");
  // With room after the digits, int32 still reports overflow at its own limit.
  EXPECT_EQ(Err<std::int32_t>("2147483648                "),
            "json: cannot unmarshal number 2147483648 overflows into value of type int32");
}

// Record members are first matched against the field expected next, key and frame
// taken as they stand; every other spelling must reach the same fields as before.
TEST(Decode, RecordKeysInEveryLayout) {
  struct Case {
    std::string in;
    std::string jobName;
    std::vector<std::string> flows;
  } cases[] = {
      {R"({"JobName":"a","Flows":["x"],"Stats":{}})", "a", {"x"}},
      {R"({"Flows":["x"],"JobName":"a"})", "a", {"x"}},
      {R"({"JobName":"a","JobName":"b"})", "b", {}},
      {R"({"jobname":"a","FLOWS":["x"]})", "a", {"x"}},
      {R"({"JobNam":"a","JobNames":"b","Job":"c"})", "", {}},
      {R"({"J\u006fbName":"a","Fl\u006fws":["x"]})", "a", {"x"}},
      {R"({"JobName" :"a","Flows" : ["x"]})", "a", {"x"}},
      {R"({"JobName": "a" ,"Flows":	["x"]})", "a", {"x"}},
      {R"({ "JobName":"a",
            "Flows":["x"] })",
       "a",
       {"x"}},
      {R"({"Stats":{},"Flows":[],"JobName":"a"})", "a", {}},
  };
  for (const Case& c : cases) {
    jt::Reply r;
    ASSERT_FALSE(Unmarshal(c.in, &r)) << c.in;
    EXPECT_EQ(r.JobName, c.jobName) << c.in;
    EXPECT_EQ(r.Flows, c.flows) << c.in;
  }
  // Each failure's text ends with the rest of the input from the fault, which is empty at the end
  // of the input.
  struct Failure {
    std::string in, want;
  } failures[] = {
      {R"({"JobName")", "json: unexpected end of JSON input after object field key: "},
      {R"({"JobName":)", "json: unexpected end of JSON input: "},
      {R"({"JobName)", "json: missing '\"' at the end of a string value: \"JobName"},
      {R"({"JobName":"a")", "json: unexpected end of JSON input after object field value: "},
      {R"({"JobName":"a" "Flows":[]})", "json: expected ',' after object field value but found '\"': \"Flows\":[]}"},
      {R"({"JobName"x"a"})", "json: expected ':' after object field key but found 'x': x\"a\"}"},
      {R"({"JobName":5})",
       "json: cannot unmarshal \"5}\" into struct field api.StateInspectResponse.JobName of type string"},
      {R"({"JobName":"a",null:1})", "json: cannot decode object key string from 'null' value: null:1}"},
  };
  for (const Failure& f : failures) {
    jt::Reply r;
    EXPECT_EQ(Err(f.in, &r), f.want) << f.in;
  }
  jt::Reply r;
  // With exact names 'jobname' matches nothing, so JobName keeps 'a'.
  EXPECT_FALSE(Parse(R"({"JobName":"a","jobname":"b"})", &r, ParseExactFieldNames).err);
  EXPECT_EQ(r.JobName, "a");
  EXPECT_EQ(Parse(R"({"JobName":"a","JobNames":1})", &r, ParseRejectUnknownFields).err.Text(),
            R"(json: unknown field "JobNames")");
  // Inputs that end where a key should start, read from buffers of their exact size (no
  // terminating byte after them to hide a read past the end).
  for (std::string_view text : {"{", "{ ", "{\"JobName\":\"a\",", "{\"JobName\":\"a\", ", "{\"JobName\":\"a\" "}) {
    // Copied into a vector so the view ends exactly at its last byte.
    const std::vector<char> exact(text.begin(), text.end());
    const std::string_view in(exact.data(), exact.size());
    jt::Reply rec;
    EXPECT_TRUE(Unmarshal(in, &rec)) << text;
    std::map<std::string, std::string> m;
    EXPECT_TRUE(Unmarshal(in, &m)) << text;
    Value any;
    EXPECT_TRUE(Unmarshal(in, &any)) << text;
  }
  // A field whose name another field had first is never matched as it stands.
  jt::Dup d;
  // Both members go to A, the first field named 'x', so the later 2 wins and B stays 0.
  ASSERT_FALSE(Unmarshal(R"({"x":1,"x":2})", &d));
  EXPECT_EQ(d.A, 2);
  EXPECT_EQ(d.B, 0);
}

// Member frames in the compact layout are matched against the expected name as one
// block when the input has room for it. Every byte of every frame changed (to a byte no
// name holds, a quote, a backslash, white space, another case) reads the same with the
// room as without it, where the frames are matched byte by byte; cut anywhere, the
// input fails without a read past its end.
TEST(Decode, MemberFramesMatchedAsOneBlock) {
  jt::Lengths src{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  // Marshal gives the compact layout whose frames the one-block match expects.
  const std::string text = Marshal(src).value;
  auto decode = [](const std::string& in, jt::Lengths* out) {
    const std::vector<char> exact(in.begin(), in.end());
    return !Unmarshal(std::string_view(exact.data(), exact.size()), out);
  };
  jt::Lengths whole;
  ASSERT_TRUE(decode(text, &whole));
  EXPECT_EQ(whole, src);
  // Each member alone, as the first and as a later one, with room after it and without.
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A member starts at a quote right after '{' or ','; text[0] is '{', so text[i - 1] is never
    // read at i = 0.
    if (text[i] != '"' || (text[i - 1] != '{' && text[i - 1] != ',')) continue;
    const std::size_t colon = text.find(':', i);
    const std::size_t end = text.find_first_of(",}", colon);
    const std::string member = text.substr(i, end - i);
    // at walks every byte of the frame, from the opening quote to the colon.
    for (std::size_t at = 0; at <= colon - i; ++at) {
      for (char b : {'#', '"', '\\', ' ', 'Q', 'x'}) {
        std::string changed = member;
        // For 'x' inside the name, the name byte is upper-cased by clearing bit 0x20, giving
        // another case of the same name; elsewhere b replaces the byte.
        changed[at] = static_cast<char>(at != 0 && at + 1 < colon - i && b == 'x' ? member[at] & ~0x20 : b);
        for (const std::string& in : {"{" + changed + "}", "{\"a\":0," + changed + "}"}) {
          jt::Lengths tight, roomy;
          const bool ok = decode(in, &tight);
          // With 40 spaces of room, success and every decoded field must equal the exact-size
          // reading.
          ASSERT_EQ(decode(in + std::string(40, ' '), &roomy), ok) << in;
          ASSERT_EQ(roomy, tight) << in;
          // A '#' after the opening quote leaves every field zero: either the changed name matches
          // no field or the input fails.
          if (b == '#' && at != 0) {
            EXPECT_EQ(roomy, jt::Lengths{}) << in;
          }
        }
      }
    }
  }
  for (std::size_t n = 0; n < text.size(); ++n) {
    jt::Lengths cut;
    // Every proper prefix of the object is incomplete and must fail.
    EXPECT_FALSE(decode(text.substr(0, n), &cut)) << n;
  }
}

// A record decoded in declared order reads every input as the field table does: the
// same values, the same error text and the same rest, for members in order, out of
// order, repeated, case-folded, unknown or spaced, for every flag, every cut of a whole
// object and every byte of it changed.
TEST(Decode, RecordsInDeclaredOrderReadAsTheTableDoes) {
  // The first pair decodes in declared order and the second through the field table, so the loop
  // below compares the two paths on the same inputs.
  static_assert(internal::kDecodesInOrder<jt::InOrder> && internal::kDecodesInOrder<jt::Point>);
  static_assert(!internal::kDecodesInOrder<jt::ByTable> && !internal::kDecodesInOrder<jt::Dup>);
  const std::string whole =
      R"({"Count":12,"name":"n","Tags":["a","b"],"At":{"X":-3,"label":"p"},"Small":7,"on-off":{"k":true},"Flag":true})";
  std::vector<std::string> inputs = {
      whole,
      R"({})",
      R"(null)",
      R"({"Count":1,"Tags":["t"],"name":"n"})",
      R"({"name":"n","Count":1})",
      R"({"Count":1,"Count":2,"name":"x","Count":3})",
      R"({"Count":1,"name":"n","Tags":null,"At":null,"Small":null,"on-off":null,"Flag":false,"Flag":true})",
      R"({"count":1,"NAME":"n","tags":["t"]})",
      R"({"Count":1,"extra":{"deep":[1,2]},"name":"n"})",
      R"({"Count": 1,"name" :"n", "Tags":[] })",
      R"({ "Count":1})",
      R"({"Count":1,"name":"n","Tags":[],"At":{},"Small":1,"on-off":{},"Flag":true,"more":1})",
      R"({"Count":1,"name":"n","Tags":[],"At":{},"Small":1,"on-off":{},"Flag":true} )",
      R"({"Count":"1"})",
      R"({"Count":1,"name":2})",
      R"({"Count":1,"name":"n","Tags":[1]})",
      R"({"Count":1,"name":"n","Tags":[],"At":{"X":"x"}})",
      R"({"Count":1,"name":"n","Tags":[],"At":{},"Small":2147483648})",
      R"({"Count":1,"name":"n","Tags":[],"At":{},"Small":1,"on-off":{"k":1}})",
      R"({"Count":1.5})",
      R"({"Count":1e3})",
      R"({"Count":01})",
      R"({"Count":1,})",
      R"({"Count":1 "name":"n"})",
      R"({"Count":1,"name":"n"]})",
      R"({"Count":1,"name":"n"}x)",
      R"({"C\u006funt":5,"name":"n"})",
      R"({"Count":9223372036854775807,"name":"n"})",
      R"({"Count":9223372036854775808,"name":"n"})",
      R"([1])",
      R"("Count")",
  };
  // Adds every prefix of the whole object.
  for (std::size_t n = 0; n < whole.size(); ++n) inputs.push_back(whole.substr(0, n));
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // Each byte is replaced by each of ten bytes that change the structure, a string or a number.
    for (char b : {' ', '"', '\\', ',', ':', '}', '{', 'x', '1', 'n'}) {
      std::string changed = whole;
      changed[i] = b;
      inputs.push_back(changed);
    }
  }
  for (std::uint32_t flags : {0u, std::uint32_t{ParseRejectUnknownFields}, std::uint32_t{ParseExactFieldNames}}) {
    for (const std::string& text : inputs) {
      // From a buffer of the input's exact size, so that a read past its end shows.
      const std::vector<char> exact(text.begin(), text.end());
      const std::string_view in(exact.data(), exact.size());
      jt::InOrder fast;
      jt::ByTable slow;
      // A preset list shows whether an absent, null or failing member keeps or replaces what was
      // there.
      fast.Tags = slow.Tags = {"kept"};
      const auto [fastRest, fastErr] = Parse(in, &fast, flags);
      const auto [slowRest, slowErr] = Parse(in, &slow, flags);
      ASSERT_EQ(fastErr.Text(), slowErr.Text()) << text << " flags " << flags;
      // Both paths must also stop at the same point of the input.
      ASSERT_EQ(fastRest.size(), slowRest.size()) << text << " flags " << flags;
      // Encoding both records compares every field at once.
      ASSERT_EQ(Marshal(fast).value, Marshal(slow).value) << text << " flags " << flags;
    }
  }
}

// Strings are scanned and unquoted in blocks of 16 bytes: escapes, multi-byte characters
// and faults at every position around the block edges, with and without room after
// the string, into every kind of target that takes text.
TEST(Decode, StringsAcrossBlockEdges) {
  struct Piece {
    std::string_view json, text;
  } pieces[] = {
      {R"(\n)", "\n"},         {R"(\")", "\""},
      {R"(\u00e9)", "\u00e9"}, {R"(\ud83d\ude00)", "\U0001F600"},
      {"\xc3\xa9", "\u00e9"},  {"\xe4\xb8\x96", "\u4e16"},
      {"\xff", "\uFFFD"},      {"\xe4\xb8", "\uFFFD\uFFFD"},
  };
  // Fillers up to 40 bytes with the piece at every position push it across the 16- and 32-byte
  // block edges.
  for (std::size_t len = 0; len <= 40; ++len) {
    for (std::size_t at = 0; at <= len; ++at) {
      for (const Piece& p : pieces) {
        const std::string filler(len, 'a');
        const std::string json = "\"" + filler.substr(0, at) + std::string(p.json) + filler.substr(at) + "\"";
        const std::string want = filler.substr(0, at) + std::string(p.text) + filler.substr(at);
        // Each string is decoded with no bytes after it and with 40 spaces of room.
        for (const std::string& pad : {std::string(), std::string(40, ' ')}) {
          std::string s;
          ASSERT_FALSE(Unmarshal(json + pad, &s)) << json;
          ASSERT_EQ(s, want) << json;
          std::vector<std::string> list;
          ASSERT_FALSE(Unmarshal("[" + json + "," + json + "]" + pad, &list)) << json;
          ASSERT_EQ(list, (std::vector<std::string>{want, want})) << json;
          std::map<std::string, std::string> m;
          ASSERT_FALSE(Unmarshal("{" + json + ":" + json + "}" + pad, &m)) << json;
          ASSERT_EQ(m, (std::map<std::string, std::string>{{want, want}})) << json;
        }
        // Cut off inside the string: the tokenizer's error, never a read past the end.
        const std::string cut = json.substr(0, json.size() - 1);
        std::string s;
        EXPECT_EQ(Err(cut, &s), internal::decoder{}.parseStringUnquote(cut, nullptr).err.Text()) << cut;
      }
    }
  }
}

// Escapes close together, which the unquoting copies between from one look at a block:
// two of every kind at every distance, and three at short ones, at every place in the
// first blocks, with the text after them short or long, decode as the tokenizer's own
// unquoting does, as a value and as a map member (made from the decoded text).
TEST(Decode, EscapesCloseTogether) {
  auto check = [](const std::string& json) {
    // The tokenizer's unquoting is the reference for both the error text and the decoded value.
    const internal::Unquoted want = internal::decoder{}.parseStringUnquote(json, nullptr);
    std::string s;
    const base::Error err = Unmarshal(json, &s);
    ASSERT_EQ(err.Text(), want.err.Text()) << json;
    if (err) return;
    ASSERT_EQ(s, want.value()) << json;
    std::map<std::string, std::string> m;
    ASSERT_FALSE(Unmarshal("{\"k\":" + json + "}", &m)) << json;
    // Map members are checked only for inputs that decode.
    ASSERT_EQ(m["k"], want.value()) << json;
  };
  auto text = [](std::initializer_list<std::string_view> parts) {
    std::string s = "\"";
    for (std::string_view p : parts) s += p;
    return s + "\"";
  };
  // Besides valid escapes and a raw two-byte character, a raw control byte and the bad escape \x
  // give error cases.
  const std::string_view kinds[] = {R"(\n)",     R"(\")",    R"(\\)", R"(\/)", R"(\t)",
                                    R"(\u0041)", "\xc3\xa9", "\x01",  R"(\x)"};
  // Leads up to 17 move the first escape across the 16-byte edge, gaps up to 15 vary the distance
  // to the second, and tails of 0, 3 and 20 vary what follows.
  const std::string a(17, 'a'), b(15, 'b'), c(20, 'c');
  for (std::string_view first : kinds) {
    for (std::string_view second : kinds) {
      for (std::size_t lead = 0; lead <= 17; ++lead) {
        for (std::size_t gap = 0; gap <= 15; ++gap) {
          for (std::size_t tail : {0, 3, 20}) {
            check(text({std::string_view(a).substr(0, lead), first, std::string_view(b).substr(0, gap), second,
                        std::string_view(c).substr(0, tail)}));
          }
        }
      }
    }
  }
  // Three escapes are tried only at short gaps, which keeps the number of combinations small.
  const std::string_view few[] = {R"(\n)", R"(\")", R"(\\)", R"(\u0041)", "\xc3\xa9"};
  for (std::string_view first : few) {
    for (std::string_view second : few) {
      for (std::string_view third : few) {
        for (std::size_t lead = 0; lead <= 17; ++lead) {
          for (std::size_t gap1 : {0, 1, 2, 5}) {
            for (std::size_t gap2 : {0, 1, 2, 5}) {
              for (std::size_t tail : {0, 20}) {
                check(text({std::string_view(a).substr(0, lead), first, std::string_view(b).substr(0, gap1), second,
                            std::string_view(b).substr(0, gap2), third, std::string_view(c).substr(0, tail)}));
              }
            }
          }
        }
      }
    }
  }
}

// The input-wide hint: small inputs are settled by one pass over their bytes, larger ones
// by the validator; either way the hint is given exactly for valid UTF-8.
TEST(Decode, HintsForEveryLengthAndByte) {
  // Lengths on both sides of 16, 64 and 512 bytes, including the empty input.
  for (std::size_t n : {0, 1, 15, 16, 17, 63, 64, 65, 128, 511, 512, 513, 1000}) {
    const std::string ascii(n, 'a');
    EXPECT_EQ(internal::DecodeHints(ascii), internal::inputIsValidUTF8) << n;
    // About seven positions per length, stepping by n/7 and at least by 1.
    for (std::size_t at = 0; at + 2 <= n; at += std::max<std::size_t>(1, n / 7)) {
      // A valid two-byte character, a stray 0xFF, a lead byte followed by ASCII, and the start of
      // an encoded surrogate.
      for (std::string_view bytes : {"\xc3\xa9", "\xff\x41", "\xc3\x41", "\xed\xa0"}) {
        std::string in = ascii;
        in.replace(at, 2, bytes);
        // base::utf8::Valid decides whether the hint must be set.
        const std::uint32_t want = base::utf8::Valid(in) ? internal::inputIsValidUTF8 : 0;
        EXPECT_EQ(internal::DecodeHints(in), want) << n << " at " << at;
      }
    }
  }
}

// Texts in lists and text-to-text maps are made from the decoded text; what a failing
// or null element leaves behind stays as when the element was decoded in place.
TEST(Decode, TextElementsMadeFromTheirText) {
  std::vector<std::string> l{"old"};
  // A failing element ends the list at its index, left empty: ["a",5,"c"] leaves {"a", ""}.
  EXPECT_EQ(Err(R"(["a",5,"c"])", &l),
            R"(json: cannot unmarshal "5,\"c\"]" into struct field []string.1 of type string)");
  EXPECT_EQ(l, (std::vector<std::string>{"a", ""}));
  // null makes an element empty rather than skipping it.
  ASSERT_FALSE(Unmarshal(R"([null,"b"])", &l));
  EXPECT_EQ(l, (std::vector<std::string>{"", "b"}));

  std::map<std::string, std::string> m{{"keep", "k"}, {"b", "old"}};
  // null values store empty strings, the repeated "c" keeps its last value, and keys absent from
  // the input stay.
  ASSERT_FALSE(Unmarshal(R"({"a":null,"b":null,"c":"x","c":"y"})", &m));
  EXPECT_EQ(m, (std::map<std::string, std::string>{{"a", ""}, {"b", ""}, {"c", "y"}, {"keep", "k"}}));
  m = {{"b", "old"}};
  EXPECT_EQ(Err(R"({"a":5})", &m),
            R"(json: cannot unmarshal "5}" into struct field map[string]string.a of type string)");
  EXPECT_EQ(Err(R"({"b":[]})", &m),
            R"(json: cannot unmarshal "[]}" into struct field map[string]string.b of type string)");
  // Failing values neither insert "a" nor change "b".
  EXPECT_EQ(m, (std::map<std::string, std::string>{{"b", "old"}}));
  // Keys out of order go where they belong.
  ASSERT_FALSE(Unmarshal(R"({"z":"1","a":"2","m":"3"})", &m));
  EXPECT_EQ(m, (std::map<std::string, std::string>{{"a", "2"}, {"b", "old"}, {"m", "3"}, {"z", "1"}}));
}

TEST(Decode, NullLeavesScalarsAndClearsContainers) {
  base::Int i = 5;
  std::string s = "x";
  jt::Inner r{1, 2};
  std::vector<base::Int> l{1};
  std::map<std::string, base::Int> m{{"a", 1}};
  auto p = std::make_unique<base::Int>(3);
  std::optional<std::vector<base::Int>> o = std::vector<base::Int>{1};
  Value v(true);
  // null succeeds for every kind of target.
  for (base::Error e : {Unmarshal("null", &i), Unmarshal("null", &s), Unmarshal("null", &r), Unmarshal("null", &l),
                        Unmarshal("null", &m), Unmarshal("null", &p), Unmarshal("null", &o), Unmarshal("null", &v)}) {
    EXPECT_FALSE(e) << e.Text();
  }
  // Scalars and records keep their values; lists, maps, pointers and optionals are emptied; the
  // dynamic value becomes null.
  EXPECT_EQ(i, 5);
  EXPECT_EQ(s, "x");
  EXPECT_EQ(r.Y, 2);
  EXPECT_TRUE(l.empty());
  EXPECT_TRUE(m.empty());
  EXPECT_FALSE(p);
  EXPECT_FALSE(o);
  EXPECT_TRUE(v.IsNull());

  // Only the innermost pointer becomes null.
  auto pp = std::make_unique<std::unique_ptr<base::Int>>(std::make_unique<base::Int>(1));
  ASSERT_FALSE(Unmarshal("null", &pp));
  ASSERT_TRUE(pp);
  EXPECT_FALSE(*pp);
}

TEST(Decode, Records) {
  jt::Reply r;
  // Unknown 'jobtype' is skipped, and 'stats', 'HITS' and 'misses' match case-insensitively, also
  // inside map values.
  ASSERT_FALSE(Unmarshal(R"({"JobName":"j","jobtype":"ignored","Flows":["a","b"],)"
                         R"("stats":{"f":{"HITS":1,"misses":2}}})",
                         &r));
  EXPECT_EQ(r.JobName, "j");
  EXPECT_EQ(r.Flows, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(r.Stats["f"].Hits, 1);
  EXPECT_EQ(r.Stats["f"].Misses, 2);

  jt::Stats st;
  // With exact names 'hits' is ignored while 'Misses' is stored.
  auto [rest, err] = Parse(R"({"hits":1,"Misses":2})", &st, ParseExactFieldNames);
  EXPECT_FALSE(err);
  EXPECT_EQ(st.Hits, 0);
  EXPECT_EQ(st.Misses, 2);
  // The unknown-field error quotes the key with JSON escapes, so the newline shows as \n.
  EXPECT_EQ(Parse(R"({"Hits":1,"nope\n":2})", &st, ParseRejectUnknownFields).err.Text(),
            R"(json: unknown field "nope\n")");

  // The first of two fields with one name takes the member, whatever the lookup path.
  jt::Dup d;
  // 'X' folds to 'x' and goes to A like the exact key, so A ends with the later 2.
  ASSERT_FALSE(Unmarshal(R"({"x":1,"X":2})", &d));
  EXPECT_EQ(d.A, 2);
  EXPECT_EQ(d.B, 0);

  jt::Folded fo;
  // Straße takes 2 from 'straße', which comes last, and XÉTÉ matches 'xÉtÉ', whose ASCII letters
  // differ only in case.
  ASSERT_FALSE(Unmarshal(R"({"STRASSE":1,"straße":2,"xÉtÉ":3})", &fo));
  EXPECT_EQ(fo.Straße, 2);
  EXPECT_EQ(fo.XÉTÉ, 3);

  // Escaped keys are unquoted before matching.
  ASSERT_FALSE(Unmarshal(R"({"\u004aobName":"esc"})", &r));
  EXPECT_EQ(r.JobName, "esc");
}

TEST(Decode, EmbeddedPointers) {
  jt::Embeds e;
  ASSERT_FALSE(Unmarshal(R"({"Z":1})", &e));
  EXPECT_FALSE(e.P) << "no promoted member: nothing allocated";
  ASSERT_FALSE(Unmarshal(R"({"y":2})", &e));
  ASSERT_TRUE(e.P);
  EXPECT_EQ(e.P->Y, 2);
  jt::HiddenEmbed h;
  EXPECT_EQ(Err(R"({"X":1})", &h), "json: cannot set embedded pointer to unexported struct: jt.Inner");
}

TEST(Decode, TypeErrorPaths) {
  jt::Lists l;
  // The error path names the containing types and then the member keys and indexes, e.g.
  // 'jt.Lists[]int.L.1' for the second element of L.
  EXPECT_EQ(Err(R"({"L":[1,"x"]})", &l),
            R"(json: cannot unmarshal "\"x\"]}" into struct field jt.Lists[]int.L.1 of type int)");
  EXPECT_EQ(
      Err(R"({"M":{"a":["x",2]}})", &l),
      R"(json: cannot unmarshal "2]}}" into struct field jt.Listsmap[string][]string[]string.M.a.1 of type string)");
  EXPECT_EQ(
      Err(R"({"R":{"k":{"Y":true}}})", &l),
      R"(json: cannot unmarshal "true}}}" into struct field jt.Listsmap[string]jt.Inner{jt.Inner}.R.k.Y of type int)");
  // A syntax error anywhere in the container wins over the type error.
  EXPECT_EQ(Err(R"({"L":["x"], "M":{]})", &l), "json: expected '\"' at the beginning of a string value: ]}");
  // An object that did not fit, followed by garbage: the garbage is reported.
  EXPECT_EQ(Err(R"({"L":"x"} x)", &l), "json: invalid character 'x' after top-level value: x");
}

TEST(Decode, ListsAndArrays) {
  std::vector<base::Int> v;
  ASSERT_FALSE(Unmarshal("[1, 2, 3]", &v));
  EXPECT_EQ(v.size(), 3u);
  // The test pins the capacity: three elements give 10 and eleven give 20.
  EXPECT_EQ(v.capacity(), 10u);
  ASSERT_FALSE(Unmarshal("[1,2,3,4,5,6,7,8,9,10,11]", &v));
  EXPECT_EQ(v.capacity(), 20u);
  ASSERT_FALSE(Unmarshal(" [ ] ", &v));
  EXPECT_TRUE(v.empty());

  // A reused list value-initialises every decoded element.
  std::vector<jt::Inner> rs{{5, 6}, {7, 8}};
  // The old two-element list is cut to one element.
  ASSERT_FALSE(Unmarshal(R"([{"X":1}])", &rs));
  ASSERT_EQ(rs.size(), 1u);
  EXPECT_EQ(rs[0].X, 1);
  EXPECT_EQ(rs[0].Y, 0);

  std::vector<bool> bs;
  // The proxy elements of vector<bool> decode too.
  ASSERT_FALSE(Unmarshal("[true,false,true]", &bs));
  EXPECT_EQ(bs, (std::vector<bool>{true, false, true}));

  std::array<base::Int, 3> a{9, 9, 9};
  // A shorter input fills only the leading elements of a fixed array; the rest keep their values,
  // and '[]' changes nothing.
  ASSERT_FALSE(Unmarshal("[7]", &a));
  EXPECT_EQ(a, (std::array<base::Int, 3>{7, 9, 9}));
  ASSERT_FALSE(Unmarshal("[]", &a));
  EXPECT_EQ(a, (std::array<base::Int, 3>{7, 9, 9}));
  ASSERT_FALSE(Unmarshal("[1,2,3,4 5]", &a));
  // Elements past the array's length are not stored.
  EXPECT_EQ(a, (std::array<base::Int, 3>{1, 2, 3}));
  EXPECT_EQ(Err("[1,2,3,4", &a), "json: missing closing ']' in array value: ");
  EXPECT_EQ(Err("[1 2]", &v), "json: expected ',' after array element but found '2': 2]");
  EXPECT_EQ(Err("[1,", &v), "json: unexpected end of JSON input: ");
  EXPECT_EQ(Err("[1", &v), "json: unexpected EOF after array element: ");
  // A null target still has its input scanned, so the syntax error is what comes out.
  EXPECT_EQ(Err("[[1", (std::vector<std::vector<base::Int>>*)nullptr), "json: missing closing ']' after array value: ");
  EXPECT_EQ(Err("{}", &v), R"(json: cannot unmarshal "{}" into value of type []int)");
}

TEST(Decode, Maps) {
  std::map<std::string, base::Int> m{{"keep", 1}, {"a", 9}};
  // Existing keys stay, and a repeated key keeps its last value.
  ASSERT_FALSE(Unmarshal(R"({"a":2,"b":3,"b":4})", &m));
  EXPECT_EQ(m, (std::map<std::string, base::Int>{{"keep", 1}, {"a", 2}, {"b", 4}}));

  std::map<base::Int, std::string> ints;
  // Integer keys are parsed from the key strings, negative ones too.
  ASSERT_FALSE(Unmarshal(R"({"-1":"a","10":"b"})", &ints));
  EXPECT_EQ(ints, (std::map<base::Int, std::string>{{-1, "a"}, {10, "b"}}));
  EXPECT_EQ(Err(R"({"x":"a"})", &ints), "json: invalid character 'x' looking for beginning of value: x");

  std::map<jt::TextKey, base::Int> text;
  // TextKey's text hook parses 'k:3' into n = 3.
  ASSERT_FALSE(Unmarshal(R"({"k:3":1})", &text));
  EXPECT_EQ(text.begin()->first.n, 3);

  std::unordered_map<std::string, std::vector<std::string>> lists;
  // Hashed maps of lists fill the same way.
  ASSERT_FALSE(Unmarshal(R"({"a":["1","2"],"b":["3"]})", &lists));
  EXPECT_EQ(lists["a"], (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(lists["b"], (std::vector<std::string>{"3"}));

  struct Case {
    std::string in, want;
  } errors[] = {
      {R"({"a" 1})", "json: expected ':' after object field key but found '1': 1}"},
      {R"({"a":1 "b":2})", "json: expected ',' after object field value but found '\"': \"b\":2}"},
      {R"({"a":1)", "json: unexpected end of JSON input after object field value: "},
      {R"({"a")", "json: unexpected end of JSON input after object field key: "},
      {R"({null:1})", "json: cannot decode object key string from 'null' value: null:1}"},
      {R"({)", "json: unexpected end of JSON input: {"},
      {R"({ )", "json: unexpected end of JSON input: "},
  };
  for (const auto& c : errors) EXPECT_EQ(Err(c.in, &m), c.want) << c.in;
}

TEST(Decode, StringOption) {
  jt::StringOpts o;
  // Quoted values are parsed as their field's type: '007' reads as 7, and the quoted string in S
  // is unquoted a second time.
  ASSERT_FALSE(Unmarshal(R"({"I":"007","I8":"-007","B":"true","F":"1.5","S":"\"x\"","P":"5"})", &o));
  EXPECT_EQ(o.I, 7);
  EXPECT_EQ(o.I8, -7);
  EXPECT_TRUE(o.B);
  EXPECT_EQ(o.F, 1.5);
  EXPECT_EQ(o.S, "x");
  ASSERT_TRUE(o.P);
  EXPECT_EQ(*o.P, 5);
  struct Case {
    std::string in, want;
  } cases[] = {
      {R"({"I":7})", "json: invalid use of ,string struct tag, trying to unmarshal unquoted value into int"},
      {R"({"I":""})", R"(json: invalid use of ,string struct tag, trying to unmarshal "" into int)"},
      {R"({"I":"+7"})", R"(json: invalid use of ,string struct tag, trying to unmarshal "+7" into int)"},
      {R"({"I":"true"})", R"(json: invalid use of ,string struct tag, trying to unmarshal "true" into int)"},
      {R"({"I":"7x"})", R"(json: cannot unmarshal "7x" into struct field jt.StringOpts.I of type int)"},
      {R"({"I8":"300"})",
       "json: cannot unmarshal number 300 overflows into struct field jt.StringOpts.I8 of type int8"},
      {R"({"I":"7)", "json: missing '\"' at the end of a string value: \"7"},
      {R"({"I":1e400})", R"(json: cannot unmarshal "1e400" into struct field jt.StringOpts.I of type int)"},
      {R"({"B":"true "})", ""},
      {R"({"B":"truex"})", "json: unexpected trailing tokens after string value: x"},
  };
  // Unquoted values, empty text, a plus sign and the wrong literal give the ',string' misuse text,
  // while '7x' is a plain type error; a trailing space inside the quotes is accepted but other
  // trailing bytes are not.
  for (const auto& c : cases) {
    jt::StringOpts t;
    EXPECT_EQ(Err(c.in, &t), c.want) << c.in;
  }
  // null clears the pointer but leaves the int at 7.
  ASSERT_FALSE(Unmarshal(R"({"P":null,"I":null})", &o));
  EXPECT_FALSE(o.P);
  EXPECT_EQ(o.I, 7);
}

TEST(Decode, Hooks) {
  jt::Hooked h;
  h.T.n = 4;
  // null reaches the JSON hook as text but is not passed to the text hook.
  ASSERT_FALSE(Unmarshal(R"({"T":null,"J":null,"K":{"k:1":2}})", &h));
  EXPECT_EQ(h.T.n, 4) << "a text hook leaves the target unchanged on null";
  EXPECT_EQ(h.J.got, "null") << "a JSON hook receives null";
  EXPECT_EQ(h.K.begin()->first.n, 1);
  ASSERT_FALSE(Unmarshal(R"({"T":"k:9","J":{"a": [1, 2]}})", &h));
  EXPECT_EQ(h.T.n, 9);
  // The JSON hook receives the member's raw text, spaces included.
  EXPECT_EQ(h.J.got, R"({"a": [1, 2]})");
  // Non-string values are rejected before the text hook runs; the hook's own error comes back as
  // its bare text.
  EXPECT_EQ(Err(R"({"T":5})", &h), "json: cannot unmarshal number into struct field jt.Hooked.T of type *jt.TextKey");
  EXPECT_EQ(Err(R"({"T":[1]})", &h), "json: cannot unmarshal array into struct field jt.Hooked.T of type *jt.TextKey");
  EXPECT_EQ(Err(R"({"T":"q"})", &h), "bad key q");
  EXPECT_EQ(Err(R"({"J":[1,]})", &h), "json: unexpected trailing comma after array element: ]}");
}

TEST(Decode, AnyValues) {
  Value v;
  // By default numbers become floats.
  ASSERT_FALSE(Unmarshal(R"({"a":[1,"x",null,true,{}],"b":-2.5e1})", &v));
  const Value::Object* o = v.AsObject();
  ASSERT_TRUE(o);
  const Value::Array* a = o->at("a").AsArray();
  ASSERT_TRUE(a);
  ASSERT_EQ(a->size(), 5u);
  EXPECT_EQ(*(*a)[0].AsFloat(), 1.0);
  EXPECT_EQ(*(*a)[1].AsString(), "x");
  EXPECT_TRUE((*a)[2].IsNull());
  EXPECT_TRUE(*(*a)[3].AsBool());
  EXPECT_TRUE((*a)[4].AsObject()->empty());
  EXPECT_EQ(*o->at("b").AsFloat(), -25.0);

  // ParseNumbersAsNumber keeps each number's text, so 2.50 is not normalised.
  auto [rest, err] = Parse("[1, 2.50]", &v, ParseNumbersAsNumber);
  ASSERT_FALSE(err);
  EXPECT_EQ(v.AsArray()->at(1).AsNumber()->String(), "2.50");

  // 1e400 fails as float64 even inside an any value.
  EXPECT_EQ(Err("[1e400]", &v), R"(json: cannot unmarshal "1e400]" into struct field []any.0 of type float64)");
  // A malformed any value, at the top or inside another, gives the value scanner's error.
  struct Case {
    std::string_view in, want;
  } malformed[] = {
      {"[1,]", "json: unexpected trailing comma after array element: ]"},
      {"[1,2", "json: missing closing ']' after array value: "},
      {"[1 2]", "json: expected ',' after array element but found '2': 2]"},
      {R"({"a":1,})", "json: unexpected trailing comma after object field: }"},
      {R"({"a":1)", "json: cannot decode object from empty input: "},
      {R"({"a")", "json: unexpected EOF after object field key: "},
      {R"({1:2})", "json: expected '\"' at the beginning of a string value: 1:2}"},
      {R"([{"a":1,}])", "json: unexpected trailing comma after object field: }]"},
      {R"({"a":[1,2)", "json: missing closing ']' after array value: "},
      {"x", "json: invalid character 'x' looking for beginning of value: x"},
  };
  for (const auto& c : malformed) {
    EXPECT_EQ(Err(c.in, &v), c.want) << c.in;
    EXPECT_TRUE(v.IsNull()) << "a failed decode leaves the any value empty: " << c.in;
    // The scanner alone (no target to decode into) says the same.
    EXPECT_EQ(Unmarshal(c.in, static_cast<Value*>(nullptr)).Text(), c.want) << c.in;
  }
}

TEST(Decode, EntryPoints) {
  jt::Inner r;
  // Trailing whitespace after the value is accepted.
  EXPECT_FALSE(Unmarshal("{\"X\":1}  \n", &r));
  EXPECT_EQ(r.X, 1);
  EXPECT_EQ(Err("{\"X\":1} x", &r), "json: invalid character 'x' after top-level value: x");
  EXPECT_EQ(Err("{\"X\":1}", (jt::Inner*)nullptr), "json: Unmarshal(nil *jt.Inner)");
  // With a null target a malformed input reports its syntax error, while a well-formed one reports
  // the null target.
  EXPECT_EQ(Err("{\"X\":", (jt::Inner*)nullptr), "json: unexpected end of JSON input: ");
  // With no target at all, the type-free form 'Unmarshal(nil)' is used.
  EXPECT_EQ(Unmarshal("1", nullptr).Text(), "json: Unmarshal(nil)");
  base::Error inv = Unmarshal("{}", (jt::Inner*)nullptr);
  EXPECT_TRUE(base::As<InvalidUnmarshalError>(inv));

  base::Int x = 0;
  // Parse reads one value and returns the rest after the whitespace that follows it, so values can
  // be read one after another.
  auto [rest, err] = Parse(" 1\n 2", &x, 0);
  EXPECT_FALSE(err);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(rest, "2");
  auto second = Parse(rest, &x, 0);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(second.value, "");

  // Syntax and type errors are told apart by their type.
  EXPECT_TRUE(base::As<SyntaxError>(Unmarshal("[", &x)));
  EXPECT_TRUE(base::As<UnmarshalTypeError>(Unmarshal("[]", &x)));
}

}  // namespace
}  // namespace encoding::json
