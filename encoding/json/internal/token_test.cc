/*
 * Checks the JSON scanner of decoder against tables of inputs. Each parse call returns the scanned
 * element text, its kind, the unread rest and an error, and the tables pin all four, including the
 * exact error texts. A failure caused by running out of input must leave an empty rest, while any
 * other syntax failure leaves a non-empty one, so a stream reader can tell "read more" from "bad
 * input". Further tests pin the nesting limit, the input-wide hint flags, unquoting with and
 * without a caller buffer, bounded integer and hexadecimal parsing, type-error messages, and
 * FindEscape against a byte-by-byte reference.
 */
#include "encoding/json/internal/token.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>

namespace encoding::json::internal {
namespace {

using namespace std::string_literals;

// Turns a null error into an empty string, so a success matches a row whose expected error text is
// empty.
std::string Text(const base::Error& e) { return e ? e.Text() : ""; }

// One case of a scan: the element text, the rest and the kind on success, or the error
// text; a failure caused by the end of input must leave an empty rest, any other a
// non-empty one.
struct ScanCase {
  std::string in;
  std::string value, rest;
  // Failing rows leave this as {}; CheckScan then ignores it and requires UndefinedKind instead.
  Kind kind;
  std::string err;
  // Defaults to false, so a failing row that does not set it must fail with a non-empty rest.
  bool endOfInput = false;
};

// Value, rest and kind are compared only when success is expected. On an expected failure it
// requires UndefinedKind, a rest whose emptiness matches endOfInput, and an error of type
// SyntaxError, so a scan failure is never reported as another error type.
void CheckScan(const ScanCase& c, const Token& t) {
  SCOPED_TRACE("input: " + c.in);
  EXPECT_EQ(Text(t.err), c.err);
  if (c.err.empty()) {
    EXPECT_EQ(t.value, c.value);
    EXPECT_EQ(t.rest, c.rest);
    EXPECT_EQ(t.kind, c.kind);
  } else {
    EXPECT_EQ(t.kind, UndefinedKind);
    EXPECT_EQ(t.rest.empty(), c.endOfInput) << "rest: " << t.rest;
    EXPECT_NE(base::As<SyntaxError>(t.err), nullptr);
  }
}

TEST(TokenTest, ScalarValues) {
  // "nul" runs out of input and leaves an empty rest, but "nulx" and "nu]" are already wrong and
  // leave a non-empty one. "012" scans only "0" because a leading zero ends the integer, leaving
  // "12". A string with an escape, a non-ASCII byte or 0x7f is StringKind, not PlainStringKind. A
  // leading space fails, so callers skip whitespace first.
  const ScanCase cases[] = {
      {"null", "null", "", NullKind},
      {"nullx", "null", "x", NullKind},
      {"true,", "true", ",", TrueKind},
      {"false]", "false", "]", FalseKind},
      {"nul", "", "", {}, "json: unexpected end of JSON input: nul", true},
      {"fals", "", "", {}, "json: unexpected end of JSON input: fals", true},
      {"nulx", "", "", {}, "json: expected 'null' but found invalid token: nulx"},
      {"nu]", "", "", {}, "json: expected 'null' but found invalid token: nu]"},
      {"trUe", "", "", {}, "json: expected 'true' but found invalid token: trUe"},
      {"falsy", "", "", {}, "json: expected 'false' but found invalid token: falsy"},
      {"0", "0", "", UnsignedKind},
      {"012", "0", "12", UnsignedKind},
      {"-0", "-0", "", SignedKind},
      {"-12,", "-12", ",", SignedKind},
      {"1.5e+3x", "1.5e+3", "x", FloatKind},
      {"0E-0", "0E-0", "", FloatKind},
      {"-", "", "", {}, "json: missing number value after sign: -", true},
      {"-x", "", "", {}, "json: expected digit but got 'x': -x"},
      {"1.", "", "", {}, "json: expected decimal part after '.': 1.", true},
      {"1.e5", "", "", {}, "json: expected digit but found 'e': 1.e5"},
      {"1e+", "", "", {}, "json: missing exponent in number: 1e+", true},
      {"1e+]", "", "", {}, "json: expected digit but found ']': 1e+]"},
      {"\"abc\"x", "\"abc\"", "x", PlainStringKind},
      {"\"\"", "\"\"", "", PlainStringKind},
      {"\"a\\nb\"", "\"a\\nb\"", "", StringKind},
      {"\"\\\"\" ", "\"\\\"\"", " ", StringKind},
      {"\"caf\xc3\xa9\"", "\"caf\xc3\xa9\"", "", StringKind},
      {"\"\x7f\"", "\"\x7f\"", "", StringKind},
      {"\"\xff\"", "\"\xff\"", "", StringKind},  // UTF-8 is not checked by the scan
      {"\"a\nb\"", "", "", {}, "json: invalid character '\n' in string escape code: \"a\nb\""},
      {"\"a\\qb\"", "", "", {}, "json: invalid character 'q' in string escape code: \"a\\qb\""},
      {"\"abc", "", "", {}, "json: missing '\"' at the end of a string value: \"abc", true},
      {"\"ab\\", "", "", {}, "json: missing '\"' at the end of a string value: \"ab\\", true},
      {"\"", "", "", {}, "json: unexpected end of JSON input: \"", true},
      {"\"\\u12", "", "", {}, "json: unicode code point must have at least 4 characters: 12", true},
      {"\"\\u12g4\"", "", "", {}, "json: invalid unicode code point: 12g4\""},
      {"\"\\ug234\"",
       "",
       "",
       {},
       "json: parsing unicode code point: json: expected hexadecimal digit but found 'g': g234: g234\""},
      {"", "", "", {}, "json: unexpected end of JSON input: ", true},
      {" 1", "", "", {}, "json: invalid character ' ' looking for beginning of value:  1"},
      {"\xff", "", "", {}, "json: invalid character '\xc3\xbf' looking for beginning of value: \xff"},
      {"}", "", "", {}, "json: invalid character '}' looking for beginning of value: }"},
  };
  decoder d;
  for (const auto& c : cases) CheckScan(c, d.parseValue(c.in));
}

// Digit runs of every length, ended by every kind of byte (the runs are read a word at
// a time), in the integer, fraction and exponent parts.
TEST(TokenTest, NumbersOfEveryLength) {
  decoder d;
  // '/' and ':' are the ASCII neighbours just below '0' and just above '9', so a digit range test
  // that is off by one would swallow them; 0x00 and 0xb9 cover the ends of the byte range.
  const char enders[] = {',', ']', ' ', '/', ':', '\x00', '\xb9', 'a', '"'};
  // Lengths up to 40 cross several 8-byte word boundaries, at every offset.
  for (std::size_t n = 1; n <= 40; ++n) {
    std::string digits(n, '7');
    // A leading '1' avoids a leading zero, which would end the integer after one digit.
    digits[0] = '1';
    for (char e : enders) {
      for (const std::string& num : {digits, "-" + digits, "0." + digits, "1e-" + digits, "2.5E" + digits}) {
        // The digit after the ender checks that the scan stops at the ender and does not skip it:
        // for n = 2 and ',' the input "17,9" must yield "17".
        std::string in = num + e + "9";
        Token t = d.parseNumber(in);
        ASSERT_TRUE(t.err.ok()) << in;
        ASSERT_EQ(t.value, num) << in;
      }
    }
  }
}

TEST(TokenTest, Containers) {
  // Whitespace inside a container stays in its value, and whitespace after it stays in the rest ("
  // x"). "[ " and "[1" run out of input and leave an empty rest. "[1 2]" fails at '2' with the
  // rest "2]".
  const ScanCase cases[] = {
      {"[]", "[]", "", ArrayKind},
      {"[ 1 , [2] ,{} ] x", "[ 1 , [2] ,{} ]", " x", ArrayKind},
      {"{\"a\" : [true] , \"b\":{\"c\":null}}", "{\"a\" : [true] , \"b\":{\"c\":null}}", "", ObjectKind},
      {"{}", "{}", "", ObjectKind},
      {"[1,]", "", "", {}, "json: unexpected trailing comma after array element: ]"},
      {"[1 2]", "", "", {}, "json: expected ',' after array element but found '2': 2]"},
      {"[", "", "", {}, "json: unexpected end of JSON input: [", true},
      {"[ ", "", "", {}, "json: missing closing ']' after array value: ", true},
      {"[1", "", "", {}, "json: missing closing ']' after array value: ", true},
      {"[1,", "", "", {}, "json: unexpected end of JSON input: ", true},
      {"[nul", "", "", {}, "json: unexpected end of JSON input: nul", true},
      {"{", "", "", {}, "json: unexpected end of JSON input: {", true},
      {"{ ", "", "", {}, "json: cannot decode object from empty input: ", true},
      {"{\"a\":1,}", "", "", {}, "json: unexpected trailing comma after object field: }"},
      {"{\"a\":1 \"b\"}", "", "", {}, "json: expected ',' after object field value but found '\"': \"b\"}"},
      {"{\"a\" 1}", "", "", {}, "json: expected ':' after object field key but found '1': 1}"},
      {"{\"a\"", "", "", {}, "json: unexpected EOF after object field key: ", true},
      {"{\"a\":", "", "", {}, "json: unexpected end of JSON input: ", true},
      {"{\"a\":}", "", "", {}, "json: invalid character '}' looking for beginning of value: }"},
      {"{1:2}", "", "", {}, "json: expected '\"' at the beginning of a string value: 1:2}"},
      {"{\"a\":1", "", "", {}, "json: cannot decode object from empty input: ", true},
      {"[\"a\\x\"]", "", "", {}, "json: invalid character 'x' in string escape code: \"a\\x\"]"},
      // 32 bytes from the failure on: shown with "..." (so are longer excerpts).
      {"[1 " + std::string(31, '2') + "]",
       "",
       "",
       {},
       "json: expected ',' after array element but found '2': " + std::string(31, '2') + "]..."},
      {"[1 " + std::string(30, '2') + "]",
       "",
       "",
       {},
       "json: expected ',' after array element but found '2': " + std::string(30, '2') + "]"},
  };
  decoder d;
  for (const auto& c : cases) CheckScan(c, d.parseValue(c.in));
  // The in field of these rows only labels the trace; the text scanned is the call's argument.
  CheckScan({"x", "", "", {}, "json: expected '[' at the beginning of array value: x"}, d.parseArray("x"));
  CheckScan({"[", "", "", {}, "json: expected '{' at the beginning of an object value: [1]"}, d.parseObject("[1]"));
  CheckScan({"{}", "{}", "", ObjectKind}, d.parseObject("{}"));
}

// Every proper prefix of a document ends inside some element, so every one must fail
// as "out of input" with an empty rest: a stream reader then reads on.
TEST(TokenTest, TruncatedInputLeavesEmptyRest) {
  const std::string doc =
      "{\"a\" : [1, -2.5e+3, \"x\\u00e9y\\n\", true, null, false, {\"b\" :{}}, []],\r\n"
      " \"c\":\"\\ud83d\\ude00\", \"d\": -0, \"e\": 1E9}";
  decoder d;
  // The whole document must parse first, so that each failure below comes from the cut alone.
  ASSERT_TRUE(d.parseValue(doc).err.ok());
  // n = 0 includes the empty input; the last prefix lacks only the final '}'.
  for (std::size_t n = 0; n < doc.size(); ++n) {
    // For example, n = 1 gives "{", which fails with "unexpected end of JSON input" and an empty
    // rest, as in the Containers table.
    Token t = d.parseValue(std::string_view(doc).substr(0, n));
    ASSERT_TRUE(t.err) << n;
    EXPECT_TRUE(t.rest.empty()) << "prefix " << doc.substr(0, n) << " -> " << t.err.Text();
  }
}

TEST(TokenTest, NestingLimit) {
  decoder d;
  // Exactly kMaxDepth nested arrays are accepted, and the value spans the whole input.
  std::string ok = std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']');
  Token t = d.parseValue(ok);
  EXPECT_TRUE(t.err.ok()) << Text(t.err);
  EXPECT_EQ(t.value.size(), ok.size());

