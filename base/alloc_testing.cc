#include "base/alloc_testing.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace base {
namespace {

std::atomic<bool> armed{false};
std::atomic<bool> refused{false};
std::atomic<std::size_t> left{0};
// Set while a replaced operator new runs: the C++ library's new[] calls operator new,
// which must not count the same bytes again.
thread_local bool inside = false;

// Takes n bytes from the budget when one is set; false when they are not there.
bool Take(std::size_t n) {
  if (inside || !armed.load(std::memory_order_acquire)) return true;
  std::size_t have = left.load(std::memory_order_relaxed);
  do {
    if (n > have) {
      refused.store(true, std::memory_order_relaxed);
      return false;
    }
  } while (!left.compare_exchange_weak(have, have - n, std::memory_order_relaxed));
  return true;
}

using NewFunc = void* (*)(std::size_t);

// The operator new that this file replaces, found once: dlsym allocates with malloc
// only, so looking it up from inside operator new does not recurse.
NewFunc Replaced(std::atomic<NewFunc>& slot, const char* symbol) {
  NewFunc f = slot.load(std::memory_order_acquire);
  if (f == nullptr) {
    f = reinterpret_cast<NewFunc>(dlsym(RTLD_NEXT, symbol));
    slot.store(f, std::memory_order_release);
  }
  return f;
}

std::atomic<NewFunc> nextNew{nullptr}, nextNewArray{nullptr};

void* Allocate(std::size_t n, std::atomic<NewFunc>& slot, const char* symbol) {
  if (!Take(n)) throw std::bad_alloc();
  if (NewFunc next = Replaced(slot, symbol)) {
    const bool outer = !inside;
    inside = true;
    struct Leave {
      bool outer;
      ~Leave() {
        if (outer) inside = false;
      }
    } leave{outer};
    return next(n);
  }
  // Not reached with a shared C++ library; malloc is what its operator new uses.
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

AllocationBudget::AllocationBudget(std::size_t bytes) {
  left.store(bytes, std::memory_order_relaxed);
  refused.store(false, std::memory_order_relaxed);
  armed.store(true, std::memory_order_release);
}

AllocationBudget::~AllocationBudget() { armed.store(false, std::memory_order_release); }

bool AllocationBudget::Refused() const { return refused.load(std::memory_order_relaxed); }

}  // namespace base

void* operator new(std::size_t n) { return base::Allocate(n, base::nextNew, "_Znwm"); }
void* operator new[](std::size_t n) { return base::Allocate(n, base::nextNewArray, "_Znam"); }
