// queuewarden end to end: the built program against the fake tolvane service, compared
// by standard output, standard error and exit status, and by the requests received.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "testing/fake_service.h"
#include "tests/process.h"

namespace {

using tvtests::Exit;

// Path of the built program, taken from the TV_QUEUEWARDEN_PATH macro at compile time.
const std::string kProgram = TV_QUEUEWARDEN_PATH;

// The message of the one line the framework logs: date, time, a blank and the message.
std::string loggedMessage(const std::string& err) {
  // Matches the whole of standard error: one line of date, time and message, ending in a newline.
  // Anything else returns a marker holding the text, so the comparison fails and shows what was
  // logged.
  static const std::regex line(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} (.*)\n$)");
  std::smatch m;
  return std::regex_match(err, m, line) ? m[1].str() : "<not one logged line: " + err + ">";
}

// Printed with failed expectations to show the status and both streams.
std::string show(const Exit& e) {
  return "exit " + std::to_string(e.status) + (e.killed ? " (killed)" : "") + "\n--- stdout:\n" + e.out +
         "\n--- stderr:\n" + e.err;
}

std::string headerOf(const tvtesting::Received& r, const std::string& name) {
  auto it = r.Header.find(name);
  // Zero values or several values give the marker, so the tests also demand exactly one value.
  return it == r.Header.end() || it->second.size() != 1 ? "<not one value>" : it->second[0];
}

class Queuewarden : public testing::Test {
 protected:
  // A fake answering from the script first, then from its simulated directors.
  void fake(std::vector<std::string> script = {}, std::vector<std::string> args = {}) {
    // ASSERT_FALSE in this helper returns only from fake, leaving fake_ null, and argv then omits
    // -c.
    auto [f, err] = tvtesting::FakeService::Start({.script = std::move(script), .args = std::move(args)});
    ASSERT_FALSE(err) << err.Text();
    fake_ = std::move(f);
  }

  static std::vector<std::string> env(const std::vector<std::string>& extra = {}) {
    // Drops every QUEUEWARDEN_ entry of the test's own environment so that settings there cannot
    // change the program's behaviour; extra then supplies the entries a case wants.
    return tvtests::Environment({"QUEUEWARDEN_"}, extra);
  }

  // "queuewarden <command> -c <fake> <args...>".
  std::vector<std::string> argv(const std::string& command, const std::vector<std::string>& args) const {
    std::vector<std::string> a = {kProgram, command};
    // Without a fake, no -c is given and the program uses its default endpoint.
    if (fake_) a.insert(a.end(), {"-c", fake_->URL()});
    a.insert(a.end(), args.begin(), args.end());
    return a;
  }
  Exit run(const std::string& command, const std::vector<std::string>& args = {},
           const std::vector<std::string>& extra = {}) {
    return tvtests::Run(argv(command, args), env(extra));
  }

  struct Invocation {
    std::string command;
    std::vector<std::string> args, env;
  };
  // Runs them all at once, for runs whose requests do not depend on each other's order.
  std::vector<Exit> runAll(const std::vector<Invocation>& runs) {
    // Every child starts before any is waited on, so they all run at once.
    std::vector<std::unique_ptr<tvtests::Child>> children;
    for (const auto& r : runs) {
      auto [child, err] = tvtests::Child::Start(argv(r.command, r.args), env(r.env));
      EXPECT_FALSE(err) << err.Text();
      children.push_back(std::move(child));
    }
    std::vector<Exit> exits;
    // A child that failed to start gets a default Exit, which keeps exits aligned with runs by
    // index.
    for (auto& c : children) exits.push_back(c ? c->Wait(std::chrono::seconds(8)) : Exit{});
    return exits;
  }

  std::vector<tvtesting::Received> received() {
    // The requests the fake has recorded so far, across every run of the test.
    auto [r, err] = fake_->Requests();
    EXPECT_FALSE(err) << err.Text();
    return r;
  }

  std::unique_ptr<tvtesting::FakeService> fake_;
};

