// tallyscope's command line as its option records and job path give it through the
// framework: help pages, usage errors, option values from the command line, the
// environment and the defaults. The command bodies here only record what they get.
#include "cmd/tallyscope/config.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "cli/runner_test.h"
#include "cmd/tallyscope/flows.h"

namespace tallyscope {
namespace {

using cli::CommandFunc;
using cli::CommandSet;
using cli::runner::isLogLine;
using cli::runner::usagePage;
using namespace std::chrono_literals;

// The set's help page lists command names sorted, so list-items comes before list-keys even though
// the table has them the other way round.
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

// Options are sorted by long name, with the embedded common options mixed among inspect's own.
// --sort and --top, whose default is "-", show no default.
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

// What the last command run was given.
struct Seen {
  std::string cmd;
  // Only the inspect body fills this, so it keeps Top and Sort, which the common record of the
  // other commands lacks.
  inspectConfig inspect;
  commonConfig common;  // of the other commands
  // Each run gets a new flows value, so a "." path gives an empty list rather than the previous
  // run's parts.
  flows path;
};

// A recording body for the commands whose record adds nothing to commonConfig. Assigning c to
// seen.common keeps only the base part.
template <class Config>
CommandFunc recorded(Seen& seen, const char* name) {
  // Captures seen by reference, so the Seen must outlive every run of the set.
  return CommandFunc{.Func = [&seen, name](Config c, flows f) -> base::Error {
    seen.cmd = name;
    seen.common = c;
    seen.path = std::move(f);
    return {};
  }};
}

// tallyscope's commands with its records, bodies that record.
CommandSet commands(Seen& seen) {
  return CommandSet{
      {"inspect", CommandFunc{.Func = [&seen](const inspectConfig& c, flows f) -> base::Error {
         seen.cmd = "inspect";
         seen.inspect = c;
         seen.path = std::move(f);
         return {};
       }}},
      {"list-keys", recorded<listKeysConfig>(seen, "list-keys")},
      {"list-items", recorded<listItemsConfig>(seen, "list-items")},
      {"stats", recorded<statsConfig>(seen, "stats")},
  };
}

// Runner supplies run and out. Each test gets a fresh fixture, so seen_ starts empty.
class CommandLine : public cli::runner::Runner {
 protected:
  Seen seen_;
};

TEST_F(CommandLine, SetHelpPage) {
  // A help option before any command name prints the set's page with exit status 0, even when a
  // command and its argument follow.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"-h"}, {"--help"}, {"--help=true"}, {"--help", "inspect", "x"}}) {
    EXPECT_EQ(run(commands(seen_), args), 0) << args[0];
    EXPECT_EQ(out(), kSetPage + "\n") << args[0];
  }
  // No body ran for any of the four.
  EXPECT_EQ(seen_.cmd, "");
}

TEST_F(CommandLine, MissingCommand) {
  // No words, only options, a "--" before the name or an empty first word all count as a missing
  // command. So do "--help=false" and "-h=yes", which show no help.
  for (std::vector<std::string> args :
       {std::vector<std::string>{}, {"-w"}, {"--", "inspect"}, {"", "inspect"}, {"--help=false"}, {"-h=yes"}}) {
    EXPECT_EQ(run(commands(seen_), args), 1) << testing::PrintToString(args);
    EXPECT_EQ(out(), usagePage(kSetPage, "missing command")) << testing::PrintToString(args);
  }
}

TEST_F(CommandLine, CommandNameAndOptionsBeforeIt) {
  // --help=false before the name asks for no help. The path "a:b" becomes two parts, and success
  // prints nothing.
  EXPECT_EQ(run(commands(seen_), {"--help=false", "inspect", "a:b"}), 0);
  EXPECT_EQ(seen_.cmd, "inspect");
  EXPECT_EQ(seen_.path, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(out(), "");

  // An option before the name stays with the arguments of the command.
  EXPECT_EQ(run(commands(seen_), {"-w", "list-keys", "."}), 0);
  EXPECT_EQ(seen_.cmd, "list-keys");
  EXPECT_TRUE(seen_.common.Watch);
  // The "." path leaves the freshly made flows empty, even though the previous run recorded two
  // parts.
  EXPECT_TRUE(seen_.path.empty());

  // A separate option value before the name is taken for the name.
  seen_.cmd.clear();
  EXPECT_EQ(run(commands(seen_), {"-t", "5s", "inspect", "x"}), 1);
  EXPECT_EQ(out(), usagePage(kSetPage, "unknown command: \"5s\""));
  // seen_.cmd was cleared above, so its still being empty shows that no body ran.
  EXPECT_EQ(seen_.cmd, "");
}

TEST_F(CommandLine, CommandHelpPage) {
  // -h or --help after the name shows the command's page wherever it stands. This holds even after
  // --help=false, or before a value for --top that would fail to decode.
  for (std::vector<std::string> args : {std::vector<std::string>{"inspect", "-h"},
                                        {"inspect", "x", "--help"},
                                        {"inspect", "--help=false", "--help"},
                                        {"inspect", "--help", "-n", "08"}}) {
    EXPECT_EQ(run(commands(seen_), args), 0) << testing::PrintToString(args);
    EXPECT_EQ(out(), kInspectPage + "\n") << testing::PrintToString(args);
  }
  EXPECT_EQ(seen_.cmd, "");

  // --help=false alone shows no help, so the body runs.
  EXPECT_EQ(run(commands(seen_), {"inspect", "--help=false", "x"}), 0);
  EXPECT_EQ(seen_.cmd, "inspect");
}

TEST_F(CommandLine, CommandUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Every case exits 1 with the inspect page. "-5" after -n looks like an option, so -n has no
  // value. A repeated single-value option, "08" for --top, a bad duration, a path count other than
  // one and a word after "--" are all rejected.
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
    EXPECT_EQ(run(commands(seen_), c.args), 1) << testing::PrintToString(c.args);
    EXPECT_EQ(out(), usagePage(kInspectPage, c.err)) << testing::PrintToString(c.args);
  }
  EXPECT_EQ(seen_.cmd, "");
}

TEST_F(CommandLine, OptionValuesDefaultsAndEnvironment) {
  // With only the path given, each common field takes its default.
  EXPECT_EQ(run(commands(seen_), {"inspect", "a:b:c:d"}), 0);
  EXPECT_EQ(seen_.inspect.Tolvane.String(), "http://127.0.0.1:4771/rpc");
  EXPECT_EQ(seen_.inspect.Timeout, 5s);
  EXPECT_EQ(seen_.inspect.Period, 1s);
  EXPECT_FALSE(seen_.inspect.Watch);
  EXPECT_EQ(seen_.inspect.Top, 0);  // default "-": not required, zero value
  EXPECT_EQ(seen_.inspect.Sort, "");
  EXPECT_EQ(seen_.path, (std::vector<std::string>{"a", "b", "c", "d"}));

  // Both "-t=2s" and "--period 3s" forms work, and "-n=-5" gives --top the negative value that "-n
  // -5" could not.
  EXPECT_EQ(run(commands(seen_), {"inspect", "-t=2s", "--period", "3s", "-n=-5", "-s", "rate", "--watch", "x"}), 0);
  EXPECT_EQ(seen_.inspect.Timeout, 2s);
  EXPECT_EQ(seen_.inspect.Period, 3s);
  EXPECT_EQ(seen_.inspect.Top, -5);
  EXPECT_EQ(seen_.inspect.Sort, "rate");
  EXPECT_TRUE(seen_.inspect.Watch);

  // Variables under the program's prefix; the command line wins over them, they win
  // over defaults; a boolean variable takes any boolean text.
  const std::vector<std::string> env = {"TIMEOUT=9s",
                                        "TALLYSCOPE_TIMEOUT=2s",
                                        "TALLYSCOPE_WATCH=T",
                                        "TALLYSCOPE_TOP=0x10",
                                        "TALLYSCOPE_PERIOD",
                                        "TALLYSCOPE_HELP=1",
                                        "TALLYSCOPE_TOLVANE=http://h:1/x"};
  // TIMEOUT lacks the prefix and is ignored. TALLYSCOPE_HELP=1 shows no help, since the body still
  // runs. "0x10" gives 16, so base prefixes are read.
  EXPECT_EQ(run(commands(seen_), {"inspect", "-p", "4s", "x"}, env), 0);
  EXPECT_EQ(seen_.inspect.Timeout, 2s);
  EXPECT_EQ(seen_.inspect.Period, 4s);
  EXPECT_TRUE(seen_.inspect.Watch);
  EXPECT_EQ(seen_.inspect.Top, 16);
  EXPECT_EQ(seen_.inspect.Tolvane.String(), "http://h:1/x");

  // The prefix follows the program's name, "-" becoming "_".
  EXPECT_EQ(run(commands(seen_), {"stats", "x"}, {"TALLYSCOPE_TIMEOUT=2s", "MY_TOOL_TIMEOUT=7s"}, "my-tool"), 0);
  // Under the name "my-tool" the prefix is MY_TOOL_, so its 7s is taken and TALLYSCOPE_TIMEOUT is
  // ignored.
  EXPECT_EQ(seen_.common.Timeout, 7s);
  EXPECT_EQ(run(commands(seen_), {"stats", "x"}, {"TALLYSCOPE_TIMEOUT=2s"}, "my-tool"), 0);
  // With only a TALLYSCOPE_ variable under that name, the 5s default stands.
  EXPECT_EQ(seen_.common.Timeout, 5s);

  // The stats page has only the common options, with no --sort or --top.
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
  // An environment value that fails to decode is a usage error naming its option, as a bad
  // command-line value would be.
  EXPECT_EQ(run(commands(seen_), {"stats", "x"}, {"TALLYSCOPE_PERIOD=often"}), 1);
  EXPECT_EQ(out(), usagePage(statsPage, "decoding \"--period\": time: invalid duration \"often\""));
}

TEST_F(CommandLine, UnknownCommandSuggestion) {
  // A near miss such as "inpsect" or "stat" gets a single suggestion line instead of the usage
  // page.
  const std::string suggested =
      "unknown command: \"inpsect\". Did you mean \"inspect\"? Use --help to see all commands";
  EXPECT_EQ(run(commands(seen_), {"inpsect", "x"}), 1);
  EXPECT_TRUE(isLogLine(out(), suggested)) << out();

  EXPECT_EQ(run(commands(seen_), {"stat", "x"}), 1);
  EXPECT_TRUE(isLogLine(out(), "unknown command: \"stat\". Did you mean \"stats\"? Use --help to see all commands"))
      << out();

  // These get no suggestion, only the set's page with the unknown name.
  for (std::string typed : {"sttas", "x", "5s"}) {
    EXPECT_EQ(run(commands(seen_), {typed, "x"}), 1);
    EXPECT_EQ(out(), usagePage(kSetPage, "unknown command: \"" + typed + "\""));
  }
}

TEST_F(CommandLine, NamedCommandTexts) {
  // The program and command names, nested as named commands, give the prefix that help, usage
  // messages and formatting show.
  auto named = std::make_shared<cli::namedCommand>(
      "tallyscope",
      std::make_shared<cli::namedCommand>(
          "inspect",
          cli::FunctionPtr(CommandFunc{.Func = [](inspectConfig, flows) -> base::Error { return {}; }}).get()));
  EXPECT_EQ(cli::Help(named).Message(), "help: tallyscope inspect [options] [string...]");
  EXPECT_EQ(cli::Usage(named, base::New("bad")).Message(), "usage: tallyscope inspect [options] [string...]: bad");
  EXPECT_EQ(fmt::format("{:s}", *named), "tallyscope inspect [options] [string...]");
  // The "{:#v}" form spells out the command's signature with the names from REFL_DESCRIBE and
  // flows::kTypeText.
  EXPECT_EQ(fmt::format("{:#v}", *named),
            "cli.NamedCommand(\"tallyscope\", cli.NamedCommand(\"inspect\", cli.Command(main.inspectConfig, "
            "main.flows) error))");
}

}  // namespace
}  // namespace tallyscope
