#include "encoding/json/internal/tree_walk.h"

#if defined(__GLIBCXX__)

#include <array>
#include <memory>

namespace encoding::json::internal {

namespace {

thread_local std::vector<std::unique_ptr<std::vector<std::vector<const TreeNode*>>>> orderFree;

// Cursors walking at once: enough misses in flight to cover the memory latency.
constexpr std::size_t kCursors = 8;

// A piece of the tree in order: a whole subtree, or one node between two subtrees.
struct Piece {
  const TreeNode* node;
  bool whole;
};

const TreeNode* Leftmost(const TreeNode* x) {
  while (x->_M_left != nullptr) x = x->_M_left;
  return x;
}

constexpr std::size_t kMaxPieces = 4 * kCursors;

// Cuts the tree under root into kCursors whole subtrees or more where it has them, each
// round splitting every whole piece into its left subtree, its node and its right one.
std::size_t Cut(const TreeNode* root, std::array<Piece, kMaxPieces>& pieces) {
  std::size_t n = 0;
  pieces[n++] = {root, true};
  for (std::size_t wholes = 1; wholes < kCursors && n + 2 * wholes <= kMaxPieces;) {
    std::array<Piece, kMaxPieces> next{};
    std::size_t m = 0;
    wholes = 0;
    bool split = false;
    for (std::size_t i = 0; i < n; ++i) {
      const Piece p = pieces[i];
      if (!p.whole) {
        next[m++] = p;
        continue;
      }
      split = true;
      if (p.node->_M_left != nullptr) next[m++] = {p.node->_M_left, true}, ++wholes;
      next[m++] = {p.node, false};
      if (p.node->_M_right != nullptr) next[m++] = {p.node->_M_right, true}, ++wholes;
    }
    pieces = next;
    n = m;
    if (!split) break;
  }
  return n;
}

}  // namespace

TreeOrder::TreeOrder() {
  if (orderFree.empty()) {
    parts_ = new std::vector<std::vector<const TreeNode*>>(1);
  } else {
    parts_ = orderFree.back().release();
    orderFree.pop_back();
  }
}

TreeOrder::~TreeOrder() {
  std::unique_ptr<std::vector<std::vector<const TreeNode*>>> p(parts_);
  for (auto& v : *p) v.clear();
  if (orderFree.size() < 8) orderFree.push_back(std::move(p));
}

void TreeOrder::Collect(const TreeNode* header) {
  std::vector<std::vector<const TreeNode*>>& parts = *parts_;
  parts[0].clear();
  const TreeNode* root = header->_M_parent;
  if (root == nullptr) return;
  std::array<Piece, kMaxPieces> pieces{};
  const std::size_t n = Cut(root, pieces);

  // Each whole subtree has a cursor from its leftmost node up to the node that follows
  // its rightmost one: the next piece's first node, or the header after the last.
  struct Cursor {
    const TreeNode* at;
    const TreeNode* stop;
    std::vector<const TreeNode*>* out;
  };
  std::size_t wholes = 0;
  for (std::size_t i = 0; i < n; ++i) wholes += pieces[i].whole;
  if (parts.size() < wholes + 1) parts.resize(wholes + 1);
  std::array<Cursor, kMaxPieces> cursors;
  std::size_t live = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!pieces[i].whole) continue;
    const TreeNode* stop = header;
    if (i + 1 < n) stop = pieces[i + 1].whole ? Leftmost(pieces[i + 1].node) : pieces[i + 1].node;
    cursors[live] = {Leftmost(pieces[i].node), stop, &parts[live + 1]};
    ++live;
  }
  // One step per cursor in turns, so that their loads are in flight together.
  while (live > 0) {
    for (std::size_t c = 0; c < live;) {
      Cursor& k = cursors[c];
      k.out->push_back(k.at);
      k.at = std::_Rb_tree_increment(k.at);
      if (k.at == k.stop) {
        k = cursors[--live];
      } else {
        ++c;
      }
    }
  }
  // The pieces in order into parts[0].
  std::vector<const TreeNode*>& all = parts[0];
  std::size_t sub = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (pieces[i].whole) {
      std::vector<const TreeNode*>& v = parts[++sub];
      all.insert(all.end(), v.begin(), v.end());
      v.clear();
    } else {
      all.push_back(pieces[i].node);
    }
  }
}

}  // namespace encoding::json::internal

#endif
