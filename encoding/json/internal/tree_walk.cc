#include "encoding/json/internal/tree_walk.h"

#if defined(__GLIBCXX__)

#include <cstdint>
#include <memory>

namespace encoding::json::internal {

// Index 0 of the per-node lists stands for "no node": the root is at 1.
struct TreeOrder::Lists {
  std::vector<const TreeNode*> level;      // the nodes breadth first
  std::vector<std::uint32_t> left, right;  // their children's indices, 0 for none
  std::vector<std::uint32_t> size;         // nodes in the subtree, then (reused) the subtree's first place
  std::vector<const TreeNode*> order;      // the nodes in order
};

namespace {

thread_local std::vector<std::unique_ptr<TreeOrder::Lists>> listsFree;

// Nodes of the breadth-first list fetched ahead of the one being read: enough loads in
// flight to cover the memory latency.
constexpr std::size_t kFetchAhead = 16;

}  // namespace

TreeOrder::TreeOrder() {
  if (listsFree.empty()) {
    lists_ = new Lists();
  } else {
    lists_ = listsFree.back().release();
    listsFree.pop_back();
  }
}

TreeOrder::~TreeOrder() {
  std::unique_ptr<Lists> l(lists_);
  // Idle lists keep their room, unless a huge map grew them.
  if (listsFree.size() < 8 && l->level.capacity() <= (std::size_t{1} << 20)) listsFree.push_back(std::move(l));
}

const std::vector<const TreeNode*>& TreeOrder::nodes() const { return lists_->order; }

void TreeOrder::Collect(const TreeNode* header, std::size_t count) {
  Lists& l = *lists_;
  const TreeNode* root = header->_M_parent;
  if (root == nullptr || count == 0) {
    l.order.clear();
    return;
  }
  const std::size_t n = count + 1;
  l.level.resize(n);
  l.left.resize(n);
  l.right.resize(n);
  l.size.resize(n);
  l.level[0] = nullptr;
  l.level[1] = root;
  std::size_t filled = 2;
  for (std::size_t i = 1; i < filled; ++i) {
    if (i + kFetchAhead < filled) {
      // The links may straddle two cache lines.
      const auto* ahead = reinterpret_cast<const char*>(l.level[i + kFetchAhead]);
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + sizeof(TreeNode) - 1);
    }
    const TreeNode* x = l.level[i];
    std::uint32_t a = 0, b = 0;
    // A tree holds as many nodes as its map says; the bound only guards the lists.
    if (x->_M_left != nullptr && filled < n) a = static_cast<std::uint32_t>(filled), l.level[filled++] = x->_M_left;
    if (x->_M_right != nullptr && filled < n) b = static_cast<std::uint32_t>(filled), l.level[filled++] = x->_M_right;
    l.left[i] = a;
    l.right[i] = b;
  }
  // Children come after their parents: sizes from the back, places from the front.
  l.size[0] = 0;
  for (std::size_t i = filled - 1; i >= 1; --i) l.size[i] = 1 + l.size[l.left[i]] + l.size[l.right[i]];
  // A node's place is its subtree's first place plus its left subtree's size; its left
  // subtree starts where it does, its right one just after it. size[i] is read for the
  // last time by i's parent, which then stores i's first place over it.
  l.order.resize(filled - 1);
  std::vector<std::uint32_t>& first = l.size;
  first[1] = 0;
  for (std::size_t i = 1; i < filled; ++i) {
    const std::uint32_t a = l.left[i], b = l.right[i];
    const std::uint32_t at = first[i] + (a != 0 ? l.size[a] : 0);
    l.order[at] = l.level[i];
    first[a] = first[i];
    first[b] = at + 1;
  }
}

}  // namespace encoding::json::internal

#endif
