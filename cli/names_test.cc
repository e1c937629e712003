/*
 * Tests the name conversions with tables: snakecase splitting, flag and environment names, type
 * names for help pages, edit distances in both argument orders, and the key order of maps. The
 * sample namespace supplies a described record with the type text "main.queueKey" and a list type
 * with its own text hook, which exercise the reflection paths of typeNameOf.
 */
#include "cli/names.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/time.h"
#include "base/url.h"

namespace sample {

struct queueKey {
  int Shard{};
};
REFL_DESCRIBE(queueKey, "main.queueKey", REFL_FIELD(Shard))

struct flows : std::vector<std::string> {
  // Although the type gives its own type text and a text hook, typeNameOf checks ListType first
  // and names it by its element: "string...".
  static constexpr std::string_view kTypeText = "main.flows";
  base::Error UnmarshalText(std::string_view) { return {}; }
};

}  // namespace sample

namespace cli {
namespace {

TEST(Snakecase, Table) {
  // Each separator byte becomes its own "_", as "a--b" shows, and an upper letter right after a
  // separator gets no extra "_", as in "x-Ab" and "_Leading".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"IOError", "IO_Error"},
      {"userID", "user_ID"},
      {"ValueTooLarge", "Value_Too_Large"},
      {"NumCPU", "Num_CPU"},
      {"JSONValue", "JSON_Value"},
      {"queueKey", "queue_Key"},
      {"list-keys", "list_keys"},
      {"a--b", "a__b"},
      {"Int64", "Int64"},
      {"", ""},
      {"my-tool", "my_tool"},
      {"tallyscope", "tallyscope"},
      {"x-Ab", "x_Ab"},  // no second "_" where a separator already marks the word
      {"AB-CD", "AB_CD"},
      {"héllo", "héllo"},        // multi-byte characters come out unchanged
      {"nameÉtat", "nameÉtat"},  // non-ASCII letters are "other" bytes
      {"_Leading", "_Leading"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(snakecase(in), want) << in;
}

TEST(Names, FlagAndEnvironmentNames) {
  EXPECT_EQ(flagNameOf("--timeout"), "timeout");
  EXPECT_EQ(flagNameOf("-t"), "t");
  // Only one prefix is stripped, so "---x" loses just its first two dashes.
  EXPECT_EQ(flagNameOf("---x"), "-x");
  EXPECT_EQ(flagNameOf("plain"), "plain");
  EXPECT_EQ(envNameOf("--timeout"), "TIMEOUT");
  EXPECT_EQ(envNameOf("--list-keys"), "LIST_KEYS");
  // Snake-casing runs before upper-casing, so the camel-case boundary survives: "queueKey" becomes
  // "queue_Key", then "QUEUE_KEY".
  EXPECT_EQ(envNameOf("--queueKey"), "QUEUE_KEY");
  EXPECT_EQ(upper("my_tool-é"), "MY_TOOL-É");
  EXPECT_EQ(upper(std::string("a\xff") + "b"), std::string("A\xff") + "B");
}

TEST(TypeNameOf, Table) {
  EXPECT_EQ(typeNameOf<bool>(), "");
  EXPECT_EQ(typeNameOf<std::chrono::nanoseconds>(), "duration");
  EXPECT_EQ(typeNameOf<base::Time>(), "time");
  EXPECT_EQ(typeNameOf<base::URL>(), "url");
  EXPECT_EQ(typeNameOf<base::Int>(), "int");
  EXPECT_EQ(typeNameOf<base::Uint>(), "uint");
  EXPECT_EQ(typeNameOf<std::int64_t>(), "int64");
  EXPECT_EQ(typeNameOf<std::uint8_t>(), "uint8");
  EXPECT_EQ(typeNameOf<std::int16_t>(), "int16");
  EXPECT_EQ(typeNameOf<float>(), "float32");
  EXPECT_EQ(typeNameOf<double>(), "float64");
  EXPECT_EQ(typeNameOf<std::string>(), "string");
  EXPECT_EQ(typeNameOf<sample::queueKey>(), "queue-key");
  EXPECT_EQ(typeNameOf<sample::queueKey*>(), "queue-key");
  EXPECT_EQ(typeNameOf<std::vector<std::string>>(), "string...");
  EXPECT_EQ(typeNameOf<std::vector<std::chrono::nanoseconds>>(), "duration...");
  // The name of bool is empty, so its list is only the "..." suffix.
  EXPECT_EQ(typeNameOf<std::vector<bool>>(), "...");
  // A list with its own text hook is still named as a list.
  EXPECT_EQ(typeNameOf<sample::flows>(), "string...");
}

TEST(Levenshtein, Distances) {
  struct Case {
    std::string a, b;
    std::size_t want;
  };
  const std::vector<Case> cases = {
      {"", "", 0},           {"", "héllo", 5},  // characters, not bytes
      {"abc", "", 3},        {"stats", "stats", 0},     {"stat", "stats", 1},
      {"sttas", "stats", 2}, {"inpsect", "inspect", 2}, {"kitten", "sitting", 3},
      {"héllo", "hello", 1}, {"\xff\xfe", "ab", 2},  // each invalid byte is one character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(levenshtein(c.a, c.b), c.want) << c.a << " / " << c.b;
    // The swapped order also covers the branch that swaps the texts so the shorter one sizes the
    // row.
    EXPECT_EQ(levenshtein(c.b, c.a), c.want) << c.b << " / " << c.a;
  }
}

TEST(Levenshtein, LongTextsDoNotOverflow) {
  // Distances beyond what 16-bit cells can count.
  std::string a(70000, 'a');
  EXPECT_EQ(levenshtein(a, "b"), 70000u);
  // The single "a" matches one character, leaving 69999 insertions.
  EXPECT_EQ(levenshtein("a", a), 69999u);
}

TEST(SortedMapKeys, ByteOrderForTextsMapOrderOtherwise) {
  std::map<std::string, int> m = {{"list-keys", 1}, {"inspect", 2}, {"Zed", 3}, {"list-items", 4}};
  // Upper-case bytes sort before lower-case ones, so "Zed" comes first.
  EXPECT_EQ(sortedMapKeys(m), (std::vector<std::string>{"Zed", "inspect", "list-items", "list-keys"}));
  std::map<int, int> n = {{3, 0}, {1, 0}, {2, 0}};
  // Integer keys skip the sort and keep std::map's ascending order.
  EXPECT_EQ(sortedMapKeys(n), (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace cli
