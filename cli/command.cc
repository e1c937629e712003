/*
 * Turns a bound function into a runnable command. Configuration, done once on first use, takes the
 * option table and the record's help from the binder and stops on an empty function. Call carries
 * the arguments through parsing, the help check, environment values, defaults and the
 * required-option check before the binder decodes the record and positionals and calls the
 * function. Page renders a command's description and its aligned option rows.
 */
#include "cli/command.h"

#include <algorithm>

#include "base/log.h"
#include "base/quote.h"
#include "base/tabwriter.h"
#include "base/utf8.h"

namespace cli {

namespace detail {

// Leftover positionals are checked first, so "x -- ls" on a command without positionals reports
// "x" rather than the separator; used counts the positionals the parameters consumed.
base::Error checkLeftovers(const std::vector<std::string>& positional, std::size_t used, bool variadic,
                           const std::vector<std::string>& rest) {
  if (used < positional.size()) {
    std::vector<std::string> left(positional.begin() + static_cast<std::ptrdiff_t>(used), positional.end());
    return UsageError(base::Errorf("too many positional arguments: {}", base::QuoteList(left)));
  }
  if (!variadic && !rest.empty()) return UsageError(base::New("unsupported command after \"--\" separator"));
  if (variadic && rest.empty()) return UsageError(base::New("missing command after \"--\" separator"));
  return {};
}

}  // namespace detail

void Command::configure() { ensureConfigured(); }

// Const with mutable state so that Page can configure too; an empty function stops the process
// before any table exists.
void Command::ensureConfigured() const {
  if (configured_) return;
  if (!def_.Func) {
    base::Fatal(fmt::format("cli.Command: expected a function as argument but got nil (help text: {}, desc: {})",
                            base::Quote(def_.Help), base::Quote(def_.Desc)));
  }
  opts_ = def_.Func.binder()->options();
  // A non-empty help from the record's blank field overrides the CommandFunc's Help.
  help_ = opts_.help && !opts_.help->empty() ? *opts_.help : def_.Help;
  configured_ = true;
}

std::pair<int, base::Error> Command::Call(const base::Context& ctx, std::vector<std::string> args,
                                          std::vector<std::string> env) {
  configure();
  detail::binder& fn = *def_.Func.binder();

  parsedCommandLine line = opts_.names.parseCommandLine(args);
  if (line.err) return {1, withCommand(line.err, self())};
  optionValues& values = line.options;

  if (auto h = values.find("--help"); h != values.end()) {
    // A bare --help leaves an empty list, and any "true" among the values asks for help; when only
    // false values are given the entry is erased, so the decoder never sees the option.
    bool asked = h->second.empty() || std::find(h->second.begin(), h->second.end(), "true") != h->second.end();
    if (asked) return {0, base::Make<Help>(self())};
    values.erase(h);  // only "false" given: as if absent
  }

  // Values come first from the command line, then from the first listed environment variable that
  // is set, then from the default; a default of "-" is neither applied nor shown, and it does not
  // make the option required.
  for (const auto& [name, f] : opts_.table.fields) {
    if (values.count(name)) continue;
    for (const auto& var : f.envvars) {
      if (auto v = lookupEnv(var, env)) {
        values[name] = {*v};
        break;
      }
    }
  }
  for (const auto& [name, f] : opts_.table.fields) {
    if (!values.count(name) && !f.defval.empty() && f.defval != "-") values[name] = {f.defval};
  }
  for (const auto& [name, f] : opts_.table.fields) {
    // Required means no value from any source, an empty default, and neither boolean nor list, so
    // a list option is never required.
    if (!values.count(name) && f.defval.empty() && !f.boolean && !f.slice) {
      return {1, base::Make<Usage>(self(), base::Errorf("missing required flag: {}", base::Quote(name)))};
    }
  }

  if (!fn.takesContext() && !ctx.IsAbsent() && !ctx.IsTODO()) {
    base::Fatal("cli: to use a context, all commands must accept one as their first argument");
  }

  auto [status, err] = fn.invoke(ctx, opts_.table, values, line.positional, std::move(line.rest));
  // A help or usage error, whether from decoding or from the function, shows this command.
  return {status, withCommand(err, self())};
}

std::string Command::UsageLine() const { return def_.Func ? def_.Func.binder()->synopsis() : std::string("[options]"); }

std::string Command::Page() const {
  ensureConfigured();
  std::string out;
  if (!def_.Desc.empty()) {
    std::string_view desc = def_.Desc;
    for (;;) {
      auto cut = desc.find('\n');
      out += "  ";
      out += desc.substr(0, cut);
      out += '\n';
      if (cut == std::string_view::npos) break;
      desc.remove_prefix(cut + 1);
    }
    out += '\n';
  }
  out += "Options:\n";

  auto isLong = [](const std::string& piece) { return piece.starts_with("--"); };
  // width is the widest short-flag list counted with ", " after each flag: "-v" and "-V" give 4 +
  // 4 = 8, so a row with only "--count" gets 8 spaces after its indent and one starting "-h, " (4)
  // gets 4.
  std::size_t width = 0;
  for (const auto& [name, f] : opts_.table.fields) {
    std::size_t w = 0;
    for (const auto& piece : f.flags) {
      if (!isLong(piece)) w += base::utf8::RuneCount(piece) + 2;
    }
    width = std::max(width, w);
  }

  base::StringWriter sw;
  base::TabWriter tw(&sw, 0, 0, 0, ' ', 0);
  for (const auto& [name, f] : opts_.table.fields) {
    std::string row = "  ";
    std::size_t shortWidth = 0;
    for (std::size_t i = 0; i < f.flags.size(); ++i) {
      if (isLong(f.flags[i])) continue;
      row += f.flags[i];
      shortWidth += base::utf8::RuneCount(f.flags[i]);
      if (i + 1 < f.flags.size()) {
        row += ", ";
        shortWidth += 2;
      }
    }
    row.append(width > shortWidth ? width - shortWidth : 0, ' ');
    for (std::size_t i = 0; i < f.flags.size(); ++i) {
      if (!isLong(f.flags[i])) continue;
      row += f.flags[i];
      if (i + 1 < f.flags.size()) row += ", ";
    }
    if (!f.argtyp.empty()) row += " " + f.argtyp;
    row += '\t';
    if (!f.help.empty()) row += "  " + f.help;
    if (!f.defval.empty() && f.defval != "-") row += " (default: " + f.defval + ")";
    row += '\n';
    tw.Write(row);
  }
  tw.Flush();
  out += sw.str();
  return out;
}

// Before configuration help_ is empty, so the CommandFunc's Help is shown.
std::string Command::OneLineHelp() const { return help_.empty() ? def_.Help : help_; }

std::string Command::GoString() const {
  return "cli.Command" + (def_.Func ? def_.Func.binder()->typeText() : std::string("(nil)"));
}

}  // namespace cli