TEST_F(Queuewarden, RequestsCarryTheOptionsAndTheKey) {
  fake();
  struct Case {
    Invocation run;
    std::string method, body;
  };
  // --job=a/b/c splits at the first slash into type a and name b/c. -f . sends empty Flows. -d
  // filters locally and does not enter the body. QUEUEWARDEN_JOB and QUEUEWARDEN_FLOWS fill the
  // same fields as the options.
  const Case cases[] = {
      {{"list", {}, {}}, "Ordering.List", R"({"JobType":"","JobName":"","Flows":""})"},
      {{"list", {"-j", "type-1"}, {}}, "Ordering.List", R"({"JobType":"type-1","JobName":"","Flows":""})"},
      {{"list", {"--job=a/b/c", "-f", "f1:f2"}, {}},
       "Ordering.List",
       R"({"JobType":"a","JobName":"b/c","Flows":"f1:f2"})"},
      {{"list", {"-f", ".", "-j", "dot"}, {}}, "Ordering.List", R"({"JobType":"dot","JobName":"","Flows":""})"},
      {{"list", {"-f", "a::b", "-d", "director-1"}, {}},
       "Ordering.List",
       R"({"JobType":"","JobName":"","Flows":"a::b"})"},
      {{"list", {}, {"QUEUEWARDEN_JOB=t/n", "QUEUEWARDEN_FLOWS=x"}},
       "Ordering.List",
       R"({"JobType":"t","JobName":"n","Flows":"x"})"},
      {{"inspect", {"t/n/f1:f2/q"}, {}}, "Ordering.Inspect", R"({"QueueKey":"t/n/f1:f2/q"})"},
      // Without a queue name it is the zero key, whose text is empty.
      {{"inspect", {"///"}, {}}, "Ordering.Inspect", R"({"QueueKey":""})"},
      {{"stats", {}, {}}, "Ordering.Stats", "{}"},
      {{"pause", {}, {}}, "Ordering.Pause", "{}"},
      {{"resume", {}, {}}, "Ordering.Resume", "{}"},
  };
  std::vector<Invocation> runs;
  // A multiset, because the runs are concurrent and their requests arrive in any order.
  std::multiset<std::string> want;
  for (const auto& c : cases) {
    runs.push_back(c.run);
    // Each request is identified by its Ce-Type header followed by its JSON body.
    want.insert("com.tolvane." + c.method + ".Request " + c.body);
  }
  auto exits = runAll(runs);
  for (std::size_t i = 0; i < exits.size(); i++) {
    // Every run must succeed; the message names the command and arguments of the run that failed.
    EXPECT_EQ(exits[i].status, 0) << runs[i].command << " " << testing::PrintToString(runs[i].args) << "\n"
                                  << show(exits[i]);
  }
  std::multiset<std::string> got;
  // Each request must also be a POST to /rpc with exactly one value for each listed header.
  for (const auto& req : received()) {
    EXPECT_EQ(req.Method, "POST");
    EXPECT_EQ(req.Path, "/rpc");
    EXPECT_EQ(headerOf(req, "Ce-Source"), "ordering");
    EXPECT_EQ(headerOf(req, "Ce-Specversion"), "1.0");
    EXPECT_EQ(headerOf(req, "Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(headerOf(req, "Accept"), "application/json");
    got.insert(headerOf(req, "Ce-Type") + " " + req.Body);
  }
  EXPECT_EQ(got, want);
}

TEST_F(Queuewarden, EndpointFromTheEnvironment) {
  // One scripted Pause reply. The endpoint comes only from QUEUEWARDEN_TOLVANE, since Run is
  // called here without -c.
  fake({R"({"method":"Ordering.Pause","data":{}})"});
  Exit e = tvtests::Run({kProgram, "pause"}, env({"QUEUEWARDEN_TOLVANE=" + fake_->URL()}));
  EXPECT_EQ(e.status, 0) << show(e);
  EXPECT_EQ(e.out, "Paused ordering queues\n");
  // Exactly one request reached the fake.
  EXPECT_EQ(received().size(), 1u);
}

// Starts with a newline, so the warning follows the table after a blank line.
const std::string kWarning = "\nWARNING: not all matching queues may be present in the list above.";

TEST_F(Queuewarden, ListSortsFiltersAndWarns) {
  // d1 is truncated and reports an error, d2 is not truncated, d10 has no keys, and the keys
  // arrive unsorted.
  const std::string reply =
      R"({"method":"Ordering.List","data":{)"
      R"("d2":{"QueueKeys":["t/n/f/q2","t/n/f/q1"],"Truncated":false},)"
      R"("d1":{"QueueKeys":["t/n/f/q9","t/n/f/q1"],"Truncated":true,"Errors":[{"Message":"partial"}]},)"
      R"("d10":{"QueueKeys":[],"Truncated":false}}})";
  // DIRECTOR is padded to 10 columns. The width is the longer of the heading and the longest
  // director name, plus two, so with director-1 it becomes 12, as in later tests.
  const std::string header = "DIRECTOR  QUEUE KEY\n";
  struct Case {
    std::string name, reply;
    std::vector<std::string> args;
    std::string out;
  };
  // Lines are sorted by director and then by key, and d10 prints nothing. Errors are not printed,
  // and the warning appears only when a shown director is truncated. -d keeps exact names only, so
  // d matches none, and with nothing to show not even the header is printed.
  const Case cases[] = {
      {"all",
       reply,
       {},
       header + "d1        t/n/f/q1\nd1        t/n/f/q9\nd2        t/n/f/q1\nd2        t/n/f/q2\n" + kWarning},
      {"one director, not truncated", reply, {"-d", "d2"}, header + "d2        t/n/f/q1\nd2        t/n/f/q2\n"},
      {"one director, truncated",
       reply,
       {"--director=d1"},
       header + "d1        t/n/f/q1\nd1        t/n/f/q9\n" + kWarning},
      {"every director filtered out", reply, {"-d", "d"}, ""},
      {"no directors", R"({"method":"Ordering.List","data":{}})", {}, ""},
      {"truncated without keys",
       R"({"method":"Ordering.List","data":{"d":{"QueueKeys":null,"Truncated":true}}})",
       {},
       kWarning},
      {"the zero key",
       R"({"method":"Ordering.List","data":{"d":{"QueueKeys":["", "a/b/c/d"]}}})",
       {},
       "DIRECTOR  QUEUE KEY\nd         \nd         a/b/c/d\n"},
  };
  std::vector<std::string> script;
  for (const auto& c : cases) script.push_back(c.reply);
  // The fake answers the scripted replies in order, one per request, so the cases must run one
  // after another.
  fake(script);
  for (const auto& c : cases) {
    Exit e = run("list", c.args);
    EXPECT_EQ(e.status, 0) << c.name << "\n" << show(e);
    EXPECT_EQ(e.out, c.out) << c.name;
    EXPECT_EQ(e.err, "") << c.name;
  }
}

// A reply out of the usual form decodes as the reply map does: a repeated director
// replaces the earlier one, names match without regard to case, and a key's text keeps
// its escapes.
TEST_F(Queuewarden, ListOfAnUnusualReply) {
  // The raw reply is sent as is. It has two d1 entries, of which the later is kept, lowercase and
  // uppercase field names, a backslash inside a key, and t/n/f/ with no queue name, which prints
  // as the empty zero key.
  fake(
      {R"({"method": "*", "raw": {"status": 200, "header": {"Content-Type": ["application/json"], "Ce-Specversion": ["1.0"]}, "body": "{\"d2\":{\"QueueKeys\":[\"t/n/f/b\",\"t/n/f/a\"]},\"d1\":{\"queuekeys\":[\"t/n/f/z\"]},\"d1\":{\"QueueKeys\":[\"x\\\\y/n/f/q\",\"t/n/f/\"],\"TRUNCATED\":true}}"}})"});
  Exit e = run("list");
  EXPECT_EQ(e.status, 0) << show(e);
  EXPECT_EQ(e.out, "DIRECTOR  QUEUE KEY\nd1        \nd1        x\\\\y/n/f/q\nd2        t/n/f/a\nd2        t/n/f/b\n" +
                       kWarning);
  EXPECT_EQ(e.err, "");
}

TEST_F(Queuewarden, ListAgainstTheSimulation) {
  // No script here: the fake answers from its simulation, configured by these flags.
  fake({}, {"--directors=2", "--queues=6", "--list-limit=2"});
  Exit e = run("list", {"-j", "type-2"});
  EXPECT_EQ(e.status, 0) << show(e);
  EXPECT_EQ(e.out,
            "DIRECTOR    QUEUE KEY\n"
            "director-1  type-2/job-1/flow-1:flow-2/queue-4\n"
            "director-1  type-2/job-2/flow-1/queue-1\n"
            "director-2  type-2/job-1/flow-1:flow-2/queue-4\n"
            "director-2  type-2/job-2/flow-1/queue-1\n");

  // Only this filtered run ends with the warning, so here the reply for director-2 is truncated.
  e = run("list", {"-f", "flow-1:flow-2", "-d", "director-2"});
  EXPECT_EQ(e.status, 0) << show(e);
  EXPECT_EQ(e.out,
            "DIRECTOR    QUEUE KEY\n"
            "director-2  type-2/job-1/flow-1:flow-2/queue-4\n"
            "director-2  type-3/job-1/flow-1:flow-2/queue-2\n" +
                kWarning);
}

TEST_F(Queuewarden, StatsSumsTheDirectors) {
  // The column order differs from the JSON field order: inflight queues come before inflight jobs.
  const std::string header =
      "QUEUES  WATERMARKS  INFLIGHT QUEUES  INFLIGHT JOBS  PAUSED DIRECTORS  UNPAUSED DIRECTORS\n";
  struct Case {
    std::string name, reply, out;
  };
  // Sums over directors: Queues 12000 + 345 = 12345 prints as 12.3K, with 8 watermarks, 5 inflight
  // queues and 31 inflight jobs, and the Errors entry is ignored. The largest int64 plus 1 wraps
  // to the smallest, printed as -9223P.
  const Case cases[] = {
      {"two directors",
       R"({"method":"Ordering.Stats","data":{)"
       R"("d1":{"Queues":12000,"Watermarks":7,"InflightJobs":30,"InflightQueues":4,"PausedDirectors":1,"UnpausedDirectors":0},)"
       R"("d2":{"Queues":345,"Watermarks":1,"InflightJobs":1,"InflightQueues":1,"PausedDirectors":0,"UnpausedDirectors":1,)"
       R"("Errors":[{"Message":"ignored"}]}}})",
       header + "12.3K   8           5                31             1                 1\n"},
      {"no directors", R"({"method":"Ordering.Stats","data":{}})",
       header + "0       0           0                0              0                 0\n"},
      {"sums wrap around",
       R"({"method":"Ordering.Stats","data":{"d1":{"Queues":9223372036854775807},"d2":{"Queues":1}}})",
       header + "-9223P  0           0                0              0                 0\n"},
  };
  std::vector<std::string> script;
  for (const auto& c : cases) script.push_back(c.reply);
  fake(script);
  // The runs are sequential, so they consume the script in order.
  for (const auto& c : cases) {
    Exit e = run("stats");
    EXPECT_EQ(e.status, 0) << c.name << "\n" << show(e);
    EXPECT_EQ(e.out, c.out) << c.name;
    EXPECT_EQ(e.err, "") << c.name;
  }
}

// Times centuries away print a saturated distance, the same whenever the test runs.
const std::string kInspectReply =
    R"({"method":"Ordering.Inspect","data":{)"
    R"("b":{"QueueKey":"t/n/f/q","InflightJobs":2,"Watermark":"00000000000000000000000000001234",)"
    R"("Stats":{"CreatedAt":"1500-01-02T03:04:05.999Z","Count":15000,"Paused":true,"PushCount":1234567,"PopCount":1219567,)"
    R"("Watermark":"00000000000000000000000000000001","MaxSortKey":"80000000000000000000000000000000",)"
    R"("LastPush":{"ID":"340282366920938463463374607431768211455","Attempt":3,"SortKey":"000000000000000000000000000000ff",)"
    R"("PushTime":"1600-05-06T07:08:09Z","Delay":"1h30m","PopTime":"0001-01-01T00:00:00Z"},)"
    R"("LastPop":{"ID":"42","Attempt":0,"SortKey":"00000000000000000000000000000000",)"
    R"("PushTime":"1600-05-06T07:08:09Z","Delay":0,"PopTime":"2500-01-01T00:00:00+02:00"},)"
    R"("NextFrontierTime":"0001-01-01T00:00:00Z","NextFrontierWatermark":"00000000000000000000000000000000"}},)"
    R"("a":{"Stats":{"CreatedAt":"2600-01-01T00:00:00Z"}},)"
    R"("c":{"Stats":{"Count":99}}}})";

// Directors print sorted by name under a line of =, and Count 15000 shows as 15K. The release time
// is push time plus delay: 07:08:09 + 1h30m = 08:38:09. Fractional seconds are dropped, and the
// +02:00 pop time prints in UTC as 22:00 on the day before. Zero or absent values print as 0, 0x0
// or n/a.
const std::string kInspectReport =
    "a\n"
    "==============================\n"
    "Queue depth:    0\n"
    "Inflight jobs:  0\n"
    "Paused:         false\n"
    "Pop count:      0\n"
    "Push count:     0\n"
    "Created at:     2600-01-01T00:00:00Z (+2562047h47m16s from now)\n"
    "Watermark:      0x0\n"
    "Max sort key:   0x0\n"
    "\n"
    "Queue frontier:\n"
    "- current:      0x0\n"
    "- next:         0x0\n"
    "- advance at:   0\n"
    "\n"
    "Last push: n/a\n"
    "\n"
    "Last pop: n/a\n"
    "\n"
    "Next pop: n/a\n"
    "\n"
    "b\n"
    "==============================\n"
    "Queue depth:    15K\n"
    "Inflight jobs:  2\n"
    "Paused:         true\n"
    "Pop count:      1219567\n"
    "Push count:     1234567\n"
    "Created at:     1500-01-02T03:04:05Z (2562047h47m16s ago)\n"
    "Watermark:      0x1234\n"
    "Max sort key:   0x80000000000000000000000000000000\n"
    "\n"
    "Queue frontier:\n"
    "- current:      0x01\n"
    "- next:         0x0\n"
    "- advance at:   0\n"
    "\n"
    "Last push:\n"
    "- Job ID:       340282366920938463463374607431768211455\n"
    "- Attempt:      3\n"
    "- Push time:    1600-05-06T07:08:09Z (2562047h47m16s ago)\n"
    "- Release time: 1600-05-06T08:38:09Z (2562047h47m16s ago)\n"
    "- Sort key:     0xff\n"
    "\n"
    "Last pop:\n"
    "- Job ID:       42\n"
    "- Attempt:      0\n"
    "- Push time:    1600-05-06T07:08:09Z (2562047h47m16s ago)\n"
    "- Release time: 1600-05-06T07:08:09Z (2562047h47m16s ago)\n"
    "- Pop time:     2499-12-31T22:00:00Z (+2562047h47m16s from now)\n"
    "- Sort key:     0x0\n"
    "\n"
    "Next pop: n/a\n";

TEST_F(Queuewarden, InspectReport) {
  // One scripted reply for the one request.
  fake({kInspectReply});
  Exit e = run("inspect", {"t/n/f/q"});
  EXPECT_EQ(e.status, 0) << show(e);
  EXPECT_EQ(e.out, kInspectReport);
  EXPECT_EQ(e.err, "");
}

// Against the simulation, times are relative to now, so the report is checked with patterns
// instead of literal text.
TEST_F(Queuewarden, InspectShowsRecentTimes) {
  fake({}, {"--directors=2", "--queues=4"});
  Exit e = run("inspect", {"type-2/job-2/flow-1/queue-1"});
  ASSERT_EQ(e.status, 0) << show(e);
  // A UTC timestamp with whole seconds.
  const std::string time = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)";
  // A past distance such as 1h2m3s ago; the hours and minutes are optional.
  const std::string ago = time + R"( \((\d+h)?(\d+m)?\d+s ago\))";
  // A future distance, marked with +, of at most minutes.
  const std::string later = time + R"( \(\+(\d+m)?\d+s from now\))";
  // A key printed as hex, followed by ~= and a past time.
  const std::string key = R"(0x[0-9a-f]+ ~= )" + ago;
  std::string block =
      "==============================\n"
      "Queue depth:    \\d+\n"
      "Inflight jobs:  \\d\n"
      "Paused:         false\n"
      "Pop count:      \\d+\n"
      "Push count:     \\d+\n"
      "Created at:     " +
      ago +
      "\n"
      "Watermark:      " +
      key +
      "\n"
      "Max sort key:   0x[0-9a-f]+ ~= " +
      time + R"( \((\d+s ago|~now)\))" +
      "\n"
      "\n"
      "Queue frontier:\n"
      "- current:      " +
      key +
      "\n"
      "- next:         0x[0-9a-f]+ ~= " +
      later +
      "\n"
      "- advance at:   " +
      later +
      "\n"
      "\n"
      "Last push:\n"
      "- Job ID:       \\d+\n"
      "- Attempt:      \\d\n"
      "- Push time:    " +
      time + R"( \((\d+s ago|~now)\))" +
      "\n"
      "- Release time: " +
      time + R"( \([^)]+\))" +
      "\n"
      "- Sort key:     0x[0-9a-f]+ ~= " +
      time + R"( \((\d+s ago|~now)\))" +
      "\n"
      "\n"
      "Last pop:\n"
      "- Job ID:       \\d+\n"
      "- Attempt:      \\d\n"
      "- Push time:    " +
      ago +
      "\n"
      "- Release time: " +
      ago +
      "\n"
      "- Pop time:     " +
      time + R"( \((\d+s ago|~now)\))" +
      "\n"
      "- Sort key:     " +
      key +
      "\n"
      "\n"
      "Next pop:\n"
      "- Job ID:       \\d+\n"
      "- Attempt:      0\n"
      "- Push time:    " +
      ago +
      "\n"
      "- Release time: " +
      time + R"( \([^)]+\))" +
      "\n"
      "- Sort key:     " +
      key + "\n";
  // The same block must appear for each of the two directors, in name order.
  EXPECT_TRUE(std::regex_match(e.out, std::regex("director-1\n" + block + "\ndirector-2\n" + block))) << e.out;

  // No director holds this queue: nothing to show.
  e = run("inspect", {"type-2/job-2/flow-1/nothing"});
  // A queue that no director holds is not an error: exit status 0 and both streams empty.
  EXPECT_EQ(e.status, 0) << show(e);
  EXPECT_EQ(e.out, "");
  EXPECT_EQ(e.err, "");
}

TEST_F(Queuewarden, PauseAndResume) {
  fake({}, {"--directors=2", "--queues=4"});
  const std::string header =
      "QUEUES  WATERMARKS  INFLIGHT QUEUES  INFLIGHT JOBS  PAUSED DIRECTORS  UNPAUSED DIRECTORS\n";
  auto pausedLine = [&](const std::string& out) {
    std::smatch m;
    return std::regex_search(out, m, std::regex("\nPaused: +(\\w+)\n")) ? m[1].str() : "<none>";
  };
  // The last two cells of the stats row: paused and unpaused directors.
  auto stats = [&] {
    Exit e = run("stats");
    EXPECT_EQ(e.status, 0) << show(e);
    std::smatch m;
    return std::regex_match(e.out, m, std::regex(header + R"(\S+ +\S+ +\S+ +\S+ +(\S+) +(\S+)\n)"))
               ? m[1].str() + " " + m[2].str()
               : "<no row: " + e.out + ">";
  };
  // Both directors start unpaused.
  EXPECT_EQ(stats(), "0 2");

  Exit e = run("pause");
  EXPECT_EQ(e.status, 0) << show(e);
  EXPECT_EQ(e.out, "Paused ordering queues\n");
  EXPECT_EQ(e.err, "");
  // Pause reaches every director of the fake, and the inspected queue now reports paused.
  EXPECT_EQ(stats(), "2 0");
  EXPECT_EQ(pausedLine(run("inspect", {"type-2/job-2/flow-1/queue-1"}).out), "true");

  e = run("resume");
  EXPECT_EQ(e.status, 0) << show(e);
  EXPECT_EQ(e.out, "Resumed ordering queues\n");
  EXPECT_EQ(e.err, "");
  // Resume undoes it for every director.
  EXPECT_EQ(stats(), "0 2");
  EXPECT_EQ(pausedLine(run("inspect", {"type-2/job-2/flow-1/queue-1"}).out), "false");
}

// Commands whose one call fails: exit status 1, nothing on standard output, the error
// logged as it is.
class QueuewardenFailures : public Queuewarden {
 protected:
  struct Case {
    std::string name, reply;  // the script entry without its method; empty: none
    std::vector<std::string> args, commands;
    std::string message;  // a pattern
  };

  // Builds one script from all the cases. It then runs each case's commands at once and checks
  // that each fails with status 1, empty stdout and one logged line matching the message.
  void check(const std::vector<Case>& cases) {
    const std::map<std::string, std::string> methods = {{"list", "Ordering.List"},
                                                        {"stats", "Ordering.Stats"},
                                                        {"inspect", "Ordering.Inspect"},
                                                        {"pause", "Ordering.Pause"},
                                                        {"resume", "Ordering.Resume"}};
    // Each method takes its scripted replies in the order of the cases.
    std::vector<std::string> script;
    for (const auto& c : cases) {
      if (c.reply.empty()) continue;
      // Wraps the reply in an entry for the command's method, one entry per command of the case.
      for (const auto& cmd : c.commands) script.push_back(R"({"method":")" + methods.at(cmd) + R"(",)" + c.reply + "}");
    }
    fake(script);
    std::size_t sent = 0;
    for (const auto& c : cases) {
      std::vector<Invocation> runs;
      for (const auto& cmd : c.commands) {
        // inspect needs a queue key; the case's own arguments follow it.
        runs.push_back({cmd, cmd == "inspect" ? std::vector<std::string>{"t/n/f/q"} : std::vector<std::string>{}, {}});
        runs.back().args.insert(runs.back().args.end(), c.args.begin(), c.args.end());
      }
      auto exits = runAll(runs);
      for (std::size_t i = 0; i < exits.size(); i++) {
        const Exit& e = exits[i];
        const std::string what = c.name + " / " + runs[i].command;
        EXPECT_EQ(e.status, 1) << what << "\n" << show(e);
        EXPECT_EQ(e.out, "") << what;
        const std::string message = loggedMessage(e.err);
        EXPECT_TRUE(std::regex_match(message, std::regex(c.message))) << what << ": " << message;
      }
      // A deadline already passed fails before anything is sent.
      if (!c.reply.empty()) sent += runs.size();
      // Cumulative, because the fake's record spans all cases; a case without a reply must add no
      // requests.
      EXPECT_EQ(received().size(), sent) << c.name;
    }
  }

  // Every command, for cases that apply to all five.
  const std::vector<std::string> all = {"list", "stats", "inspect", "pause", "resume"};
};

TEST_F(QueuewardenFailures, ErrorReplies) {
  // The headers of a well-formed reply, so that only the body is broken.
  const std::string json = R"("Content-Type":["application/json"],"Ce-Specversion":["1.0"])";
  // A 404 logs its status text and the error. Without a status the error comes back as a 500. A
  // body cut off inside an array fails to decode.
  check({
      {"error reply", R"("status":404,"error":"no such queue")", {}, all, "404 Not Found: no such queue"},
      {"error reply without status", R"("error":"boom")", {}, {"stats"}, "500 Internal Server Error: boom"},
      {"undecodable reply",
       R"("raw":{"status":200,"header":{)" + json + R"(},"body":"{\"d\": ["})",
       {},
       {"list", "inspect"},
       "decoding cloudevents server response: .*"},
  });
}

