// tallyscope end to end: the built program against the fake tolvane service, compared
// by standard output, standard error and exit status, and by the requests received.
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/addrspace_testing.h"
#include "base/http/server/raw.h"
#include "testing/fake_service.h"
#include "tests/process.h"

namespace {

using namespace std::chrono_literals;
using tvtests::Exit;

const std::string kProgram = TV_TALLYSCOPE_PATH;

// One logged line: local date and time, a blank, the message.
std::string logged(const std::string& err) {
  static const std::regex line(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} (.*)\n$)");
  std::smatch m;
  return std::regex_match(err, m, line) ? m[1].str() : "<not one log line: " + err + ">";
}

std::string describe(const Exit& e) {
  return "status " + std::to_string(e.status) + " signal " + std::to_string(e.signal) + (e.killed ? " (killed)" : "") +
         "\nstdout:\n" + e.out + "\nstderr:\n" + e.err;
}

class Tallyscope : public testing::Test {
 protected:
  void StartFake(std::vector<std::string> script, std::vector<std::string> args = {}) {
    auto [fake, err] = tvtesting::FakeService::Start({.script = std::move(script), .args = std::move(args)});
    ASSERT_FALSE(err) << err.Text();
    fake_ = std::move(fake);
  }

  // The program's environment: this process's without any TALLYSCOPE_ variable.
  static std::vector<std::string> env(const std::vector<std::string>& extra = {}) {
    return tvtests::Environment({"TALLYSCOPE_"}, extra);
  }
  std::vector<std::string> argv(std::vector<std::string> args, bool withURL = true) {
    std::vector<std::string> a = {kProgram};
    a.insert(a.end(), args.begin(), args.end());
    if (withURL && fake_) a.insert(a.begin() + 2, {"-c", fake_->URL()});
    return a;
  }
  Exit tally(std::vector<std::string> args) { return tvtests::Run(argv(std::move(args)), env()); }
  std::unique_ptr<tvtests::Child> start(std::vector<std::string> args) {
    auto [child, err] = tvtests::Child::Start(argv(std::move(args)), env());
    EXPECT_FALSE(err) << err.Text();
    return std::move(child);
  }

