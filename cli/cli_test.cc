#include "cli/cli.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "base/alloc_testing.h"
#include "base/io.h"
#include "base/result.h"
#include "base/url.h"

namespace fixture {

// The job path: "a:b:c" gives its parts; "." leaves the list as it is.
struct flows : std::vector<std::string> {
  static constexpr std::string_view kTypeText = "main.flows";
  base::Error UnmarshalText(std::string_view text) {
    if (text == ".") return {};
    for (;;) {
      auto cut = text.find(':');
      emplace_back(text.substr(0, cut));
      if (cut == std::string_view::npos) return {};
      text.remove_prefix(cut + 1);
    }
  }
};

struct commonConfig {
  base::URL Tolvane;
  std::chrono::nanoseconds Timeout{};
  std::chrono::nanoseconds Period{};
  bool Watch{};
};
REFL_DESCRIBE(commonConfig, "main.commonConfig",
              REFL_FIELD(Tolvane, .flag = "-c,--tolvane", .help = "Address of the tolvane RPC endpoint",
                         .def = "http://127.0.0.1:4771/rpc"),
              REFL_FIELD(Timeout, .flag = "-t,--timeout", .help = "Time limit for the requests sent to tolvane",
                         .def = "5s"),
              REFL_FIELD(Period, .flag = "-p,--period", .help = "Time period used when watching for changes",
                         .def = "1s"),
              REFL_FIELD(Watch, .flag = "-w,--watch", .help = "Run the command at regular intervals to report changes"))

struct inspectConfig : commonConfig {
  base::Int Top{};
  std::string Sort;
};
REFL_DESCRIBE(inspectConfig, "main.inspectConfig", REFL_EMBED(commonConfig),
              REFL_FIELD(Top, .flag = "-n,--top", .help = "Show the top-N namespaces", .def = "-"),
              REFL_FIELD(Sort, .flag = "-s,--sort", .help = "Dimension to sort by", .def = "-"))

struct listConfig : commonConfig {};
REFL_DESCRIBE(listConfig, "main.listConfig", REFL_EMBED(commonConfig))

struct verboseConfig {
  bool Verbose{};
  base::Int Count{};
  std::string Mode;
  std::vector<std::string> Tags;
};
REFL_DESCRIBE(verboseConfig, "main.verboseConfig", REFL_BLANK(.help = "Do things"),
              REFL_FIELD(Verbose, .flag = "-v,-V,--verbose", .help = "Say more"),
              REFL_FIELD(Count, .flag = "--count", .def = "3"),
              REFL_FIELD(Mode, .flag = "-m,--mode", .help = "Mode", .def = ""),
              REFL_FIELD(Tags, .flag = "--tag", .help = "Tags"))

struct empty {};
REFL_DESCRIBE(empty, "main.empty")

struct pauseConfig {
  flows Flows;
};
REFL_DESCRIBE(pauseConfig, "main.pauseConfig", REFL_FIELD(Flows, .flag = "-f,--flows", .help = "Job path"))

struct exitConfig {
  base::Int Code{};
};
REFL_DESCRIBE(exitConfig, "main.exitConfig", REFL_FIELD(Code, .flag = "--code", .def = "0"))

}  // namespace fixture

