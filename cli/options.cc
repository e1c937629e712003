/*
 * Builds a command's option table from the fields that a record walk reports, and reads command
 * lines against it. tableBuilder starts with the help option, registers each field's names with
 * the earlier names as aliases of the last, canonical one, and derives environment variable names.
 * buildTable runs the walk once and hands out the finished structOptions. parser::parseCommandLine
 * then collects raw values per canonical name, and structDecoder::decode passes them to each
 * field's decoder through its locator.
 */
#include "cli/options.h"

#include "base/log.h"
#include "base/quote.h"
#include "base/unicode.h"
#include "cli/function.h"

namespace cli {

namespace {

// Returns at least one piece, since an empty text or one without a comma is a piece on its own;
// add relies on this for names.back(). "-t,--timeout" gives "-t" and "--timeout".
std::vector<std::string> splitComma(std::string_view s) {
  std::vector<std::string> out;
  for (;;) {
    auto cut = s.find(',');
    out.emplace_back(s.substr(0, cut));
    if (cut == std::string_view::npos) return out;
    s.remove_prefix(cut + 1);
  }
}

}  // namespace

// Splits at the first "=" only, so "--x=a=b" gives "--x" and "a=b".
std::tuple<std::string_view, std::string_view, bool> splitNameValue(std::string_view s) {
  auto eq = s.find('=');
  if (eq == std::string_view::npos) return {s, std::string_view(), false};
  return {s.substr(0, eq), s.substr(eq + 1), true};
}

std::optional<std::string> lookupEnv(std::string_view name, const std::vector<std::string>& env) {
  for (const auto& entry : env) {
    auto [n, v, ok] = splitNameValue(entry);
    // The first matching entry wins over any later ones.
    if (ok && n == name) return std::string(v);
  }
  return std::nullopt;
}

namespace detail {

class tableBuilder {
 public:
  tableBuilder();  // with the help option
  // Registers a field's names; a repeated name stops the process.
  void add(fieldInfo f);
  void setHelp(const char* help) {
    if (help) out_.help = help;
  }
  structOptions finish() { return std::move(out_); }

 private:
  void registerName(const std::string& name);
  structOptions out_;
};

tableBuilder::tableBuilder() {
  // Registered before any field, so a field that names -h or --help stops the process in
  // registerName.
  out_.names.aliases["-h"] = "--help";
  out_.names.options["--help"] = option{.boolean = true};
  out_.table.fields["--help"] = structFieldDecoder{
      .flags = {"-h", "--help"},
      .help = "Show this help message",
      .boolean = true,
      .decode = &decodeBool,
  };
}

void tableBuilder::registerName(const std::string& name) {
  // Both maps are checked, so one name cannot be an alias of one option and the canonical name of
  // another.
  if (out_.names.aliases.count(name) || out_.names.options.count(name)) {
    base::Fatal("repeated flag in configuration struct: " + name);
  }
}

void tableBuilder::add(fieldInfo f) {
  structFieldDecoder d;
  d.index = std::move(f.index);
  d.flags = splitComma(f.tags.flag ? f.tags.flag : "");
  auto env = refl::Tag(f.tags.env);
  if (!env || env->empty()) {
    // Only long names derive a variable: "--list-keys" gives "LIST_KEYS", and "-t" gives none.
    for (const auto& piece : d.flags) {
      if (piece.starts_with("--")) d.envvars.push_back(envNameOf(piece));
    }
  } else if (*env != "-") {
    d.envvars.emplace_back(*env);
  }
  d.help = f.tags.help ? f.tags.help : "";
  d.defval = f.tags.def ? f.tags.def : "";
  d.argtyp = std::move(f.argtyp);
  d.boolean = f.boolean;
  d.slice = f.slice;
  d.decode = f.decode;
  d.locate = std::move(f.locate);

  std::vector<std::string> names;
  for (const auto& piece : d.flags) names.emplace_back(base::unicode::TrimSpace(piece));
  // The last piece is canonical; each earlier piece becomes an alias of it.
  const std::string canonical = names.back();
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    registerName(names[i]);
    out_.names.aliases[names[i]] = canonical;
  }
  // The canonical name is checked after its aliases were inserted, so a flag list such as "-t,-t"
  // also stops the process here.
  registerName(canonical);
  out_.names.options[canonical] = option{.boolean = d.boolean};
  out_.table.fields[canonical] = std::move(d);
}

void addField(tableBuilder& b, fieldInfo f) { b.add(std::move(f)); }

structOptions buildTable(void (*walk)(tableBuilder&), const char* help) {
  tableBuilder b;
  walk(b);
  // The help text is set after the walk, and finish moves the table out, so a builder serves one
  // build only.
  b.setHelp(help);
  return b.finish();
}

parsedCommandLine parser::parseCommandLine(const std::vector<std::string>& args) const {
  parsedCommandLine out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      out.rest.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    // Any argument not starting with "-", including an empty one, is positional.
    if (!arg.starts_with("-")) {
      out.positional.push_back(arg);
      continue;
    }
    auto [rawName, value, hasValue] = splitNameValue(arg);
    std::string name(rawName);
    if (auto a = aliases.find(name); a != aliases.end()) name = a->second;
    auto opt = options.find(name);
    if (opt == options.end()) {
      out.err = UsageError(base::Errorf("unrecognized option: {}", base::Quote(arg)));
      return out;
    }
    std::string v;
    if (opt->second.boolean) {
      // A bare boolean means "true"; with "=", only "true" or "false" are accepted, so
      // "--watch=yes" is a usage error.
      if (!hasValue) {
        v = "true";
      } else if (value == "true" || value == "false") {
        v = std::string(value);
      } else {
        out.err = UsageError(base::Errorf("unexpected boolean value: {}", base::Quote(value)));
        return out;
      }
    } else if (hasValue) {
      v = std::string(value);
    } else {
      // The next argument becomes the value unless it is absent or starts with "-", so a negative
      // value needs "=", as in "--n=-5"; an empty next argument is accepted as a value.
      if (i + 1 >= args.size() || (!args[i + 1].empty() && args[i + 1].starts_with("-"))) {
        out.err = UsageError(base::Errorf("missing option value: {}", base::Quote(arg)));
        return out;
      }
      v = args[++i];
    }
    // Repeats add up under the canonical name: "-t 1s --timeout 2s" gives {"1s", "2s"}.
    out.options[name].push_back(std::move(v));
  }
  return out;
}

}  // namespace detail

base::Error structDecoder::decode(void* record, const optionValues& values) const {
  // Names are visited in map order, and the first field that fails ends decoding.
  for (const auto& [name, vals] : values) {
    auto f = fields.find(name);
    if (f == fields.end() || !f->second.locate) continue;  // the help option has no field
    base::Error err = f->second.decode(f->second.locate(record), vals);
    if (!err) continue;
    // A usage error from the field keeps its command and gets the option name put in front; any
    // other error becomes a new usage error.
    if (auto* u = base::Exactly<Usage>(err)) {
      return base::Make<Usage>(u->Cmd, base::Errorf("decoding {}: {}", base::Quote(name), base::Wrap(u->Err)));
    }
    return UsageError(base::Errorf("decoding {}: {}", base::Quote(name), base::Wrap(err)));
  }
  return {};
}

}  // namespace cli
