/*
 * Tests Client::CallWith with a fake codec and a fake transport. The tests cover which request
 * fields the client fills or keeps, the order of header values, errors passing through unchanged,
 * the reply body being closed once, and Timeout adding a deadline. They also check the text,
 * status and cause of a status error.
 */
#include "tolvane/rpc/client.h"

#include <gtest/gtest.h>

#include "base/http/status.h"
#include "tolvane/rpc/error.h"

namespace tolvane::rpc {
namespace {

namespace http = base::http;

// Values and targets that need no JSON: the text itself.
struct textValue final : Value {
  std::string text;
  explicit textValue(std::string t) : text(std::move(t)) {}
  // Returns the stored text as the JSON form, so the fake codec can put it in the body without an
  // encoder.
  base::Result<std::string> MarshalJSON() const override { return text; }
};
struct textTarget final : Target {
  std::string got;
  base::Error Decode(encoding::json::Decoder&) override { return {}; }
  // Records whatever text the codec hands over, so tests can see that the codec reached result.
  base::Error Unmarshal(std::string_view data) override {
    got = std::string(data);
    return {};
  }
};

// A body that counts its Close calls.
struct countingBody final : http::ReadCloser {
  int* closes;
  explicit countingBody(int* c) : closes(c) {}
  // Reports end of input at once; only Close matters to these tests.
  base::Result<std::size_t> Read(char*, std::size_t) override { return base::Result<std::size_t>(0, base::ErrEOF()); }
  base::Error Close() override {
    ++*closes;
    return {};
  }
};

// Records each call by name and returns any preset error. NewRequest also changes its URL copy and
// sets one header, so tests can tell codec values from client values.
struct fakeCodec final : ClientCodec {
  mutable std::vector<std::string> calls;
  base::Error newErr, readErr;
  bool fillEverything = false;

  std::string Name() const override { return "fake"; }
  base::Result<http::Request> NewRequest(std::string_view method, base::URL* url, const Value& params) const override {
    calls.push_back("new " + std::string(method));
    if (newErr) return newErr;
    url->Path = "/changed-by-codec";
    http::Request req;
    req.Header.Set("X-Extra", "from-codec");
    req.Body = std::make_unique<http::BytesReader>(params.MarshalJSON().value);
    // With fillEverything set, the client must keep the Method and Proto the codec chose.
    if (fillEverything) {
      req.Method = "PUT";
      req.Proto = "HTTP/1.0";
    }
    return req;
  }
  base::Error ReadResponse(http::Response& resp, Target& result) const override {
    calls.push_back("read " + std::to_string(resp.StatusCode));
    EXPECT_FALSE(result.Unmarshal("decoded"));
    return readErr;
  }
};

struct fakeTransport final : http::RoundTripper {
  std::vector<http::Request> seen;
  std::vector<bool> hadDeadline;
  base::Error err;
  int closes = 0;
  int status = 200;

  base::Result<http::Response> RoundTrip(const base::Context& ctx, http::Request& req) override {
    hadDeadline.push_back(ctx.Deadline().has_value());
    // Keeps the request for inspection; after RoundTrip, CallWith uses only the response.
    seen.push_back(std::move(req));
    if (err) return err;
    http::Response resp;
    resp.StatusCode = status;
    resp.Body = std::make_unique<countingBody>(&closes);
    return resp;
  }
};

class ClientTest : public ::testing::Test {
 protected:
  // Every test starts with a client that points at the fakes. The fixture holds shared_ptrs to the
  // fakes, so tests can read what they recorded.
  void SetUp() override {
    client.URL.Scheme = "http";
    client.URL.Host = "127.0.0.1:4771";
    client.URL.Path = "/rpc";
    client.Codec = codec;
    client.Transport = transport;
  }
  base::Error Call() {
    textValue params("{\"JobType\":\"t\"}");
    return client.CallWith(base::Context::Background(), "State.Stats", params, result);
  }

