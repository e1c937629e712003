// External cases and hostile input: JSONTestSuite through the typed entry points,
// deep nesting, truncations, huge numbers, bad UTF-8, and round trips.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "base/io.h"
#include "encoding/json/json.h"
#include "encoding/json/jsontestsuite_test.h"
#include "encoding/json/testtypes_test.h"

namespace jt {

// A recursive record that exercises lists, maps of owned pointers, an optional list and a shared
// pointer.
struct Tree {
  std::string Name;
  std::vector<Tree> Kids;
  std::map<std::string, std::unique_ptr<Tree>> Named;
  std::optional<std::vector<double>> Weights;
  std::shared_ptr<Tree> Link;
};
// Named and Link are left out when empty or null. Kids and Weights are always written, so an
// absent Weights appears as null.
REFL_DESCRIBE(Tree, "jt.Tree", REFL_FIELD(Name), REFL_FIELD(Kids), REFL_FIELD(Named, .json = ",omitempty"),
              REFL_FIELD(Weights), REFL_FIELD(Link, .json = ",omitempty"))

}  // namespace jt

namespace encoding::json {
namespace {

namespace fs = std::filesystem;

// Exactly one value through the stream decoder: decoded, then the end of the stream.
base::Error DecodeOne(const std::string& doc) {
  // The first Decode must succeed and the second must give ErrEOF. Any other error is returned,
  // and a second value that decodes becomes its own error.
  base::StringReader r(doc);
  Decoder dec(&r);
  Value v;
  if (base::Error err = dec.Decode(&v)) return err;
  base::Error next = dec.Decode(&v);
  if (next == base::ErrEOF()) return {};
  return next ? next : base::New("a second value");
}

// y_ cases must pass through both paths and round-trip to an equal Value. n_ cases must fail
// through both paths. i_ cases are only counted in seen.
TEST(JSONTestSuite, UnmarshalAndDecoderIntoValue) {
  auto [dir, missing] = testsuite::CasesDir();
  // Missing cases fail the test rather than skip it, so the suite cannot pass unnoticed.
  if (missing) GTEST_FAIL() << missing.Text();
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".json") continue;
    std::string name = entry.path().filename().string();
    std::string doc = testsuite::ReadCase(entry.path());
    Value v;
    base::Error u = Unmarshal(doc, &v);
    base::Error s = DecodeOne(doc);
    ++seen;
    if (name[0] == 'y') {
      EXPECT_FALSE(u) << name << ": " << u.Text();
      EXPECT_FALSE(s) << name << ": " << s.Text();
      // What was decoded encodes and reads back the same.
      auto [text, err] = Marshal(v);
      EXPECT_FALSE(err) << name << ": " << err.Text();
      Value back;
      EXPECT_FALSE(Unmarshal(text, &back)) << name;
      EXPECT_TRUE(back == v) << name;
    } else if (name[0] == 'n') {
      EXPECT_TRUE(u) << name << " accepted by Unmarshal";
      EXPECT_TRUE(s) << name << " accepted by the Decoder";
    }
  }
  EXPECT_GT(seen, 300);
}

TEST(Hostile, DeepNesting) {
  // 100000 unclosed brackets must fail on depth before the missing end is reached.
  std::string open(100000, '[');
  Value v;
  base::Error err = Unmarshal(open, &v);
  ASSERT_TRUE(base::As<SyntaxError>(err));
  EXPECT_NE(err.Text().find("exceeded max depth"), std::string::npos) << err.Text();

  std::vector<Value> l;
  EXPECT_TRUE(base::As<SyntaxError>(Unmarshal(open, &l)));

  // A recursive record type, nested deeper than the limit.
  std::string deep;
  // Each repetition opens an object and a list, so this reaches 40000 levels.
  for (int i = 0; i < 20000; ++i) deep += R"({"Kids":[)";
  jt::Tree t;
  err = Unmarshal(deep, &t);
  EXPECT_NE(err.Text().find("exceeded max depth"), std::string::npos) << err.Text();

  // At the limit it decodes (and encodes back).
  std::string atLimit = std::string(10000, '[') + std::string(10000, ']');
  // 10000 levels decode; wrapping them in one more bracket makes 10001, which fails.
  ASSERT_FALSE(Unmarshal(atLimit, &v));
  EXPECT_EQ(Marshal(v).value, atLimit);
  EXPECT_TRUE(Unmarshal("[" + atLimit + "]", &v));

  base::StringReader r(open);
  Decoder dec(&r);
  EXPECT_TRUE(base::As<SyntaxError>(dec.Decode(&v)));
}

