/*
 * Tests AllocationBudget: without a budget a large allocation succeeds; within one, each
 * allocation takes its bytes from what is left and is refused once it would pass that, while
 * smaller ones still fit; freeing gives nothing back, and a new budget starts from its own size.
 */
#include "base/alloc_testing.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace base {
namespace {

// Allocates n bytes through operator new; whether that succeeded.
bool Allocates(std::size_t n) {
  try {
    auto p = std::make_unique<char[]>(n);
    // Writing the last byte touches the allocation, so it is used and not only reserved.
    p[n - 1] = 1;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

TEST(AllocationBudget, RefusesWhatWouldPassIt) {
  const std::size_t kBig = std::size_t{64} << 20;
  EXPECT_TRUE(Allocates(kBig)) << "no budget, no limit";
  {
    AllocationBudget budget(1 << 20);
    EXPECT_FALSE(budget.Refused());
    EXPECT_TRUE(Allocates(600 << 10));
    EXPECT_FALSE(budget.Refused());
    // Freed bytes are not given back: 424 KiB are left.
    EXPECT_FALSE(Allocates(600 << 10));
    EXPECT_TRUE(budget.Refused());
    // 1 MiB less 600 KiB leaves 424 KiB; taking 400 KiB leaves 24 KiB.
    EXPECT_TRUE(Allocates(400 << 10)) << "smaller ones that fit still succeed";
    EXPECT_FALSE(Allocates(kBig));
    std::vector<std::string> grown;
    // The strings and the vector's growing buffer use up the last 24 KiB, so some allocation in
    // the loop must throw.
    EXPECT_THROW(for (;;) grown.emplace_back(1000, 'x'), std::bad_alloc);
  }
  EXPECT_TRUE(Allocates(kBig)) << "the budget ends with its scope";
  // One byte over kBig, so that the kBig allocation below fits.
  AllocationBudget again(kBig + 1);
  EXPECT_FALSE(again.Refused()) << "a new budget starts afresh";
  EXPECT_TRUE(Allocates(kBig));
}

}  // namespace
}  // namespace base
