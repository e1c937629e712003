/*
 * Tests the server side of the CloudEvents codec. ReadRequest turns an HTTP POST, in binary mode
 * (Ce- headers plus a JSON body) or structured mode (one JSON event as the body), into a Request
 * and a ResponseWriter, or into an error that carries an HTTP status. The writer then answers into
 * the same ResponseRecorder with a reply or an error. Each test builds its own codec and recorder,
 * so no state is shared between cases.
 */
#include <gtest/gtest.h>

#include <map>

#include "base/http/response_writer.h"
#include "base/http/status.h"
#include "encoding/json/json.h"
#include "tolvane/rpc/cloudevents/codec.h"
#include "tolvane/rpc/error.h"

namespace tolvane::rpc::cloudevents {

// The parameters of the test calls; the checks below decode the event data {"JobName":...} into it
// and read the field back.
struct statsParams {
  std::string JobName;
};
REFL_DESCRIBE(statsParams, "test.statsParams", REFL_FIELD(JobName))

namespace {

namespace http = base::http;
namespace json = encoding::json;

// The Source set here is what the reply checks expect in Ce-Source and in the structured "source"
// field.
Codec MakeCodec(std::string domain) {
  Codec c;
  c.Domain = std::move(domain);
  c.Source = "tolvane";
  return c;
}

// An empty type or version leaves its header out, which is how Failures builds the "no type" and
// "no version" cases. Ce-Time carries half a second, checked as 500000000 ns.
http::Request Binary(std::string type, std::string body = R"({"JobName":"main"})", std::string version = "1.0") {
  http::Request r;
  r.Method = "POST";
  r.Header.Set("Content-Type", "application/json; charset=utf-8");
  if (!type.empty()) r.Header.Set("Ce-Type", type);
  if (!version.empty()) r.Header.Set("Ce-Specversion", version);
  r.Header.Set("Ce-Id", "id-1");
  r.Header.Set("Ce-Time", "2024-05-06T07:08:09.5Z");
  r.Body = std::make_unique<http::BytesReader>(std::move(body));
  return r;
}

// The whole event travels in the body, so no Ce- headers are set.
http::Request Structured(std::string body) {
  http::Request r;
  r.Method = "POST";
  r.Header.Set("Content-Type", "application/cloudevents+json");
  r.Body = std::make_unique<http::BytesReader>(std::move(body));
  return r;
}

// 0 stands for an error with no rpc::Error status, so such an error can never match a case's
// expected status.
int StatusOf(const base::Error& err) {
  const auto* e = base::Exactly<rpc::Error>(err);
  return e == nullptr ? 0 : e->Status();
}

TEST(ReadRequest, BinaryRequest) {
  Codec codec = MakeCodec("com.tolvane");
  http::ResponseRecorder w;
  http::Request r = Binary("com.tolvane.State.Stats.Request");
  auto [req, writer, err] = codec.ReadRequest(w, r);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(req->Method(), "State.Stats");
  EXPECT_EQ(req->ID(), "id-1");
  // The ".5" fraction of the header parses to 500000000 nanoseconds.
  EXPECT_TRUE(req->Time().Equal(base::Time::Date(2024, 5, 6, 7, 8, 9, 500000000)));
  statsParams p;
  ASSERT_FALSE(req->Decode(&p));
  EXPECT_EQ(p.JobName, "main");
}

// withWriter marks the failures that come after the request is known to be an event. A wrong
// method or media type, or a structured body that does not parse, gives no writer and no request.
// An empty text means only the status is checked.
TEST(ReadRequest, Failures) {
  struct Case {
    const char* name;
    std::string domain;
    http::Request req;
    int status;
    std::string text;
    bool withWriter;
  };
  auto withMethod = [](http::Request r, std::string m) {
    r.Method = std::move(m);
    return r;
  };
  auto withType = [](http::Request r, std::string ct) {
    r.Header.Set("Content-Type", ct);
    return r;
  };
  Case cases[] = {
      {"GET", "d", withMethod(Binary("d.X.Request"), "GET"), 405, "jsonrpc must be sent over POST requests (got GET)",
       false},
      {"media type", "d", withType(Binary("d.X.Request"), "text/plain"), 415,
       "unsupported cloudevents content type (text/plain)", false},
      {"no version", "d", Binary("d.X.Request", "{}", ""), 400, "missing cloudevents specversion", true},
      {"old version", "d", Binary("d.X.Request", "{}", "0.3"), 400, "unsupported cloudevents specversion: 0.3", true},
      {"no type", "d", Binary(""), 404, "missing cloudevents type", true},
      {"other domain", "com.tolvane", Binary("org.other.State.Stats.Request"), 400,
       "unsupported cloudevents type: org.other.State.Stats.Request", true},
      {"no suffix", "com.tolvane", Binary("com.tolvane.State.Stats"), 400,
       "unsupported cloudevents type: com.tolvane.State.Stats", true},
      {"a response", "com.tolvane", Binary("com.tolvane.State.Stats.Response"), 400,
       "unsupported cloudevents type: com.tolvane.State.Stats.Response", true},
      // The domain's dot and the suffix's dot are one character: no method in between.
      {"overlap", "com.tolvane", Binary("com.tolvane.Request"), 400,
       "unsupported cloudevents type: com.tolvane.Request", true},
      {"structured garbage", "d", Structured("{"), 400, "", false},
      {"structured bad time", "d", Structured(R"({"specversion":"1.0","type":"d.X.Request","time":"yesterday"})"), 400,
       "", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Codec codec = MakeCodec(c.domain);
    http::ResponseRecorder w;
    auto [req, writer, err] = codec.ReadRequest(w, c.req);
    ASSERT_TRUE(err);
    EXPECT_EQ(StatusOf(err), c.status);
    if (!c.text.empty()) {
      // The error's text is "<status> <standard status text>: <message>", e.g. "405 Method Not
      // Allowed: jsonrpc must be sent over POST requests (got GET)".
      EXPECT_EQ(err.Text(), std::to_string(c.status) + " " + std::string(http::StatusText(c.status)) + ": " + c.text);
    }
    EXPECT_EQ(writer != nullptr, c.withWriter);
    EXPECT_EQ(req != nullptr, c.withWriter);
    EXPECT_FALSE(w.WroteHeader());  // answering is the caller's choice
    if (writer) {
      // Answering with the read error gives the same status, and the body carries only the bare
      // message, without the status prefix.
      writer->WriteError(err);
      EXPECT_EQ(w.Status(), c.status);
      EXPECT_EQ(w.Body(), R"({"error":")" + c.text + R"("})");
    }
  }
}

// A domain with a trailing dot matches the same type, and an empty domain means the type is just
// "<Method>.Request".
TEST(ReadRequest, EventTypesWithAndWithoutDomain) {
  struct Case {
    std::string domain, type;
  } cases[] = {
      {"com.tolvane", "com.tolvane.State.Stats.Request"},
      {"com.tolvane.", "com.tolvane.State.Stats.Request"},
      {"", "State.Stats.Request"},
  };
  for (auto& c : cases) {
    Codec codec = MakeCodec(c.domain);
    http::ResponseRecorder w;
    http::Request r = Binary(c.type);
    auto [req, writer, err] = codec.ReadRequest(w, r);
    ASSERT_FALSE(err) << c.type << ": " << err.Text();
    EXPECT_EQ(req->Method(), "State.Stats");
  }
}

// In binary mode an unreadable Ce-Time is taken as the zero time. In structured mode a bad "time"
// fails the read with 400 (see Failures).
TEST(ReadRequest, UnreadableTimeIsZeroInBinaryMode) {
  Codec codec = MakeCodec("d");
  http::ResponseRecorder w;
  http::Request r = Binary("d.X.Request");
  r.Header.Set("Ce-Time", "half past nine");
  auto [req, writer, err] = codec.ReadRequest(w, r);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_TRUE(req->Time().IsZero());
}

// The keys "ID" and "SpecVersion" in this event are written in mixed case, and the id is still
// read from them.
TEST(ReadRequest, StructuredRequest) {
  Codec codec = MakeCodec("d");
  http::ResponseRecorder w;
  http::Request r = Structured(
      R"({"ID":"e1","type":"d.State.Stats.Request","SpecVersion":"1.0","time":"2024-01-02T03:04:05Z","data":{"JobName":"j"}})");
  auto [req, writer, err] = codec.ReadRequest(w, r);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(req->ID(), "e1");
  EXPECT_EQ(req->Method(), "State.Stats");
  EXPECT_TRUE(req->Time().Equal(base::Time::Date(2024, 1, 2, 3, 4, 5, 0)));
  statsParams p;
  ASSERT_FALSE(req->Decode(&p));
  EXPECT_EQ(p.JobName, "j");
}

// Both an empty binary body and a structured event without "data" make Decode fail with unexpected
// EOF behind a "decoding cloudevents request" prefix. Is still finds the EOF through that prefix.
TEST(Request, DecodeOfNothingIsAnUnexpectedEnd) {
  for (bool structured : {false, true}) {
    Codec codec = MakeCodec("d");
    http::ResponseRecorder w;
    http::Request r = structured ? Structured(R"({"specversion":"1.0","type":"d.X.Request"})")
                                 : Binary("d.X.Request", "");
    auto [req, writer, err] = codec.ReadRequest(w, r);
    ASSERT_FALSE(err) << err.Text();
    statsParams p;
    base::Error derr = req->Decode(&p);
    EXPECT_EQ(derr.Text(), "decoding cloudevents request: unexpected EOF") << structured;
    EXPECT_TRUE(derr.Is(base::ErrUnexpectedEOF()));
  }
}

// An error whose status is not one HTTP has.
struct oddStatus final : rpc::Error {
  std::string Message() const override { return "odd"; }
  // 42 is not an HTTP status; the "invalid status" case expects the writer to answer 500 instead.
  int Status() const override { return 42; }
};

TEST(ResponseWriter, Errors) {
  struct Case {
    const char* name;
    base::Error err;
    int status;
    std::string body;
  } cases[] = {
      {"plain", base::New("boom"), 500, R"({"error":"boom"})"},
      {"with status", NewErrorWithStatus(base::New("no such job"), 404), 404, R"({"error":"no such job"})"},
      {"wrapped status stays 500", base::Errorf("outer: {}", base::Wrap(NewErrorWithStatus(base::New("x"), 404))), 500,
       R"({"error":"outer: 404 Not Found: x"})"},
      {"empty", base::Error(), 500, R"({"error":""})"},
      {"status without inner", NewErrorWithStatus(base::Error(), 409), 409, R"({"error":""})"},
      {"invalid status", base::Make<oddStatus>(), 500, R"({"error":""})"},
      {"escaped", base::New("<a & b>"), 500, R"({"error":"\u003ca \u0026 b\u003e"})"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Codec codec = MakeCodec("com.tolvane");
    http::ResponseRecorder w;
    http::Request r = Binary("com.tolvane.State.Stats.Request");
    auto [req, writer, err] = codec.ReadRequest(w, r);
    ASSERT_FALSE(err);
    writer->WriteError(c.err);
    EXPECT_EQ(w.Status(), c.status);
    EXPECT_EQ(w.Body(), c.body);
  }
}

// Content-Length "8" is the byte length of {"d1":1}. The Ce-Type reply swaps the ".Request" suffix
// for ".Response", and only the length of the generated Ce-Id is checked.
TEST(ResponseWriter, BinaryReplyFields) {
  Codec codec = MakeCodec("com.tolvane");
  http::ResponseRecorder w;
  http::Request r = Binary("com.tolvane.State.Stats.Request");
  auto [req, writer, err] = codec.ReadRequest(w, r);
  ASSERT_FALSE(err);
  std::map<std::string, int> reply{{"d1", 1}};
  writer->Write(reply);
  const http::Header& h = w.SentHeader();
  EXPECT_EQ(w.Status(), 200);
  EXPECT_EQ(w.Body(), R"({"d1":1})");
  EXPECT_EQ(h.Get("Content-Length"), "8");
  EXPECT_EQ(h.Get("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(h.Get("Ce-Source"), "tolvane");
  EXPECT_EQ(h.Get("Ce-Specversion"), "1.0");
  EXPECT_EQ(h.Get("Ce-Type"), "com.tolvane.State.Stats.Response");
  EXPECT_EQ(h.Get("Ce-Id").size(), 36u);
  EXPECT_FALSE(base::ParseRFC3339(h.Get("Ce-Time")).err);
}

// RawMessage keeps a string's quotes, so the expected texts include them. The reply time must be
// written in UTC with a "Z".
TEST(ResponseWriter, StructuredReplyIsOneEvent) {
  Codec codec = MakeCodec("com.tolvane");
  http::ResponseRecorder w;
  http::Request r = Structured(R"({"specversion":"1.0","type":"com.tolvane.State.Stats.Request"})");
  auto [req, writer, err] = codec.ReadRequest(w, r);
  ASSERT_FALSE(err);
  writer->Write(std::map<std::string, int>{{"d1", 1}});
  EXPECT_EQ(w.SentHeader().Get("Content-Type"), "application/cloudevents+json");
  EXPECT_EQ(w.SentHeader().Get("Content-Length"), std::to_string(w.Body().size()));
  std::map<std::string, json::RawMessage> ev;
  ASSERT_FALSE(json::Unmarshal(w.Body(), &ev)) << w.Body();
  EXPECT_EQ(ev["type"].str(), "\"com.tolvane.State.Stats.Response\"");
  EXPECT_EQ(ev["source"].str(), "\"tolvane\"");
  EXPECT_EQ(ev["data"].str(), R"({"d1":1})");
  EXPECT_NE(ev["time"].str().find("Z\""), std::string::npos) << ev["time"].str();  // UTC
}

// Its MarshalJSON always fails, to reach the writer's encoding error path.
struct unencodable final : Value {
  base::Result<std::string> MarshalJSON() const override { return base::New("json: unsupported value: NaN"); }
};

// A reply that cannot be encoded becomes a 500 whose message is the encoder's error text.
TEST(ResponseWriter, UnencodableReplyIsAServiceFailure) {
  Codec codec = MakeCodec("d");
  http::ResponseRecorder w;
  http::Request r = Binary("d.X.Request");
  auto [req, writer, err] = codec.ReadRequest(w, r);
  ASSERT_FALSE(err);
  writer->WriteResponse(unencodable());
  EXPECT_EQ(w.Status(), 500);
  EXPECT_EQ(w.Body(), R"({"error":"json: unsupported value: NaN"})");
}

}  // namespace
}  // namespace tolvane::rpc::cloudevents