  std::string deep = std::string(kMaxDepth + 1, '[') + std::string(kMaxDepth + 1, ']');
  t = d.parseValue(deep);
  // The excerpt starts at the first bracket that is one level too deep: that '[' plus 31 of the
  // kMaxDepth + 1 closing brackets makes 32 bytes, so "..." follows.
  EXPECT_EQ(Text(t.err), "json: exceeded max depth: [" + std::string(31, ']') + "...");
  // The first kMaxDepth '[' are consumed, so the rest begins at bracket kMaxDepth + 1.
  EXPECT_EQ(t.rest.size(), deep.size() - kMaxDepth);  // at the bracket that went too deep

  // Far deeper than any stack could take by recursion; objects count as well.
  t = d.parseValue(std::string(100000, '['));
  // 26 is the length of the fixed prefix "json: exceeded max depth: "; the excerpt after it is not
  // checked.
  EXPECT_EQ(Text(t.err).substr(0, 26), "json: exceeded max depth: ");
  std::string mixed;
  // Each repetition opens an object and an array, so 60000 repetitions make 120000 levels.
  for (int i = 0; i < 60000; ++i) mixed += "{\"a\":[";
  t = d.parseValue(mixed);
  EXPECT_EQ(Text(t.err).substr(0, 26), "json: exceeded max depth: ");
  // The rest starts with a whole repetition, so the bracket that tripped the limit is an object's
  // '{': objects count against the same limit.
  EXPECT_EQ(t.rest.substr(0, 6), "{\"a\":[");
}

TEST(TokenTest, SingleElementScanners) {
  decoder d;
  // The row's in field is only a label; the error quotes the scanned text "true".
  CheckScan({"nulx", "", "", {}, "json: expected 'null' but found invalid token: true"}, d.parseNull("true"));
  CheckScan({"", "", "", {}, "json: unexpected end of JSON input: ", true}, d.parseTrue(""));
  CheckScan({"false", "false", "", FalseKind}, d.parseFalse("false"));
  // The rest "]" comes from the call's argument, which the row's in field omits.
  CheckScan({"12", "12", "]", UnsignedKind}, d.parseNumber("12]"));
  CheckScan({"x", "", "", {}, "json: expected digit but got 'x': x"}, d.parseNumber("x"));
  CheckScan({"a", "", "", {}, "json: expected '\"' at the beginning of a string value: a"}, d.parseString("a"));
}

// The input-wide hints let the string scan skip its checks; they must not change any
// result on inputs they were computed for.
TEST(TokenTest, HintsDoNotChangeResults) {
  // These documents cover backslashes, a raw tab inside a string, non-ASCII bytes, an unterminated
  // string and surrounding whitespace, so that each hint flag is both set and cleared somewhere.
  const std::string docs[] = {
      "{\"JobName\":\"abc\",\"Flows\":[\"a\",\"b c\"]}",
      "  [\"plain\", 1, \"with \\\"escape\\\"\"]  ",
      "[\"tab\there\"]",
      "[\"caf\xc3\xa9\"]",
      "\"unterminated",
      "\t\"ok\"\n",
  };
  for (const auto& doc : docs) {
    // The flags are computed once over the whole input and then passed to a decoder.
    std::uint32_t hints = internalParseFlags(doc);
    // Leading whitespace is skipped first because parseValue rejects it (see the " 1" row in
    // ScalarValues).
    std::string_view in = SkipSpaces(doc);
    Token plain = decoder{0}.parseValue(in);
    Token hinted = decoder{hints}.parseValue(in);
    EXPECT_EQ(Text(plain.err), Text(hinted.err)) << doc;
    EXPECT_EQ(plain.kind, hinted.kind) << doc;
    EXPECT_EQ(plain.rest, hinted.rest) << doc;
    // A string scan starts at every later '"', closing quotes included, so many starts are not
    // real string openings; only kind and value have to agree between the two decoders.
    for (std::string_view s = in.substr(1); !s.empty(); s = s.substr(1)) {
      if (s[0] != '"') continue;
      Token a = decoder{0}.parseString(s), b = decoder{hints}.parseString(s);
      EXPECT_EQ(a.kind, b.kind) << s;
      EXPECT_EQ(a.value, b.value) << s;
    }
  }
  // A tab, CR or LF between tokens keeps inputIsPrintableASCII, but a tab inside a string drops
  // it. A backslash drops only inputHasNoBackslash. The empty input gets both flags.
  const struct {
    std::string in;
    std::uint32_t flags;
  } cases[] = {
      {"", inputIsPrintableASCII | inputHasNoBackslash},
      {" \t{\"a\":\"b\"}\r\n", inputIsPrintableASCII | inputHasNoBackslash},
      {"[\"a\\n\"]", inputIsPrintableASCII},
      {"[\"a\tb\"]", inputHasNoBackslash},
      {"[\"\xc3\xa9\\\\\"]", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(internalParseFlags(c.in), c.flags) << c.in;
}

TEST(TokenTest, Unquote) {
  // fresh marks content that had to be built, rather than viewed in place inside the input.
  const struct {
    std::string in;
    std::string content;
    bool fresh;
    std::string rest;
  } cases[] = {
      {"\"plain\",", "plain", false, ","},
      {"\"a\\nb\"", "a\nb", true, ""},
      {"\"\\\"\\/\\\\\\b\\f\\n\\r\\t\"", "\"/\\\b\f\n\r\t", true, ""},
      {"\"\\u00e9t\\u00C9\"", "\xc3\xa9t\xc3\x89", true, ""},
      {"\"\\ud83d\\ude00\"", "\xf0\x9f\x98\x80", true, ""},
      {"\"\\ud83d\"", "\xef\xbf\xbd", true, ""},
      {"\"\\ud83dx\"", "\xef\xbf\xbdx", true, ""},
      {"\"\\ud83d\\u0041\"",
       "\xef\xbf\xbd"
       "A",
       true, ""},
      {"\"\\ude00\\ud83d\"", "\xef\xbf\xbd\xef\xbf\xbd", true, ""},
      {"\"\\ud83d\\ud83d\\ude00\"", "\xef\xbf\xbd\xf0\x9f\x98\x80", true, ""},
      {"\"a\xffz\"", "a\xef\xbf\xbdz", true, ""},
      {"\"\xe2\x82\"", "\xef\xbf\xbd\xef\xbf\xbd", true, ""},
      {"\"caf\xc3\xa9 \xef\xbf\xbd\"", "caf\xc3\xa9 \xef\xbf\xbd", true, ""},
      {"\"\xed\xa0\x80\"", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", true, ""},  // encoded surrogate
      {"\"" + std::string(40, 'x') + "\xc3\xa9\"", std::string(40, 'x') + "\xc3\xa9", true, ""},
  };
  decoder d;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    // With no buffer, built content is held by the result itself.
    Unquoted u = d.parseStringUnquote(c.in, nullptr);
    ASSERT_TRUE(u.err.ok()) << Text(u.err);
    EXPECT_EQ(u.value(), c.content);
    EXPECT_EQ(u.fresh, c.fresh);
    EXPECT_EQ(u.rest, c.rest);
    if (!c.fresh) {
      // Unescaped content is a view that starts just after the opening quote of the input.
      EXPECT_EQ(u.value().data(), c.in.data() + 1);  // a view, no copy
    }

    // The buffer already holds text: built content must be appended after it, and nothing is
    // appended when no content is built.
    std::string buf = "prefix:";
    Unquoted b = d.parseStringUnquote(c.in, &buf);
    EXPECT_EQ(b.value(), c.content);
    EXPECT_EQ(buf, c.fresh ? "prefix:" + c.content : "prefix:");
    // take() yields the content in both modes.
    EXPECT_EQ(b.take(), c.content);
  }
  Unquoted bad = d.parseStringUnquote("\"a\\x\"", nullptr);
  EXPECT_EQ(Text(bad.err), "json: invalid character 'x' in string escape code: \"a\\x\"");
}

struct IntCase {
  std::string in;
  std::int64_t value;  // for parseUint: cast
  std::string rest;
  std::string err;
};

// On overflow or a leading zero, the rest is the whole input. A float or a non-number is consumed
// as far as its element reaches, so "1e3," leaves ",". A lone "-" runs out of input and leaves an
// empty rest.
TEST(TokenTest, ParseInt) {
  const std::string big40 = "1234567890123456789012345678901234567890";
  const IntCase cases[] = {
      {"0", 0, "", ""},
      {"12abc", 12, "abc", ""},
      {"-7]", -7, "]", ""},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max(), "", ""},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min(), "", ""},
      {"9223372036854775808", 0, "9223372036854775808",
       "json: cannot unmarshal number 9223372036854775808 overflows into value of type int64"},
      {"25000000000000000000", 0, "25000000000000000000",
       "json: cannot unmarshal number 25000000000000000000 overflows into value of type int64"},
      {"-9223372036854775809,1", 0, "-9223372036854775809,1",
       "json: cannot unmarshal number -9223372036854775809 overflows into value of type int64"},
      {big40, 0, big40,
       "json: cannot unmarshal number " + big40.substr(0, 32) + "... overflows into value of type int64"},
      {"1.5", 0, "", "json: cannot unmarshal \"1.5\" into value of type int64"},
      {"1e3,", 0, ",", "json: cannot unmarshal \"1e3\" into value of type int64"},
      {"1.x", 0, "x", "json: cannot unmarshal \"1.\" into value of type int64"},
      {"012", 0, "012", "json: invalid leading character '0' in integer: 012"},
      {"-012", 0, "-012", "json: invalid leading character '0' in integer: -012"},
      {"-", 0, "", "json: cannot decode integer from '-': -"},
      {"", 0, "", "json: cannot decode integer from an empty input: "},
      {"-x", 0, "-x", "json: expected digit but got 'x': -x"},
      {"true ,", 0, ",", "json: cannot unmarshal \"true ,\" into value of type int64"},
      {"\"1\"", 0, "", "json: cannot unmarshal \"\\\"1\\\"\" into value of type int64"},
  };
  decoder d;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    Parsed<std::int64_t> r = d.parseInt(c.in, "int64");
    EXPECT_EQ(Text(r.err), c.err);
    EXPECT_EQ(r.rest, c.rest);
    if (c.err.empty()) {
      EXPECT_EQ(r.value, c.value);
    }
  }
  // The type name is passed through unchanged into the error's Type field.
  base::Error err = d.parseInt("9223372036854775808", "int").err;
  auto* overflow = base::As<UnmarshalTypeError>(err);
  ASSERT_NE(overflow, nullptr);
  // Value holds the "number ... overflows" phrase, which Message wraps.
  EXPECT_EQ(overflow->Value, "number 9223372036854775808 overflows");
  EXPECT_EQ(overflow->Type, "int");
}