namespace cli {
namespace {

using fixture::flows;
using namespace std::chrono_literals;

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

const std::string kInspectPage =
    "\n"
    "Usage:\n"
    "  tallyscope inspect [options] [string...]\n"
    "\n"
    "Options:\n"
    "  -h, --help              Show this help message\n"
    "  -p, --period duration   Time period used when watching for changes (default: 1s)\n"
    "  -s, --sort string       Dimension to sort by\n"
    "  -t, --timeout duration  Time limit for the requests sent to tolvane (default: 5s)\n"
    "  -c, --tolvane url       Address of the tolvane RPC endpoint (default: http://127.0.0.1:4771/rpc)\n"
    "  -n, --top int           Show the top-N namespaces\n"
    "  -w, --watch             Run the command at regular intervals to report changes\n";

std::string usagePage(const std::string& helpPage, const std::string& err) {
  return helpPage + "\nError:\n  " + err + "\n\n\n";
}

// One logged line: local date and time, a blank, the message.
bool isLogLine(const std::string& out, const std::string& msg) {
  static const std::regex prefix(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
  return std::regex_search(out, prefix) && out.size() == 20 + msg.size() + 1 && out.substr(20) == msg + "\n";
}

struct Seen {
  std::string cmd;
  fixture::inspectConfig inspect;
  fixture::listConfig list;
  flows path;
};

CommandSet tallyscope(Seen& seen) {
  auto list = [&seen](const char* name) {
    return CommandFunc{.Func = [&seen, name](fixture::listConfig c, flows f) -> base::Error {
      seen.cmd = name;
      seen.list = c;
      seen.path = f;
      return {};
    }};
  };
  return CommandSet{
      {"inspect", CommandFunc{.Func = [&seen](const fixture::inspectConfig& c, flows f) -> base::Error {
         seen.cmd = "inspect";
         seen.inspect = c;
         seen.path = std::move(f);
         return {};
       }}},
      {"list-keys", list("list-keys")},
      {"list-items", list("list-items")},
      {"stats", list("stats")},
  };
}

class CliTest : public testing::Test {
 protected:
  void SetUp() override { SetErrorWriter(&out_); }
  void TearDown() override { SetErrorWriter(nullptr); }

  // Runs fn as the program `name` with an explicit environment.
  int run(FunctionPtr fn, std::vector<std::string> args, std::vector<std::string> env = {},
          std::string name = "tallyscope") {
    out_.str().clear();
    auto named = std::make_shared<namedCommand>(std::move(name), fn.get());
    return CallContext(base::Context::TODO(), named, std::move(args), env);
  }
  const std::string& out() const { return out_.str(); }

  base::StringWriter out_;
  Seen seen_;
};

TEST_F(CliTest, SetHelpPage) {
  for (std::vector<std::string> args : {std::vector<std::string>{"-h"}, {"--help"}, {"--help=true"},
                                         {"--help", "inspect", "x"}}) {
    EXPECT_EQ(run(tallyscope(seen_), args), 0) << args[0];
    EXPECT_EQ(out(), kSetPage + "\n") << args[0];
  }
  EXPECT_EQ(seen_.cmd, "");
}

TEST_F(CliTest, MissingCommand) {
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"-w"}, {"--", "inspect"}, {"", "inspect"},
                                         {"--help=false"}, {"-h=yes"}}) {
    EXPECT_EQ(run(tallyscope(seen_), args), 1) << testing::PrintToString(args);
    EXPECT_EQ(out(), usagePage(kSetPage, "missing command")) << testing::PrintToString(args);
  }
}

