/*
 * Tests pin the framework's observable behaviour: command suggestion thresholds, the exit status
 * for each accepted return shape, help and usage pages, positional and list decoding, the "--"
 * separator, context passing, environment prefixing and program names. The fixture namespace holds
 * option records described with REFL_DESCRIBE, whose flags, defaults and help texts drive parsing
 * and page layout. Most cases go through the Runner fixture, where run returns the exit status and
 * out the text then written. The death tests call ExecContext or CallContext directly to check the
 * status the process ends with and what it prints.
 */
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/alloc_testing.h"
#include "base/result.h"
#include "cli/runner_test.h"

namespace fixture {

// The job path: "a:b:c" gives its parts; "." leaves the list as it is.
struct flows : std::vector<std::string> {
  static constexpr std::string_view kTypeText = "main.flows";
  // Appends one element per colon-separated part without clearing first, so "a:b:c" adds a, b and
  // c, and an empty text adds one empty element; "." adds nothing. With this hook the option takes
  // one argument as a whole rather than one per repetition.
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

// Record for the "run" command: Mode has an empty default and is neither boolean nor a list, so it
// is required; Count falls back to 3; Tags collects every --tag.
struct verboseConfig {
  bool Verbose{};
  base::Int Count{};
  std::string Mode;
  std::vector<std::string> Tags;
};
// The blank field's help becomes the command's one-line help, overriding the Help of the
// CommandFunc that uses this record.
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
// Code decides the exit status in the ExecContext death test, where it is set through the
// environment rather than --code.
REFL_DESCRIBE(exitConfig, "main.exitConfig", REFL_FIELD(Code, .flag = "--code", .def = "0"))

}  // namespace fixture

namespace cli {
namespace {

using fixture::flows;
using runner::isLogLine;
using runner::usagePage;

class CliTest : public runner::Runner {};

TEST(SuggestCommand, Boundaries) {
  // Only the names are looked at, so the map holds null functions.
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

// A plain error ends with status 1 and a logged line, even when the function returns 3 beside it;
// a returned status is kept only when no error comes with it.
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
      // Failures are logged with date and time, so the output is matched as a log line rather than
      // compared exactly.
      EXPECT_TRUE(isLogLine(out(), cases[i].logged)) << i << ": " << out();
    }
  }
}

TEST_F(CliTest, ReturnedHelpAndUsageShowTheCommand) {
  // The returned Help and Usage name another command, yet the page shows "tool run": Command::Call
  // puts the command that ran into such errors.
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
  // With a returned help or usage error, the status the function gives becomes the exit status,
  // here 4 and then 0, unlike a plain error; the help page ends with one extra newline.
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
      {"pair", CommandFunc{.Func =
                               [&](fixture::empty, std::string a, std::vector<std::string> b) {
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

  // Integers accept a base prefix: "0x10" decodes as 16.
  EXPECT_EQ(run(set, {"num", "0x10"}), 0);
  EXPECT_EQ(n, 16);
  // A parse failure of a positional argument is logged, not a usage page.
  EXPECT_EQ(run(set, {"num", "abc"}), 1);
  EXPECT_TRUE(isLogLine(out(), "strconv.ParseInt: parsing \"abc\": invalid syntax")) << out();
  // A missing scalar is decoded from the empty text, which fails for an integer.
  EXPECT_EQ(run(set, {"num"}), 1);
  EXPECT_TRUE(isLogLine(out(), "strconv.ParseInt: parsing \"\": invalid syntax")) << out();

  const std::string numPage =
      "\n"
      "Usage:\n"
      "  tallyscope num [options] [int]\n"
      "\n"
      "Options:\n"
      "  -h, --help  Show this help message\n";
  // Arguments past the last scalar parameter are a usage error listing them quoted, with "c d"
  // kept as one argument.
  EXPECT_EQ(run(set, {"num", "1", "b", "c d"}), 1);
  EXPECT_EQ(out(), usagePage(numPage, "too many positional arguments: [\"b\" \"c d\"]"));
}

// flows has its own text hook, so -f takes one argument, and a second -f is a usage error naming
// the long flag.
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

// Everything after the first "--" goes to the Variadic parameter, a later "--" included.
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
  // A Variadic parameter requires the separator and at least one argument after it.
  EXPECT_EQ(run(set, {"exec"}), 1);
  EXPECT_EQ(out(), usagePage(page, "missing command after \"--\" separator"));
  EXPECT_EQ(run(set, {"exec", "x", "--", "ls"}), 1);
  EXPECT_EQ(out(), usagePage(page, "too many positional arguments: [\"x\"]"));
}

// The short-flag column is as wide as the longest short-flag list with its separators, eight
// columns for "-v, -V, ", so rows with fewer short flags are padded before the long flag.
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
  // Without -m the required --mode is missing: its default is empty and it is neither boolean nor
  // a list.
  EXPECT_EQ(run(set, {"run"}, {}, "tool"), 1);
  EXPECT_EQ(out(), usagePage(page, "missing required flag: \"--mode\""));

  // -V is an alias of --verbose, repeated --tag values in both spellings accumulate, and Count
  // keeps its default 3.
  EXPECT_EQ(run(set, {"run", "-V", "-m", "fast", "--tag", "a", "--tag=b"}, {}, "tool"), 0);
  EXPECT_TRUE(got.Verbose);
  EXPECT_EQ(got.Count, 3);
  EXPECT_EQ(got.Mode, "fast");
  EXPECT_EQ(got.Tags, (std::vector<std::string>{"a", "b"}));

  // "run" is listed with its record's help, and "zz", which has none, with its name alone.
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

// The "_" entry supplies the inner set's line in the outer list and is left out of the inner set's
// own list.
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
  // A nested page's usage line carries every command name on the path, here tool inner.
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

// A command taking a context receives one sharing the caller's state; the context is cancelled
// after the check.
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

// GoString lists commands in name order, a before b, with each function's parameter and result
// types.
TEST_F(CliTest, ErrorTextsAndStructuralForms) {
  CommandSet set{
      {"b", CommandFunc{.Help = "B",
                        .Func = [](const base::Context&, fixture::empty, std::vector<base::Int>,
                                   Variadic) -> std::pair<base::Int, base::Error> { return {}; }}},
      {"a", CommandFunc{.Func = [] {}}},
  };
  EXPECT_EQ(set.GoString(),
            "cli.CommandSet{\"a\":cli.Command(), \"b\":cli.Command(context.Context, main.empty, []int, ...string) "
            "(int, error)}");
  // {:x} gives the one-line help, empty for a set without "_", and {:s} gives the usage line.
  EXPECT_EQ(fmt::format("{:x}", set), "");
  EXPECT_EQ(fmt::format("{:x}", *set.Commands().at("b")), "B");
  EXPECT_EQ(fmt::format("{:s}", *set.Commands().at("b")), "[options] [int...] -- [command]");
  EXPECT_EQ(Help(set.Commands().at("b")).OneLineHelp(), "{B}");
  EXPECT_EQ(Help(set.Commands().at("a")).GoString(), "cli.Help{cli.Command()}");
}

// Entries must begin with the whole prefix, underscore included, and contain "="; the remainder is
// kept whole, so "TALLYSCOPE_=odd" yields "=odd" and "A=b=c" keeps both signs.
TEST(Environ, PrefixAndProgramName) {
  EXPECT_EQ(prefixedEnviron("TALLYSCOPE_", {"TALLYSCOPE_TIMEOUT=2s", "TIMEOUT=1s", "TALLYSCOPE_WATCH", "TALLYSCOPEX=1",
                                            "TALLYSCOPE_=odd", "TALLYSCOPE_A=b=c"}),
            (std::vector<std::string>{"TIMEOUT=2s", "=odd", "A=b=c"}));
  EXPECT_EQ(prefixedEnviron("", {"A=1", "B", "C="}), (std::vector<std::string>{"A=1", "C="}));

  // A trailing slash is dropped before the last element is taken; the root stays "/" and an empty
  // path gives ".".
  const std::vector<std::pair<std::string, std::string>> names = {
      {"/opt/bin/my-tool", "my-tool"}, {"tallyscope", "tallyscope"}, {"./dir/", "dir"}, {"/", "/"}, {"", "."}};
  for (const auto& [path, want] : names) EXPECT_EQ(programName(path), want) << path;
}

TEST(CliDeathTest, ExecContextNamesTheProgramAfterTheExecutable) {
  CommandSet set{{"run", CommandFunc{.Func = [](fixture::exitConfig c) -> std::pair<base::Int, base::Error> {
                    return {c.Code, {}};
                  }}}};
  // argv[0] "/opt/bin/my-tool" names the program my-tool, and MY_TOOL_CODE then supplies the code
  // option, so the command's status 3 becomes the exit status.
  EXPECT_EXIT(
      {
        SetErrorWriter(nullptr);
        setenv("MY_TOOL_CODE", "3", 1);
        ExecContext(base::Context::TODO(), set, {"/opt/bin/my-tool", "run"});
      },
      testing::ExitedWithCode(3), "");
  // An unknown option ends with status 1 and the command's usage page with the error, printed
  // under the program name taken from argv[0].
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
                    // Asks for 64 MiB, four times the 16 MiB budget the child sets; the size test
                    // keeps the string in use.
                    std::string held(huge, 'x');
                    return held.size() == 1 ? base::New("unreachable") : base::Error();
                  }}}};
  // The expected output is a single logged line, date and time first, and nothing else.
  EXPECT_EXIT(
      {
        SetErrorWriter(nullptr);
        base::AllocationBudget budget(std::size_t{16} << 20);
        ExecContext(base::Context::TODO(), set, {"my-tool", "grow"});
      },
      testing::ExitedWithCode(1), "^[0-9/]+ [0-9:]+ out of memory\n$");
}