  std::vector<tvtesting::Received> received() {
    auto [r, err] = fake_->Requests();
    EXPECT_FALSE(err) << err.Text();
    return r;
  }
  // Waits until the fake has received n requests.
  bool awaitRequests(std::size_t n) {
    for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
      if (received().size() >= n) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  std::unique_ptr<tvtesting::FakeService> fake_;
};

std::string header(const tvtesting::Received& r, const std::string& name) {
  auto it = r.Header.find(name);
  if (it == r.Header.end()) return "<absent>";
  std::string all;
  for (const auto& v : it->second) all += (all.empty() ? "" : "|") + v;
  return all;
}

TEST_F(Tallyscope, RequestsAreCloudEventsWithTheJobFields) {
  StartFake({}, {"--keys=0"});
  struct Case {
    std::string command, path, type, body;
  };
  const Case cases[] = {
      {"list-keys", "a:b:c:d", "com.tolvane.State.ListKeys.Request",
       R"({"JobName":"b","JobType":"a","Flows":["c","d"]})"},
      {"list-items", ".", "com.tolvane.State.ListItems.Request", R"({"JobName":"","JobType":"","Flows":null})"},
      {"list-keys", "a::", "com.tolvane.State.ListKeys.Request", R"({"JobName":"","JobType":"a","Flows":[""]})"},
      {"list-keys", "", "com.tolvane.State.ListKeys.Request", R"({"JobName":"","JobType":"","Flows":null})"},
  };
  std::size_t seen = 0;
  for (const auto& c : cases) {
    Exit e = tally({c.command, c.path});
    ASSERT_EQ(e.status, 0) << describe(e);
    auto r = received();
    ASSERT_EQ(r.size(), ++seen);
    const auto& req = r.back();
    EXPECT_EQ(req.Method, "POST");
    EXPECT_EQ(req.Path, "/rpc");
    EXPECT_EQ(req.Query, "");
    EXPECT_EQ(header(req, "Accept"), "application/json");
    EXPECT_EQ(header(req, "Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(header(req, "Ce-Source"), "state");
    EXPECT_EQ(header(req, "Ce-Specversion"), "1.0");
    EXPECT_EQ(header(req, "Ce-Type"), c.type);
    EXPECT_TRUE(std::regex_match(header(req, "Ce-Id"),
                                 std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << header(req, "Ce-Id");
    EXPECT_TRUE(
        std::regex_match(header(req, "Ce-Time"), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{0,8}[1-9])?Z)")))
        << header(req, "Ce-Time");
    EXPECT_EQ(req.Body, c.body);
  }
  auto r = received();
  EXPECT_NE(header(r[0], "Ce-Id"), header(r[1], "Ce-Id"));
}

// Two samples of two directors; d2 answers only the first time.
const char* kInspectFirst =
    R"({"method":"State.Inspect","data":{)"
    R"("d1":{"JobType":"job","Stats":{)"
    R"("f1":{"Size":1000,"Items":10,"Inserts":100,"Lookups":1000,"Evictions":0,"Hits":800,"Misses":200,"ValueTooLarge":0,"Namespaces":2},)"
    R"("f2":{"Size":5000,"Items":50,"Inserts":500,"Lookups":2000,"Evictions":10,"Hits":1000,"Misses":1000,"ValueTooLarge":1,"Namespaces":1},)"
    R"("f3":{"Size":20,"Items":1,"Inserts":1,"Lookups":1,"Evictions":0,"Hits":0,"Misses":1,"ValueTooLarge":0,"Namespaces":1}}},)"
    R"("d2":{"Stats":{"f1":{"Size":3000,"Items":30,"Inserts":300,"Lookups":3000,"Evictions":5,"Hits":2000,"Misses":1000,"ValueTooLarge":0,"Namespaces":2}}}}})";
const char* kInspectSecond =
    R"({"method":"State.Inspect","data":{)"
    R"("d1":{"stats":{)"
    R"("f1":{"Size":1100,"Items":11,"Inserts":120,"Lookups":1400,"Evictions":0,"Hits":1100,"Misses":300,"ValueTooLarge":0,"Namespaces":2},)"
    R"("f2":{"Size":4000,"Items":40,"Inserts":540,"Lookups":2100,"Evictions":30,"Hits":1040,"Misses":1060,"ValueTooLarge":1,"Namespaces":1},)"
    R"("f3":{"Size":20,"Items":1,"Inserts":1,"Lookups":1,"Evictions":0,"Hits":0,"Misses":1,"ValueTooLarge":0,"Namespaces":1},)"
    R"("f4":{"Size":1,"Items":1,"Inserts":1,"Lookups":1,"Evictions":1,"Hits":1,"Misses":1,"ValueTooLarge":1,"Namespaces":1}}},)"
    R"("d2":{"Stats":{"f1":{"Size":3000,"Items":30,"Inserts":320,"Lookups":3600,"Evictions":5,"Hits":2500,"Misses":1100,"ValueTooLarge":0,"Namespaces":2}}}}})";

const std::string kInspectHeader =
    "FLOW  SIZE  ITEMS  INSERTS  LOOKUPS  EVICTIONS  HITS    MISSES  VALUE TOO LARGE  NAMESPACES\n";

TEST_F(Tallyscope, InspectSortsCutsAndPrintsRates) {
  struct Case {
    std::vector<std::string> options;
    std::string out;
  };
  const Case cases[] = {
      {{},
       kInspectHeader + "f2    5000  50     200/s    500/s    100/s      200/s   300/s   1                1\n"
                        "f1    4100  41     200/s    5000/s   0/s        4000/s  1000/s  0                4\n"
                        "f3    20    1      0/s      0/s      0/s        0/s     0/s     0                1\n"},
      {{"--sort", "hits", "--top", "2"},
       kInspectHeader + "f1    4100  41     200/s    5000/s   0/s        4000/s  1000/s  0                4\n"
                        "f2    5000  50     200/s    500/s    100/s      200/s   300/s   1                1\n"},
      // Equal rows by flow name; a negative top shows every row.
      {{"-s", "EVICT", "-n=-1"},
       kInspectHeader + "f2    5000  50     200/s    500/s    100/s      200/s   300/s   1                1\n"
                        "f1    4100  41     200/s    5000/s   0/s        4000/s  1000/s  0                4\n"
                        "f3    20    1      0/s      0/s      0/s        0/s     0/s     0                1\n"},
      {{"-s", "flow", "-n", "1"},
       kInspectHeader + "f1    4100  41     200/s    5000/s   0/s        4000/s  1000/s  0                4\n"},
  };
  // One fake answers every case with the same two samples in turn.
  std::vector<std::string> script;
  for (std::size_t i = 0; i < std::size(cases); i++) script.insert(script.end(), {kInspectFirst, kInspectSecond});
  StartFake(script);
  std::size_t seen = 0;
  for (const auto& c : cases) {
    std::vector<std::string> args = {"inspect", "-p", "200ms"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("job:name:f1:f2:f3");
    Exit e = tally(args);
    EXPECT_EQ(e.status, 0) << describe(e);
    EXPECT_EQ(e.out, c.out) << testing::PrintToString(c.options);
    EXPECT_EQ(e.err, "");
    // Two samples, one period apart; the same request both times.
    auto r = received();
    ASSERT_EQ(r.size(), seen += 2);
    EXPECT_EQ(r[seen - 2].Body, R"({"JobName":"name","JobType":"job","Flows":["f1","f2","f3"]})");
    EXPECT_EQ(r[seen - 1].Body, r[seen - 2].Body);
  }
}

TEST_F(Tallyscope, InspectWithoutFlowsPrintsNothing) {
  StartFake({R"({"method":"State.Inspect","data":{"d1":{"Stats":{}}}})",
             R"({"method":"State.Inspect","data":{"d1":{"Stats":{"new":{"Size":1}}}}})"});
  Exit e = tally({"inspect", "-p", "200ms", "job"});
  EXPECT_EQ(e.status, 0) << describe(e);
  EXPECT_EQ(e.out, "");
  EXPECT_EQ(e.err, "");
}

TEST_F(Tallyscope, StatsSumsTheDirectors) {
  StartFake(
      {R"({"method":"State.Stats","data":{)"
       R"("d1":{"Stats":{"Size":2048,"Items":10,"Inserts":10,"Lookups":100,"Evictions":0,"Hits":50,"Misses":50,"ValueTooLarge":3,"Namespaces":1}},)"
       R"("d2":{"Stats":{"Size":10000,"Items":20,"Inserts":1000,"Lookups":1000,"Evictions":0,"Hits":900,"Misses":100,"ValueTooLarge":0,"Namespaces":2}}}})",
       R"({"method":"State.Stats","data":{)"
       R"("d1":{"Stats":{"Size":4096,"Items":12,"Inserts":15,"Lookups":150,"Evictions":1,"Hits":70,"Misses":80,"ValueTooLarge":3,"Namespaces":1}},)"
       R"("d2":{"Stats":{"Size":9000,"Items":20,"Inserts":1200,"Lookups":3000,"Evictions":0,"Hits":2800,"Misses":200,"ValueTooLarge":0,"Namespaces":2}},)"
       R"("d3":{"Stats":{"Size":1,"Items":1,"Inserts":1,"Lookups":1,"Evictions":1,"Hits":1,"Misses":1,"ValueTooLarge":1,"Namespaces":1}}}})"});
  Exit e = tally({"stats", "--period=200ms", "job:name"});
  EXPECT_EQ(e.status, 0) << describe(e);
  EXPECT_EQ(e.out,
            "SIZE   ITEMS  INSERTS  LOOKUPS  EVICTIONS  HITS    MISSES  VALUE TOO LARGE  NAMESPACES\n"
            "14.1K  32     1025/s   10.2K/s  5/s        9600/s  650/s   3                3\n");
  EXPECT_EQ(e.err, "");
}

TEST_F(Tallyscope, ListsMergeTheDirectors) {
  StartFake(
      {R"({"method":"State.ListKeys","data":{"d2":{"Keys":["k","b"]},"d1":{"Keys":["k","a"]},"d3":{}}})",
       R"({"method":"State.ListItems","data":{"d2":{"Items":{"k":"from d2","z":"2"}},"d1":{"Items":{"k":"from d1","a":"1"}}}})"});
  Exit keys = tally({"list-keys", "job:name"});
  EXPECT_EQ(keys.status, 0) << describe(keys);
  EXPECT_EQ(keys.out, "a\nb\nk\n");
  EXPECT_EQ(keys.err, "");
  Exit items = tally({"list-items", "job:name"});
  EXPECT_EQ(items.status, 0) << describe(items);
  EXPECT_EQ(items.out,
            "KEY  VALUE\n"
            "a    1\n"
            "k    from d1\n"
            "z    2\n");
  EXPECT_EQ(items.err, "");
}

// Replies out of the usual form decode as the reply map does (a repeated director
// replaces the earlier one, member names match without regard to case, a value of the
// wrong type fails), and cells holding tabs, line ends, vertical tabs and form feeds are
// laid out as the column writer lays them.
TEST_F(Tallyscope, ListItemsOfUnusualReplies) {
  StartFake(
      {R"({"method": "*", "raw": {"status": 200, "header": {"Content-Type": ["application/json"], "Ce-Specversion": ["1.0"]}, "body": "{\"d2\":{\"Items\":{\"k\":\"from d2\",\"z\":\"2\"}},\"d1\":{\"items\":{\"k\":\"from d1\"},\"Items\":{\"b\":\"1\",\"a\":\"\\u00e9\"}},\"d1\":{\"Items\":{\"k\":\"last d1\",\"a\\tb\":\"x\"}}}"}})",
       R"({"method": "*", "raw": {"status": 200, "header": {"Content-Type": ["application/json"], "Ce-Specversion": ["1.0"]}, "body": "{\"d1\":{\"Items\":{\"a\":\"1\"}},\"d2\":{\"Items\":{\"b\":2}}}"}})",
       R"({"method": "*", "raw": {"status": 200, "header": {"Content-Type": ["application/json"], "Ce-Specversion": ["1.0"]}, "body": "{\"d1\":{\"Items\":{\"a\":\"line\\nend\",\"b\":\"v\\u000bt\",\"c\":\"f\\ff\",\"d\":\"plain\"}}}"}})"});
  Exit e = tally({"list-items", "job:name"});
  EXPECT_EQ(e.status, 0) << describe(e);
  EXPECT_EQ(e.out, "KEY  VALUE\na    b  x\nk    last d1\nz    2\n");
  e = tally({"list-items", "job:name"});
  EXPECT_EQ(e.status, 1) << describe(e);
  EXPECT_EQ(e.out, "");
  EXPECT_EQ(
      logged(e.err),
      "decoding cloudevents server response: json: cannot unmarshal \"2}}}\" into struct field "
      "map[string]api.StateListItemsResponse{api.StateListItemsResponsemap[string]string}.d2.Items.b of type string");
  e = tally({"list-items", "job:name"});
  EXPECT_EQ(e.status, 0) << describe(e);
  EXPECT_EQ(e.out, "KEY  VALUE\na    line\nend\nb  v  t\nc  f\nf\nd  plain\n");
  EXPECT_EQ(e.err, "");
}

// The simulated directors from here on. The watching tests send their signal as soon as
// the third output is there, well inside the wait for the next tick.
TEST_F(Tallyscope, WatchSeparatesPassesFromTheThirdOn) {
  StartFake({}, {"--keys=3", "--overlap=0"});
  const std::string keys = "key-1\nkey-2\nkey-3\n";
  auto child = start({"list-keys", "-w", "-p", "300ms", "job:name"});
  ASSERT_TRUE(child->WaitForOutput("key-1", 3, 5s)) << child->Out();
  child->Signal(SIGINT);
  Exit e = child->Wait(5s);
  EXPECT_EQ(e.status, 0) << describe(e);
  EXPECT_EQ(e.err, "");
  // Each pass prints the keys; a blank line comes before the third and later ones.
  std::string want = keys + keys;
  while (want.size() < e.out.size()) want += "\n" + keys;
  EXPECT_EQ(e.out, want);
  std::size_t passes = 0;
  for (auto at = e.out.find(keys); at != std::string::npos; at = e.out.find(keys, at + 1)) passes++;
  EXPECT_GE(passes, 3u);
  EXPECT_EQ(received().size(), passes);
}

TEST_F(Tallyscope, WatchedStatsPrintATableAtEveryTick) {
  StartFake({}, {"--directors=2", "--flows=3"});
  auto child = start({"stats", "--watch", "-p", "300ms", "job:name"});
  ASSERT_TRUE(child->WaitForOutput("SIZE", 3, 5s)) << child->Out();
  child->Signal(SIGTERM);
  Exit e = child->Wait(5s);
  EXPECT_EQ(e.status, 0) << describe(e);
  EXPECT_EQ(e.err, "");
  // Header and one row per table, tables after the first behind a blank line.
  std::regex table(
      R"(SIZE +ITEMS +INSERTS +LOOKUPS +EVICTIONS +HITS +MISSES +VALUE TOO LARGE +NAMESPACES\n[^\n]*/s[^\n]*\n)");
  std::string rest = e.out;
  std::smatch m;
  int tables = 0;
  while (std::regex_search(rest, m, table, std::regex_constants::match_continuous)) {
    tables++;
    rest = m.suffix();
    if (rest.empty()) break;
    ASSERT_EQ(rest[0], '\n') << e.out;
    rest.erase(0, 1);
  }
  EXPECT_EQ(rest, "") << e.out;
  EXPECT_GE(tables, 3);
  // The first pass only takes a sample.
  EXPECT_EQ(received().size(), static_cast<std::size_t>(tables) + 1);
}

TEST_F(Tallyscope, InterruptWhileWaitingEndsWell) {
  StartFake({}, {"--keys=2", "--overlap=0"});
  auto child = start({"list-keys", "-w", "-p", "10s", "job:name"});
  ASSERT_TRUE(child->WaitForOutput("key-2\n", 1, 5s)) << child->Out();
  child->Signal(SIGINT);
  Exit e = child->Wait(5s);
  EXPECT_EQ(e.status, 0) << describe(e);
  EXPECT_EQ(e.out, "key-1\nkey-2\n");
  EXPECT_EQ(e.err, "");
}

TEST_F(Tallyscope, InterruptDuringAnExchangeFails) {
  StartFake({R"({"method":"State.ListKeys","delay":"20s","data":{}})"});
  auto child = start({"list-keys", "job:name"});
  ASSERT_TRUE(awaitRequests(1));
  child->Signal(SIGINT);
  Exit e = child->Wait(5s);
  EXPECT_EQ(e.status, 1) << describe(e);
  EXPECT_EQ(e.out, "");
  EXPECT_EQ(logged(e.err), "Post \"" + fake_->URL() + "\": context canceled");
}

// A server whose reply to list-keys never ends: the fields of a good reply, the start
// of one key, then that key's letters (for 20 s at most): as fast as the program takes
// them, or 64 KiB after each pause.
class EndlessKeys {
 public:
  explicit EndlessKeys(std::chrono::microseconds pause = {})
      : srv_([this, pause](base::http::server::RawConn& c, std::string_view) {
          asked_ = std::chrono::steady_clock::now().time_since_epoch().count();
          c.Close();
          if (!c.Write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nCe-Specversion: 1.0\r\n\r\n"
                       "{\"d1\":{\"Keys\":[\"")) {
            return;
          }
          const std::string letters(64 * 1024, 'a');
          for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
            if (!c.Write(letters)) return;
            if (pause.count() > 0) std::this_thread::sleep_for(pause);
          }
        }) {
    auto [port, err] = srv_.Start();
    EXPECT_FALSE(err) << err.Text();
    url_ = "http://127.0.0.1:" + std::to_string(port) + "/rpc";
  }
  const std::string& URL() const { return url_; }
  // When the request came; the epoch before that.
  std::chrono::steady_clock::time_point Asked() const {
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(asked_.load()));
  }
  // Waits until n bytes have gone out.
  bool AwaitWritten(std::uint64_t n) {
    for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
      if (srv_.Written() >= n) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

 private:
  std::atomic<std::chrono::steady_clock::rep> asked_{0};
  base::http::server::RawServer srv_;
  std::string url_;
};

