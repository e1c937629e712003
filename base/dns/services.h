// The services file (/etc/services): "name port/protocol [aliases...]", "#" comments.
#pragma once

#include <optional>
#include <string_view>

namespace base::dns {

// The port of service (a name or an alias, without regard to ASCII case) for protocol
// ("tcp", "udp") in the text of a services file; the first matching line wins. Lines
// that do not read as entries are skipped.
std::optional<int> FindServicePort(std::string_view servicesText, std::string_view protocol, std::string_view service);

}  // namespace base::dns
