// The command model: a runnable Function, the named wrapper that gives usage lines
// their program and sub-command names, and the two errors that print as pages.
//
// Functions are configured on first use without a lock: one thread uses one at a time.
// SetErrorWriter sets a process-wide writer without a lock, for start-up and tests.
#pragma once

#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/format_spec.h"
#include "base/io.h"

namespace cli {

// A runnable command. Call gets the arguments that belong to this command and the
// environment entries ("NAME=value") with the program's prefix already removed, and gives
// an exit status and an error.
//
// The text forms stand for the printing verbs of the command's pages: UsageLine (%s),
// Page (%v), OneLineHelp (%x) and GoString (%#v). A command without formatting of its
// own leaves them empty.
class Function : public std::enable_shared_from_this<Function> {
 public:
  virtual ~Function() = default;

  virtual std::pair<int, base::Error> Call(const base::Context& ctx, std::vector<std::string> args,
                                           std::vector<std::string> env) = 0;

  // The name that usage lines and the environment prefix are made from; only a
  // namedCommand has one.
  virtual std::optional<std::string> Name() const { return std::nullopt; }
  // Checks the command's definition and builds its tables once; stops the process on a
  // malformed definition.
  virtual void configure() {}

  virtual std::string UsageLine() const { return {}; }
  virtual std::string Page() const { return {}; }
  virtual std::string OneLineHelp() const { return {}; }
  virtual std::string GoString() const { return {}; }

 protected:
  // This command as a shared pointer; not owning when the command lives elsewhere
  // (such as on the caller's stack).
  std::shared_ptr<Function> self();
};

// The command whose help page was asked for. Text: "help: <usage line>".
class Help final : public base::ErrorBase {
 public:
  explicit Help(std::shared_ptr<Function> cmd) : Cmd(std::move(cmd)) {}
  std::string Message() const override;
  // The help page (%s and %v).
  std::string Page() const;
  // %x: the command's one-line help inside braces, as a plain record prints.
  std::string OneLineHelp() const;
  // %#v.
  std::string GoString() const;

  std::shared_ptr<Function> Cmd;
};

// A misused command line. Text: "usage: <usage line>: <Err>"; Unwrap gives Err.
class Usage final : public base::ErrorBase {
 public:
  Usage(std::shared_ptr<Function> cmd, base::Error err) : Cmd(std::move(cmd)), Err(std::move(err)) {}
  std::string Message() const override;
  base::Error Unwrap() const override { return Err; }
  // The usage error page, under every verb.
  std::string Page() const;

  std::shared_ptr<Function> Cmd;
  base::Error Err;
};

// A usage error whose command the framework fills in on the way back.
inline base::Error UsageError(base::Error err) { return base::Make<Usage>(nullptr, std::move(err)); }

// A command paired with its name: the program name for the whole program, the
// sub-command name for a command of a set.
class namedCommand final : public Function {
 public:
  namedCommand(std::string name, std::shared_ptr<Function> cmd) : name_(std::move(name)), cmd_(std::move(cmd)) {}

  std::pair<int, base::Error> Call(const base::Context& ctx, std::vector<std::string> args,
                                   std::vector<std::string> env) override;
  std::optional<std::string> Name() const override { return name_; }
  void configure() override {
    if (cmd_) cmd_->configure();
  }

  std::string UsageLine() const override;
  std::string Page() const override { return cmd_ ? cmd_->Page() : std::string(); }
  std::string OneLineHelp() const override { return cmd_ ? cmd_->OneLineHelp() : std::string(); }
  std::string GoString() const override;

  const std::shared_ptr<Function>& cmd() const { return cmd_; }

 private:
  std::string name_;
  std::shared_ptr<Function> cmd_;
};

// Where help pages, usage errors and logged failures go: standard error unless set
// otherwise (tests capture it). nullptr restores standard error.
base::Writer& ErrorWriter();
void SetErrorWriter(base::Writer* w);

// The help or usage error itself (not one that wraps it) with its Cmd replaced.
base::Error withCommand(const base::Error& err, std::shared_ptr<Function> cmd);

}  // namespace cli

// Formatting by verb: "{}" and "{:v}" the page, "{:s}" the usage line, "{:x}" the
// one-line help, "{:#v}" the structural form.
namespace cli::detail {
struct VerbFormatter {
  static constexpr base::SpecForm kForm{
      .flags = "#", .repeat = false, .verbs = "vsx", .invalid = "invalid format for a cli command"};
  base::PrintfVerb spec;
  constexpr auto parse(fmt::format_parse_context& ctx) { return base::ParseSpec(ctx, kForm, spec); }
};
}  // namespace cli::detail

template <class T>
struct fmt::formatter<T, char, std::enable_if_t<std::is_base_of_v<cli::Function, T>>> : cli::detail::VerbFormatter {
  auto format(const T& f, fmt::format_context& ctx) const {
    std::string s = spec.sharp         ? f.GoString()
                    : spec.verb == 's' ? f.UsageLine()
                    : spec.verb == 'x' ? f.OneLineHelp()
                                       : f.Page();
    return fmt::format_to(ctx.out(), "{}", s);
  }
};

template <>
struct fmt::formatter<cli::Help> : cli::detail::VerbFormatter {
  auto format(const cli::Help& h, fmt::format_context& ctx) const {
    std::string s = spec.sharp ? h.GoString() : spec.verb == 'x' ? h.OneLineHelp() : h.Page();
    return fmt::format_to(ctx.out(), "{}", s);
  }
};

template <>
struct fmt::formatter<cli::Usage> : cli::detail::VerbFormatter {
  auto format(const cli::Usage& u, fmt::format_context& ctx) const { return fmt::format_to(ctx.out(), "{}", u.Page()); }
};