// Containers entered by a typed decoder count against the same limit as the ones a
// raw value, a hook's input or a skipped member holds.
TEST(Hostile, NestingLimitSharedWithScannedValues) {
  // Wrapped in "[", atLimit reaches 10001 levels and below reaches 10000.
  std::string atLimit = std::string(10000, '[') + std::string(10000, ']');
  std::string below = std::string(9999, '[') + std::string(9999, ']');
  struct Case {
    const char* name;
    std::function<base::Error(const std::string&)> decode;
  };
  std::vector<Case> cases = {
      {"raw message in a list",
       [](const std::string& in) {
         std::vector<RawMessage> out;
         return Unmarshal("[" + in + "]", &out);
       }},
      {"skipped member of a record in a list",
       [](const std::string& in) {
         std::vector<jt::Tree> out;
         // Removing one bracket from each side and adding a list and an object keeps the counts at
         // 10001 for atLimit and 10000 for below.
         return Unmarshal(R"([{"Unknown":)" + in.substr(1, in.size() - 2) + "}]", &out);
       }},
  };
  for (const Case& c : cases) {
    base::Error err = c.decode(atLimit);
    ASSERT_TRUE(err) << c.name;
    EXPECT_NE(err.Text().find("exceeded max depth"), std::string::npos) << c.name << ": " << err.Text();
    EXPECT_FALSE(c.decode(below)) << c.name;
  }
}

TEST(Hostile, TruncationsFailCleanly) {
  jt::Tree t;
  // A quote, a two-byte character and a three-byte character test escaping across truncation
  // points.
  t.Name = "root \"é\" \xe2\x80\xa8";
  t.Kids.resize(2);
  t.Kids[0].Name = "a";
  t.Kids[0].Weights = std::vector<double>{1.5, -2e-9, 3e100};
  t.Named["x"] = std::make_unique<jt::Tree>();
  t.Link = std::make_shared<jt::Tree>();
  std::string text = Marshal(t).value;
  // Every proper prefix, from the empty one onward, must fail into both the record and a Value.
  for (std::size_t n = 0; n < text.size(); ++n) {
    jt::Tree into;
    EXPECT_TRUE(Unmarshal(text.substr(0, n), &into)) << n;
    Value v;
    EXPECT_TRUE(Unmarshal(text.substr(0, n), &v)) << n;
  }
  jt::Tree whole;
  ASSERT_FALSE(Unmarshal(text, &whole));
  // The whole text must decode and encode back byte for byte.
  EXPECT_EQ(Marshal(whole).value, text);
}

TEST(Hostile, HugeNumbersAndBadText) {
  // This 401-digit number overflows both double and int64. The overflow message cuts the digits
  // short with "...".
  std::string huge = "1" + std::string(400, '0');
  double d = 0;
  EXPECT_TRUE(base::As<UnmarshalTypeError>(Unmarshal(huge, &d)));
  std::int64_t i = 0;
  base::Error err = Unmarshal(huge, &i);
  ASSERT_TRUE(base::As<UnmarshalTypeError>(err));
  EXPECT_EQ(base::As<UnmarshalTypeError>(err)->Value, "number 10000000000000000000000000000000... overflows");
  Number n;
  ASSERT_FALSE(Unmarshal(huge, &n));
  EXPECT_EQ(n.String(), huge);
  Value v;
  // By default Value decodes numbers as float64, so this fails; with ParseNumbersAsNumber the
  // digits survive.
  EXPECT_TRUE(Unmarshal("[" + huge + "]", &v));
  ASSERT_FALSE(Parse("[" + huge + "]", &v, ParseNumbersAsNumber).err);
  EXPECT_EQ(v.AsArray()->at(0).AsNumber()->String(), huge);

  // Bad UTF-8 is replaced, never passed on; keys too.
  ASSERT_FALSE(Unmarshal("{\"\xc0\xaf\":\"\xf4\x90\x80\x80\xed\xbf\xbf\"}", &v));
  const auto& [key, val] = *v.AsObject()->begin();
  EXPECT_EQ(key, "\uFFFD\uFFFD");
  EXPECT_EQ(*val.AsString(), "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD");
  // Encoding replaces bad bytes as well, and writes U+FFFD as an escape.
  EXPECT_EQ(Marshal(std::string("\xc0\xaf")).value, R"("\ufffd\ufffd")");
}

// Marshal sorts map keys, so "b","a" comes back as "a","b". "b":null stays a null entry, and an
// empty but present Weights stays [] rather than null.
TEST(RoundTrip, TypedRecords) {
  std::string in =
      R"({"Name":"r","Kids":[{"Name":"k","Kids":[],"Weights":null}],"Named":{"b":null,"a":{"Name":"n","Kids":[],)"
      R"("Weights":[0.1,1e-7,123456789]}},"Weights":[],"Link":{"Name":"l","Kids":[],"Weights":null}})";
  jt::Tree t;
  ASSERT_FALSE(Unmarshal(in, &t));
  auto [out, err] = Marshal(t);
  ASSERT_FALSE(err);
  EXPECT_EQ(out,
            R"({"Name":"r","Kids":[{"Name":"k","Kids":[],"Weights":null}],"Named":{"a":{"Name":"n","Kids":[],)"
            R"("Weights":[0.1,1e-7,123456789]},"b":null},"Weights":[],"Link":{"Name":"l","Kids":[],"Weights":null}})");
}

}  // namespace
}  // namespace encoding::json