// The time limit leaves a busy machine's sanitizer build time to start and ask before
// the reply begins to stream. The letters come every millisecond, far more often than
// any wait for data could time out, without the server and the program each keeping a
// processor busy: on a loaded machine that alone made the program seem late.
TEST_F(Tallyscope, ReplyThatNeverEndsStopsAtTheDeadline) {
  EndlessKeys server(1ms);
  auto [child, err] = tvtests::Child::Start({kProgram, "list-keys", "-c", server.URL(), "--timeout", "2s", "job:name"},
                                            env());
  ASSERT_FALSE(err) << err.Text();
  EXPECT_TRUE(child->WaitForErrorOutput("deadline", 10s));
  ASSERT_NE(server.Asked().time_since_epoch().count(), 0) << "the program never asked";
  auto late = std::chrono::steady_clock::now() - (server.Asked() + 2s);
  Exit e = child->Wait(5s);
  EXPECT_EQ(e.status, 1) << describe(e);
  EXPECT_EQ(e.out, "");
  EXPECT_EQ(logged(e.err), "decoding cloudevents server response: context deadline exceeded");
  // Well within two seconds even for a sanitizer build on a busy machine; a call that
  // reads on while data flows ends many seconds late.
  EXPECT_LT(late, 2s);
}

TEST_F(Tallyscope, InterruptEndsAReplyThatNeverEnds) {
  for (bool watch : {false, true}) {
    SCOPED_TRACE(watch ? "watching" : "one call");
    EndlessKeys server;
    std::vector<std::string> args = {kProgram, "list-keys", "-c", server.URL(), "--timeout", "60s", "job:name"};
    if (watch) args.insert(args.begin() + 2, "--watch");
    auto [child, err] = tvtests::Child::Start(args, env());
    ASSERT_FALSE(err) << err.Text();
    ASSERT_TRUE(server.AwaitWritten(std::uint64_t{4} << 20));
    auto start = std::chrono::steady_clock::now();
    child->Signal(SIGINT);
    EXPECT_TRUE(child->WaitForErrorOutput("canceled", 5s));
    auto took = std::chrono::steady_clock::now() - start;
    Exit e = child->Wait(5s);
    EXPECT_EQ(e.status, 1) << describe(e);
    EXPECT_EQ(logged(e.err), "decoding cloudevents server response: context canceled");
    EXPECT_LT(took, 1s);  // a loaded sanitizer build needs some of it; at full speed it is milliseconds
  }
}

