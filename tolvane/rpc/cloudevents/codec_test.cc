/*
 * Tests the client half of the CloudEvents codec and the names of its content modes. NewRequest is
 * checked for the binary mode's Ce- fields and body, for domain normalisation, for the structured
 * mode's single JSON event and for encoding failures. ReadResponse is driven through a table of
 * statuses, content types and bodies, and through bodies built to break a decoder. Small builders
 * supply a Codec with source "state", a fixed endpoint and in-memory responses. Expected error
 * texts are made by running the JSON decoder on the same body, so they follow its wording instead
 * of copying it.
 */
#include "tolvane/rpc/cloudevents/codec.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "base/http/response_writer.h"
#include "base/io.h"
#include "base/time.h"
#include "encoding/json/json.h"
#include "tolvane/rpc/cloudevents/event.h"
#include "tolvane/rpc/defaults.h"
#include "tolvane/rpc/error.h"

namespace tolvane::rpc::cloudevents {

// The parameters sent in every NewRequest test; the field order fixes the key order of the
// expected body {"JobName":…,"JobType":…,"Flows":[…]}.
struct params {
  std::string JobName, JobType;
  std::vector<std::string> Flows;
};
REFL_DESCRIBE(params, "test.params", REFL_FIELD(JobName), REFL_FIELD(JobType), REFL_FIELD(Flows))

struct stats {
  std::int64_t Size = 0;
  std::int64_t Items = 0;
  // The defaulted comparison lets a decoded Reply be checked against the expected map in one
  // EXPECT_EQ.
  bool operator==(const stats&) const = default;
};
REFL_DESCRIBE(stats, "test.stats", REFL_FIELD(Size), REFL_FIELD(Items))

namespace {

namespace http = base::http;
namespace json = encoding::json;
using Reply = std::map<std::string, stats>;

// Every codec under test writes source "state"; the mode defaults to binary, so only the
// structured and invalid-mode tests pass one.
Codec MakeCodec(std::string domain, ContentMode mode = ContentMode::Binary) {
  Codec c;
  c.Domain = std::move(domain);
  c.Source = "state";
  c.ContentMode = mode;
  return c;
}

// A fixed endpoint; only its path is checked, since the built request must keep "/rpc".
base::URL Endpoint() {
  base::URL u;
  u.Scheme = "http";
  u.Host = "127.0.0.1:4771";
  u.Path = "/rpc";
  return u;
}

const params kParams{"main", "batch", {"a", "b"}};

// Reads the whole request body and fails the test on a read error, but still returns whatever text
// was read.
std::string BodyOf(http::Request& req) {
  auto [body, err] = http::ReadAll(*req.Body);
  EXPECT_FALSE(err) << err.Text();
  return body;
}

// Accepts only the lower-case 36-character form: the first character of the third group must be
// the version digit 4, and the first of the fourth must be 8, 9, a or b.
bool IsUUIDv4(std::string_view s) {
  static const std::regex re("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  return std::regex_match(s.begin(), s.end(), re);
}

// Values outside the enum fall back to the numbered form, both through String and through the fmt
// formatter; a negative value is included.
TEST(ContentMode, Text) {
  EXPECT_EQ(String(ContentMode::Binary), "binary");
  EXPECT_EQ(String(ContentMode::Structured), "structured");
  EXPECT_EQ(String(static_cast<ContentMode>(2)), "cloudevents.ContentMode(2)");
  EXPECT_EQ(fmt::format("{}", static_cast<ContentMode>(-1)), "cloudevents.ContentMode(-1)");
}

TEST(NewRequest, BinaryModeFieldsAndBody) {
  Codec codec = MakeCodec(std::string(kEventDomain));
  base::URL url = Endpoint();
  base::Time before = base::Time::Now();
  auto [req, err] = codec.NewRequest("State.Inspect", &url, ValueOf<params>(kParams));
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(req.Method, "POST");
  ASSERT_TRUE(req.URL);
  EXPECT_EQ(req.URL->Path, "/rpc");
  // Exactly seven fields are expected: Accept, Content-Type and the five Ce- attributes, so any
  // extra field fails the test.
  EXPECT_EQ(req.Header.size(), 7u);
  EXPECT_EQ(req.Header.Get("Accept"), "application/json");
  EXPECT_EQ(req.Header.Get("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(req.Header.Get("Ce-Source"), "state");
  EXPECT_EQ(req.Header.Get("Ce-Specversion"), "1.0");
  // The type is the normalised domain, the method and ".Request"; the expected value requires
  // kEventDomain to normalise to "com.tolvane.".
  EXPECT_EQ(req.Header.Get("Ce-Type"), "com.tolvane.State.Inspect.Request");
  EXPECT_TRUE(IsUUIDv4(req.Header.Get("Ce-Id"))) << req.Header.Get("Ce-Id");
  std::string ceTime(req.Header.Get("Ce-Time"));
  EXPECT_EQ(ceTime.back(), 'Z');
  auto [t, terr] = base::ParseRFC3339(ceTime);
  ASSERT_FALSE(terr) << ceTime;
  // The stamp may be at most one second earlier than the moment taken before the call.
  EXPECT_FALSE(t.Before(before.Add(-std::chrono::seconds(1))));
  // A fractional time such as "…:05.120Z" has '0' just before 'Z' and fails, while a time with no
  // fraction passes this check untested.
  EXPECT_FALSE(ceTime.find('.') != std::string::npos && ceTime[ceTime.size() - 2] == '0')
      << "trailing zeros: " << ceTime;

  std::string body = BodyOf(req);
  EXPECT_EQ(body, R"({"JobName":"main","JobType":"batch","Flows":["a","b"]})");
  // ContentLength must equal the body's byte count.
  EXPECT_EQ(req.ContentLength, static_cast<std::int64_t>(body.size()));

  // A new identifier for every event.
  auto [req2, err2] = codec.NewRequest("State.Inspect", &url, ValueOf<params>(kParams));
  EXPECT_NE(req2.Header.Get("Ce-Id"), req.Header.Get("Ce-Id"));
}

TEST(NewRequest, DomainNormalisation) {
  struct Case {
    std::string domain, want;
  } cases[] = {
      {"", "State.Stats.Request"},
      {"com.tolvane", "com.tolvane.State.Stats.Request"},
      {"com.tolvane.", "com.tolvane.State.Stats.Request"},
      {"x..", "x..State.Stats.Request"},
  };
  // "" gets no separator; "com.tolvane" gains one; "com.tolvane." and "x.." already end with a dot
  // and are kept as they are.
  for (const auto& c : cases) {
    Codec codec = MakeCodec(c.domain);
    base::URL url = Endpoint();
    auto [req, err] = codec.NewRequest("State.Stats", &url, ValueOf<params>(kParams));
    ASSERT_FALSE(err);
    EXPECT_EQ(req.Header.Get("Ce-Type"), c.want) << c.domain;
  }
  // The domain is read once.
  Codec codec = MakeCodec("first");
  EXPECT_EQ(codec.normalizedDomain(), "first.");
  // Changing Domain after the first normalizedDomain call has no effect, because the result is
  // computed once and cached.
  codec.Domain = "second";
  EXPECT_EQ(codec.normalizedDomain(), "first.");
}

TEST(NewRequest, StructuredModeIsOneEvent) {
  Codec codec = MakeCodec("com.tolvane", ContentMode::Structured);
  base::URL url = Endpoint();
  auto [req, err] = codec.NewRequest("State.Stats", &url, ValueOf<params>(kParams));
  ASSERT_FALSE(err) << err.Text();
  // In structured mode only Content-Type is set; the attributes move into the body, which must
  // have exactly six members.
  EXPECT_EQ(req.Header.size(), 1u);
  EXPECT_EQ(req.Header.Get("Content-Type"), "application/cloudevents+json");
  std::string body = BodyOf(req);
  std::map<std::string, json::RawMessage> members;
  ASSERT_FALSE(json::Unmarshal(body, &members)) << body;
  EXPECT_EQ(members.size(), 6u) << body;
  EXPECT_EQ(members["type"].str(), "\"com.tolvane.State.Stats.Request\"");
  EXPECT_EQ(members["source"].str(), "\"state\"");
  EXPECT_EQ(members["specversion"].str(), "\"1.0\"");
  // The data member holds the parameters as raw embedded JSON, not as a quoted string.
  EXPECT_EQ(members["data"].str(), R"({"JobName":"main","JobType":"batch","Flows":["a","b"]})");
  std::string id;
  // The id member is a JSON string, so it is decoded before its UUID form is checked.
  ASSERT_FALSE(json::Unmarshal(members["id"].str(), &id));
  EXPECT_TRUE(IsUUIDv4(id));
  base::Time t;
  // The time member only needs to decode as a base::Time; its value is not checked.
  EXPECT_FALSE(json::Unmarshal(members["time"].str(), &t)) << members["time"].str();
}

// A value that cannot be encoded.
struct badValue final : Value {
  base::Error err = base::New("json: unsupported value: NaN");
  base::Result<std::string> MarshalJSON() const override { return err; }
};

TEST(NewRequest, FailuresMakeNoRequest) {
  base::URL url = Endpoint();
  auto [req,
        err] = MakeCodec("d", static_cast<ContentMode>(2)).NewRequest("State.Stats", &url, ValueOf<params>(kParams));
  // An out-of-range mode is refused with no request built, and the error text is matched word for
  // word.
  EXPECT_EQ(err.Text(), "unsupport content mode: 2");

  badValue bad;
  // In both modes, the value's marshalling error comes back as it is, without a wrapping prefix.
  for (auto mode : {ContentMode::Binary, ContentMode::Structured}) {
    auto [req2, err2] = MakeCodec("d", mode).NewRequest("State.Stats", &url, bad);
    EXPECT_EQ(err2, bad.err) << String(mode);  // unchanged
  }
}

// A reader that fails after its text.
struct failingReader final : http::ReadCloser {
  std::string text;
  bool done = false;
  explicit failingReader(std::string t) : text(std::move(t)) {}
  // The first call copies up to n bytes of text, dropping anything beyond n; every later call
  // returns 0 with unexpected EOF, so a reader that drains the body gets a failure after the
  // partial data.
  base::Result<std::size_t> Read(char* buf, std::size_t n) override {
    if (done) return base::Result<std::size_t>(0, base::ErrUnexpectedEOF());
    done = true;
    std::size_t k = std::min(n, text.size());
    std::copy_n(text.data(), k, buf);
    return k;
  }
  base::Error Close() override { return {}; }
};

// One ReadResponse row; wantErr may hold the placeholders that Expand replaces with the decoder's
// own error text for the row's body.
struct ReplyCase {
  const char* name;
  int status;
  http::Header header;
  std::string body;
  std::string wantErr;  // empty: success
  int wantStatus = 0;   // the errorWithStatus status, when there is one
};

// Copies the row's status and fields and serves its body from memory.
http::Response MakeResponse(const ReplyCase& c) {
  http::Response resp;
  resp.StatusCode = c.status;
  resp.Header = c.header;
  resp.Body = std::make_unique<http::BytesReader>(c.body);
  return resp;
}

// The JSON codec's own error for decoding body into T.
template <class T>
std::string DecodeError(const std::string& body) {
  base::StringReader r(body);
  json::Decoder dec(&r);
  T v{};
  base::Error err = dec.Decode(&v);
  EXPECT_TRUE(err) << body;
  return err.Text();
}

// Expected texts name the JSON codec's errors by what was decoded.
std::string Expand(std::string want, const std::string& body) {
  // Replaces only the first occurrence of a mark, and calls text only when the mark is present, so
  // rows without it never run a decoding whose failure is expected.
  auto replace = [&want](std::string_view mark, auto text) {
    if (auto at = want.find(mark); at != std::string::npos) want.replace(at, mark.size(), text());
  };
  replace("{reply}", [&] { return DecodeError<Reply>(body); });
  replace("{error}", [&] { return DecodeError<errorBody>(body); });
  replace("{structured}", [&] { return DecodeError<structuredReply>(body); });
  // The text of unmarshalling empty input, which is what a structured reply with no data member
  // leads to.
  replace("{no data}", [] {
    Reply unused;
    return json::Unmarshal("", &unused).Text();
  });
  return want;
}

// The baseline reply fields: a plain JSON body with spec version 1.0.
const http::Header kJSONv1{{"Content-Type", {"application/json"}}, {"Ce-Specversion", {"1.0"}}};

TEST(ReadResponse, RepliesAndFailures) {
  const std::string ok = R"({"d1":{"Size":5,"Items":2}})";
  // A missing, malformed or upper-case Content-Type is read as JSON, and only the body's first
  // JSON value is read. Any 2xx status succeeds. With a JSON type, Ce-Specversion is checked
  // before the status, so a 500 without it fails on the version and carries no status. 599 has no
  // status text, giving "599 : x". Non-JSON failures quote their body verbatim. In structured
  // mode, the body's specversion is not checked and the data key matches regardless of case.
  ReplyCase cases[] = {
      {"json", 200, kJSONv1, ok, ""},
      {"json with charset",
       200,
       {{"Content-Type", {"application/json; charset=utf-8"}}, {"Ce-Specversion", {"1.0"}}},
       ok,
       ""},
      {"no content type", 200, {{"Ce-Specversion", {"1.0"}}}, ok, ""},
      {"upper-case type", 200, {{"Content-Type", {"Application/JSON"}}, {"Ce-Specversion", {"1.0"}}}, ok, ""},
      {"malformed parameter",
       200,
       {{"Content-Type", {"application/json; charset"}}, {"Ce-Specversion", {"1.0"}}},
       ok,
       ""},
      {"malformed type is none", 200, {{"Content-Type", {"application json"}}, {"Ce-Specversion", {"1.0"}}}, ok, ""},
      {"only the first value", 200, kJSONv1, ok + " trailing {", ""},
      {"2xx range", 204, kJSONv1, ok, ""},
      {"no version",
       500,
       {{"Content-Type", {"application/json"}}},
       R"({"error":"boom"})",
       "unsupported cloudevents version: "},
      {"old version", 200, {{"Ce-Specversion", {"0.3"}}}, ok, "unsupported cloudevents version: 0.3"},
      {"empty body", 200, kJSONv1, "", "decoding cloudevents server response: EOF"},
      {"bad body", 200, kJSONv1, "[1,2]", "decoding cloudevents server response: {reply}"},
      {"service error", 404, kJSONv1, R"({"error":"no such job"})", "404 Not Found: no such job", 404},
      {"error without message", 400, kJSONv1, R"({"other":1})", "400 Bad Request: ", 400},
      {"error body not json", 500, kJSONv1, "oops", "500 Internal Server Error: {error}", 500},
      {"error member not text", 500, kJSONv1, R"({"error":5})", "500 Internal Server Error: {error}", 500},
      {"odd status", 599, kJSONv1, R"({"error":"x"})", "599 : x", 599},
      {"redirect",
       302,
       {{"Location", {"/elsewhere"}}, {"Content-Type", {"text/html"}}},
       "<a>moved</a>",
       "302 Found: <a>moved</a>",
       302},
      {"html failure",
       502,
       {{"Content-Type", {"text/html"}}},
       "<html>bad gateway</html>",
       "502 Bad Gateway: <html>bad gateway</html>",
       502},
      {"other type success",
       200,
       {{"Content-Type", {"text/plain; charset=utf-8"}}},
       "hi",
       "unsupported cloudevents content type (text/plain)"},
      {"structured",
       200,
       {{"Content-Type", {"application/cloudevents+json"}}},
       R"({"specversion":"9","data":)" + ok + "}",
       ""},
      {"structured data key case",
       200,
       {{"Content-Type", {"application/cloudevents+json"}}},
       R"({"DATA":)" + ok + "}",
       ""},
      {"structured without data",
       200,
       {{"Content-Type", {"application/cloudevents+json"}}},
       R"({"id":"1"})",
       "decoding cloudevents data from server response: {no data}"},
      {"structured not an object",
       200,
       {{"Content-Type", {"application/cloudevents+json"}}},
       "nope",
       "decoding cloudevents server response: {structured}"},
      {"structured error",
       404,
       {{"Content-Type", {"application/cloudevents+json"}}},
       R"({"data":{"error":"gone"}})",
       "404 Not Found: gone",
       404},
      {"structured error garbage",
       503,
       {{"Content-Type", {"application/cloudevents+json"}}},
       "",
       "503 Service Unavailable: EOF",
       503},
  };
  Codec codec = MakeCodec("com.tolvane");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    http::Response resp = MakeResponse(c);
    Reply reply;
    TargetOf<Reply> target(&reply);
    base::Error err = codec.ReadResponse(resp, target);
    // A row with an empty wantErr must decode into the single entry d1 = {Size 5, Items 2}.
    if (c.wantErr.empty()) {
      ASSERT_FALSE(err) << err.Text();
      EXPECT_EQ(reply, (Reply{{"d1", {5, 2}}}));
      continue;
    }
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Text(), Expand(c.wantErr, c.body));
    // A wantStatus of 0 means base::Exactly must find no rpc::Error in the result.
    const auto* withStatus = base::Exactly<rpc::Error>(err);
    EXPECT_EQ(withStatus != nullptr ? withStatus->Status() : 0, c.wantStatus);
  }
}

// The underlying causes stay reachable through Is and Unwrap: EOF from an empty body, unexpected
// EOF from a failing error body, and the service's Error with its message.
TEST(ReadResponse, CausesStayReachable) {
  Codec codec = MakeCodec("com.tolvane");
  Reply reply;
  TargetOf<Reply> target(&reply);

  http::Response empty = MakeResponse({"", 200, kJSONv1, ""});
  EXPECT_TRUE(codec.ReadResponse(empty, target).Is(base::ErrEOF()));

  http::Response failed;
  failed.StatusCode = 503;
  failed.Header = {{"Content-Type", {"text/plain"}}};
  // A failure status whose body breaks after "partial": the read error, not the partial text,
  // becomes the message.
  failed.Body = std::make_unique<failingReader>("partial");
  base::Error err = codec.ReadResponse(failed, target);
  EXPECT_EQ(err.Text(), "503 Service Unavailable: unexpected EOF");
  EXPECT_TRUE(err.Is(base::ErrUnexpectedEOF()));

  http::Response service = MakeResponse({"", 404, kJSONv1, R"({"error":"no such job"})"});
  err = codec.ReadResponse(service, target);
  // The 404's inner error is the codec's own Error type, carrying the text of the body's "error"
  // member.
  const auto* inner = dynamic_cast<const Error*>(err.Unwrap().get());
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->Message(), "no such job");
}

// Each body must produce an error rather than a crash or a success: 100000 brackets test nesting
// depth, a 30-digit Size overflows int64, and a truncated object ends early.
TEST(ReadResponse, HostileBodiesAreErrors) {
  Codec codec = MakeCodec("com.tolvane");
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string prefix;
  } cases[] = {
      {"deep nesting", 200, std::string(100000, '['), "decoding cloudevents server response: "},
      {"deep error body", 500, std::string(100000, '{'), "500 Internal Server Error: "},
      {"huge number", 200, R"({"d1":{"Size":123456789012345678901234567890}})",
       "decoding cloudevents server response: "},
      {"truncated", 200, R"({"d1":{"Size":1)", "decoding cloudevents server response: "},
      {"bad UTF-8 message", 404, "{\"error\":\"bad \xff byte\"}", "404 Not Found: bad "},
  };
  for (const auto& c : cases) {
    http::Response resp = MakeResponse({c.name, c.status, kJSONv1, c.body});
    Reply reply;
    TargetOf<Reply> target(&reply);
    base::Error err = codec.ReadResponse(resp, target);
    ASSERT_TRUE(err) << c.name;
    // An rfind at position 0 checks that the text starts with the prefix; at most 200 characters
    // of a failing text are printed.
    EXPECT_EQ(err.Text().rfind(c.prefix, 0), 0u) << c.name << ": " << err.Text().substr(0, 200);
  }
}

}  // namespace
}  // namespace tolvane::rpc::cloudevents
