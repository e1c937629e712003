// Option tables built from described option records, and the command-line reader.
//
//   struct config {
//     std::chrono::nanoseconds Timeout{};
//     bool Watch{};
//   };
//   REFL_DESCRIBE(config, "main.config",
//     REFL_BLANK(.help = "One-line help of the command"),
//     REFL_FIELD(Timeout, .flag = "-t,--timeout", .help = "Time limit", .def = "5s"),
//     REFL_FIELD(Watch, .flag = "-w,--watch", .help = "Keep watching"))
//
// `flag` holds comma-separated names, the last one canonical; `def` is the default text
// ("-": none and not required; absent or empty: required unless boolean or a list);
// `env` absent or empty derives one variable per long name, "-" gives none, any other
// text is the one variable name. Embedded records (REFL_EMBED, REFL_EMBED_MEMBER) are
// entered whether or not exported; unexported fields are passed over.
//
// A table is built anew by each call and is a plain value afterwards: a const one may be
// read from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/refl.h"
#include "cli/decode.h"
#include "cli/names.h"

namespace cli {

// Canonical option name -> the values given for it, in order.
using optionValues = std::map<std::string, std::vector<std::string>>;

// Finds a field inside an option record; empty for the help option.
using fieldLocator = std::function<void*(void* record)>;

struct structFieldDecoder {
  std::vector<int> index;            // field positions from the record down to the field
  std::vector<std::string> flags;    // the pieces of `flag` as written
  std::vector<std::string> envvars;  // variable names to try, in order
  std::string help;
  std::string argtyp;  // typeNameOf(field type)
  std::string defval;  // `default` ("" when absent)
  bool boolean = false;
  bool slice = false;
  decodeFunc decode = nullptr;
  fieldLocator locate;
};

// The option table of one command, by canonical name.
struct structDecoder {
  std::map<std::string, structFieldDecoder> fields;

  // Fills the record from the values; failures are usage errors naming the option.
  base::Error decode(void* record, const optionValues& values) const;
};

struct parsedCommandLine {
  optionValues options;
  std::vector<std::string> positional;
  std::vector<std::string> rest;  // after "--"
  base::Error err;
};

namespace detail {

struct option {
  bool boolean = false;
};

// The command-line reader of one command: which names are options, of which kind.
struct parser {
  std::map<std::string, std::string> aliases;  // non-canonical name -> canonical
  std::map<std::string, option> options;       // canonical name -> kind

  parsedCommandLine parseCommandLine(const std::vector<std::string>& args) const;
};

}  // namespace detail

// What makeStructDecoder gives: the parser's names, the option table and the blank
// field's help text.
struct structOptions {
  detail::parser names;
  structDecoder table;
  std::optional<std::string> help;
};

// The text before and after the first "=", and whether there was one.
std::tuple<std::string_view, std::string_view, bool> splitNameValue(std::string_view s);

// The value of the first entry named `name`; entries without "=" are skipped.
std::optional<std::string> lookupEnv(std::string_view name, const std::vector<std::string>& env);

namespace detail {

struct fieldInfo {
  std::vector<int> index;
  refl::Tags tags;
  std::string argtyp;
  bool boolean = false;
  bool slice = false;
  decodeFunc decode = nullptr;
  fieldLocator locate;
};

// The table being built (options.cc).
class tableBuilder;
// Adds a field to the table; a repeated name stops the process.
void addField(tableBuilder& b, fieldInfo f);
// The table of the help option, the fields that walk adds, and the blank field's help.
structOptions buildTable(void (*walk)(tableBuilder&), const char* help);

template <class T>
struct smartPointer : std::false_type {};
template <class T, class D>
struct smartPointer<std::unique_ptr<T, D>> : std::true_type {
  static void make(std::unique_ptr<T, D>& p) { p.reset(new T()); }
};
template <class T>
struct smartPointer<std::shared_ptr<T>> : std::true_type {
  static void make(std::shared_ptr<T>& p) { p = std::make_shared<T>(); }
};

template <class Rec>
void walkRecord(tableBuilder& b, const std::vector<int>& prefix, const fieldLocator& locate);

template <class Rec, std::size_t I>
void walkField(tableBuilder& b, const std::vector<int>& prefix, const fieldLocator& locate) {
  static constexpr auto fields = refl::Fields<Rec>();
  static constexpr auto f = std::get<I>(fields);
  using F = std::remove_cvref_t<decltype(f)>;
  std::vector<int> index = prefix;
  index.push_back(static_cast<int>(I));
  if constexpr (F::kind == refl::FieldKind::kBlank) {
    return;
  } else if constexpr (F::kind == refl::FieldKind::kEmbedBase) {
    walkRecord<typename F::record>(b, index,
                                   [locate](void* r) -> void* { return &F::get(*static_cast<Rec*>(locate(r))); });
  } else if constexpr (F::kind == refl::FieldKind::kEmbedMember) {
    if constexpr (F::pointer) {
      static_assert(smartPointer<typename F::type>::value,
                    "configuration struct contains unsupported field type: an embedded record held by a raw pointer");
      // A new record holds no embedded records yet: make one when an option reaches it.
      walkRecord<typename F::record>(b, index, [locate](void* r) -> void* {
        auto& p = F::get(*static_cast<Rec*>(locate(r)));
        if (!p) smartPointer<typename F::type>::make(p);
        return p.get();
      });
    } else {
      walkRecord<typename F::record>(b, index,
                                     [locate](void* r) -> void* { return &F::get(*static_cast<Rec*>(locate(r))); });
    }
  } else if constexpr (refl::IsExportedName(f.name)) {
    using T = typename F::type;
    static_assert(isSupportedFieldType<T>(), "configuration struct contains unsupported field type: ");
    addField(b, fieldInfo{
                    .index = std::move(index),
                    .tags = f.tags,
                    .argtyp = typeNameOf<T>(),
                    .boolean = std::is_same_v<std::remove_cv_t<T>, bool>,
                    .slice = ListType<std::remove_cv_t<T>>,
                    .decode = makeFieldDecoder<T>(),
                    .locate = [locate](void* r) -> void* { return &F::get(*static_cast<Rec*>(locate(r))); },
                });
  }
}

template <class Rec>
void walkRecord(tableBuilder& b, const std::vector<int>& prefix, const fieldLocator& locate) {
  static_assert(refl::Described<Rec> || std::is_empty_v<Rec>,
                "cli.Command: an option record needs a REFL_DESCRIBE description");
  if constexpr (refl::Described<Rec>) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (walkField<Rec, I>(b, prefix, locate), ...);
    }(std::make_index_sequence<refl::FieldCount<Rec>()>());
  }
}

template <class Rec>
const char* blankHelp() {
  const char* help = nullptr;
  if constexpr (refl::Described<Rec>) {
    refl::ForEachField<Rec>([&](const auto& f) {
      if constexpr (std::remove_cvref_t<decltype(f)>::kind == refl::FieldKind::kBlank) help = f.tags.help;
    });
  }
  return help;
}

}  // namespace detail

// The option table of an option record type (an empty record gives only the help option).
template <class Rec>
structOptions makeStructDecoder() {
  return detail::buildTable([](detail::tableBuilder& b) { detail::walkRecord<Rec>(b, {}, [](void* r) { return r; }); },
                            detail::blankHelp<Rec>());
}

}  // namespace cli
