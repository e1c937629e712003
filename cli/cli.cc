/*
 * Dispatches a program's subcommands and runs a command as a whole process. CommandSet maps names
 * to commands. Its Call configures all of them, takes the first non-flag argument as the command
 * name, hands the remaining arguments to that command, and suggests a near name when none matches.
 * CallContext filters the environment by a prefix derived from the command's name and turns Help
 * and Usage errors into printed pages. ExecContext reads the process's own arguments, runs the
 * command under the program's name and exits with its status, while Init sets stderr as the error
 * writer once per process.
 */
#include "cli/cli.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "base/bytebuffer.h"
#include "base/log.h"
#include "base/quote.h"
#include "base/startup.h"
#include "base/tabwriter.h"

namespace cli {

CommandSet::CommandSet(std::initializer_list<Entry> entries) {
  for (const auto& e : entries) Add(e.name, e.fn);
}

void CommandSet::Add(std::string name, FunctionPtr fn) {
  if (!fn.get()) base::Fatal(fmt::format("cli.CommandSet: command {} is nil", base::Quote(name)));
  // Duplicate names are fatal at construction, so a lookup in Call finds at most one match.
  if (commands_.count(name)) base::Fatal(fmt::format("cli.CommandSet: repeated command name: {}", base::Quote(name)));
  commands_.emplace(std::move(name), fn.get());
}

// Only the first argument is examined. "-h" or "--help" on its own or with "=true" asks for help;
// any other value, such as "--help=false", is removed without asking.
std::pair<bool, std::vector<std::string>> parseHelp(std::vector<std::string> args) {
  if (args.empty()) return {false, std::move(args)};
  auto [name, value, hasValue] = splitNameValue(args[0]);
  if (name != "-h" && name != "--help") return {false, std::move(args)};
  bool asked = !hasValue || value == "true";
  args.erase(args.begin());
  return {asked, std::move(args)};
}

// Picks the nearest name by edit distance, keeping the alphabetically first on ties. When both
// names are longer than 3, a match needs distance divided by the suggestion's length to be at most
// 0.3, so "stat" suggests "start" (1/5) but "strat" does not (2/5). Shorter names need a distance
// of at most 1, and with no commands nothing is suggested.
std::string suggestCommand(std::string_view typed, const std::map<std::string, std::shared_ptr<Function>>& commands) {
  std::size_t bestDistance = 1000;
  std::string best;
  for (const auto& [name, fn] : commands) {
    std::size_t d = levenshtein(typed, name);
    if (d < bestDistance) {
      bestDistance = d;
      best = name;
    }
  }
  if (typed.size() <= 1 || best.size() <= 1) return {};
  if (typed.size() > 3 && best.size() > 3) {
    if (static_cast<double>(bestDistance) / static_cast<double>(best.size()) > 0.3) return {};
  } else if (bestDistance > 1) {
    return {};
  }
  return best;
}

std::pair<int, base::Error> CommandSet::Call(const base::Context& ctx, std::vector<std::string> args,
                                             std::vector<std::string> env) {
  // A malformed command stops the program whichever command was asked for.
  for (const auto& [name, fn] : commands_) {
    if (name != "_") fn->configure();
  }

  auto [help, rest] = parseHelp(std::move(args));
  if (help) return {0, base::Make<Help>(self())};

  std::size_t i = 0;
  bool found = false;
  // Flags before the name stay in rest and go to the command. A "--" before any name ends the
  // search, so "prog -- run" has no command.
  for (; i < rest.size(); ++i) {
    if (rest[i] == "--") break;
    if (!rest[i].starts_with("-")) {
      found = true;
      break;
    }
  }
  // An empty argument takes the command position but is reported as a missing command.
  if (!found || rest[i].empty()) return {1, base::Make<Usage>(self(), base::New("missing command"))};
  std::string name = std::move(rest[i]);
  rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i));

  if (auto e = commands_.find(name); e != commands_.end()) {
    auto cmd = std::make_shared<namedCommand>(name, e->second);
    return cmd->Call(ctx, std::move(rest), std::move(env));
  }
  if (std::string s = suggestCommand(name, commands_); !s.empty()) {
    return {1, base::Errorf("unknown command: {}. Did you mean {}? Use --help to see all commands", base::Quote(name),
                            base::Quote(s))};
  }
  return {1, base::Make<Usage>(self(), base::Errorf("unknown command: {}", base::Quote(name)))};
}

// Lists every command except "_", with the help texts aligned into one column by the tab writer;
// the help of "_" serves as the set's own one-line help.
std::string CommandSet::Page() const {
  base::StringWriter sw;
  sw.Write("Commands:\n");
  base::TabWriter tw(&sw, 0, 0, 0, ' ', 0);
  for (const auto& [name, fn] : commands_) {
    if (name == "_") continue;
    std::string row = "  " + name;
    if (std::string x = fn->OneLineHelp(); !x.empty()) row += "\t  " + x;
    row += '\n';
    tw.Write(row);
  }
  tw.Flush();
  sw.Write("\nOptions:\n  -h, --help  Show this help message\n");
  return std::move(sw.str());
}

