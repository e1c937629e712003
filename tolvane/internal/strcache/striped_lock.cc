#include "tolvane/internal/strcache/striped_lock.h"

#include <thread>

namespace tolvane::internal::strcache {

std::size_t StripedSharedMutex::SlotOfThisThread() {
  static std::atomic<std::size_t> next{0};
  thread_local const std::size_t slot = next.fetch_add(1, std::memory_order_relaxed) % kSlots;
  return slot;
}

// A reader announces itself in its slot, then looks for a writer; a writer raises its
// flag, then looks at the slots. Both steps are sequentially consistent, so at least one
// side sees the other: a reader that sees the flag steps back and waits, and a writer
// waits for every reader that got in before it.
void StripedSharedMutex::lock_shared() {
  auto& slot = slots_[SlotOfThisThread()].readers;
  for (;;) {
    slot.fetch_add(1, std::memory_order_seq_cst);
    if (!writing_.load(std::memory_order_seq_cst)) return;
    slot.fetch_sub(1, std::memory_order_relaxed);
    while (writing_.load(std::memory_order_acquire)) std::this_thread::yield();
  }
}

void StripedSharedMutex::lock() {
  writers_.lock();
  writing_.store(true, std::memory_order_seq_cst);
  for (auto& s : slots_) {
    while (s.readers.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
  }
}

void StripedSharedMutex::unlock() {
  writing_.store(false, std::memory_order_release);
  writers_.unlock();
}

}  // namespace tolvane::internal::strcache
