#include "base/scope.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(ScopeGuardTest, RunsOnceAtScopeEndUnlessDismissed) {
  int runs = 0;
  {
    ScopeGuard g([&] { runs++; });
    ScopeGuard moved(std::move(g));  // the moved-from guard no longer runs
  }
  EXPECT_EQ(runs, 1);
  {
    ScopeGuard g([&] { runs++; });
    g.Dismiss();
  }
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace base
