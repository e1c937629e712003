/*
 * Tests the option machinery built from REFL_DESCRIBE records. makeStructDecoder turns a described
 * record into two things: a table of fields keyed by long flag name, and a name index that maps
 * aliases to those keys. table.decode writes already grouped values into a record, while
 * names.parseCommandLine splits raw arguments into option values, positional arguments and the
 * rest after "--". The sample records cover embedding by base and by owned pointer, a blank entry
 * carrying help text, an unflagged field, a field that yields no option, and definitions whose
 * flags collide.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/strconv.h"
#include "base/time.h"
#include "cli/function.h"

namespace sample {

// Embedded into config as its second description entry, so its fields get indexes that begin with
// 1.
struct common {
  std::string Address;
  std::chrono::nanoseconds Timeout{};
  bool Watch{};
};
// The blank after the comma in Address's flag list is kept in flags as written but trimmed when
// registered. Timeout gets the environment variable TIMEOUT from its long name, and its default
// "5s" is kept as text. Watch has no help and, being bool, takes no argument.
REFL_DESCRIBE(common, "main.common", REFL_FIELD(Address, .flag = "-c, --address", .help = "Where to go", .def = "x"),
              REFL_FIELD(Timeout, .flag = "-t,--timeout", .help = "Time limit", .def = "5s"),
              REFL_FIELD(Watch, .flag = "-w,--watch"))

struct extra {
  std::vector<std::string> Tags;
};
// The env value "-" turns off the environment variable that the flag name would otherwise give.
REFL_DESCRIBE(extra, "main.extra", REFL_FIELD(Tags, .flag = "--tag", .env = "-"))

struct config : common {
  base::Int Top{};
  std::string Sort;
  int hidden{};  // unexported: no option
  // Stays null until an option of the embedded record is decoded; decode then creates it.
  std::unique_ptr<extra> More;
  // Has no flag, so it is registered under the empty name and receives the values stored under "".
  std::string Name;
  base::Time Since;
};
// The blank entry's help becomes the decoder's help text and counts as index 0, which places
// common at 1 and More at 5. Top and Since have the default "-".
REFL_DESCRIBE(config, "main.config", REFL_BLANK(.help = "One line"), REFL_EMBED(common),
              REFL_FIELD(Top, .flag = "-n,--top", .help = "Show the top-N", .def = "-"),
              REFL_FIELD(Sort, .flag = "-s,-S,--sort", .env = "SORT_ORDER"), REFL_FIELD(hidden, .flag = "--hidden"),
              REFL_EMBED_MEMBER(More, "extra"), REFL_FIELD(Name), REFL_FIELD(Since, .flag = "--since", .def = "-"))

struct repeated {
  bool A{};
  bool B{};
};
// Both fields claim --all, which makes building the decoder exit with code 2.
REFL_DESCRIBE(repeated, "main.repeated", REFL_FIELD(A, .flag = "-a,--all"), REFL_FIELD(B, .flag = "-b,--all"))

struct helpClash {
  bool H{};
};
// -h collides with the built-in help option, which is added to every table.
REFL_DESCRIBE(helpClash, "main.helpClash", REFL_FIELD(H, .flag = "-h,--human"))

struct twoUnflagged {
  std::string A;
  std::string B;
};
// Two unflagged fields both want the empty name, so the exit message ends with an empty flag.
REFL_DESCRIBE(twoUnflagged, "main.twoUnflagged", REFL_FIELD(A), REFL_FIELD(B))

}  // namespace sample

namespace cli {
namespace {

// Field names come out sorted, so the expected list is in byte order: the empty name first, then
// --help, which no sample field declares.
TEST(StructDecoder, TableFromDescription) {
  structOptions o = makeStructDecoder<sample::config>();
  ASSERT_TRUE(o.help.has_value());
  EXPECT_EQ(*o.help, "One line");

  std::vector<std::string> names;
  for (const auto& [name, f] : o.table.fields) names.push_back(name);
  // "hidden" is unexported; Name has no flag and is registered under the empty name.
  EXPECT_EQ(names, (std::vector<std::string>{"", "--address", "--help", "--since", "--sort", "--tag", "--timeout",
                                             "--top", "--watch"}));
  // Since's argument type is "time"; its field type also decides the parser used in decode.
  EXPECT_EQ(o.table.fields.at("--since").argtyp, "time");

  // The built-in help option: -h and --help, boolean, with no environment variable and locate
  // false.
  const auto& help = o.table.fields.at("--help");
  EXPECT_EQ(help.flags, (std::vector<std::string>{"-h", "--help"}));
  EXPECT_TRUE(help.boolean);
  EXPECT_TRUE(help.envvars.empty());
  EXPECT_FALSE(help.locate);

  // A blank after the comma: the piece as written does not begin with "--", so there is
  // no variable, but the trimmed name is registered.
  const auto& addr = o.table.fields.at("--address");
  EXPECT_EQ(addr.flags, (std::vector<std::string>{"-c", " --address"}));
  EXPECT_TRUE(addr.envvars.empty());
  EXPECT_EQ(o.names.aliases.at("-c"), "--address");
  // index is the path through the description: entry 1 (common), then its field 0 (Address).
  EXPECT_EQ(addr.index, (std::vector<int>{1, 0}));

  const auto& timeout = o.table.fields.at("--timeout");
  // Derived from "--timeout" by dropping the dashes and upper-casing.
  EXPECT_EQ(timeout.envvars, (std::vector<std::string>{"TIMEOUT"}));
  EXPECT_EQ(timeout.argtyp, "duration");
  EXPECT_EQ(timeout.defval, "5s");
  EXPECT_EQ(timeout.help, "Time limit");
  EXPECT_FALSE(timeout.boolean);

  EXPECT_TRUE(o.table.fields.at("--watch").boolean);
  EXPECT_TRUE(o.names.options.at("--watch").boolean);
  // Boolean options have an empty argument type.
  EXPECT_EQ(o.table.fields.at("--watch").argtyp, "");

  const auto& sort = o.table.fields.at("--sort");
  EXPECT_EQ(sort.envvars, (std::vector<std::string>{"SORT_ORDER"}));
  EXPECT_EQ(o.names.aliases.at("-s"), "--sort");
  EXPECT_EQ(o.names.aliases.at("-S"), "--sort");

  const auto& tag = o.table.fields.at("--tag");
  EXPECT_TRUE(tag.envvars.empty());  // env "-"
  EXPECT_TRUE(tag.slice);
  EXPECT_EQ(tag.argtyp, "string...");
  // The path is entry 5 (More), then field 0 of extra (Tags). The slice type gives the "string..."
  // argument type.
  EXPECT_EQ(tag.index, (std::vector<int>{5, 0}));
}

// A record with no fields still has --help and its one alias, but no help text because it has no
// blank entry.
TEST(StructDecoder, EmptyRecordHasOnlyHelp) {
  struct none {};
  structOptions o = makeStructDecoder<none>();
  EXPECT_EQ(o.table.fields.size(), 1u);
  EXPECT_EQ(o.names.aliases.size(), 1u);
  EXPECT_FALSE(o.help.has_value());
}

// Each option is decoded into the field at its index path, and "--help" with "false" is accepted
// without effect on the record.
TEST(StructDecoder, DecodeFillsFieldsAndNamesFailures) {
  structOptions o = makeStructDecoder<sample::config>();
  sample::config c;
  ASSERT_FALSE(o.table.decode(&c, {{"--address", {"here"}},
                                   {"--timeout", {"1m"}},
                                   {"--watch", {"true"}},
                                   {"--tag", {"a", "b"}},
                                   {"", {"nameless"}},
                                   {"--help", {"false"}}}));
  EXPECT_EQ(c.Address, "here");
  EXPECT_EQ(c.Timeout, std::chrono::minutes(1));
  EXPECT_TRUE(c.Watch);
  ASSERT_NE(c.More, nullptr);  // made on demand for its option
  EXPECT_EQ(c.More->Tags, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(c.Name, "nameless");

  sample::config d;
  // Only an option that lands inside More creates it, so decoding --top alone leaves More null.
  EXPECT_FALSE(o.table.decode(&d, {{"--top", {"3"}}}));
  EXPECT_EQ(d.More, nullptr);

  // A scalar field given two values is rejected, and the count appears in the message.
  base::Error err = o.table.decode(&d, {{"--top", {"1", "2"}}});
  ASSERT_NE(base::Exactly<Usage>(err), nullptr);
  EXPECT_EQ(base::Exactly<Usage>(err)->Err.Text(), "decoding \"--top\": too many arguments, expected 1 but got 2");

  // The integer parser's own error is wrapped under the flag name.
  err = o.table.decode(&d, {{"--top", {"08"}}});
  ASSERT_NE(base::Exactly<Usage>(err), nullptr);
  EXPECT_EQ(base::Exactly<Usage>(err)->Err.Text(),
            "decoding \"--top\": strconv.ParseInt: parsing \"08\": invalid syntax");
  EXPECT_NE(base::As<base::NumError>(err), nullptr);  // the parser's error stays reachable

  err = o.table.decode(&d, {{"--since", {"noon"}}});
  ASSERT_NE(base::Exactly<Usage>(err), nullptr);
  EXPECT_EQ(base::Exactly<Usage>(err)->Err.Text(), "decoding \"--since\": malformed time value: \"noon\"");
  // An RFC 3339 time decodes into Since and formats back unchanged.
  EXPECT_FALSE(o.table.decode(&d, {{"--since", {"2006-01-02T15:04:05Z"}}}));
  EXPECT_EQ(d.Since.FormatRFC3339(), "2006-01-02T15:04:05Z");
}

// Faults in the record's definition end the process with exit code 2 and a message naming the
// repeated flag.
TEST(StructDecoder, DefinitionFaultsStop) {
  EXPECT_EXIT(makeStructDecoder<sample::repeated>(), testing::ExitedWithCode(2),
              "repeated flag in configuration struct: --all");
  EXPECT_EXIT(makeStructDecoder<sample::helpClash>(), testing::ExitedWithCode(2),
              "repeated flag in configuration struct: -h");
  EXPECT_EXIT(makeStructDecoder<sample::twoUnflagged>(), testing::ExitedWithCode(2),
              "repeated flag in configuration struct: ");
}

// Case notes: a boolean never takes the next argument, so "-w true" leaves "true" positional. Only
// "true" and "false" are boolean values. A separate value that starts with "-" is not taken, so
// negative numbers need "-n=-5". "--" ends the options and everything after it, including later
// "--", goes to rest. Repeated options collect their values in order under the long name.
TEST(ParseCommandLine, Table) {
  const detail::parser p = makeStructDecoder<sample::config>().names;
  struct Case {
    std::vector<std::string> args;
    optionValues options;
    std::vector<std::string> positional, rest;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"-t=2s"}, {{"--timeout", {"2s"}}}, {}, {}, ""},
      {{"--timeout=2s"}, {{"--timeout", {"2s"}}}, {}, {}, ""},
      {{"-t", "2s"}, {{"--timeout", {"2s"}}}, {}, {}, ""},
      {{"--timeout", "2s"}, {{"--timeout", {"2s"}}}, {}, {}, ""},
      {{"-t="}, {{"--timeout", {""}}}, {}, {}, ""},
      {{"-t", ""}, {{"--timeout", {""}}}, {}, {}, ""},
      {{"-w"}, {{"--watch", {"true"}}}, {}, {}, ""},
      {{"-w=true", "--watch=false"}, {{"--watch", {"true", "false"}}}, {}, {}, ""},
      {{"-w", "true"}, {{"--watch", {"true"}}}, {"true"}, {}, ""},
      {{"-w=yes"}, {}, {}, {}, "unexpected boolean value: \"yes\""},
      {{"-w=1"}, {}, {}, {}, "unexpected boolean value: \"1\""},
      {{"-n", "-5"}, {}, {}, {}, "missing option value: \"-n\""},
      {{"-n"}, {}, {}, {}, "missing option value: \"-n\""},
      {{"-n", "--"}, {}, {}, {}, "missing option value: \"-n\""},
      {{"-n=-5"}, {{"--top", {"-5"}}}, {}, {}, ""},
      {{"-n", "1", "-n", "2"}, {{"--top", {"1", "2"}}}, {}, {}, ""},
      {{"-S", "x", "--sort=y"}, {{"--sort", {"x", "y"}}}, {}, {}, ""},
      {{"--bogus=1"}, {}, {}, {}, "unrecognized option: \"--bogus=1\""},
      {{"-"}, {}, {}, {}, "unrecognized option: \"-\""},
      {{"--hidden"}, {}, {}, {}, "unrecognized option: \"--hidden\""},
      {{"a", "", "b"}, {}, {"a", "", "b"}, {}, ""},
      {{"a", "--", "-w", "--bogus", "--"}, {}, {"a"}, {"-w", "--bogus", "--"}, ""},
      {{"--"}, {}, {}, {}, ""},
      {{"-h", "x"}, {{"--help", {"true"}}}, {"x"}, {}, ""},
  };
  for (const auto& c : cases) {
    std::string label = testing::PrintToString(c.args);
    parsedCommandLine got = p.parseCommandLine(c.args);
    if (!c.err.empty()) {
      auto* u = base::Exactly<Usage>(got.err);
      ASSERT_NE(u, nullptr) << label;
      EXPECT_EQ(u->Err.Text(), c.err) << label;
      // Errors from the parser alone carry no command.
      EXPECT_EQ(u->Cmd, nullptr) << label;
      continue;
    }
    EXPECT_FALSE(got.err) << label << ": " << got.err.Text();
    EXPECT_EQ(got.options, c.options) << label;
    EXPECT_EQ(got.positional, c.positional) << label;
    EXPECT_EQ(got.rest, c.rest) << label;
  }
}

// Non-UTF-8 bytes in an unknown option are escaped in the message. A hundred thousand repeats of
// one flag are all kept, an embedded NUL survives in a positional, and values out of range fail
// with a Usage error.
TEST(ParseCommandLine, HostileInput) {
  structOptions o = makeStructDecoder<sample::config>();
  parsedCommandLine got = o.names.parseCommandLine({std::string("--\xff=\x01")});
  ASSERT_NE(base::Exactly<Usage>(got.err), nullptr);
  EXPECT_EQ(base::Exactly<Usage>(got.err)->Err.Text(), "unrecognized option: \"--\\xff=\\x01\"");

  std::vector<std::string> many(100000, "-w");
  many.push_back(std::string("a\0b", 3));
  got = o.names.parseCommandLine(many);
  ASSERT_FALSE(got.err);
  EXPECT_EQ(got.options["--watch"].size(), 100000u);
  EXPECT_EQ(got.positional, (std::vector<std::string>{std::string("a\0b", 3)}));

  sample::config c;
  base::Error err = o.table.decode(&c, {{"--top", {std::string(10000, '9')}}});
  ASSERT_NE(base::Exactly<Usage>(err), nullptr);
  EXPECT_TRUE(base::Exactly<Usage>(err)->Err.Text().ends_with(": value out of range"));
  err = o.table.decode(&c, {{"--timeout", {std::string(5000, '9') + "h"}}});
  ASSERT_NE(base::Exactly<Usage>(err), nullptr);
  // A failed duration decode leaves the field at its prior zero value.
  EXPECT_EQ(c.Timeout, std::chrono::nanoseconds(0));
}

// splitNameValue splits at the first "=", and its flag tells "a=" from "a". lookupEnv matches the
// exact name before "=", skips entries without "=", and returns the first match, so "TIMEOUT=2s"
// wins over "TIMEOUT=3s".
TEST(Names, SplitNameValueAndLookupEnv) {
  EXPECT_EQ(splitNameValue("a=b=c"), std::make_tuple(std::string_view("a"), std::string_view("b=c"), true));
  EXPECT_EQ(splitNameValue("a="), std::make_tuple(std::string_view("a"), std::string_view(""), true));
  EXPECT_EQ(splitNameValue("a"), std::make_tuple(std::string_view("a"), std::string_view(""), false));

  const std::vector<std::string> env = {"TIMEOUT", "TIMEOUTX=1", "TIMEOUT=2s", "TIMEOUT=3s", "EMPTY="};
  EXPECT_EQ(lookupEnv("TIMEOUT", env), std::optional<std::string>("2s"));  // entries without "=" skipped
  EXPECT_EQ(lookupEnv("EMPTY", env), std::optional<std::string>(""));
  EXPECT_EQ(lookupEnv("MISSING", env), std::nullopt);
}

}  // namespace
}  // namespace cli
