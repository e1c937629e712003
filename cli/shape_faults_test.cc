// Command definitions that must not compile. CTest compiles this file once per FAULT
// number (cli/CMakeLists.txt lists the message each must stop with).
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cli/cli.h"

namespace sample {

// The options record each case uses: one string field with its flag.
struct config {
  std::string Name;
};
REFL_DESCRIBE(config, "main.config", REFL_FIELD(Name, .flag = "--name", .def = "-"))

struct badField {
  // A record whose map field has a flag; case 8 passes it as a command's options record, and case
  // 9 instead passes a map as an argument beside config.
  std::map<std::string, std::string> Labels;
};
REFL_DESCRIBE(badField, "main.badField", REFL_FIELD(Labels, .flag = "--label"))

}  // namespace sample

using sample::config;

// Only the block chosen by FAULT is compiled. Case 0 is a well-formed command and must build; each
// other case breaks one thing about a command's shape: what is callable, its first parameter, its
// return type, or what may follow the options record.
void define() {
#if FAULT == 0
  // The control case: a well-formed command compiles.
  cli::CommandFunc ok{.Func = [](const config&, std::string, std::vector<std::string>) -> base::Error { return {}; }};
#elif FAULT == 1
  cli::CommandFunc c{.Func = 42};
#elif FAULT == 2
  cli::CommandFunc c{.Func = [](auto) {}};
#elif FAULT == 3
  cli::CommandFunc c{.Func = [](int) {}};
#elif FAULT == 4
  cli::CommandFunc c{.Func = [](cli::Variadic) {}};
#elif FAULT == 5
  cli::CommandFunc c{.Func = [](config) -> int { return 0; }};
#elif FAULT == 6
  cli::CommandFunc c{.Func = [](config) -> std::pair<int, base::Error> { return {}; }};
#elif FAULT == 7
  cli::CommandFunc c{.Func = [](config) -> std::tuple<base::Int, base::Error, int> { return {}; }};
#elif FAULT == 8
  cli::CommandFunc c{.Func = [](sample::badField) {}};
#elif FAULT == 9
  cli::CommandFunc c{.Func = [](config, std::map<std::string, int>) {}};
#elif FAULT == 10
  cli::CommandFunc c{.Func = [](config, std::vector<std::string>, int) {}};
#elif FAULT == 11
  cli::CommandFunc c{.Func = [](config, cli::Variadic, int) {}};
#elif FAULT == 12
  cli::CommandFunc c{.Func = [](config, base::Context) {}};
#endif
}
