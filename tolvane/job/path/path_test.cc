/*
 * Checks that Decode replaces stale contents and keeps empty parts, that only a whole "." keeps
 * the old parts, and that Join restores each decoded text.
 */
#include "tolvane/job/path/path.h"

#include <gtest/gtest.h>

namespace tolvane::job::path {
namespace {

using parts = std::vector<std::string>;

TEST(JobPath, DecodeAndJoin) {
  const struct {
    std::string text;
    parts want;
  } cases[] = {
      {"", {""}}, {"a", {"a"}}, {"a:b:c:d", {"a", "b", "c", "d"}}, {"a::", {"a", "", ""}}, {":.:", {"", ".", ""}},
  };
  for (const auto& c : cases) {
    parts got{"stale"};
    Decode(c.text, &got);
    EXPECT_EQ(got, c.want) << c.text;
    EXPECT_EQ(Join(got), c.text);
  }
  parts kept{"x", "y"};
  Decode(".", &kept);
  EXPECT_EQ(kept, (parts{"x", "y"}));
  EXPECT_EQ(Join({}), "");
}

}  // namespace
}  // namespace tolvane::job::path
