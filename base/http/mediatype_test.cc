/*
 * Table tests for ParseMediaType: accepted inputs check the lower-cased type and the exact
 * parameter map; rejected ones check the error text, the type still returned, and that only
 * parameter errors match ErrInvalidMediaParameter.
 */
#include "base/http/mediatype.h"

#include <gtest/gtest.h>

namespace base::http {
namespace {

using Params = std::map<std::string, std::string>;

// Names are lower-cased but values keep their case, spaces around ";" and "=" are skipped, and
// quoted values lose their quotes and escaping backslashes.
TEST(ParseMediaType, Accepted) {
  struct Case {
    std::string_view in;
    std::string type;
    Params params;
  } cases[] = {
      {"application/json", "application/json", {}},
      {"Application/JSON; Charset=UTF-8", "application/json", {{"charset", "UTF-8"}}},
      {"  text/html ; charset = utf-8 ;", "text/html", {{"charset", "utf-8"}}},
      {"text/plain;a=1;b=\"two words\"", "text/plain", {{"a", "1"}, {"b", "two words"}}},
      {"text/plain; q=\"a\\\"b\\\\c\"", "text/plain", {{"q", "a\"b\\c"}}},
      {"text/plain; p=\"C:\\dir\\f\"", "text/plain", {{"p", "C:\\dir\\f"}}},  // stray backslashes kept
      {"form-data", "form-data", {}},
      {"text/plain; a=1; a=1", "text/plain", {{"a", "1"}}},  // equal duplicates are allowed
      {"text/\xe2\x84\xaaml", "text/kml", {}},               // the Kelvin sign lower-cases to "k"
      // RFC 2231 encoded and continued values.
      {"attachment; filename*=UTF-8''caf%C3%A9.txt", "attachment", {{"filename", "caf\xc3\xa9.txt"}}},
      {"message/external-body; url*0=\"ftp://\"; url*1=\"x/y\"", "message/external-body", {{"url", "ftp://x/y"}}},
      {"a/b; t*0*=us-ascii'en'%41; t*1*=%42; t*2=C", "a/b", {{"t", "ABC"}}},
      {"a/b; t*=latin1''x", "a/b", {}},  // unsupported charset: dropped
  };
  // Each case must parse with no error and give exactly the listed parameters, so a dropped
  // parameter such as the latin1 one shows as an absent key.
  for (const auto& c : cases) {
    auto [mt, err] = ParseMediaType(c.in);
    EXPECT_FALSE(err) << c.in << ": " << err.Text();
    EXPECT_EQ(mt.Type, c.type) << c.in;
    EXPECT_EQ(mt.Params, c.params) << c.in;
  }
}

// Errors in the type part leave Type empty, while a malformed parameter returns the type already
// read; "text/plain; charset" has no "=" and still yields "text/plain".
TEST(ParseMediaType, Rejected) {
  struct Case {
    std::string_view in;
    std::string_view err;
    std::string_view type;  // still given for a malformed parameter
  } cases[] = {
      {"", "mime: no media type", ""},
      {"; charset=utf-8", "mime: no media type", ""},
      {"text/", "mime: expected token after slash", ""},
      {"text html", "mime: expected slash after first token", ""},
      {"text/html x", "mime: unexpected content after media subtype", ""},
      {"text/a/b", "mime: unexpected content after media subtype", ""},
      {"\xff/json", "mime: no media type", ""},
      {"text/plain; a=1; a=2", "mime: duplicate parameter name", ""},
      {"text/plain; charset", "mime: invalid media parameter", "text/plain"},
      {"text/plain; charset=\"open", "mime: invalid media parameter", "text/plain"},
      {"text/plain; =x", "mime: invalid media parameter", "text/plain"},
      {"text/plain; a=\"line\nbreak\"", "mime: invalid media parameter", "text/plain"},
  };
  for (const auto& c : cases) {
    auto [mt, err] = ParseMediaType(c.in);
    ASSERT_TRUE(err) << c.in;
    EXPECT_EQ(err.Text(), c.err) << c.in;
    EXPECT_EQ(mt.Type, c.type) << c.in;
    // Is must hold for exactly the parameter errors, keeping the duplicate-name error distinct
    // from ErrInvalidMediaParameter.
    EXPECT_EQ(err.Is(ErrInvalidMediaParameter()), c.err == "mime: invalid media parameter") << c.in;
  }
}

}  // namespace
}  // namespace base::http