// The same endless reply once the program may map only 256 MiB more than when it asked:
// the call fails, naming how much it had read, and the program ends as after any failed
// call. The cap comes after the start, which a program under the address sanitizer needs
// far more for; there its malloc is told to fail rather than end the process.
TEST_F(Tallyscope, ReplyTooLargeForMemoryIsAnError) {
  EndlessKeys server;
  base::LetMallocFailInDeathTests();  // the child's environment is this process's
  auto [child, err] = tvtests::Child::Start({kProgram, "list-keys", "-c", server.URL(), "--timeout", "60s", "job:name"},
                                            env());
  ASSERT_FALSE(err) << err.Text();
  ASSERT_TRUE(server.AwaitWritten(1));
  ASSERT_TRUE(base::LimitAddressSpaceGrowth(std::size_t{256} << 20, child->Pid()));
  Exit e = child->Wait(30s);
  EXPECT_EQ(e.status, 1) << describe(e);
  EXPECT_EQ(e.out, "");
  EXPECT_TRUE(std::regex_match(logged(e.err), std::regex("decoding cloudevents server response: json: reading a value "
                                                         "of more than [1-9][0-9]{8,9} bytes: out of memory")))
      << e.err;
}

struct Failure {
  std::string name;
  std::string script;  // the one reply, or none
  std::vector<std::string> options;
  std::string message;  // a regular expression; "$URL" stands for the fake's endpoint
};

