#include "base/heap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/addrspace_testing.h"

namespace base {
namespace {

// The address sanitizer has an allocator of its own, which the settings do not reach.
#if defined(__SANITIZE_ADDRESS__)
TEST(Heap, NotUnderTheAddressSanitizer) { GTEST_SKIP() << "the sanitizer's allocator takes no settings"; }
#else
std::uintptr_t Break() { return reinterpret_cast<std::uintptr_t>(sbrk(0)); }

// The allocator's settings last for the process, so each case runs in a child of its own.
void InChild(void (*body)()) {
  EXPECT_EXIT(
      {
        body();
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Heap, GrowsOnceIntoRoomAdvisedForHugePages) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  InChild([] {
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    void* volatile small = std::malloc(16);  // in the heap, below what it grows by
    const auto heapAt = reinterpret_cast<std::uintptr_t>(small);
    const std::uintptr_t before = Break();
    GrowHeapInHugePages(std::size_t{16} << 20);
    const std::uintptr_t after = Break();
    GrowHeapInHugePages(std::size_t{16} << 20);
    EXPECT_EQ(Break(), after) << "a second call grew the heap again";
    EXPECT_GE(after - before, std::uintptr_t{16} << 20);
    // From the first huge-page boundary on, the room is advised; below it, as before.
    const std::uintptr_t advised = (before + kHuge - 1) & ~(kHuge - 1);
    EXPECT_NE(MappingFlags(reinterpret_cast<const void*>(advised)).find(" hg"), std::string::npos);
    // Blocks of several MiB come from the room and go back to it: the heap keeps its size.
    for (int i = 0; i < 3; ++i) {
      constexpr std::size_t kSize = std::size_t{6} << 20;
      void* volatile block = std::malloc(kSize);
      const auto at = reinterpret_cast<std::uintptr_t>(block);
      EXPECT_TRUE(at > heapAt && at + kSize <= Break()) << "a block outside the heap";
      std::free(block);
      EXPECT_EQ(Break(), after) << "the heap changed size";
    }
  });
}

TEST(Heap, FreedMemoryStays) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  InChild([] {
    void* volatile small = std::malloc(16);
    const auto heapAt = reinterpret_cast<std::uintptr_t>(small);
    KeepFreedMemory();
    void* volatile block = std::malloc(std::size_t{1} << 20);
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    EXPECT_TRUE(at > heapAt && at < Break()) << "a block mapped on its own";
    const std::uintptr_t grown = Break();
    std::free(block);
    EXPECT_EQ(Break(), grown) << "freed memory went back to the system";
  });
}

#endif

}  // namespace
}  // namespace base
