// The JSONTestSuite parsing cases over the tokenizer's value scan: y_ files are
// accepted, n_ files rejected, i_ files either way without a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "encoding/json/internal/token.h"
#include "encoding/json/jsontestsuite_test.h"

namespace encoding::json::internal {
namespace {

namespace fs = std::filesystem;

// One whole document: white space, one value, white space, nothing else.
base::Error ScanDocument(std::string_view doc, std::uint32_t flags) {
  decoder d{flags};
  Token t = d.parseValue(SkipSpaces(doc));
  if (t.err) return t.err;
  std::string_view rest = SkipSpaces(t.rest);
  if (!rest.empty()) return syntaxError(rest, "invalid character '{}' after top-level value", rest[0]);
  return {};
}

TEST(JSONTestSuite, ValueScan) {
  auto [dir, missing] = testsuite::CasesDir();
  if (missing) GTEST_FAIL() << missing.Text();
  int counts[3] = {};
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".json") continue;
    std::string doc = testsuite::ReadCase(entry.path());
    // Without hints and with the hints computed for the input, as the entry points do.
    base::Error plain = ScanDocument(doc, 0);
    base::Error hinted = ScanDocument(doc, internalParseFlags(doc));
    EXPECT_EQ(plain.Text(), hinted.Text()) << name;
    switch (name[0]) {
      case 'y':
        EXPECT_TRUE(plain.ok()) << name << ": " << plain.Text();
        ++counts[0];
        break;
      case 'n':
        EXPECT_FALSE(plain.ok()) << name << " was accepted";
        ++counts[1];
        break;
      default:
        ++counts[2];
        break;
    }
  }
  EXPECT_GT(counts[0], 90);
  EXPECT_GT(counts[1], 150);
  EXPECT_GT(counts[2], 10);
}

}  // namespace
}  // namespace encoding::json::internal
