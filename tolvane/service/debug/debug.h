// The lookup trace of service-name resolution: when the "netdns" item of the
// TOLVANEDEBUG environment variable sets a level above 0, every host lookup is logged
// in the style of a DNS tool's answer.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace tolvane::service::debug {

// The environment variable read at start-up: comma-separated name=value items.
inline constexpr const char* kEnvVar = "TOLVANEDEBUG";

// Reads the trace level from kEnvVar.
void Init();

// The last part of a "netdns" value (parts separated by "+") that is a decimal integer,
// over all items; 0 when none is.
int ParseDebugSettings(std::string_view settings);
// Split at the first "="; without one the name is the whole text.
std::pair<std::string_view, std::string_view> splitNameValue(std::string_view item);

int Level();
void SetLevel(int level);

// The trace of one lookup, through the standard logger; nothing at level 0 or below.
void LookupHost(std::string_view name, const std::vector<std::string>& addrs, const base::Error& err);
void PrintLookupHost(std::string_view name, const std::vector<std::string>& addrs);

}  // namespace tolvane::service::debug
