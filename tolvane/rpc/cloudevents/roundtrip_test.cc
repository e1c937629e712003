// Both halves of the codec against each other: what NewRequest writes, ReadRequest
// reads; what the writers answer, ReadResponse reads back.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "base/http/response_writer.h"
#include "encoding/json/json.h"
#include "tolvane/rpc/cloudevents/codec.h"
#include "tolvane/rpc/defaults.h"
#include "tolvane/rpc/error.h"

namespace tolvane::rpc::cloudevents {

// Parameters that must arrive on the server field for field; the defaulted == compares the decoded
// copy in one step.
struct inspectParams {
  std::string JobName, JobType;
  std::vector<std::string> Flows;
  bool operator==(const inspectParams&) const = default;
};
REFL_DESCRIBE(inspectParams, "test.inspectParams", REFL_FIELD(JobName), REFL_FIELD(JobType), REFL_FIELD(Flows))

// Test names and messages show the mode by its text.
void PrintTo(ContentMode m, std::ostream* os) { *os << String(m); }

namespace {

namespace http = base::http;
using Reply = std::map<std::string, std::map<std::string, std::int64_t>>;
using Handler = std::function<void(rpc::Request&, rpc::ResponseWriter&)>;

// What one round trip observed: the method and parameters the server decoded, and the error and
// reply the client got.
struct Exchange {
  base::Error err;  // what the client got
  std::string method;
  inspectParams params;
  Reply reply;
};

// Runs one call in memory. The client builds a request in the given mode, and the server codec,
// whose domain is always kEventDomain, reads it into a recorder. The server then either answers a
// read failure with WriteError or calls handle. The recorded status, fields and body become the
// response the client decodes. Only the client's domain varies, so passing a different one
// exercises the server's type check.
Exchange RoundTrip(ContentMode mode, std::string clientDomain, const Handler& handle) {
  Codec client;
  client.Domain = std::move(clientDomain);
  client.Source = "state";
  client.ContentMode = mode;
  Codec server;
  server.Domain = std::string(kEventDomain);
  server.Source = "tolvane";

  Exchange ex;
  base::URL url;
  url.Scheme = "http";
  url.Host = "127.0.0.1:4771";
  url.Path = "/rpc";
  const inspectParams sent{"main", "batch", {"f1", "f2"}};
  auto [req, err] = client.NewRequest("State.Inspect", &url, ValueOf<inspectParams>(sent));
  EXPECT_FALSE(err) << err.Text();

  http::ResponseRecorder rec;
  auto [sreq, writer, serr] = server.ReadRequest(rec, req);
  if (serr) {
    // The failures these tests provoke happen after the event is read, so a writer must come with
    // them to answer in the request's mode.
    EXPECT_NE(writer, nullptr) << serr.Text();
    if (writer) writer->WriteError(serr);
  } else {
    ex.method = sreq->Method();
    EXPECT_FALSE(sreq->Decode(&ex.params));
    handle(*sreq, *writer);
  }

  http::Response resp;
  resp.StatusCode = rec.Status();
  resp.Header = rec.SentHeader();
  resp.Body = std::make_unique<http::BytesReader>(rec.Body());
  TargetOf<Reply> target(&ex.reply);
  ex.err = client.ReadResponse(resp, target);
  return ex;
}

class RoundTripTest : public ::testing::TestWithParam<ContentMode> {};

TEST_P(RoundTripTest, ReplyArrivesAsSent) {
  const Reply sent{{"director-1", {{"Size", 10}, {"Hits", 3}}}, {"director-2", {}}};
  Exchange ex = RoundTrip(GetParam(), std::string(kEventDomain),
                          [&](rpc::Request&, rpc::ResponseWriter& w) { w.Write(sent); });
  ASSERT_FALSE(ex.err) << ex.err.Text();
  EXPECT_EQ(ex.method, "State.Inspect");
  EXPECT_EQ(ex.params, (inspectParams{"main", "batch", {"f1", "f2"}}));
  EXPECT_EQ(ex.reply, sent);
}

// Status and text must survive encoding on the server and decoding on the client: a plain error
// becomes 500, and an empty error gives an empty message.
TEST_P(RoundTripTest, ErrorsArriveWithTheirStatusAndMessage) {
  struct Case {
    base::Error err;
    int status;
    std::string text;
  } cases[] = {
      {NewErrorWithStatus(base::New("no such job"), 404), 404, "404 Not Found: no such job"},
      {base::New("disk full"), 500, "500 Internal Server Error: disk full"},
      {base::Error(), 500, "500 Internal Server Error: "},
  };
  for (const auto& c : cases) {
    Exchange ex = RoundTrip(GetParam(), std::string(kEventDomain),
                            [&](rpc::Request&, rpc::ResponseWriter& w) { w.WriteError(c.err); });
    EXPECT_EQ(ex.err.Text(), c.text);
    const auto* withStatus = base::Exactly<rpc::Error>(ex.err);
    ASSERT_NE(withStatus, nullptr);
    EXPECT_EQ(withStatus->Status(), c.status);
  }
}

// The client's domain makes the type "org.other.State.Inspect.Request", which the server refuses
// with 400 before handle can run.
TEST_P(RoundTripTest, ForeignDomainIsRefused) {
  Exchange ex = RoundTrip(GetParam(), "org.other", [](rpc::Request&, rpc::ResponseWriter&) { FAIL() << "handled"; });
  EXPECT_EQ(ex.err.Text(), "400 Bad Request: unsupported cloudevents type: org.other.State.Inspect.Request");
}

// Runs every test once per mode, with each instance named "binary" or "structured".
INSTANTIATE_TEST_SUITE_P(Modes, RoundTripTest, ::testing::Values(ContentMode::Binary, ContentMode::Structured),
                         [](const auto& info) { return String(info.param); });

}  // namespace
}  // namespace tolvane::rpc::cloudevents
