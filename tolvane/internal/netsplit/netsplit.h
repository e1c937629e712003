// Splitting "host:port" texts without failing: bracketed IPv6 hosts, and bare IPv6
// addresses (two or more colons) taken as hosts without a port.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace tolvane::internal::netsplit {

// (host, port); either may be empty.
std::pair<std::string, std::string> SplitHostPort(std::string_view text);

}  // namespace tolvane::internal::netsplit