const std::string kJSONReply = R"("Content-Type":["application/json"],"Ce-Specversion":["1.0"])";

class TallyscopeFailures : public Tallyscope {
 protected:
  // Runs "list-keys" once per case against one fake that holds every case's reply;
  // each case makes at most one request.
  void check(const std::vector<Failure>& cases) {
    std::vector<std::string> script;
    for (const auto& c : cases) {
      if (!c.script.empty()) script.push_back(c.script);
    }
    StartFake(script);
    const std::string url = std::regex_replace(fake_->URL(), std::regex(R"([.?*+^$()\[\]{}|\\])"), R"(\$&)");
    std::size_t seen = 0;
    for (const auto& c : cases) {
      std::vector<std::string> args = {"list-keys"};
      args.insert(args.end(), c.options.begin(), c.options.end());
      args.push_back("job:name");
      Exit e = tally(args);
      EXPECT_EQ(e.status, 1) << c.name << "\n" << describe(e);
      EXPECT_EQ(e.out, "") << c.name;
      std::string want = std::regex_replace(c.message, std::regex(R"(\$URL)"), url);
      EXPECT_TRUE(std::regex_match(logged(e.err), std::regex(want))) << c.name << ": " << e.err;
      // Nothing is sent for a deadline that has passed or a period that cannot tick.
      if (!c.script.empty()) seen++;
      EXPECT_EQ(received().size(), seen) << c.name;
    }
  }
};

