#include "base/dns/name.h"

#include "base/ascii.h"

namespace base::dns {

// Compares two names ignoring ASCII case and one trailing dot.
bool EqualNames(std::string_view a, std::string_view b) { return ascii::EqualFold(TrimRoot(a), TrimRoot(b)); }

}  // namespace base::dns
