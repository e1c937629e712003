/*
 * Splits a host:port text into its two parts: a leading bracket marks the host, otherwise only a
 * lone colon splits.
 */
#include "tolvane/internal/netsplit/netsplit.h"

#include <algorithm>

namespace tolvane::internal::netsplit {

std::pair<std::string, std::string> SplitHostPort(std::string_view text) {
  if (text.empty()) return {};
  if (text.front() == '[') {
    auto close = text.find(']');
    // An unclosed bracket keeps the whole text as host: "[::1" gives ("[::1", "").
    if (close == std::string_view::npos) return {std::string(text), {}};
    std::string host(text.substr(1, close - 1));
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty() && rest.front() == ':') return {host, std::string(rest.substr(1))};
    return {host, {}};  // whatever follows the "]" is dropped
  }
  // No colon, or two or more as in a bare IPv6 address, gives the whole text as host with no port.
  if (std::count(text.begin(), text.end(), ':') != 1) return {std::string(text), {}};
  auto colon = text.find(':');
  return {std::string(text.substr(0, colon)), std::string(text.substr(colon + 1))};
}

}  // namespace tolvane::internal::netsplit