TEST_F(TallyscopeFailures, BadReplies) {
  // "*" replies answer the next request whatever its method, ahead of the others, so
  // they come first.
  check({
      {"redirect, not followed",
       R"({"method":"*","raw":{"status":302,"header":{"Location":["/elsewhere"],)" + kJSONReply +
           R"(},"body":"{\"error\":\"moved\"}"}})",
       {},
       "302 Found: moved"},
      {"malformed body",
       R"({"method":"*","raw":{"status":200,"header":{)" + kJSONReply + R"(},"body":"{\"d1\": x}"}})",
       {},
       "decoding cloudevents server response: json: .*"},
      {"body cut short",
       R"({"method":"*","raw":{"status":200,"header":{)" + kJSONReply + R"(},"body":"{\"d1\": {"}})",
       {},
       "decoding cloudevents server response: unexpected EOF"},
      {"wrong member type",
       R"({"method":"*","raw":{"status":200,"header":{)" + kJSONReply + R"(},"body":"{\"d1\":{\"Keys\":\"k\"}}"}})",
       {},
       R"(decoding cloudevents server response: json: cannot unmarshal .*Keys of type \[\]string)"},
      {"truncated transfer",
       R"({"method":"*","raw":{"status":200,"header":{)" + kJSONReply + R"(},"body":"{\"d1\":{","contentLength":100}})",
       {},
       "decoding cloudevents server response: .*unexpected EOF"},
      {"no spec version",
       R"({"method":"*","raw":{"status":200,"header":{"Content-Type":["application/json"]},"body":"{}"}})",
       {},
       "unsupported cloudevents version: "},
  });
}

