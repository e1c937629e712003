// For tests of running out of memory: caps the address space that this process may
// still add to what it maps now, so that large allocations fail while the test itself
// uses little. Meant for the child of a death test, since the cap stays.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <string>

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

// The address sanitizer ends a process whose malloc fails unless told to let it return
// nothing: called before a death test that re-runs the program, whose child reads it.
inline void LetMallocFailInDeathTests() {
  const char* old = std::getenv("ASAN_OPTIONS");
  std::string opts = old != nullptr && *old != 0 ? std::string(old) + ":" : std::string();
  setenv("ASAN_OPTIONS", (opts + "allocator_may_return_null=1").c_str(), 1);
}

}  // namespace base