TEST(TokenTest, ParseUint) {
  // 18446744073709551615 is the uint64 maximum, stored as -1 in the int64 column and cast back in
  // the check. 30000000000000000000 and 99999999999999999999 have as many digits as the maximum
  // but exceed it.
  const IntCase cases[] = {
      {"18446744073709551615", -1, "", ""},
      {"7,", 7, ",", ""},
      {"18446744073709551616", 0, "18446744073709551616",
       "json: cannot unmarshal number 18446744073709551616 overflows into value of type uint64"},
      {"30000000000000000000", 0, "30000000000000000000",
       "json: cannot unmarshal number 30000000000000000000 overflows into value of type uint64"},
      {"99999999999999999999", 0, "99999999999999999999",
       "json: cannot unmarshal number 99999999999999999999 overflows into value of type uint64"},
      {"-1", 0, "", "json: cannot unmarshal \"-1\" into value of type uint64"},
      {"", 0, "", "json: cannot decode integer value from an empty input: "},
      {"00", 0, "00", "json: invalid leading character '0' in integer: 00"},
  };
  decoder d;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    Parsed<std::uint64_t> r = d.parseUint(c.in, "uint64");
    EXPECT_EQ(Text(r.err), c.err);
    EXPECT_EQ(r.rest, c.rest);
    if (c.err.empty()) {
      EXPECT_EQ(r.value, static_cast<std::uint64_t>(c.value));
    }
  }
}

