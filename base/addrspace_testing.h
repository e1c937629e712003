// For tests of how memory is laid out, and of running out of it.
//
// For tests of running out of memory: caps the address space that a process may still
// add to what it maps now, so that large allocations fail while the test itself uses
// little. Meant for the child of a death test, or a program a test runs, since the cap
// stays.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace base {

// For this process, or the process pid (one of its children, say). False when the cap
// could not be set.
inline bool LimitAddressSpaceGrowth(std::size_t more, pid_t pid = 0) {
  std::ifstream statm(pid == 0 ? std::string("/proc/self/statm") : "/proc/" + std::to_string(pid) + "/statm");
  std::size_t pages = 0;
  if (!(statm >> pages)) return false;
  rlim_t limit = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + more;
  rlimit rl{limit, limit};
  return prlimit(pid, RLIMIT_AS, &rl, nullptr) == 0;
}

// Adds an option for the address sanitizer of the programs this process starts, such
// as the child of a death test that re-runs the program: it reads them as it starts.
inline void AddSanitizerOptionForChildren(const std::string& option) {
  const char* old = std::getenv("ASAN_OPTIONS");
  std::string opts = old != nullptr && *old != 0 ? std::string(old) + ":" : std::string();
  setenv("ASAN_OPTIONS", (opts + option).c_str(), 1);
}

// The address sanitizer ends a process whose malloc fails unless told to let it return
// nothing: called before a death test that re-runs the program, whose child reads it.
inline void LetMallocFailInDeathTests() { AddSanitizerOptionForChildren("allocator_may_return_null=1"); }

// The flags of the mapping that holds p, as /proc/self/smaps lists them ("rd wr mr ...").
inline std::string MappingFlags(const void* p) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t from = 0, to = 0;
    char perms[5];
    if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " %4s", &from, &to, perms) == 3) {
      inside = from <= at && at < to;
    } else if (inside && line.starts_with("VmFlags:")) {
      return line.substr(8);
    }
  }
  return "";
}

}  // namespace base
