// StripedSharedMutex: a read-write lock whose readers share nothing with one another.
// Each thread counts itself in one of a few reader slots, each on its own cache line,
// so that readers on different cores never write the same line; a writer raises a flag
// that new readers wait on and then waits for the slots to drain. Suited to data that
// is read far more often than written. Meets the SharedMutex requirements
// (std::shared_lock, std::unique_lock).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>

namespace tolvane::internal::strcache {

class StripedSharedMutex {
 public:
  StripedSharedMutex() = default;
  StripedSharedMutex(const StripedSharedMutex&) = delete;
  StripedSharedMutex& operator=(const StripedSharedMutex&) = delete;

  void lock_shared();
  void unlock_shared() { slots_[SlotOfThisThread()].readers.fetch_sub(1, std::memory_order_release); }
  void lock();
  void unlock();

 private:
  static constexpr std::size_t kSlots = 16;
  struct alignas(64) Slot {
    std::atomic<int> readers{0};
  };
  static std::size_t SlotOfThisThread();

  std::array<Slot, kSlots> slots_;
  alignas(64) std::atomic<bool> writing_{false};
  std::mutex writers_;
};

}  // namespace tolvane::internal::strcache