TEST(TokenTest, HexAndUnicode) {
  decoder d;
  // Hex digits of both cases are accepted, and parsing stops at the first non-hex byte.
  auto h = d.parseUintHex("ffFF1x");
  EXPECT_EQ(h.value, 0xffff1u);
  EXPECT_EQ(h.rest, "x");
  EXPECT_EQ(d.parseUintHex("ffffffffffffffff").value, ~0ull);
  // Seventeen hex digits need more than 64 bits.
  EXPECT_EQ(Text(d.parseUintHex("10000000000000000").err), "json: hexadecimal value out of range: 10000000000000000");
  EXPECT_EQ(Text(d.parseUintHex("").err), "json: cannot decode hexadecimal value from an empty input: ");
  EXPECT_EQ(Text(d.parseUintHex("x1").err), "json: expected hexadecimal digit but found 'x': x1");
  auto u = d.parseUnicode("00e9\"");
  EXPECT_EQ(u.rune, U'\u00e9');
  EXPECT_EQ(u.consumed, 4u);
  // With fewer than four hex digits available, consumed reports how many were read (2 here).
  EXPECT_EQ(d.parseUnicode("12").consumed, 2u);
}

TEST(TokenTest, TypeErrorsAndPaths) {
  decoder d;
  // The rest starts at ",", past the string element and the space after it, and the error quotes
  // the whole input.
  Rest r = d.inputError("\"abc\" , 1", "bool");
  EXPECT_EQ(r.rest, ", 1");
  EXPECT_EQ(Text(r.err), "json: cannot unmarshal \"\\\"abc\\\" , 1\" into value of type bool");
  // A truncated element gives an end-of-input error with an empty rest, not a type error.
  r = d.inputError("[1,", "bool");
  EXPECT_EQ(Text(r.err), "json: unexpected end of JSON input: ");
  EXPECT_TRUE(r.rest.empty());
  EXPECT_EQ(Text(d.inputError("", "bool").err), "json: unexpected end of JSON input: ");

  std::string longer(40, 'a');
  // The quoted excerpt is the opening quote and 31 characters, 32 bytes in all, followed by "...".
  EXPECT_EQ(Text(unmarshalTypeError("\"" + longer + "\"", "int")),
            "json: cannot unmarshal \"\\\"" + longer.substr(0, 31) + "...\" into value of type int");

  // The struct name and the prepended fields, "Stats" and then "3", are joined with '.' in the
  // message.
  UnmarshalTypeError e("number", "int8", 0, "api.Reply", prependField("Stats", prependField("3", "")));
  EXPECT_EQ(e.Message(), "json: cannot unmarshal number into struct field api.Reply.Stats.3 of type int8");

  // A type error at an object key becomes a SyntaxError about the key's first byte; the rest is
  // left where the key starts.
  Rest k = objectKeyError("x:1}", unmarshalTypeError("x", "string"));
  EXPECT_EQ(Text(k.err), "json: invalid character 'x' looking for beginning of object key: x:1}");
  EXPECT_NE(base::As<SyntaxError>(k.err), nullptr);
  EXPECT_EQ(k.rest, "x:1}");
  base::Error other = base::New("other");
  // An error that is not a type error is returned as the same object.
  EXPECT_TRUE(objectKeyError("x", other).err == other);
  EXPECT_EQ(Text(objectKeyError("", other).err), "json: unexpected end of JSON input: ");
  EXPECT_EQ(Text(depthError("[[")), "json: exceeded max depth: [[");
}