TEST_F(CliTest, CommandNameAndOptionsBeforeIt) {
  EXPECT_EQ(run(tallyscope(seen_), {"--help=false", "inspect", "a:b"}), 0);
  EXPECT_EQ(seen_.cmd, "inspect");
  EXPECT_EQ(seen_.path, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(out(), "");

  // An option before the name stays with the arguments of the command.
  EXPECT_EQ(run(tallyscope(seen_), {"-w", "list-keys", "."}), 0);
  EXPECT_EQ(seen_.cmd, "list-keys");
  EXPECT_TRUE(seen_.list.Watch);
  EXPECT_TRUE(seen_.path.empty());

  // A separate option value before the name is taken for the name.
  seen_.cmd.clear();
  EXPECT_EQ(run(tallyscope(seen_), {"-t", "5s", "inspect", "x"}), 1);
  EXPECT_EQ(out(), usagePage(kSetPage, "unknown command: \"5s\""));
  EXPECT_EQ(seen_.cmd, "");
}

TEST_F(CliTest, CommandHelpPage) {
  for (std::vector<std::string> args : {std::vector<std::string>{"inspect", "-h"}, {"inspect", "x", "--help"},
                                         {"inspect", "--help=false", "--help"}, {"inspect", "--help", "-n", "08"}}) {
    EXPECT_EQ(run(tallyscope(seen_), args), 0) << testing::PrintToString(args);
    EXPECT_EQ(out(), kInspectPage + "\n") << testing::PrintToString(args);
  }
  EXPECT_EQ(seen_.cmd, "");

  EXPECT_EQ(run(tallyscope(seen_), {"inspect", "--help=false", "x"}), 0);
  EXPECT_EQ(seen_.cmd, "inspect");
}

TEST_F(CliTest, CommandUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"inspect", "--bogus"}, "unrecognized option: \"--bogus\""},
      {{"inspect", "-", "x"}, "unrecognized option: \"-\""},
      {{"inspect", "-w=yes", "x"}, "unexpected boolean value: \"yes\""},
      {{"inspect", "x", "-n", "-5"}, "missing option value: \"-n\""},
      {{"inspect", "x", "-n", "1", "-n", "2"}, "decoding \"--top\": too many arguments, expected 1 but got 2"},
      {{"inspect", "x", "-n", "08"}, "decoding \"--top\": strconv.ParseInt: parsing \"08\": invalid syntax"},
      {{"inspect", "x", "-t", "soon"}, "decoding \"--timeout\": time: invalid duration \"soon\""},
      {{"inspect"}, "not enough arguments, expected 1 but got 0"},
      {{"inspect", "a", "b"}, "too many arguments, expected 1 but got 2"},
      {{"inspect", "a", "--", "b"}, "unsupported command after \"--\" separator"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(tallyscope(seen_), c.args), 1) << testing::PrintToString(c.args);
    EXPECT_EQ(out(), usagePage(kInspectPage, c.err)) << testing::PrintToString(c.args);
  }
  EXPECT_EQ(seen_.cmd, "");
}

TEST_F(CliTest, OptionValuesDefaultsAndEnvironment) {
  EXPECT_EQ(run(tallyscope(seen_), {"inspect", "a:b:c:d"}), 0);
  EXPECT_EQ(seen_.inspect.Tolvane.String(), "http://127.0.0.1:4771/rpc");
  EXPECT_EQ(seen_.inspect.Timeout, 5s);
  EXPECT_EQ(seen_.inspect.Period, 1s);
  EXPECT_FALSE(seen_.inspect.Watch);
  EXPECT_EQ(seen_.inspect.Top, 0);  // default "-": not required, zero value
  EXPECT_EQ(seen_.inspect.Sort, "");
  EXPECT_EQ(seen_.path, (std::vector<std::string>{"a", "b", "c", "d"}));

  EXPECT_EQ(run(tallyscope(seen_), {"inspect", "-t=2s", "--period", "3s", "-n=-5", "-s", "rate", "--watch", "x"}), 0);
  EXPECT_EQ(seen_.inspect.Timeout, 2s);
  EXPECT_EQ(seen_.inspect.Period, 3s);
  EXPECT_EQ(seen_.inspect.Top, -5);
  EXPECT_EQ(seen_.inspect.Sort, "rate");
  EXPECT_TRUE(seen_.inspect.Watch);

  // Variables under the program's prefix; the command line wins over them, they win
  // over defaults; a boolean variable takes any boolean text.
  const std::vector<std::string> env = {"TIMEOUT=9s",           "TALLYSCOPE_TIMEOUT=2s", "TALLYSCOPE_WATCH=T",
                                        "TALLYSCOPE_TOP=0x10",  "TALLYSCOPE_PERIOD",     "TALLYSCOPE_HELP=1",
                                        "TALLYSCOPE_TOLVANE=http://h:1/x"};
  EXPECT_EQ(run(tallyscope(seen_), {"inspect", "-p", "4s", "x"}, env), 0);
  EXPECT_EQ(seen_.inspect.Timeout, 2s);
  EXPECT_EQ(seen_.inspect.Period, 4s);
  EXPECT_TRUE(seen_.inspect.Watch);
  EXPECT_EQ(seen_.inspect.Top, 16);
  EXPECT_EQ(seen_.inspect.Tolvane.String(), "http://h:1/x");

  // The prefix follows the program's name, "-" becoming "_".
  EXPECT_EQ(run(tallyscope(seen_), {"stats", "x"}, {"TALLYSCOPE_TIMEOUT=2s", "MY_TOOL_TIMEOUT=7s"}, "my-tool"), 0);
  EXPECT_EQ(seen_.list.Timeout, 7s);
  EXPECT_EQ(run(tallyscope(seen_), {"stats", "x"}, {"TALLYSCOPE_TIMEOUT=2s"}, "my-tool"), 0);
  EXPECT_EQ(seen_.list.Timeout, 5s);

  const std::string statsPage =
      "\n"
      "Usage:\n"
      "  tallyscope stats [options] [string...]\n"
      "\n"
      "Options:\n"
      "  -h, --help              Show this help message\n"
      "  -p, --period duration   Time period used when watching for changes (default: 1s)\n"
      "  -t, --timeout duration  Time limit for the requests sent to tolvane (default: 5s)\n"
      "  -c, --tolvane url       Address of the tolvane RPC endpoint (default: http://127.0.0.1:4771/rpc)\n"
      "  -w, --watch             Run the command at regular intervals to report changes\n";
  EXPECT_EQ(run(tallyscope(seen_), {"stats", "x"}, {"TALLYSCOPE_PERIOD=often"}), 1);
  EXPECT_EQ(out(), usagePage(statsPage, "decoding \"--period\": time: invalid duration \"often\""));
}

