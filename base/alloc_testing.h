// For tests of running out of memory where the address sanitizer is in the way: its
// operator new ends the process when memory runs out instead of throwing. While an
// AllocationBudget lives, operator new (and new[]) throws std::bad_alloc for any
// allocation that would take the bytes asked for since the budget was made beyond it,
// as in a process whose memory has run out for large requests; smaller ones that still
// fit go on succeeding.
//
//   {
//     base::AllocationBudget budget(1 << 20);
//     err = DoSomethingLarge();   // an error, not an exception
//     EXPECT_TRUE(budget.Refused());
//   }
//
// Linking a test program against this library replaces that program's global operator
// new; outside a budget it only forwards to the one it replaces (the sanitizer's or the
// C++ library's). Test programs only. One budget at a time, shared by all threads.
#pragma once

#include <cstddef>

namespace base {

class AllocationBudget {
 public:
  explicit AllocationBudget(std::size_t bytes);
  ~AllocationBudget();
  AllocationBudget(const AllocationBudget&) = delete;
  AllocationBudget& operator=(const AllocationBudget&) = delete;

  // Whether an allocation has been refused since the budget was made.
  bool Refused() const;
};

}  // namespace base
