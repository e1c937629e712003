/*
 * Tests the reply-head parser from three sides: ParseStatusLine on good and malformed status
 * lines, and ContentLengthOf on single, repeated, listed, conflicting and out-of-range lengths.
 * ReplyHead is tested with whole heads fed line by line. Each table compares the error text first,
 * and the parsed values only when there is no error.
 */
#include "base/http/reply_head.h"

#include <gtest/gtest.h>

#include <vector>

namespace base::http {
namespace {

// A protocol that is not of the form HTTP/d.d still parses, with version 0.0. Only the code is
// checked, and it must be exactly three digits.
TEST(ParseStatusLine, ProtocolCodeAndReason) {
  struct Case {
    std::string_view line;
    std::string proto, status, err;
    int code, major, minor;
  } cases[] = {
      {"HTTP/1.1 200 OK", "HTTP/1.1", "200 OK", "", 200, 1, 1},
      {"HTTP/1.0 404 Not Found", "HTTP/1.0", "404 Not Found", "", 404, 1, 0},
      {"HTTP/2 204", "HTTP/2", "204", "", 204, 2, 0},
      {"HTTP/1.1  599  odd  reason", "HTTP/1.1", "599  odd  reason", "", 599, 1, 1},
      {"HTTP/x.y 200 OK", "HTTP/x.y", "200 OK", "", 200, 0, 0},
      {"HTTP/1.1 20 OK", "", "", "malformed HTTP status code \"20\"", 0, 0, 0},
      {"HTTP/1.1 2000 OK", "", "", "malformed HTTP status code \"2000\"", 0, 0, 0},
      {"HTTP/1.1 +20 OK", "", "", "malformed HTTP status code \"+20\"", 0, 0, 0},
      {"HTTP/1.1", "", "", "malformed HTTP status code \"\"", 0, 0, 0},
  };
  for (const auto& c : cases) {
    auto [s, err] = ParseStatusLine(c.line);
    EXPECT_EQ(err.Text(), c.err) << c.line;
    // Error rows hold empty placeholders, so the fields are compared only after a successful
    // parse.
    if (err) continue;
    EXPECT_EQ(s.Proto, c.proto) << c.line;
    EXPECT_EQ(s.Status, c.status) << c.line;
    EXPECT_EQ(s.StatusCode, c.code) << c.line;
    EXPECT_EQ(s.ProtoMajor, c.major) << c.line;
    EXPECT_EQ(s.ProtoMinor, c.minor) << c.line;
  }
}

// The cases cover the 63-bit edge: INT64_MAX is accepted, while one more is an invalid value
// rather than a wrapped one. Transfer-Encoding gives -1 even when the Content-Length fields
// conflict.
TEST(ContentLengthOf, OneLengthOrAFramingError) {
  struct Case {
    const char* name;
    Header h;
    std::int64_t want;
    std::string err;
  } cases[] = {
      {"absent", {}, -1, ""},
      {"one", {{"Content-Length", {"21"}}}, 21, ""},
      {"zero", {{"Content-Length", {"0"}}}, 0, ""},
      {"leading zeros", {{"Content-Length", {"007"}}}, 7, ""},
      {"largest", {{"Content-Length", {"9223372036854775807"}}}, INT64_MAX, ""},
      {"equal fields", {{"Content-Length", {"5", "5"}}}, 5, ""},
      {"equal list", {{"Content-Length", {"5, 5"}}}, 5, ""},
      {"list with empty element", {{"Content-Length", {"5,,5 ,"}}}, 5, ""},
      {"chunked overrides", {{"Content-Length", {"5", "21"}}, {"Transfer-Encoding", {"chunked"}}}, -1, ""},
      {"conflicting fields",
       {{"Content-Length", {"5", "21"}}},
       0,
       "http: conflicting Content-Length values \"5\" and \"21\""},
      {"conflicting list",
       {{"Content-Length", {"5, 21"}}},
       0,
       "http: conflicting Content-Length values \"5\" and \"21\""},
      {"empty", {{"Content-Length", {""}}}, 0, "http: invalid Content-Length \"\""},
      {"sign", {{"Content-Length", {"+5"}}}, 0, "http: invalid Content-Length \"+5\""},
      {"negative", {{"Content-Length", {"-1"}}}, 0, "http: invalid Content-Length \"-1\""},
      {"not a number", {{"Content-Length", {"5 5"}}}, 0, "http: invalid Content-Length \"5 5\""},
      {"beyond 63 bits",
       {{"Content-Length", {"9223372036854775808"}}},
       0,
       "http: invalid Content-Length \"9223372036854775808\""},
  };
  for (const auto& c : cases) {
    auto [n, err] = ContentLengthOf(c.h);
    EXPECT_EQ(err.Text(), c.err) << c.name;
    // want is a 0 placeholder on error rows, so it is compared only on success.
    if (!err) {
      EXPECT_EQ(n, c.want) << c.name;
    }
  }
}

// Feeds lines as curl hands them over, each with its CR LF.
Error Feed(ReplyHead& head, const std::vector<std::string_view>& lines) {
  for (std::string_view l : lines) {
    // Each line gets the CR LF that Line must strip, and the first error stops feeding.
    if (Error err = head.Line(std::string(l) + "\r\n")) return err;
  }
  return {};
}

TEST(ReplyHead, FinalReplyFieldsAndLength) {
  ReplyHead head;
  // The 100 Continue head ends with its blank line yet leaves Done() false, and its X-Interim
  // field must not reach the final header.
  ASSERT_FALSE(Feed(head, {"HTTP/1.1 100 Continue", "X-Interim: 1", ""}));
  EXPECT_FALSE(head.Done()) << "an interim reply is not the reply";
  // The final head covers a value with extra spaces, a repeated field, a folded continuation line
  // and a line without a colon, which is dropped.
  ASSERT_FALSE(Feed(head, {"HTTP/1.1 201 Created", "content-type:  text/plain ", "X-Multi: a", "X-Multi: b",
                           "X-Folded: one", " \ttwo", "Content-Length: 12", "no colon here", ""}));
  ASSERT_TRUE(head.Done());
  // Lines after the final head, such as trailers, are accepted and change nothing that Take
  // returns.
  ASSERT_FALSE(Feed(head, {"X-Trailer: ignored", ""}));
  Response r = head.Take();
  EXPECT_EQ(r.StatusCode, 201);
  EXPECT_EQ(r.Status, "201 Created");
  EXPECT_EQ(r.Proto, "HTTP/1.1");
  EXPECT_EQ(r.ContentLength, 12);
  // The expected header has neither X-Interim nor X-Trailer, and content-type appears under its
  // canonical key.
  EXPECT_EQ(r.Header, (Header{{"Content-Type", {"text/plain"}},
                              {"X-Multi", {"a", "b"}},
                              {"X-Folded", {"one two"}},
                              {"Content-Length", {"12"}}}));
}

// Covers 204 and 304 (length 0 even with a Content-Length field), a 200 without a length (-1), a
// 101 that ends the head, and the two kinds of error.
TEST(ReplyHead, NoBodyStatusesAndErrors) {
  struct Case {
    std::vector<std::string_view> lines;
    std::int64_t length;
    std::string err;
  } cases[] = {
      {{"HTTP/1.1 204 No Content", "Content-Length: 9", ""}, 0, ""},
      {{"HTTP/1.1 304 Not Modified", ""}, 0, ""},
      {{"HTTP/1.1 200 OK", ""}, -1, ""},
      {{"HTTP/1.1 101 Switching Protocols", ""}, -1, ""},
      {{"HTTP/1.1 2x0 OK"}, 0, "malformed HTTP status code \"2x0\""},
      {{"HTTP/1.1 200 OK", "Content-Length: 5", "Content-Length: 21", ""},
       0,
       "http: conflicting Content-Length values \"5\" and \"21\""},
  };
  for (const auto& c : cases) {
    ReplyHead head;
    Error err = Feed(head, c.lines);
    EXPECT_EQ(err.Text(), c.err) << c.lines[0];
    // Done() must be true exactly when no error came, because an error stops Feed before the blank
    // line.
    EXPECT_EQ(head.Done(), !err) << c.lines[0];
    if (!err) {
      EXPECT_EQ(head.Take().ContentLength, c.length) << c.lines[0];
    }
  }
}

}  // namespace
}  // namespace base::http
