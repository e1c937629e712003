/*
 * Tests that TreeList drops very deep trees without one call per level, and otherwise behaves as a
 * vector whose copies are deep and whose moves keep their elements.
 */
#include "tolvane/internal/pbtypes/tree.h"

#include <gtest/gtest.h>

namespace tolvane::internal::pbtypes {
namespace {

struct TreeNode {
  TreeList<TreeNode> Next;
  int Value = 0;
};
inline TreeList<TreeNode>& TreeChildrenOf(TreeNode& n) { return n.Next; }

// Builds a chain of depth single-child nodes below root, valued 1 to depth; at is re-pointed after
// each emplace_back because it must address the newest element.
TreeNode Chain(int depth) {
  TreeNode root;
  TreeNode* at = &root;
  for (int i = 0; i < depth; i++) {
    at->Next.emplace_back();
    at = &at->Next.back();
    at->Value = i + 1;
  }
  return root;
}

// Far deeper than any call stack takes one frame per level.
TEST(TreeList, DeepTreesAreDroppedWithoutRecursion) {
  {
    TreeNode deep = Chain(1'000'000);
  }
  TreeNode replaced = Chain(200'000);
  replaced.Next = {};
  EXPECT_TRUE(replaced.Next.empty());
  TreeNode cleared = Chain(200'000);
  cleared.Next.clear();
  EXPECT_TRUE(cleared.Next.empty());
}

TEST(TreeList, BehavesAsAVector) {
  TreeNode root;
  for (int i = 0; i < 100; i++) {
    root.Next.push_back(Chain(3));
    root.Next.back().Value = i;
  }
  TreeNode copy = root;
  ASSERT_EQ(copy.Next.size(), 100u);
  EXPECT_EQ(copy.Next[99].Value, 99);
  // Four levels down: the pushed chain's root, then its nodes valued 1, 2, 3, so the copy reached
  // the deepest node.
  EXPECT_EQ(copy.Next[0].Next[0].Next[0].Next[0].Value, 3);
  TreeNode moved = std::move(copy);
  EXPECT_EQ(moved.Next.size(), 100u);
  moved.Next.erase(moved.Next.begin());
  EXPECT_EQ(moved.Next[0].Value, 1);
}

}  // namespace
}  // namespace tolvane::internal::pbtypes