TEST_F(QueuewardenFailures, Deadlines) {
  // Pattern for a request that ran out of time, whatever its URL.
  const std::string exceeded = R"(Post "[^"]+": context deadline exceeded)";
  // Zero and negative timeouts fail before anything is sent. A 10s delay against -t 2s is sent and
  // then times out.
  check({
      {"zero timeout", "", {"-t", "0"}, all, exceeded},
      {"negative timeout", "", {"--timeout=-1s"}, {"pause"}, exceeded},
      // The timeout leaves a sanitizer build on a busy machine time to start and send.
      {"slow reply", R"("delay":"10s","data":{})", {"-t", "2s"}, {"list", "resume"}, exceeded},
  });
}

TEST_F(Queuewarden, MalformedKeysInRepliesFailTheCall) {
  struct Case {
    std::string command, reply, message;
  };
  // Each reply holds one malformed field: a key with two parts, a sort key that is too short, a
  // non-hex digit, or a negative ID. The whole call fails with the decoding error.
  const Case cases[] = {
      {"list", R"({"method":"Ordering.List","data":{"d":{"QueueKeys":["t/n/f/q","a/b"]}}})",
       R"(decoding cloudevents server response: invalid QueueKey: "a/b")"},
      {"inspect", R"({"method":"Ordering.Inspect","data":{"d":{"Watermark":"123"}}})",
       R"(decoding cloudevents server response: invalid SortKey: "123")"},
      {"inspect",
       R"({"method":"Ordering.Inspect","data":{"d":{"Stats":{"MaxSortKey":"0000000000000000000000000000000g"}}}})",
       "decoding cloudevents server response: encoding/hex: invalid byte: U+0067 'g'"},
      {"inspect", R"({"method":"Ordering.Inspect","data":{"d":{"Stats":{"LastPush":{"ID":"-1"}}}}})",
       R"(decoding cloudevents server response: invalid base-10 representation: "-1")"},
  };
  std::vector<std::string> script;
  for (const auto& c : cases) script.push_back(c.reply);
  fake(script);
  for (const auto& c : cases) {
    // Sequential: one scripted reply per run, in case order.
    Exit e = run(c.command, c.command == "inspect" ? std::vector<std::string>{"t/n/f/q"} : std::vector<std::string>{});
    EXPECT_EQ(e.status, 1) << c.reply << "\n" << show(e);
    EXPECT_EQ(e.out, "") << c.reply;
    EXPECT_EQ(loggedMessage(e.err), c.message);
  }
}

