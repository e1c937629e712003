/*
 * Defines the help and usage errors, whose messages and pages are built from the attached
 * command's usage line and page. namedCommand runs its inner command, and when a Help or Usage
 * error comes back, it rebuilds that error so the attached command is prefixed with this name, or
 * is this command itself when the error carried none. Any other error and the status pass through
 * unchanged. A process-wide writer pointer chooses where errors are written and falls back to
 * standard error while unset.
 */
#include "cli/function.h"

#include "base/quote.h"

namespace cli {

namespace {

// Null means ErrorWriter falls back to base::Stderr().
base::Writer* errorWriter = nullptr;

// A null command gives an empty usage line rather than a dereference.
std::string usageLineOf(const std::shared_ptr<Function>& cmd) { return cmd ? cmd->UsageLine() : std::string(); }

std::string helpPage(const std::shared_ptr<Function>& cmd) {
  std::string page = "\nUsage:\n  ";
  page += usageLineOf(cmd);
  page += "\n\n";
  if (cmd) page += cmd->Page();
  return page;
}

}  // namespace

// When the object is owned by a shared_ptr, this shares that ownership. Otherwise the aliasing
// constructor with an empty owner yields a non-owning pointer, so the object must outlive its use.
std::shared_ptr<Function> Function::self() {
  if (auto p = weak_from_this().lock()) return p;
  return std::shared_ptr<Function>(std::shared_ptr<Function>(), this);
}

std::string Help::Message() const { return "help: " + usageLineOf(Cmd); }
std::string Help::Page() const { return helpPage(Cmd); }
std::string Help::OneLineHelp() const { return "{" + (Cmd ? Cmd->OneLineHelp() : std::string()) + "}"; }
std::string Help::GoString() const { return "cli.Help{" + (Cmd ? Cmd->GoString() : std::string("<nil>")) + "}"; }

std::string Usage::Message() const { return fmt::format("usage: {}: {}", usageLineOf(Cmd), Err); }

std::string Usage::Page() const { return fmt::format("{}\nError:\n  {}\n\n", helpPage(Cmd), Err); }

// Only exact Help and Usage errors are rebuilt, and a Usage error keeps its inner Err. Every other
// error is returned as is.
base::Error withCommand(const base::Error& err, std::shared_ptr<Function> cmd) {
  if (base::Exactly<Help>(err)) return base::Make<Help>(std::move(cmd));
  if (auto* u = base::Exactly<Usage>(err)) return base::Make<Usage>(std::move(cmd), u->Err);
  return err;
}

std::pair<int, base::Error> namedCommand::Call(const base::Context& ctx, std::vector<std::string> args,
                                               std::vector<std::string> env) {
  auto [status, err] = cmd_->Call(ctx, std::move(args), std::move(env));
  std::shared_ptr<Function> inner;
  if (auto* h = base::Exactly<Help>(err)) {
    inner = h->Cmd;
  } else if (auto* u = base::Exactly<Usage>(err)) {
    inner = u->Cmd;
  } else {
    return {status, err};
  }
  // An empty command becomes this one; a filled one gets this name in front of it.
  std::shared_ptr<Function> cmd = inner ? std::make_shared<namedCommand>(name_, inner) : self();
  return {status, withCommand(err, std::move(cmd))};
}

std::string namedCommand::UsageLine() const {
  std::string line = usageLineOf(cmd_);
  // Leaves no trailing space when the inner command has no usage line.
  return line.empty() ? name_ : name_ + " " + line;
}

std::string namedCommand::GoString() const {
  return fmt::format("cli.NamedCommand({}, {})", base::Quote(name_), cmd_ ? cmd_->GoString() : std::string("<nil>"));
}

base::Writer& ErrorWriter() { return errorWriter ? *errorWriter : base::Stderr(); }

void SetErrorWriter(base::Writer* w) { errorWriter = w; }

}  // namespace cli