TEST_F(TallyscopeFailures, ErrorReplies) {
  check({
      {"error body that is no object",
       R"({"method":"*","raw":{"status":503,"header":{)" + kJSONReply + R"(},"body":"[1]"}})",
       {},
       "503 Service Unavailable: json: .*"},
      {"error reply",
       R"({"method":"State.ListKeys","status":404,"error":"no such job"})",
       {},
       "404 Not Found: no such job"},
      {"error reply without status",
       R"({"method":"State.ListKeys","error":"boom"})",
       {},
       "500 Internal Server Error: boom"},
  });
}

TEST_F(TallyscopeFailures, DeadlinesAndPeriods) {
  check({
      {"zero timeout", "", {"--timeout=0s"}, R"(Post "$URL": context deadline exceeded)"},
      {"zero period", "", {"-p", "0s"}, R"(invalid period: 0s \(must be positive\))"},
      {"negative period", "", {"-p=-1.5s"}, R"(invalid period: -1\.5s \(must be positive\))"},
      // The timeout leaves a sanitizer build on a busy machine time to start and send.
      {"expired timeout",
       R"({"method":"State.ListKeys","delay":"20s","data":{}})",
       {"-t", "2s"},
       R"(Post "$URL": context deadline exceeded)"},
  });
}

TEST_F(Tallyscope, ConnectionRefused) {
  Exit e = tvtests::Run({kProgram, "stats", "-c", "http://127.0.0.1:1/rpc", "x"}, env());
  EXPECT_EQ(e.status, 1) << describe(e);
  EXPECT_EQ(e.out, "");
  EXPECT_EQ(logged(e.err), "Post \"http://127.0.0.1:1/rpc\": connection refused");
}

TEST_F(Tallyscope, EndpointFromTheEnvironment) {
  StartFake({R"({"method":"State.ListKeys","data":{"d":{"Keys":["from-env"]}}})"});
  Exit e = tvtests::Run({kProgram, "list-keys", "x"}, env({"TALLYSCOPE_TOLVANE=" + fake_->URL()}));
  EXPECT_EQ(e.status, 0) << describe(e);
  EXPECT_EQ(e.out, "from-env\n");
}

