// Canonical names: what c-ares' record parsers leave out of a DNS answer (the name asked
// for, at the end of the answer's chain of CNAME records), and the walk of such a chain.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

namespace base::dns {

// The canonical name of the answer's question name: the target of the last CNAME record
// of the chain starting there, or the question name itself when it has none. Any message
// is read safely; one that is not a well-formed answer is an error.
Result<std::string> CanonicalName(std::span<const std::uint8_t> msg);

// The end of the chain of aliases (alias, target) that starts at name, matched without
// regard to case; name itself when no alias is its.
std::string FollowAliases(std::string name, const std::vector<std::pair<std::string, std::string>>& aliases);

}  // namespace base::dns
