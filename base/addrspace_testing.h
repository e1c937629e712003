// For tests of running out of memory: caps the address space that this process may
// still add to what it maps now, so that large allocations fail while the test itself
// uses little. Meant for a forked child (a death test), since the cap stays.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

namespace base {

// False when the cap could not be set.
inline bool LimitAddressSpaceGrowth(std::size_t more) {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  if (!(statm >> pages)) return false;
  rlim_t limit = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + more;
  rlimit rl{limit, limit};
  return setrlimit(RLIMIT_AS, &rl) == 0;
}

}  // namespace base
