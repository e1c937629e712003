#include "base/heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace base {
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
constexpr int kUsualTopPad = 128 << 10;  // the allocator's own default

std::uintptr_t BreakNow() { return reinterpret_cast<std::uintptr_t>(sbrk(0)); }

void Grow(std::size_t room) {
  KeepFreedMemory();
  if (room == 0 || room > (std::size_t{1} << 30)) return;
  mallopt(M_TOP_PAD, static_cast<int>(room));
  // A block larger than what is left at the heap's top makes it grow by the difference
  // and the room; freed, it stays in the heap (the trim threshold is above the room).
  const std::uintptr_t before = BreakNow();
  void* volatile block = std::malloc(mallinfo2().keepcost + (64 << 10));  // volatile: not folded with its free
  std::free(block);
  const std::uintptr_t after = BreakNow();
  mallopt(M_TOP_PAD, kUsualTopPad);  // later growth, past the room, in the usual steps
  if (after <= before) return;
  const std::uintptr_t from = (before + kHugePage - 1) & ~(kHugePage - 1), to = after & ~(kHugePage - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace

void KeepFreedMemory() {
  mallopt(M_MMAP_THRESHOLD, 1 << 30);  // blocks below it come from the heap
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

void GrowHeapInHugePages(std::size_t room) {
  static std::once_flag once;
  std::call_once(once, [room] { Grow(room); });
}

}  // namespace base