const std::string kSetPage =
    "\n"
    "Usage:\n"
    "  tallyscope [command] [-h] [--help] ...\n"
    "\n"
    "Commands:\n"
    "  inspect\n"
    "  list-items\n"
    "  list-keys\n"
    "  stats\n"
    "\n"
    "Options:\n"
    "  -h, --help  Show this help message\n";

const std::string kCommonOptions =
    "  -p, --period duration   Time period used when watching for changes (default: 1s)\n"
    "  -t, --timeout duration  Time limit for the requests sent to tolvane (default: 5s)\n"
    "  -c, --tolvane url       Address of the tolvane RPC endpoint (default: http://127.0.0.1:4771/rpc)\n";

std::string commandPage(const std::string& name) {
  if (name == "inspect") {
    return "\nUsage:\n  tallyscope inspect [options] [string...]\n\nOptions:\n"
           "  -h, --help              Show this help message\n"
           "  -p, --period duration   Time period used when watching for changes (default: 1s)\n"
           "  -s, --sort string       Dimension to sort by\n"
           "  -t, --timeout duration  Time limit for the requests sent to tolvane (default: 5s)\n"
           "  -c, --tolvane url       Address of the tolvane RPC endpoint (default: http://127.0.0.1:4771/rpc)\n"
           "  -n, --top int           Show the top-N namespaces\n"
           "  -w, --watch             Run the command at regular intervals to report changes\n";
  }
  return "\nUsage:\n  tallyscope " + name + " [options] [string...]\n\nOptions:\n" +
         "  -h, --help              Show this help message\n" + kCommonOptions +
         "  -w, --watch             Run the command at regular intervals to report changes\n";
}

std::string usagePage(const std::string& page, const std::string& err) {
  return page + "\nError:\n  " + err + "\n\n\n";
}

TEST_F(Tallyscope, HelpPagesAndUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"--help"}, 0, kSetPage + "\n"},
      {{"-h"}, 0, kSetPage + "\n"},
      {{"inspect", "-h"}, 0, commandPage("inspect") + "\n"},
      {{"list-keys", "x", "--help"}, 0, commandPage("list-keys") + "\n"},
      {{"list-items", "--help"}, 0, commandPage("list-items") + "\n"},
      {{"stats", "-h"}, 0, commandPage("stats") + "\n"},
      {{}, 1, usagePage(kSetPage, "missing command")},
      {{"bogus", "x"}, 1, usagePage(kSetPage, "unknown command: \"bogus\"")},
      {{"inspect"}, 1, usagePage(commandPage("inspect"), "not enough arguments, expected 1 but got 0")},
      {{"stats", "a", "b"}, 1, usagePage(commandPage("stats"), "too many arguments, expected 1 but got 2")},
      {{"list-keys", "--top", "1", "x"}, 1, usagePage(commandPage("list-keys"), "unrecognized option: \"--top\"")},
      {{"inspect", "-n", "many", "x"},
       1,
       usagePage(commandPage("inspect"), "decoding \"--top\": strconv.ParseInt: parsing \"many\": invalid syntax")},
      {{"stats", "-w=yes", "x"}, 1, usagePage(commandPage("stats"), "unexpected boolean value: \"yes\"")},
      {{"list-items", "-c", "::", "x"},
       1,
       usagePage(commandPage("list-items"), "decoding \"--tolvane\": parse \"::\": missing protocol scheme")},
  };
  // Side by side: nothing here needs the service.
  std::vector<std::future<Exit>> runs;
  for (const auto& c : cases)
    runs.push_back(std::async(std::launch::async, tvtests::Run, argv(c.args, false), env(), 8s));
  for (std::size_t i = 0; i < std::size(cases); i++) {
    const Case& c = cases[i];
    Exit e = runs[i].get();
    EXPECT_EQ(e.status, c.status) << testing::PrintToString(c.args) << describe(e);
    EXPECT_EQ(e.out, "") << testing::PrintToString(c.args);
    EXPECT_EQ(e.err, c.err) << testing::PrintToString(c.args);
  }
  Exit e = tvtests::Run(argv({"inpsect", "x"}, false), env());
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(logged(e.err), "unknown command: \"inpsect\". Did you mean \"inspect\"? Use --help to see all commands");
}

}  // namespace
