/*
 * Tests the fake service end to end. Most tests start fake_tolvane through FakeService and call it
 * with the RPC client, checking answers, scripted and raw replies, the endpoint path, step-time
 * counters and the record of requests. Two tests run the program directly through a shell to check
 * its help text and how it refuses bad flags. The last test checks Config::NonNegativeInts on its
 * own.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include "base/url.h"
#include "encoding/json/json.h"
#include "testing/fake_service.h"
#include "testing/state_methods.h"
#include "tolvane/api/state.h"
#include "tolvane/rpc/client.h"
#include "tolvane/rpc/cloudevents/codec.h"
#include "tolvane/rpc/defaults.h"
#include "tolvane/rpc/error.h"

namespace tvtesting {

// The request and reply of Fake.Echo; the recorded-body check expects JobName before Flows, the
// order given to REFL_DESCRIBE.
struct echoParams {
  std::string JobName;
  std::vector<std::string> Flows;
  bool operator==(const echoParams&) const = default;
};
REFL_DESCRIBE(echoParams, "test.echoParams", REFL_FIELD(JobName), REFL_FIELD(Flows))

namespace {

namespace ce = tolvane::rpc::cloudevents;
using namespace std::chrono_literals;
using Reply = std::map<std::string, std::map<std::string, std::int64_t>>;

std::unique_ptr<FakeService> StartFake(FakeOptions opts = {}) {
  // EXPECT rather than ASSERT lets the helper return a value; each caller asserts the pointer is
  // non-null next.
  auto [fake, err] = FakeService::Start(std::move(opts));
  EXPECT_FALSE(err) << err.Text();
  return std::move(fake);
}

// Source "state" is what the recording test finds in Ce-Source. The 2 s timeout keeps a hung fake
// from stalling a test.
tolvane::rpc::Client ClientFor(const FakeService& fake, ce::ContentMode mode = ce::ContentMode::Binary) {
  auto codec = std::make_shared<ce::Codec>();
  codec->Domain = std::string(tolvane::rpc::kEventDomain);
  codec->Source = "state";
  codec->ContentMode = mode;
  tolvane::rpc::Client c;
  c.URL = base::ParseURL(fake.URL()).value;
  c.Codec = codec;
  c.Timeout = 2s;
  return c;
}

const echoParams kParams{"main", {"a", "b"}};

TEST(FakeService, AnswersRegisteredMethodsInBothModesAndRecordsRequests) {
  auto fake = StartFake();
  ASSERT_TRUE(fake);
  // Fake.Echo returns its parameters, so a round trip in each content mode must give kParams back.
  for (auto mode : {ce::ContentMode::Binary, ce::ContentMode::Structured}) {
    echoParams back;
    EXPECT_FALSE(ClientFor(*fake, mode).Call(base::Context::Background(), "Fake.Echo", kParams, &back))
        << ce::String(mode);
    EXPECT_EQ(back, kParams);
  }
  Reply reply;
  base::Error err = ClientFor(*fake).Call(base::Context::Background(), "State.Nothing", kParams, &reply);
  EXPECT_EQ(err.Text(), "404 Not Found: unknown method: State.Nothing");

  auto [got, rerr] = fake->Requests();
  ASSERT_FALSE(rerr) << rerr.Text();
  // Three records: the binary Echo, the structured Echo and the unknown method, in that order.
  ASSERT_EQ(got.size(), 3u);
  // In binary mode the body is the bare JSON parameters and the event attributes travel as Ce-
  // headers.
  const Received& r = got[0];
  EXPECT_EQ(r.Method, "POST");
  EXPECT_EQ(r.Path, "/rpc");
  EXPECT_EQ(r.Body, R"({"JobName":"main","Flows":["a","b"]})");
  EXPECT_EQ(r.Header.at("Ce-Type"), std::vector<std::string>{"com.tolvane.Fake.Echo.Request"});
  EXPECT_EQ(r.Header.at("Ce-Source"), std::vector<std::string>{"state"});
  EXPECT_EQ(r.Header.at("Accept"), std::vector<std::string>{"application/json"});
  // The structured call carries the whole event in the body, marked by this content type.
  EXPECT_EQ(got[1].Header.at("Content-Type"), std::vector<std::string>{"application/cloudevents+json"});
  // Stop returns no error only when the program exits with status 0 after SIGTERM.
  EXPECT_FALSE(fake->Stop());
}

TEST(FakeService, ScriptedRepliesInOrderThenTheMethod) {
  // Script lines for a method are used in order, one per call to that method; once they run out,
  // the registered method answers again. A line with an error and no status gives 500, and a raw
  // line sends its status, headers and body as written.
  auto fake = StartFake(
      {.script = {
           R"({"method": "Fake.Echo", "data": {"d1": {"Size": 1}}})",
           "# comments and blank lines are skipped",
           "",
           R"({"method": "Fake.Echo", "status": 404, "error": "no such job"})",
           R"({"method": "Other", "error": "not this one"})",
           R"({"method": "Other", "raw": {"status": 503, "header": {"content-type": ["text/plain"]}, "body": "busy"}})",
       }});
  ASSERT_TRUE(fake);
  auto client = ClientFor(*fake);
  Reply reply;
  ASSERT_FALSE(client.Call(base::Context::Background(), "Fake.Echo", kParams, &reply));
  EXPECT_EQ(reply, (Reply{{"d1", {{"Size", 1}}}}));
  base::Error err = client.Call(base::Context::Background(), "Fake.Echo", kParams, &reply);
  EXPECT_EQ(err.Text(), "404 Not Found: no such job");
  echoParams back;
  ASSERT_FALSE(client.Call(base::Context::Background(), "Fake.Echo", kParams, &back));  // the method itself now
  EXPECT_EQ(back, kParams);
  EXPECT_EQ(client.Call(base::Context::Background(), "Other", kParams, &reply).Text(),
            "500 Internal Server Error: not this one");
  EXPECT_EQ(client.Call(base::Context::Background(), "Other", kParams, &reply).Text(), "503 Service Unavailable: busy");
}

TEST(FakeService, RawRepliesAsWritten) {
  // "*" matches whatever method is called, so each State.Stats call takes the next line.
  auto fake = StartFake(
      {.script = {
           R"({"method": "*", "raw": {"status": 502, "header": {"Content-Type": ["text/html"]}, "body": "<html>down</html>"}})",
           R"({"method": "*", "raw": {"status": 200, "header": {"Content-Type": ["application/json"], "Ce-Specversion": ["1.0"]}, "body": "{\"d1\":", "contentLength": 100}})",
           R"({"method": "*", "raw": {"status": 200, "header": {"Ce-Specversion": ["1.0"]}, "body": "{\"d1\":{}}"}})",
           R"({"method": "*", "raw": {"status": 500, "header": {"Content-Type": ["application/json"]}, "body": "{\"error\":\"x\"}"}})",
           R"({"method": "*", "delay": "5s", "raw": {"status": 200, "body": "late"}})",
       }});
  ASSERT_TRUE(fake);
  auto client = ClientFor(*fake);
  Reply reply;
  auto call = [&] { return client.Call(base::Context::Background(), "State.Stats", kParams, &reply); };
  EXPECT_EQ(call().Text(), "502 Bad Gateway: <html>down</html>");
  // contentLength promises 100 bytes but the body is shorter, so decoding the reply ends early
  // with an unexpected EOF.
  base::Error truncated = call();
  EXPECT_TRUE(truncated.Is(base::ErrUnexpectedEOF())) << truncated.Text();
  EXPECT_EQ(truncated.Text().rfind("decoding cloudevents server response: ", 0), 0u) << truncated.Text();
  ASSERT_FALSE(call());  // an untyped reply is read as JSON
  EXPECT_EQ(reply, (Reply{{"d1", {}}}));
  // Without a Ce-Specversion header the client finds an empty version and refuses the reply.
  EXPECT_EQ(call().Text(), "unsupported cloudevents version: ");

  // The last line waits 5 s before answering; with a 200 ms timeout the call must fail by deadline
  // well within 2 s.
  client.Timeout = 200ms;
  auto start = std::chrono::steady_clock::now();
  base::Error late = call();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_TRUE(late.Is(base::ErrDeadlineExceeded())) << late.Text();
  EXPECT_EQ(late.Text(), "Post \"" + fake->URL() + "\": context deadline exceeded");
}

// Runs the fake program to its end (at most 10 s), its standard output and error together.
std::pair<int, std::string> RunFake(const std::vector<std::string>& args) {
  // The path and each argument go in single quotes for the shell. timeout ends a run that hangs,
  // and 2>&1 merges error output into what is read.
  std::string cmd = "timeout 10 '" + FakeProgramPath() + "' --port 0";
  for (const auto& a : args) cmd += " '" + a + "'";
  cmd += " 2>&1";
  std::FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return {-1, "popen failed"};
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int status = pclose(p);
  // A run ended by a signal reports -1 instead of an exit status.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(FakeProgram, HelpListsEverySetting) {
  auto [status, out] = RunFake({"--help"});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out.rfind("usage: fake_tolvane ", 0), 0u) << out;
  for (const char* setting : {"--port=N", "--domain=D", "--source=S", "--record=FILE", "--script=FILE", "--directors=N",
                              "--seed=N", "--flows=N", "--keys=N", "--overlap=N", "--step-time=D", "--queues=N",
                              "--list-limit=N", "--now=TIME", "--errors=D1,D2"}) {
    // Each setting must start its own help line, indented two spaces and followed by two spaces
    // before the rest of the line.
    EXPECT_NE(out.find("\n  " + std::string(setting) + "  "), std::string::npos) << setting << " missing from:\n"
                                                                                 << out;
  }
  EXPECT_NE(out.find("(default: 4771)"), std::string::npos) << out;
}

TEST(FakeProgram, RefusesBadSettings) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Both the --flag=value and --flag value spellings are checked, names are case-sensitive, and an
  // argument without dashes is refused.
  const Case cases[] = {
      {{"--directorz=3"}, "unknown setting --directorz (fake_tolvane --help lists them)"},
      {{"--directorz", "3"}, "unknown setting --directorz (fake_tolvane --help lists them)"},
      {{"--directors=3", "--Flows=2"}, "unknown setting --Flows (fake_tolvane --help lists them)"},
      {{"--step-time=-1s"}, "invalid value \"-1s\" for flag --step-time: must not be negative"},
      {{"--step-time=fast"}, "invalid value \"fast\" for flag --step-time: time: invalid duration \"fast\""},
      {{"--keys"}, "flag needs a value: --keys"},
      {{"directors=3"}, "unexpected argument directors=3"},
  };
  for (const Case& c : cases) {
    auto [status, out] = RunFake(c.args);
    // Every refused setting exits with status 2, and the first output line is "fake_tolvane: "
    // followed by the message.
    EXPECT_EQ(status, 2) << c.args[0] << ": " << out;
    EXPECT_EQ(out.rfind("fake_tolvane: " + c.err + "\n", 0), 0u) << c.args[0] << ": " << out;
  }
}

TEST(FakeService, AnswersOnlyItsEndpoint) {
  auto fake = StartFake();
  ASSERT_TRUE(fake);
  const std::string base = "http://127.0.0.1:" + std::to_string(fake->Port());
  // Only the exact path /rpc is served; a trailing slash, a subpath, another path or other letter
  // case each get the 404 that names the path.
  for (const char* path : {"/", "/rpc/", "/rpc/x", "/other", "/RPC"}) {
    auto client = ClientFor(*fake);
    client.URL = base::ParseURL(base + path).value;
    echoParams back;
    base::Error err = client.Call(base::Context::Background(), "Fake.Echo", kParams, &back);
    EXPECT_EQ(err.Text(), "404 Not Found: no such path \"" + std::string(path) + "\" (the RPC endpoint is /rpc)");
  }
  echoParams back;
  // The same client settings at /rpc succeed, so the 404s come from the path alone.
  EXPECT_FALSE(ClientFor(*fake).Call(base::Context::Background(), "Fake.Echo", kParams, &back));
  EXPECT_EQ(back, kParams);
}

// With a step time the counters follow the clock, not the calls: each answer lies
// between the counters at the earliest and the latest time since the fake's start that
// the call can have been answered at.
TEST(FakeService, StepTimeMovesCountersWithTheClock) {
  using clock = std::chrono::steady_clock;
  // A simulator built with the same settings as the flags predicts the fake's counters for any
  // elapsed time.
  const StateSim sim({.directors = 2, .flows = 3, .seed = 9, .stepTime = 100ms});
  const auto beforeStart = clock::now();
  auto fake = StartFake({.args = {"--directors=2", "--flows=3", "--seed=9", "--step-time=100ms"}});
  ASSERT_TRUE(fake);
  // started comes after Start returned, so sent - started underestimates the fake's running time
  // and gives a lower bound. answered - beforeStart overestimates it and gives an upper bound.
  const auto started = clock::now();
  auto client = ClientFor(*fake);
  const tolvane::api::StateInspectRequest req{"name", "type", std::vector<std::string>{"f"}};
  // Back-to-back calls and a 250 ms pause, which spans at least two 100 ms steps, are both checked
  // against the bounds.
  for (auto pause : {0ms, 0ms, 250ms, 0ms}) {
    std::this_thread::sleep_for(pause);
    std::map<std::string, tolvane::api::StateInspectResponse> reply;
    const auto sent = clock::now();
    ASSERT_FALSE(client.Call(base::Context::Background(), "State.Inspect", req, &reply));
    const auto answered = clock::now();
    for (std::size_t d = 0; d < 2; d++) {
      const std::int64_t got = reply.at("director-" + std::to_string(d + 1)).Stats.at("f").Lookups;
      EXPECT_GE(got, sim.FlowStatsAt(d, "f", sent - started).Lookups) << d;
      EXPECT_LE(got, sim.FlowStatsAt(d, "f", answered - beforeStart).Lookups) << d;
    }
  }
}

TEST(FakeService, BadScriptStopsTheStart) {
  // The fake refuses the second line, which has only a method, so it exits before printing its
  // address and Start sees its output end.
  auto [fake, err] = FakeService::Start({.script = {R"({"method": "X", "data": {}})", R"({"method": "X"})"}});
  EXPECT_FALSE(fake);
  EXPECT_NE(err.Text().find("ended before it listened"), std::string::npos) << err.Text();
}

}  // namespace
// Names not set keep the values the pointers held before, here 3 and 4; the values are checked
// only when there is no error.
TEST(FakeConfig, NonNegativeInts) {
  struct Case {
    std::map<std::string, std::string> set;
    std::int64_t a, b;
    std::string err;
  };
  const Case cases[] = {
      {{}, 3, 4, ""},
      {{{"a", "7"}}, 7, 4, ""},
      {{{"a", "0"}, {"b", "12"}}, 0, 12, ""},
      {{{"b", "-1"}}, 3, 4, "invalid value \"-1\" for flag --b: must not be negative"},
      {{{"a", "x"}}, 3, 4, "invalid value \"x\" for flag --a: strconv.ParseInt: parsing \"x\": invalid syntax"},
  };
  for (const Case& c : cases) {
    Config cfg;
    for (const auto& [k, v] : c.set) cfg.Set(k, v);
    std::int64_t a = 3, b = 4;
    base::Error err = cfg.NonNegativeInts({{"a", &a}, {"b", &b}});
    EXPECT_EQ(err ? err.Text() : "", c.err);
    if (!err) {
      EXPECT_EQ(a, c.a);
      EXPECT_EQ(b, c.b);
    }
  }
}

}  // namespace tvtesting
