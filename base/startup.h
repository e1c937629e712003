// Explicit start-up: each package has an Init() that runs its start-up work once, after
// calling the Init() of every package it uses. Each program's main calls the Init() of
// its own package first. Static constructors are not relied on: the linker drops those
// of unreferenced objects in static libraries.
//
//   void Init() {
//     BASE_STARTUP_ONCE({
//       base::Init();
//       ... this package's work ...
//     });
//   }
#pragma once

#include <mutex>

namespace base {
// The platform facilities' own start-up: sentinel errors, and standard output flushed
// at exit.
void Init();
}  // namespace base

#define BASE_STARTUP_ONCE(body)                 \
  do {                                          \
    static std::once_flag base_startup_once;    \
    std::call_once(base_startup_once, [] body); \
  } while (0)