// An empty function stops the process with status 2 when configured, quoting its help and
// description.
TEST(CliDeathTest, DefinitionFaultsStopWithStatus2) {
  CommandFunc nilFunc{.Help = "h", .Desc = "d"};
  EXPECT_EXIT(CallContext(base::Context::TODO(), nilFunc, {}, {}), testing::ExitedWithCode(2),
              "cli.Command: expected a function as argument but got nil \\(help text: \"h\", desc: \"d\"\\)");
  // Every command of a set is checked, whichever is asked for.
  CommandSet set{{"good", CommandFunc{.Func = [] {}}}, {"bad", nilFunc}};
  EXPECT_EXIT(CallContext(base::Context::TODO(), set, {"good"}, {}), testing::ExitedWithCode(2),
              "expected a function as argument but got nil");
  // A repeated name stops the process while the set is still being built.
  EXPECT_EXIT(CommandSet({{"a", CommandFunc{.Func = [] {}}}, {"a", CommandFunc{.Func = [] {}}}}),
              testing::ExitedWithCode(2), "repeated command name: \"a\"");

  CommandFunc plain{.Func = [] {}};
  // A real context given to a command without a context parameter stops the process with status 2.
  EXPECT_EXIT(CallContext(base::Context::Background(), plain, {}, {}), testing::ExitedWithCode(2),
              "cli: to use a context, all commands must accept one as their first argument");
}

}  // namespace
}  // namespace cli