TEST_F(Queuewarden, DirectorErrorsAreNotShown) {
  // director-2's reply carries an error, which reaches neither stream, and the exit status stays
  // 0.
  fake({}, {"--directors=2", "--queues=2", "--errors=director-2"});
  Exit e = run("list");
  EXPECT_EQ(e.status, 0) << show(e);
  EXPECT_EQ(e.out,
            "DIRECTOR    QUEUE KEY\n"
            "director-1  type-2/job-2/flow-1/queue-1\n"
            "director-1  type-3/job-1/flow-1:flow-2/queue-2\n"
            "director-2  type-2/job-2/flow-1/queue-1\n"
            "director-2  type-3/job-1/flow-1:flow-2/queue-2\n");
  EXPECT_EQ(e.err, "");
}

TEST_F(Queuewarden, BadQueueKeysAreNotSent) {
  fake();
  // Pattern for parts the program refuses while encoding the request.
  const std::string refused = "json: error calling MarshalJSON for type ordering\\.QueueKey: json: .*";
  struct Case {
    std::vector<std::string> args;
    std::string message;  // a pattern
  };
  // Keys must have four parts. No argument gives the empty text, which is refused, unlike "///",
  // which was sent as the zero key.
  const Case cases[] = {
      {{"a/b/c"}, "invalid QueueKey: a/b/c"},
      {{"a/b/c/d/e"}, "invalid QueueKey: a/b/c/d/e"},
      {{}, "invalid QueueKey: "},
      // Parts go into the JSON text unescaped: these have no valid JSON form, or one that
      // would name another queue.
      {{R"(a/b"c/f/q)"}, refused},
      {{R"(a/b/f/q\)"}, refused},
      {{"a/b/f\t/q"}, refused},
      {{"a/b/f/q\x01"}, refused},
      {{R"(a/b\n/f/q)"}, R"(invalid QueueKey: a/b\\n/f/q: a backslash in a part has no JSON form)"},
      {{R"(a/b\u0041/f/q)"}, R"(invalid QueueKey: a/b\\u0041/f/q: a backslash in a part has no JSON form)"},
      {{R"(a/b/f/q\\)"}, R"(invalid QueueKey: a/b/f/q\\\\: a backslash in a part has no JSON form)"},
  };
  std::vector<Invocation> runs;
  for (const auto& c : cases) runs.push_back({"inspect", c.args, {}});
  auto exits = runAll(runs);
  for (std::size_t i = 0; i < exits.size(); i++) {
    const Exit& e = exits[i];
    const auto what = testing::PrintToString(cases[i].args);
    EXPECT_EQ(e.status, 1) << what << "\n" << show(e);
    EXPECT_EQ(e.out, "") << what;
    const std::string message = loggedMessage(e.err);
    EXPECT_TRUE(std::regex_match(message, std::regex(cases[i].message))) << what << ": " << message;
  }
  // Every key was refused before sending, so the fake received nothing.
  EXPECT_EQ(received().size(), 0u);
}

TEST_F(Queuewarden, HelpListsTheCommands) {
  // Help goes to standard error with status 0; there is no fake here, so no -c is given.
  Exit e = tvtests::Run({kProgram, "--help"}, env());
  EXPECT_EQ(e.status, 0) << show(e);
  EXPECT_EQ(e.out, "");
  EXPECT_EQ(e.err,
            "\n"
            "Usage:\n"
            "  queuewarden [command] [-h] [--help] ...\n"
            "\n"
            "Commands:\n"
            "  inspect\n"
            "  list\n"
            "  pause\n"
            "  resume\n"
            "  stats\n"
            "\n"
            "Options:\n"
            "  -h, --help  Show this help message\n\n");
}

TEST_F(Queuewarden, CommandPages) {
  // Option lines shared by every command page.
  const std::string common =
      "  -t, --timeout duration  Time limit for the requests sent to tolvane (default: 5s)\n"
      "  -c, --tolvane url       Address of the tolvane RPC endpoint (default: http://127.0.0.1:4771/rpc)\n";
  Exit e = tvtests::Run({kProgram, "stats", "-h"}, env());
  EXPECT_EQ(e.status, 0) << show(e);
  EXPECT_EQ(e.err,
            "\nUsage:\n  queuewarden stats [options]\n\nOptions:\n"
            "  -h, --help              Show this help message\n" +
                common + "\n");
  e = tvtests::Run({kProgram, "inspect", "--help"}, env());
  EXPECT_EQ(e.status, 0) << show(e);
  EXPECT_EQ(e.err,
            "\nUsage:\n  queuewarden inspect [options] [queue-key]\n\nOptions:\n"
            "  -h, --help              Show this help message\n" +
                common + "\n");
  e = tvtests::Run({kProgram, "list", "--help"}, env());
  EXPECT_EQ(e.status, 0) << show(e);
  // The list page adds the filter options; the patterns allow any padding.
  EXPECT_TRUE(std::regex_search(e.err, std::regex(R"(\n  -d, --director string +Director to match\n)"))) << e.err;
  EXPECT_TRUE(
      std::regex_search(e.err, std::regex(R"(\n  -j, --job job +Job type and name to match \(separated by a '/'\)\n)")))
      << e.err;
  EXPECT_TRUE(std::regex_search(e.err, std::regex(R"(\n  -f, --flows \S+ +Flows to match \(separated by a ':'\)\n)")))
      << e.err;
}

TEST_F(Queuewarden, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"list", "-t", "soon"}, R"(decoding "--timeout": time: invalid duration "soon")"},
      {{"stats", "-c", ":"}, R"(decoding "--tolvane": parse ":": missing protocol scheme)"},
      {{"list", "extra"}, R"(too many positional arguments: ["extra"])"},
      {{"inspect", "a/b/c/d", "e/f/g/h"}, R"(too many positional arguments: ["e/f/g/h"])"},
      {{"pause", "-j", "x"}, R"(unrecognized option: "-j")"},
  };
  std::vector<Invocation> runs;
  // The first word is the command and the rest are its arguments.
  for (const auto& c : cases) runs.push_back({c.args[0], {c.args.begin() + 1, c.args.end()}, {}});
  auto exits = runAll(runs);
  for (std::size_t i = 0; i < exits.size(); i++) {
    const Exit& e = exits[i];
    EXPECT_EQ(e.status, 1) << testing::PrintToString(cases[i].args) << "\n" << show(e);
    EXPECT_EQ(e.out, "");
    // Each failure prints the command's usage followed by the error.
    EXPECT_NE(e.err.find("\nUsage:\n  queuewarden " + cases[i].args[0] + " [options]"), std::string::npos) << e.err;
    EXPECT_NE(e.err.find("\nError:\n  " + cases[i].error + "\n"), std::string::npos) << e.err;
  }
}

}  // namespace