  std::shared_ptr<fakeCodec> codec = std::make_shared<fakeCodec>();
  std::shared_ptr<fakeTransport> transport = std::make_shared<fakeTransport>();
  textTarget result;
  Client client;
};

TEST_F(ClientTest, FillsWhatTheCodecLeftEmptyAndAppendsClientFields) {
  // The lower-case key still ends up among the X-Extra values, after the codec's own value.
  client.Header = http::Header{{"x-extra", {"one", "two"}}};
  ASSERT_FALSE(Call());
  ASSERT_EQ(transport->seen.size(), 1u);
  const http::Request& req = transport->seen[0];
  EXPECT_EQ(req.Method, "POST");
  EXPECT_EQ(req.Proto, "HTTP/1.1");
  EXPECT_EQ(req.ProtoMajor, 1);
  EXPECT_EQ(req.ProtoMinor, 1);
  ASSERT_TRUE(req.URL.has_value());
  EXPECT_EQ(req.URL->Path, "/changed-by-codec");  // the codec's copy
  EXPECT_EQ(client.URL.Path, "/rpc");             // the client's own is untouched
  ASSERT_NE(req.Header.Values("X-Extra"), nullptr);
  EXPECT_EQ(*req.Header.Values("X-Extra"), (std::vector<std::string>{"from-codec", "one", "two"}));
  EXPECT_EQ(codec->calls, (std::vector<std::string>{"new State.Stats", "read 200"}));
  EXPECT_EQ(result.got, "decoded");
  EXPECT_EQ(transport->closes, 1);  // the reply body, after the codec read it
  // No Timeout was set, so the context passed on has no deadline.
  EXPECT_FALSE(transport->hadDeadline[0]);
}

TEST_F(ClientTest, KeepsWhatTheCodecSet) {
  codec->fillEverything = true;
  ASSERT_FALSE(Call());
  EXPECT_EQ(transport->seen[0].Method, "PUT");
  EXPECT_EQ(transport->seen[0].Proto, "HTTP/1.0");
}

TEST_F(ClientTest, ErrorsPassUnchanged) {
  base::Error codecErr = base::New("unsupport content mode: 2");
  codec->newErr = codecErr;
  EXPECT_EQ(Call(), codecErr);
  EXPECT_TRUE(transport->seen.empty());  // nothing sent

  codec->newErr = {};
  base::Error transportErr = base::New("Post \"http://127.0.0.1:4771/rpc\": connection refused");
  transport->err = transportErr;
  EXPECT_EQ(Call(), transportErr);
  EXPECT_EQ(codec->calls.back(), "new State.Stats");  // the reply was never read

  transport->err = {};
  transport->status = 404;
  // The read error carries a 404 status, and the body is still closed.
  base::Error readErr = NewErrorWithStatus(base::New("no such job"), 404);
  codec->readErr = readErr;
  EXPECT_EQ(Call(), readErr);
  // closes counts only this third call, since the first two never got a response.
  EXPECT_EQ(transport->closes, 1);
}

TEST_F(ClientTest, TimeoutBoundsEachCall) {
  client.Timeout = std::chrono::seconds(5);
  ASSERT_FALSE(Call());
  EXPECT_TRUE(transport->hadDeadline[0]);
}

TEST_F(ClientTest, MissingCodecIsAnError) {
  client.Codec = nullptr;
  // The codec check comes before any request is built.
  EXPECT_EQ(Call().Text(), "rpc: client has no codec");
}

// The status text is the HTTP reason phrase. An unknown code such as 599 leaves it empty, giving
// "599 : odd", and an empty cause still keeps the colon.
TEST(ErrorWithStatus, TextStatusAndCause) {
  struct Case {
    int status;
    std::string base, want;
  } cases[] = {
      {404, "no such job", "404 Not Found: no such job"},
      {502, "<html>", "502 Bad Gateway: <html>"},
      {599, "odd", "599 : odd"},
      {500, "", "500 Internal Server Error: "},
  };
  for (const auto& c : cases) {
    base::Error baseErr = base::New(c.base);
    base::Error err = NewErrorWithStatus(baseErr, c.status);
    EXPECT_EQ(err.Text(), c.want);
    // The wrapped cause stays reachable through Is, and As finds the status-carrying Error.
    EXPECT_TRUE(err.Is(baseErr));
    const auto* withStatus = base::As<Error>(err);
    ASSERT_NE(withStatus, nullptr);
    EXPECT_EQ(withStatus->Status(), c.status);
  }
}

}  // namespace
}  // namespace tolvane::rpc
