// The value scan against the byte-at-a-time scanner it replaced: the same element,
// rest, kind and error text for every input, with and without the input-wide hints,
// with the vector classifier of this processor and with the SSE2 one.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/quote.h"
#include "encoding/json/internal/token.h"
#include "encoding/json/internal/token_reference_test.h"
#include "encoding/json/jsontestsuite_test.h"
#include "simd/cpu/cpu.h"

namespace encoding::json::internal {
namespace {

std::string Text(const base::Error& e) { return e ? e.Text() : ""; }

std::string Shown(std::string_view in) { return base::Quote(in.substr(0, 200)); }

// Scans in as the reference does, with flags and an outer depth; false (with one
// failure reported) when the results differ.
bool Same(std::string_view in, std::uint32_t flags, int depth = 0) {
  Token want = reference::ScanValue(in, flags, depth);
  Token got = decoder{flags, depth}.parseValue(in);
  if (Text(want.err) == Text(got.err) && want.kind == got.kind && want.value.data() == got.value.data() &&
      want.value.size() == got.value.size() && want.rest.data() == got.rest.data() &&
      want.rest.size() == got.rest.size()) {
    return true;
  }
  ADD_FAILURE() << "input " << Shown(in) << " (" << in.size() << " bytes, flags " << flags << ", depth " << depth
                << ")\n  want: " << Text(want.err) << " kind " << int{want.kind} << " value " << want.value.size()
                << " rest " << want.rest.size() << "\n  got:  " << Text(got.err) << " kind " << int{got.kind}
                << " value " << got.value.size() << " rest " << got.rest.size();
  return false;
}

// Each input with no hints and with its own, under every vector classifier.
bool SameEverywhere(std::string_view in) {
  for (int features = 0; features < 2; ++features) {
    std::optional<simd::cpu::ScopedFeatures> scalar;
    if (features == 1) scalar.emplace(0, 0, 0);
    if (!Same(in, 0) || !Same(in, internalParseFlags(in))) return false;
  }
  return true;
}

// Copies in on the heap at its exact size, so that the sanitizer sees any read past
// its end.
bool SameAlone(std::string_view in) {
  std::vector<char> copy(in.begin(), in.end());
  return SameEverywhere(std::string_view(copy.data(), copy.size()));
}

// A reply like the service's: objects of counters, lists of names, strings with
// escapes and non-ASCII bytes, laid out compact or indented.
std::string Reply(std::mt19937& rng, bool indented) {
  std::string nl = indented ? "\n  " : "", sep = indented ? ": " : ":";
  std::string s = "{" + nl;
  for (int d = 0; d < 3; ++d) {
    if (d) s += "," + nl;
    s += "\"director-" + std::to_string(d) + "\"" + sep + "{\"JobName\"" + sep + "\"ingest\\\"orders\\\\\",";
    s += "\"Flows\"" + sep + "[";
    for (int f = 0; f < 5; ++f) s += (f ? ",\t\"flow-" : "\"flow-") + std::to_string(f) + "\"";
    s += "]," + nl + "\"Stats\"" + sep + "{";
    for (int f = 0; f < 6; ++f) {
      if (f) s += ",";
      s += "\"f\\u00e9" + std::to_string(f) + "\"" + sep + "{";
      const char* names[] = {"Size", "Items", "ValueTooLarge", "Ratio", "On", "Off", "None"};
      for (int i = 0; i < 7; ++i) {
        if (i) s += "," + nl;
        s += std::string("\"") + names[i] + "\"" + sep;
        switch (i) {
          case 3:
            s += "-0.5e+" + std::to_string(rng() % 30);
            break;
          case 4:
            s += "true";
            break;
          case 5:
            s += "false";
            break;
          case 6:
            s += "null";
            break;
          default:
            s += std::to_string(rng() >> (rng() % 32));
            break;
        }
      }
      s += "}";
    }
    s += "},\"Note\"" + sep + "\"caf\xc3\xa9 \\/ \\b\\f\\n\\r\\t " + std::string(rng() % 70, 'x') + "\"}";
  }
  return s + nl + "}";
}

TEST(TokenDiffTest, JSONTestSuite) {
  auto [dir, missing] = testsuite::CasesDir();
  if (missing) GTEST_FAIL() << missing.Text();
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".json") continue;
    std::string doc = testsuite::ReadCase(entry.path());
    SCOPED_TRACE(entry.path().filename().string());
    SameAlone(doc);
    SameAlone(SkipSpaces(doc));
    // Each container in the case on its own, with what follows it.
    for (std::size_t i = 1; i < doc.size() && i < 256; ++i) {
      if (doc[i] == '[' || doc[i] == '{') SameAlone(std::string_view(doc).substr(i));
    }
  }
}

