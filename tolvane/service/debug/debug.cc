/*
 * Holds the lookup-trace level in one process-wide atomic. Init sets it once at start-up from the
 * "netdns" item of TOLVANEDEBUG, and SetLevel can change it later. The settings are split at
 * commas, then the netdns value at plus signs, and the last decimal part wins. LookupHost writes a
 * DNS-tool style trace through the standard logger only while the level is above 0.
 */
#include "tolvane/service/debug/debug.h"

#include <atomic>
#include <cstdlib>

#include <fmt/format.h>

#include "base/log.h"
#include "base/startup.h"
#include "base/strconv.h"

namespace tolvane::service::debug {
namespace {
// Relaxed order is enough because only this value itself is shared; no other data is handed over
// through it.
std::atomic<int> level{0};

// Splits at every sep; the empty text gives one empty part.
template <class Fn>
void ForEachPart(std::string_view s, char sep, Fn fn) {
  // "a,,b" yields "a", "", "b", and a trailing separator yields one last empty part.
  while (true) {
    auto cut = s.find(sep);
    fn(s.substr(0, cut));
    if (cut == std::string_view::npos) return;
    s.remove_prefix(cut + 1);
  }
}
}  // namespace

void Init() {
  BASE_STARTUP_ONCE({
    base::Init();
    const char* v = std::getenv(kEnvVar);
    level = ParseDebugSettings(v ? v : "");
  });
}

std::pair<std::string_view, std::string_view> splitNameValue(std::string_view item) {
  auto eq = item.find('=');
  if (eq == std::string_view::npos) return {item, {}};
  return {item.substr(0, eq), item.substr(eq + 1)};
}

int ParseDebugSettings(std::string_view settings) {
  int result = 0;
  ForEachPart(settings, ',', [&](std::string_view item) {
    auto [name, value] = splitNameValue(item);
    // Only the exact name "netdns" counts, and a later matching item overwrites result from an
    // earlier one.
    if (name != "netdns") return;
    ForEachPart(value, '+', [&](std::string_view part) {
      auto [n, err] = base::ParseInt(part, 10, 0);
      // A level beyond the range of int is taken as the largest one.
      if (!err) result = n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : static_cast<int>(n);
    });
  });
  return result;
}

int Level() { return level.load(std::memory_order_relaxed); }
void SetLevel(int l) { level.store(l, std::memory_order_relaxed); }

void LookupHost(std::string_view name, const std::vector<std::string>& addrs, const base::Error& err) {
  if (Level() <= 0) return;
  if (!err) {
    PrintLookupHost(name, addrs);
    return;
  }
  // The question type is always written as "A", even when the answers are IPv6 addresses.
  base::Log(fmt::format("DEBUG service - {}\n\n;; QUESTION SECTION:\n;{}.\tIN {}\n\n;; ERROR: {}\n", name, name, "A",
                        err.Text()));
}

void PrintLookupHost(std::string_view name, const std::vector<std::string>& addrs) {
  std::string answers;
  for (const auto& a : addrs) answers += fmt::format("{}. 0 IN A {}.\n", name, a);
  base::Log(fmt::format("DEBUG service - {}\n\n;; QUESTION SECTION:\n;{}.\tIN A\n\n;; ANSWER SECTION:\n{}", name, name,
                        answers));
}

}  // namespace tolvane::service::debug