TEST(TokenTest, KindClasses) {
  // False and true share BoolClass; unsigned and float kinds share NumberClass.
  EXPECT_EQ(ClassOf(UndefinedKind), UndefinedClass);
  EXPECT_EQ(ClassOf(NullKind), NullClass);
  EXPECT_EQ(ClassOf(FalseKind), BoolClass);
  EXPECT_EQ(ClassOf(TrueKind), BoolClass);
  EXPECT_EQ(ClassOf(UnsignedKind), NumberClass);
  EXPECT_EQ(ClassOf(FloatKind), NumberClass);
  EXPECT_EQ(ClassOf(PlainStringKind), StringClass);
  EXPECT_EQ(ClassOf(ArrayKind), ArrayClass);
  EXPECT_EQ(ClassOf(ObjectKind), ObjectClass);
}

// Byte-at-a-time reference: a byte is a hit if it is below 0x20, at or above 0x80, a quote or a
// backslash, or, in html mode, '<', '>' or '&'. 0x7f is not a hit.
std::ptrdiff_t RefEscapeIndex(std::string_view s, bool html) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\' || (html && (c == '<' || c == '>' || c == '&'))) {
      return static_cast<std::ptrdiff_t>(i);
    }
  }
  return -1;
}

// FindEscape's answer with -1 for "none".
std::ptrdiff_t EscapeIndex(std::string_view s, bool html) {
  // FindEscape reports s.size() when no byte is a hit.
  std::size_t i = FindEscape(s.data(), s.size(), html);
  return i == s.size() ? -1 : static_cast<std::ptrdiff_t>(i);
}

