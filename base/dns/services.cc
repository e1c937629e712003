/*
 * Finds the port of a service in the text of a services file. FindServicePort splits the text at
 * each '\n' and hands each line to MatchLine. MatchLine drops everything after '#', reads the name
 * and the "port/protocol" field, and compares the protocol, then the name, then each alias, all
 * without regard to ASCII case. ParsePort then validates the port. A line that matches but has an
 * invalid port yields nothing, so the search goes on to later lines.
 */
#include "base/dns/services.h"

#include <charconv>

#include "base/ascii.h"

namespace base::dns {
namespace {

using ascii::NextField;  // lines hold no '\n': the table is split at them first

std::optional<int> ParsePort(std::string_view digits) {
  int port = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  // from_chars must consume every character, so an empty field, "x" or "80a" is rejected. A
  // leading '-' parses, and the range check then rejects the negative value.
  if (ec != std::errc() || end != digits.data() + digits.size() || port < 0 || port > 65535) return std::nullopt;
  return port;
}

// The port of one line's entry when it names service for protocol.
std::optional<int> MatchLine(std::string_view line, std::string_view protocol, std::string_view service) {
  if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
  std::string_view name = NextField(line);
  std::string_view portProto = NextField(line);
  auto slash = portProto.find('/');
  // A line with no '/' in its second field, such as "broken", or a line with no name is not an
  // entry.
  if (name.empty() || slash == std::string_view::npos || !ascii::EqualFold(portProto.substr(slash + 1), protocol)) {
    return std::nullopt;
  }
  bool named = ascii::EqualFold(name, service);
  // Stops at the first alias that matches, or when NextField returns an empty field.
  for (std::string_view alias = NextField(line); !named && !alias.empty(); alias = NextField(line)) {
    named = ascii::EqualFold(alias, service);
  }
  if (!named) return std::nullopt;
  return ParsePort(portProto.substr(0, slash));
}

}  // namespace

std::optional<int> FindServicePort(std::string_view text, std::string_view protocol, std::string_view service) {
  // An empty service never matches, even a line whose fields are empty.
  if (service.empty()) return std::nullopt;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // The last line may lack a '\n': npos then takes the rest of the text and leaves it empty.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (auto port = MatchLine(line, protocol, service)) return port;
  }
  return std::nullopt;
}

}  // namespace base::dns
