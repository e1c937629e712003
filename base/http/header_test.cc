/*
 * Tests for header name canonicalisation, the Header operations, field name and value validity,
 * and status text lookup; each table case is checked on its own and reports its input when it
 * fails.
 */
#include "base/http/header.h"

#include <gtest/gtest.h>

#include "base/http/status.h"

namespace base::http {
namespace {

// The cases pin the case rules: a letter after any "-" is raised even when dashes repeat or lead,
// a leading digit leaves the next letter lower, and names holding a non-token byte come back
// unchanged.
TEST(CanonicalHeaderKey, Forms) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"content-type", "Content-Type"},
      {"CE-SPECVERSION", "Ce-Specversion"},
      {"x-fOO-bAR", "X-Foo-Bar"},
      {"a--b", "A--B"},
      {"-x", "-X"},
      {"www-authenticate", "Www-Authenticate"},
      {"x_y", "X_y"},  // "_" is a token byte but not a separator
      {"1st-field", "1st-Field"},
      {"", ""},
      {"bad key", "bad key"},  // not a token: kept as it is
      {"x:y", "x:y"},
      {"caf\xc3\xa9-x", "caf\xc3\xa9-x"},
  };
  for (const auto& c : cases) EXPECT_EQ(CanonicalHeaderKey(c.in), c.want) << c.in;
}

// Add, Set, Get, Values and Del all canonicalise, so differently cased spellings reach one entry;
// size stays 1 after two Adds because both go to "X-Trace".
TEST(Header, AddSetGetUseCanonicalNames) {
  Header h;
  h.Add("x-trace", "1");
  h.Add("X-TRACE", "2");
  EXPECT_EQ(h.Get("X-Trace"), "1");
  ASSERT_NE(h.Values("x-trace"), nullptr);
  EXPECT_EQ(*h.Values("x-trace"), (std::vector<std::string>{"1", "2"}));
  h.Set("x-trace", "3");
  EXPECT_EQ(*h.Values("X-Trace"), std::vector<std::string>{"3"});
  EXPECT_EQ(h.size(), 1u);
  h.Del("X-TRACE");
  EXPECT_FALSE(h.Has("x-trace"));
  EXPECT_EQ(h.Get("x-trace"), "");

  // A literal keeps names as written; lookups then miss a non-canonical name.
  Header lit{{"x-raw", {"a"}}};
  // Has canonicalises "x-raw" to "X-Raw", which the literal never stored, while the raw map still
  // holds the name as written.
  EXPECT_FALSE(lit.Has("x-raw"));
  EXPECT_EQ(lit.map().count("x-raw"), 1u);
}

TEST(HeaderField, Validity) {
  EXPECT_TRUE(ValidHeaderFieldName("Ce-Id"));
  EXPECT_FALSE(ValidHeaderFieldName(""));
  EXPECT_FALSE(ValidHeaderFieldName("a b"));
  EXPECT_FALSE(ValidHeaderFieldName("a\r\nb"));
  EXPECT_TRUE(ValidHeaderFieldValue("text with\ttab"));
  EXPECT_FALSE(ValidHeaderFieldValue("v\r\nX-Injected: 1"));
  EXPECT_FALSE(ValidHeaderFieldValue(std::string_view("a\0b", 3)));
}

TEST(StatusText, KnownAndUnknown) {
  struct Case {
    int code;
    std::string_view want;
  } cases[] = {
      {200, "OK"},
      {302, "Found"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {415, "Unsupported Media Type"},
      {418, "I'm a teapot"},
      {500, "Internal Server Error"},
      {502, "Bad Gateway"},
      {511, "Network Authentication Required"},
      {599, ""},
      {0, ""},
      {-1, ""},
      {1000, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(StatusText(c.code), c.want) << c.code;
}

}  // namespace
}  // namespace base::http
