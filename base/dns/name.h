// DNS names as texts: comparison without regard to ASCII case (the rule for DNS names,
// base/ascii.h), and the trailing dot of an absolute name.
#pragma once

#include <string_view>

namespace base::dns {

// True when a and b are the same name: equal but for ASCII case, and for one trailing
// dot ("Svc.Test." and "svc.test" are the same name).
bool EqualNames(std::string_view a, std::string_view b);

// The name without its one trailing dot, if it has one.
constexpr std::string_view TrimRoot(std::string_view name) {
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  return name;
}

}  // namespace base::dns