TEST(TokenTest, EscapeIndex) {
  std::string twenty(20, 'a');
  // Position 12 lies past the first 8-byte word.
  twenty[12] = '"';
  EXPECT_EQ(EscapeIndex(twenty, false), 12);
  EXPECT_EQ(EscapeIndex("abc<def", true), 3);
  EXPECT_EQ(EscapeIndex("abc<def", false), -1);
  EXPECT_EQ(EscapeIndex(std::string(20, '\x7f'), true), -1);
  EXPECT_EQ(EscapeIndex("", true), -1);
  // One byte needing attention at every position of every length up to 40 (block,
  // word and byte steps), and random texts.
  const char hits[] = {'"', '\\', '\x1f', '\x00', '\x80', '\xff', '<', '>', '&'};
  for (std::size_t n = 1; n <= 40; ++n) {
    for (std::size_t i = 0; i < n; ++i) {
      for (char h : hits) {
        std::string s(n, 'z');
        s[i] = h;
        // A quote right after the hit makes a scan that reports a later hit in the same word fail.
        if (i + 1 < n) s[i + 1] = '"';  // a later hit must not win
        for (bool html : {false, true}) ASSERT_EQ(EscapeIndex(s, html), RefEscapeIndex(s, html)) << n << " " << i;
      }
    }
  }
  // The fixed seed keeps the random texts the same on every run.
  std::mt19937 rng(5);
  for (int iter = 0; iter < 5000; ++iter) {
    // Lengths run from 0 to 69.
    std::string s(rng() % 70, ' ');
    // About one byte in 50 takes any value from 0 to 255; the rest are printable ASCII from 0x20
    // to 0x7e, so most texts hold few hits.
    for (char& c : s) c = static_cast<char>(rng() % 50 == 0 ? rng() % 256 : 0x20 + rng() % 95);
    for (bool html : {false, true}) ASSERT_EQ(EscapeIndex(s, html), RefEscapeIndex(s, html)) << s;
  }
}

}  // namespace
}  // namespace encoding::json::internal