TEST_F(CliTest, UnknownCommandSuggestion) {
  const std::string suggested = "unknown command: \"inpsect\". Did you mean \"inspect\"? Use --help to see all commands";
  EXPECT_EQ(run(tallyscope(seen_), {"inpsect", "x"}), 1);
  EXPECT_TRUE(isLogLine(out(), suggested)) << out();

  EXPECT_EQ(run(tallyscope(seen_), {"stat", "x"}), 1);
  EXPECT_TRUE(isLogLine(out(), "unknown command: \"stat\". Did you mean \"stats\"? Use --help to see all commands"))
      << out();

  for (std::string typed : {"sttas", "x", "5s"}) {
    EXPECT_EQ(run(tallyscope(seen_), {typed, "x"}), 1);
    EXPECT_EQ(out(), usagePage(kSetPage, "unknown command: \"" + typed + "\""));
  }
}

TEST(SuggestCommand, Boundaries) {
  auto set = [](std::vector<std::string> names) {
    std::map<std::string, std::shared_ptr<Function>> m;
    for (auto& n : names) m[n] = nullptr;
    return m;
  };
  struct Case {
    std::string typed;
    std::vector<std::string> names;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"stat", {"stats", "inspect"}, "stats"},  // 1/5 = 0.2
      {"sttas", {"stats"}, ""},                 // 2/5 = 0.4
      {"inpsect", {"inspect"}, "inspect"},      // 2/7 ~ 0.29
      {"lst", {"list"}, "list"},                // short: distance 1
      {"ls", {"list"}, ""},                     // short: distance 2
      {"x", {"xy"}, ""},                        // one-byte typed name
      {"ab", {"a"}, ""},                        // one-byte candidate
      {"x_", {"_", "stats"}, ""},               // "_" is a candidate, and one byte long
      {"ab", {"bb", "aa"}, "aa"},               // ties: first in byte order
      {"abc", {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(suggestCommand(c.typed, set(c.names)), c.want) << c.typed;
}

TEST_F(CliTest, ExitStatusPerResultShape) {
  const base::Error boom = base::New("boom");
  struct Case {
    FunctionPtr fn;
    int status;
    std::string logged;  // empty: nothing written
  };
  const std::vector<Case> cases = {
      {CommandFunc{.Func = [] {}}, 0, ""},
      {CommandFunc{.Func = []() -> base::Error { return {}; }}, 0, ""},
      {CommandFunc{.Func = [&]() -> base::Error { return boom; }}, 1, "boom"},
      {CommandFunc{.Func = []() -> std::pair<base::Int, base::Error> { return {3, {}}; }}, 3, ""},
      {CommandFunc{.Func = [&]() -> std::pair<base::Int, base::Error> { return {3, boom}; }}, 1, "boom"},
      {CommandFunc{.Func = [&]() -> std::tuple<base::Int, base::Error> { return {0, boom}; }}, 1, "boom"},
      {CommandFunc{.Func = [&](fixture::empty) -> std::tuple<base::Error> { return {boom}; }}, 1, "boom"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(run(cases[i].fn, {}), cases[i].status) << i;
    if (cases[i].logged.empty()) {
      EXPECT_EQ(out(), "") << i;
    } else {
      EXPECT_TRUE(isLogLine(out(), cases[i].logged)) << i << ": " << out();
    }
  }
}

TEST_F(CliTest, ReturnedHelpAndUsageShowTheCommand) {
  auto cmd = [](int status, bool help) {
    return CommandFunc{.Func = [=](fixture::empty, std::string) -> std::pair<base::Int, base::Error> {
      auto other = std::make_shared<Command>(CommandFunc{.Func = [] {}});
      if (help) return {status, base::Make<Help>(other)};
      return {status, base::Make<Usage>(other, base::New("bad input"))};
    }};
  };
  const std::string page =
      "\n"
      "Usage:\n"
      "  tool run [options] [string]\n"
      "\n"
      "Options:\n"
      "  -h, --help  Show this help message\n";
  EXPECT_EQ(run(CommandSet{{"run", cmd(4, true)}}, {"run", "x"}, {}, "tool"), 4);
  EXPECT_EQ(out(), page + "\n");
  EXPECT_EQ(run(CommandSet{{"run", cmd(0, false)}}, {"run", "x"}, {}, "tool"), 0);
  EXPECT_EQ(out(), usagePage(page, "bad input"));
}

TEST_F(CliTest, PositionalParameters) {
  std::string first;
  std::vector<std::string> rest;
  base::Int n = -1;
  CommandSet set{
      {"pair", CommandFunc{.Func = [&](fixture::empty, std::string a, std::vector<std::string> b) {
         first = a;
         rest = b;
       }}},
      {"num", CommandFunc{.Func = [&](fixture::empty, base::Int v) { n = v; }}},
  };
  EXPECT_EQ(run(set, {"pair", "a", "b", "c"}), 0);
  EXPECT_EQ(first, "a");
  EXPECT_EQ(rest, (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(run(set, {"pair"}), 0);  // a scalar without argument reads the empty text
  EXPECT_EQ(first, "");
  EXPECT_TRUE(rest.empty());

  EXPECT_EQ(run(set, {"num", "0x10"}), 0);
  EXPECT_EQ(n, 16);
  // A parse failure of a positional argument is logged, not a usage page.
  EXPECT_EQ(run(set, {"num", "abc"}), 1);
  EXPECT_TRUE(isLogLine(out(), "strconv.ParseInt: parsing \"abc\": invalid syntax")) << out();
  EXPECT_EQ(run(set, {"num"}), 1);
  EXPECT_TRUE(isLogLine(out(), "strconv.ParseInt: parsing \"\": invalid syntax")) << out();

  const std::string numPage =
      "\n"
      "Usage:\n"
      "  tallyscope num [options] [int]\n"
      "\n"
      "Options:\n"
      "  -h, --help  Show this help message\n";
  EXPECT_EQ(run(set, {"num", "1", "b", "c d"}), 1);
  EXPECT_EQ(out(), usagePage(numPage, "too many positional arguments: [\"b\" \"c d\"]"));
}

TEST_F(CliTest, ListOptionWithOwnHookIsOneValue) {
  flows got;
  CommandSet set{{"pause", CommandFunc{.Func = [&](fixture::pauseConfig c) { got = c.Flows; }}}};
  EXPECT_EQ(run(set, {"pause"}), 0);  // a list is never required
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(run(set, {"pause", "-f", "a:b"}), 0);
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b"}));

  const std::string page =
      "\n"
      "Usage:\n"
      "  tallyscope pause [options]\n"
      "\n"
      "Options:\n"
      "  -f, --flows string...  Job path\n"
      "  -h, --help             Show this help message\n";
  EXPECT_EQ(run(set, {"pause", "-f", "a", "-f", "b"}), 1);
  EXPECT_EQ(out(), usagePage(page, "decoding \"--flows\": too many arguments, expected 1 but got 2"));
}

TEST_F(CliTest, VariadicTakesArgumentsAfterSeparator) {
  Variadic got;
  CommandSet set{{"exec", CommandFunc{.Func = [&](fixture::empty, Variadic cmd) -> base::Error {
                    got = cmd;
                    return {};
                  }}}};
  EXPECT_EQ(run(set, {"exec", "--", "ls", "-l", "--"}), 0);
  EXPECT_EQ(got, (std::vector<std::string>{"ls", "-l", "--"}));

  const std::string page =
      "\n"
      "Usage:\n"
      "  tallyscope exec [options] -- [command]\n"
      "\n"
      "Options:\n"
      "  -h, --help  Show this help message\n";
  EXPECT_EQ(run(set, {"exec"}), 1);
  EXPECT_EQ(out(), usagePage(page, "missing command after \"--\" separator"));
  EXPECT_EQ(run(set, {"exec", "x", "--", "ls"}), 1);
  EXPECT_EQ(out(), usagePage(page, "too many positional arguments: [\"x\"]"));
}

TEST_F(CliTest, PageLayoutWithDescriptionShortNamesAndRequiredOptions) {
  fixture::verboseConfig got;
  CommandSet set{
      {"run", CommandFunc{.Help = "ignored: the blank field's help wins",
                          .Desc = "First line\nSecond line",
                          .Func = [&](fixture::verboseConfig c) { got = c; }}},
      {"walk", CommandFunc{.Help = "Walk about", .Func = [] {}}},
      {"zz", CommandFunc{.Func = [] {}}},
  };
  const std::string page =
      "\n"
      "Usage:\n"
      "  tool run [options]\n"
      "\n"
      "  First line\n"
      "  Second line\n"
      "\n"
      "Options:\n"
      "          --count int     (default: 3)\n"
      "  -h,     --help           Show this help message\n"
      "  -m,     --mode string    Mode\n"
      "          --tag string...  Tags\n"
      "  -v, -V, --verbose        Say more\n";
  // Help comes before the check of required options.
  EXPECT_EQ(run(set, {"run", "-h"}, {}, "tool"), 0);
  EXPECT_EQ(out(), page + "\n");
  EXPECT_EQ(run(set, {"run"}, {}, "tool"), 1);
  EXPECT_EQ(out(), usagePage(page, "missing required flag: \"--mode\""));

  EXPECT_EQ(run(set, {"run", "-V", "-m", "fast", "--tag", "a", "--tag=b"}, {}, "tool"), 0);
  EXPECT_TRUE(got.Verbose);
  EXPECT_EQ(got.Count, 3);
  EXPECT_EQ(got.Mode, "fast");
  EXPECT_EQ(got.Tags, (std::vector<std::string>{"a", "b"}));

  const std::string setPage =
      "\n"
      "Usage:\n"
      "  tool [command] [-h] [--help] ...\n"
      "\n"
      "Commands:\n"
      "  run   Do things\n"
      "  walk  Walk about\n"
      "  zz\n"
      "\n"
      "Options:\n"
      "  -h, --help  Show this help message\n";
  EXPECT_EQ(run(set, {"-h"}, {}, "tool"), 0);
  EXPECT_EQ(out(), setPage + "\n");
}

TEST_F(CliTest, NestedSetShowsItsOneLineHelp) {
  CommandSet inner{
      {"_", CommandFunc{.Help = "Inner tools"}},  // never configured, so an empty function is fine
      {"deep", CommandFunc{.Func = [] {}}},
  };
  CommandSet outer{{"inner", inner}, {"other", CommandFunc{.Func = [] {}}}};
  EXPECT_EQ(run(outer, {"--help"}, {}, "tool"), 0);
  EXPECT_EQ(out(),
            "\n"
            "Usage:\n"
            "  tool [command] [-h] [--help] ...\n"
            "\n"
            "Commands:\n"
            "  inner  Inner tools\n"
            "  other\n"
            "\n"
            "Options:\n"
            "  -h, --help  Show this help message\n"
            "\n");
  EXPECT_EQ(run(outer, {"inner", "-h"}, {}, "tool"), 0);
  EXPECT_EQ(out(),
            "\n"
            "Usage:\n"
            "  tool inner [command] [-h] [--help] ...\n"
            "\n"
            "Commands:\n"
            "  deep\n"
            "\n"
            "Options:\n"
            "  -h, --help  Show this help message\n"
            "\n");
  EXPECT_EQ(run(outer, {"inner", "deep", "-h"}, {}, "tool"), 0);
  EXPECT_NE(out().find("  tool inner deep [options]\n"), std::string::npos) << out();
}

TEST_F(CliTest, ContextReachesCommandsThatTakeOne) {
  base::Context got;
  CommandFunc withContext{.Func = [&](const base::Context& ctx) { got = ctx; }};
  auto [bg, cancel] = base::WithCancel(base::Context::Background());
  EXPECT_EQ(CallContext(bg, withContext, {}, {}), 0);
  EXPECT_EQ(got.state(), bg.state());
  cancel();

  // Without a context parameter, only the placeholder or no context at all.
  int calls = 0;
  CommandFunc plain{.Func = [&] { ++calls; }};
  EXPECT_EQ(CallContext(base::Context::TODO(), plain, {}, {}), 0);
  EXPECT_EQ(CallContext(base::Context(), plain, {}, {}), 0);
  EXPECT_EQ(calls, 2);
}

TEST_F(CliTest, ErrorTextsAndStructuralForms) {
  auto named = std::make_shared<namedCommand>(
      "tallyscope", std::make_shared<namedCommand>("inspect", FunctionPtr(CommandFunc{
                                                                    .Func = [](fixture::inspectConfig, flows) -> base::Error {
                                                                      return {};
                                                                    }})
                                                                    .get()));
  EXPECT_EQ(Help(named).Message(), "help: tallyscope inspect [options] [string...]");
  EXPECT_EQ(Usage(named, base::New("bad")).Message(), "usage: tallyscope inspect [options] [string...]: bad");
  EXPECT_EQ(fmt::format("{:s}", *named), "tallyscope inspect [options] [string...]");
  EXPECT_EQ(fmt::format("{:#v}", *named),
            "cli.NamedCommand(\"tallyscope\", cli.NamedCommand(\"inspect\", cli.Command(main.inspectConfig, "
            "main.flows) error))");

  CommandSet set{
      {"b", CommandFunc{.Help = "B", .Func = [](const base::Context&, fixture::empty, std::vector<base::Int>,
                                                 Variadic) -> std::pair<base::Int, base::Error> { return {}; }}},
      {"a", CommandFunc{.Func = [] {}}},
  };
  EXPECT_EQ(set.GoString(),
            "cli.CommandSet{\"a\":cli.Command(), \"b\":cli.Command(context.Context, main.empty, []int, ...string) "
            "(int, error)}");
  EXPECT_EQ(fmt::format("{:x}", set), "");
  EXPECT_EQ(fmt::format("{:x}", *set.Commands().at("b")), "B");
  EXPECT_EQ(fmt::format("{:s}", *set.Commands().at("b")), "[options] [int...] -- [command]");
  EXPECT_EQ(Help(set.Commands().at("b")).OneLineHelp(), "{B}");
  EXPECT_EQ(Help(set.Commands().at("a")).GoString(), "cli.Help{cli.Command()}");
}

TEST(Environ, PrefixAndProgramName) {
  EXPECT_EQ(prefixedEnviron("TALLYSCOPE_", {"TALLYSCOPE_TIMEOUT=2s", "TIMEOUT=1s", "TALLYSCOPE_WATCH",
                                            "TALLYSCOPEX=1", "TALLYSCOPE_=odd", "TALLYSCOPE_A=b=c"}),
            (std::vector<std::string>{"TIMEOUT=2s", "=odd", "A=b=c"}));
  EXPECT_EQ(prefixedEnviron("", {"A=1", "B", "C="}), (std::vector<std::string>{"A=1", "C="}));

  const std::vector<std::pair<std::string, std::string>> names = {
      {"/opt/bin/my-tool", "my-tool"}, {"tallyscope", "tallyscope"}, {"./dir/", "dir"}, {"/", "/"}, {"", "."}};
  for (const auto& [path, want] : names) EXPECT_EQ(programName(path), want) << path;
}

TEST(CliDeathTest, ExecContextNamesTheProgramAfterTheExecutable) {
  CommandSet set{{"run", CommandFunc{.Func = [](fixture::exitConfig c) -> std::pair<base::Int, base::Error> {
                    return {c.Code, {}};
                  }}}};
  EXPECT_EXIT(
      {
        SetErrorWriter(nullptr);
        setenv("MY_TOOL_CODE", "3", 1);
        ExecContext(base::Context::TODO(), set, {"/opt/bin/my-tool", "run"});
      },
      testing::ExitedWithCode(3), "");
  EXPECT_EXIT(
      {
        SetErrorWriter(nullptr);
        ExecContext(base::Context::TODO(), set, {"./my-tool", "run", "--bogus"});
      },
      testing::ExitedWithCode(1), "  my-tool run \\[options\\]\n\n.*Error:\n  unrecognized option: \"--bogus\"");
}

// A command that cannot have the memory it asks for ends with a logged error and status
// 1, as after any failed command, never with an abort.
TEST(CliDeathTest, RunningOutOfMemoryEndsTheCommandWithStatus1) {
  static volatile std::size_t huge = std::size_t{64} << 20;  // not known to the compiler
  CommandSet set{{"grow", CommandFunc{.Func = []() -> base::Error {
                    std::string held(huge, 'x');
                    return held.size() == 1 ? base::New("unreachable") : base::Error();
                  }}}};
  EXPECT_EXIT(
      {
        SetErrorWriter(nullptr);
        base::AllocationBudget budget(std::size_t{16} << 20);
        ExecContext(base::Context::TODO(), set, {"my-tool", "grow"});
      },
      testing::ExitedWithCode(1), "^[0-9/]+ [0-9:]+ out of memory\n$");
}

TEST(CliDeathTest, DefinitionFaultsStopWithStatus2) {
  CommandFunc nilFunc{.Help = "h", .Desc = "d"};
  EXPECT_EXIT(CallContext(base::Context::TODO(), nilFunc, {}, {}), testing::ExitedWithCode(2),
              "cli.Command: expected a function as argument but got nil \\(help text: \"h\", desc: \"d\"\\)");
  // Every command of a set is checked, whichever is asked for.
  CommandSet set{{"good", CommandFunc{.Func = [] {}}}, {"bad", nilFunc}};
  EXPECT_EXIT(CallContext(base::Context::TODO(), set, {"good"}, {}), testing::ExitedWithCode(2),
              "expected a function as argument but got nil");
  EXPECT_EXIT(CommandSet({{"a", CommandFunc{.Func = [] {}}}, {"a", CommandFunc{.Func = [] {}}}}),
              testing::ExitedWithCode(2), "repeated command name: \"a\"");

  CommandFunc plain{.Func = [] {}};
  EXPECT_EXIT(CallContext(base::Context::Background(), plain, {}, {}), testing::ExitedWithCode(2),
              "cli: to use a context, all commands must accept one as their first argument");
}

}  // namespace
}  // namespace cli