std::string CommandSet::OneLineHelp() const {
  auto e = commands_.find("_");
  return e == commands_.end() ? std::string() : e->second->OneLineHelp();
}

std::string CommandSet::GoString() const {
  std::string s = "cli.CommandSet{";
  bool first = true;
  for (const auto& [name, fn] : commands_) {
    if (!first) s += ", ";
    first = false;
    s += base::Quote(name) + ":" + fn->GoString();
  }
  return s + "}";
}

// Keeps only NAME=VALUE entries under the prefix and strips the prefix: with "APP_", "APP_PORT=80"
// becomes "PORT=80" and "HOME=/x" is dropped. An empty prefix passes every entry that contains
// '='.
std::vector<std::string> prefixedEnviron(std::string_view prefix, const std::vector<std::string>& environ) {
  std::vector<std::string> out;
  for (const auto& entry : environ) {
    if (entry.find('=') == std::string::npos) continue;
    if (entry.starts_with(prefix)) out.push_back(entry.substr(prefix.size()));
  }
  return out;
}

// Returns the last path element: "" gives ".", "bin/tool/" gives "tool", and "///" gives "/".
std::string programName(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

namespace {

std::vector<std::string> processEnviron() {
  std::vector<std::string> out;
  for (char** e = ::environ; e && *e; ++e) out.emplace_back(*e);
  return out;
}

std::vector<std::string> processArguments() {
  // Plain reads: a file stream would cost the start-up its buffer and its code.
  int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) base::Fatal("cli: cannot read the process arguments from /proc/self/cmdline");
  std::string all;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    all.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  std::vector<std::string> out;
  std::size_t start = 0;
  // Each argument ends in a NUL, so the last one leaves start at the end and adds no empty entry;
  // empty arguments inside the list are kept.
  while (start < all.size()) {
    auto end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    out.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

int CallContext(const base::Context& ctx, FunctionPtr fn, std::vector<std::string> args) {
  return CallContext(ctx, std::move(fn), std::move(args), processEnviron());
}

int CallContext(const base::Context& ctx, FunctionPtr fn, std::vector<std::string> args,
                const std::vector<std::string>& environ) {
  const std::shared_ptr<Function>& f = fn.get();
  if (!f) base::Fatal("cli: no command to run");
  std::string prefix;
  if (auto name = f->Name()) {
    // The prefix is the name in upper snake case followed by '_'. With no name, or an empty
    // result, every environment entry containing '=' is passed.
    prefix = upper(snakecase(*name));
    if (!prefix.empty()) prefix += '_';
  }
  auto [status, err] = f->Call(ctx, std::move(args), prefixedEnviron(prefix, environ));
  // Help and Usage keep the command's status (0 for help and 1 for usage from CommandSet::Call),
  // while any other error is logged and always ends with 1.
  if (!err) return status;
  base::Writer& w = ErrorWriter();
  if (auto* h = base::Exactly<Help>(err)) {
    w.Write(h->Page() + "\n");
    w.Flush();
    return status;
  }
  if (auto* u = base::Exactly<Usage>(err)) {
    w.Write(u->Page() + "\n");
    w.Flush();
    return status;
  }
  base::LogTo(w, err.Text());
  w.Flush();
  return 1;
}

void ExecContext(const base::Context& ctx, FunctionPtr fn) { ExecContext(ctx, std::move(fn), processArguments()); }

void ExecContext(const base::Context& ctx, FunctionPtr fn, std::vector<std::string> argv) {
  std::string name = programName(argv.empty() ? std::string_view() : std::string_view(argv[0]));
  std::vector<std::string> args;
  if (argv.size() > 1) args.assign(argv.begin() + 1, argv.end());
  // The name derived from argv[0] becomes the name of the command that runs.
  auto named = std::make_shared<namedCommand>(std::move(name), fn.get());
  int status = 1;
  try {
    status = CallContext(ctx, named, std::move(args));
  } catch (const std::bad_alloc&) {
    // What a command cannot hold in memory (a reply, the output made from it) ends it
    // with a logged error and status 1, never with an abort.
    base::LogTo(ErrorWriter(), base::ErrOutOfMemory().Text());
  }
  // Both writers are flushed before std::exit, since the exit does not return to any code that
  // could flush them.
  base::Stdout().Flush();
  ErrorWriter().Flush();
  std::exit(status);
}

void Init() {
  // The body runs only once, however often Init is called.
  BASE_STARTUP_ONCE({
    base::Init();
    SetErrorWriter(&base::Stderr());
  });
}

}  // namespace cli
