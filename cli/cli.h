// The command-line framework: a program hands a CommandSet (or a single command) to
// ExecContext, which reads the command line and the environment, calls exactly one
// command function and ends the process with its exit status.
//
//   struct statsConfig { std::chrono::nanoseconds Timeout{}; bool Watch{}; };
//   REFL_DESCRIBE(statsConfig, "main.statsConfig",
//     REFL_FIELD(Timeout, .flag = "-t,--timeout", .help = "Time limit", .def = "5s"),
//     REFL_FIELD(Watch, .flag = "-w,--watch", .help = "Keep watching"))
//   base::Error stats(statsConfig cfg, std::string name);
//
//   int main() {
//     cli::Init();
//     cli::ExecContext(base::Context::TODO(), cli::CommandSet{
//       {"stats", cli::CommandFunc{.Help = "Show statistics", .Func = stats}},
//     });
//   }
//
// Exit statuses: 0 after success or help; 1 after a usage error or a failed command
// (or the status a command returns with its error); 2 when the program's own command
// definitions are malformed.
//
// Commands configure themselves on first use without a lock, so a command set is used by
// one thread at a time: a program reads its command line on one thread (a command
// function may start others).
#pragma once

#include <concepts>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "cli/command.h"
#include "cli/function.h"
#include "cli/names.h"

namespace cli {

// Anything runnable, held shared: a CommandFunc, a CommandSet, any other Function.
class FunctionPtr {
 public:
  FunctionPtr(std::shared_ptr<Function> f) : p_(std::move(f)) {}
  template <std::derived_from<Function> F>
  FunctionPtr(std::shared_ptr<F> f) : p_(std::move(f)) {}
  template <std::derived_from<Function> F>
  FunctionPtr(F f) : p_(std::make_shared<F>(std::move(f))) {}
  FunctionPtr(CommandFunc f) : p_(std::make_shared<Command>(std::move(f))) {}

  const std::shared_ptr<Function>& get() const { return p_; }

 private:
  std::shared_ptr<Function> p_;
};

// Commands by name. The entry "_", where present, only gives the set its one-line help:
// it is not listed (though typed as a name it runs like any other entry).
class CommandSet final : public Function {
 public:
  struct Entry {
    std::string name;
    FunctionPtr fn;
  };

  CommandSet() = default;
  CommandSet(std::initializer_list<Entry> entries);

  // Adds a command; a name given twice stops the process.
  void Add(std::string name, FunctionPtr fn);
  const std::map<std::string, std::shared_ptr<Function>>& Commands() const { return commands_; }

  std::pair<int, base::Error> Call(const base::Context& ctx, std::vector<std::string> args,
                                   std::vector<std::string> env) override;

  std::string UsageLine() const override { return "[command] [-h] [--help] ..."; }
  std::string Page() const override;
  std::string OneLineHelp() const override;
  std::string GoString() const override;

 private:
  std::map<std::string, std::shared_ptr<Function>> commands_;
};

// Whether the first argument asks for help ("-h", "--help", "--help=true"), and the
// arguments without it (any "-h=..." or "--help=..." is removed).
std::pair<bool, std::vector<std::string>> parseHelp(std::vector<std::string> args);

// The suggested command name for a mistyped one, or "" when none is close enough.
std::string suggestCommand(std::string_view typed, const std::map<std::string, std::shared_ptr<Function>>& commands);

// The environment a command gets: the entries that begin with the prefix, with the
// prefix removed; entries without "=" are skipped.
std::vector<std::string> prefixedEnviron(std::string_view prefix, const std::vector<std::string>& environ);

// The base name of an executable path, as the program name.
std::string programName(std::string_view path);

// Runs fn with the arguments and returns the exit status: help pages and usage errors
// are printed on the error writer, other failures logged there with date and time. The
// environment is the process's unless given; fn's Name, if any, gives the prefix.
int CallContext(const base::Context& ctx, FunctionPtr fn, std::vector<std::string> args);
int CallContext(const base::Context& ctx, FunctionPtr fn, std::vector<std::string> args,
                const std::vector<std::string>& environ);

// Runs fn as the whole program, named after the executable, and ends the process.
[[noreturn]] void ExecContext(const base::Context& ctx, FunctionPtr fn);
// The same with the process arguments given (argv[0] first).
[[noreturn]] void ExecContext(const base::Context& ctx, FunctionPtr fn, std::vector<std::string> argv);

// Start-up of the framework: the error writer is standard error.
void Init();

}  // namespace cli