TEST(TokenDiffTest, EveryTruncationOfReplies) {
  std::mt19937 rng(11);
  for (bool indented : {false, true}) {
    std::string reply = Reply(rng, indented);
    ASSERT_TRUE(decoder{0}.parseValue(reply).err.ok()) << reply;
    for (std::size_t n = 0; n <= reply.size(); ++n) {
      if (!SameAlone(std::string_view(reply).substr(0, n))) break;
    }
    // Behind a value, more bytes do not change it.
    std::string followed = reply + " {\"x\": \"\x01\\q";
    SameAlone(followed);
  }
}

TEST(TokenDiffTest, RandomMutations) {
  std::mt19937 rng(12);
  const std::string bytes = "\\\"{}[],: \t\n\r0123456789eE.-+tfnlrsu\x01\x1f\x0c\x1a\x7f\xc3\xa9/bx";
  for (int round = 0; round < 3000; ++round) {
    std::string doc = Reply(rng, round % 3 == 0);
    for (int k = 1 + static_cast<int>(rng() % 4); k > 0; --k) {
      std::size_t at = rng() % doc.size();
      char c = bytes[rng() % bytes.size()];
      switch (rng() % 3) {
        case 0:
          doc[at] = c;
          break;
        case 1:
          doc.insert(doc.begin() + static_cast<std::ptrdiff_t>(at), c);
          break;
        default:
          doc.erase(at, 1 + rng() % 3);
          break;
      }
    }
    if (!SameAlone(doc)) break;
  }
}

// Backslash runs, quotes, digits and literals on both sides of 64-byte block edges.
TEST(TokenDiffTest, TokensAcrossBlockEdges) {
  const std::string tokens[] = {
      "\"\\\\\"",
      "\"\\\\\\\"\"",
      "\"a\\\"b\"",
      "\"\\u00e9\"",
      "\"\\uD83D\\uDE00\"",
      "12345678901234567890",
      "0",
      "-1",
      "1.25e-3",
      "true",
      "false",
      "null",
      "[]",
      "{}",
      "\"x\"",
      "\"\\/\"",
      "[0]",
  };
  std::mt19937 rng(13);
  for (int round = 0; round < 2000; ++round) {
    std::string doc = "[";
    for (int k = 0; k < 12; ++k) {
      if (k) doc += ",";
      doc.append(rng() % 5, ' ');
      doc += tokens[rng() % std::size(tokens)];
    }
    doc += "]";
    if (round % 2) doc = "{\"" + std::string(rng() % 64, 'k') + "\":" + doc + "}";
    if (!SameAlone(doc)) break;
    // Cut short, with a stray byte in place of one, and with one byte dropped.
    std::size_t at = rng() % doc.size();
    std::string broken = doc;
    broken[at] = "\\\"x\x01 ,]}0"[rng() % 9];
    if (!SameAlone(doc.substr(0, at)) || !SameAlone(broken) || !SameAlone(doc.erase(at, 1))) break;
  }
}

// Literals cut short by the end of input, alone and in an array: right so far (the end
// of input is the error) or wrong in their last byte (an invalid token).
TEST(TokenDiffTest, LiteralsCutShort) {
  for (std::string word : {"null", "true", "false"}) {
    for (std::size_t n = 1; n < word.size(); ++n) {
      std::string cut = word.substr(0, n);
      SameAlone(cut);
      SameAlone("[" + cut);
      cut.back() = 'x';
      SameAlone(cut);
      SameAlone("[" + cut);
    }
  }
}

TEST(TokenDiffTest, NestingLimit) {
  for (int n : {63, 64, 65, 9999, 10000, 10001}) {
    std::string arrays = std::string(n, '[') + std::string(n, ']');
    std::string mixed;
    for (int i = 0; i < n; ++i) mixed += i % 2 ? "[" : "{\"k\":";
    for (int i = n - 1; i >= 0; --i) mixed += i % 2 ? "]" : "}";
    for (const std::string& doc : {arrays, mixed}) {
      for (int outer : {0, 1, 5000, 10000, 10001, -1}) {
        Same(doc, 0, outer);
        Same(doc, internalParseFlags(doc), outer);
      }
      SameAlone(doc.substr(0, doc.size() - 1));
    }
  }
}

// A lie in the hints (the entry points compute them, but the scan must not read past
// the input or differ from the byte scan when they are wrong).
TEST(TokenDiffTest, WrongHints) {
  const std::string docs[] = {
      "[\"a\\\"b\"]", "[\"a\x01\"]", "{\"k\":\"\\q\"}", "[\"\\u12\"]", "[\"tab\there\", 1]",
  };
  for (const std::string& doc : docs) {
    for (std::uint32_t flags :
         {inputIsPrintableASCII, inputHasNoBackslash, inputIsPrintableASCII | inputHasNoBackslash}) {
      std::string padded = doc + std::string(70, ' ') + doc;
      Same(doc, flags);
      Same(padded, flags);
    }
  }
}

}  // namespace
}  // namespace encoding::json::internal
