/*
 * Checks that ObserveError on the list, stats and inspect ordering responses skips an empty error
 * and appends each non-empty error's full text to Errors, in the order observed.
 */
#include "tolvane/api/ordering.h"

#include <gtest/gtest.h>

namespace tolvane::api {
namespace {

TEST(Errors, ObserveError) {
  OrderingListResponse list;
  list.ObserveError(base::Error());
  EXPECT_TRUE(list.Errors.empty());
  list.ObserveError(base::New("director down"));
  ASSERT_EQ(list.Errors.size(), 1u);
  EXPECT_EQ(list.Errors[0].Message, "director down");

  OrderingStatsResponse stats;
  // Only the outer text is recorded, so the wrapped cause shows up inside "wrapped: cause" and not
  // as an entry of its own.
  stats.ObserveError(base::Errorf("wrapped: {}", base::Wrap(base::New("cause"))));
  stats.ObserveError(base::Error());
  EXPECT_EQ(stats.Errors, (Errors{{"wrapped: cause"}}));

  OrderingInspectResponse inspect;
  inspect.ObserveError(base::New("a"));
  inspect.ObserveError(base::New("b"));
  EXPECT_EQ(inspect.Errors, (Errors{{"a"}, {"b"}}));
}

}  // namespace
}  // namespace tolvane::api
