// In-order walks over the members of large maps that do not wait on one node at a time.
//
// Stepping an iterator of a node-based map is a chain of dependent loads: the next node
// is known only once the current one has arrived, so a map whose nodes lie all over
// memory is walked at one cache miss per member, whatever the encoder does meanwhile.
// A red-black tree of libstdc++ is read breadth first instead, where the nodes to load
// next are known well ahead and are fetched many at a time; each node's place in order
// then follows from the subtree sizes, and the members are visited from that list, their
// nodes and texts fetched ahead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace encoding::json::internal {

// How far ahead of the member being visited its node and texts are fetched.
inline constexpr int kMemberLookahead = 8;

// Asks for the memory a member's text lives in (the value itself for other types).
template <class T>
inline void Prefetch(const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    __builtin_prefetch(v.data());
  } else {
    __builtin_prefetch(&v);
  }
}

template <class M>
inline void PrefetchMember(const typename M::value_type& kv) {
  Prefetch(kv.first);
  Prefetch(kv.second);
}

#if defined(__GLIBCXX__)
// Maps whose nodes are libstdc++'s red-black tree nodes.
template <class M>
inline constexpr bool kIsTreeMap =
    std::is_same_v<typename M::const_iterator, std::_Rb_tree_const_iterator<typename M::value_type>>;

using TreeNode = std::_Rb_tree_node_base;

// The nodes of one tree in order, pooled per thread (a visitor may walk nested maps,
// each with its own).
class TreeOrder {
 public:
  TreeOrder();
  ~TreeOrder();
  TreeOrder(const TreeOrder&) = delete;
  TreeOrder& operator=(const TreeOrder&) = delete;

  // Collects the nodes of the tree whose header (the end node) is given; count is the
  // tree's number of nodes.
  void Collect(const TreeNode* header, std::size_t count);
  const std::vector<const TreeNode*>& nodes() const;

  struct Lists;

 private:
  Lists* lists_;
};
#else
template <class M>
inline constexpr bool kIsTreeMap = false;
#endif

// Below this many members a map's nodes are walked with one iterator: the extra passes
// cost more than they save while the nodes are likely still in cache.
inline constexpr std::size_t kSplitWalkMin = 1024;

// Calls visit(member) for each member of m in iteration order, stopping at the first
// visit that returns false; returns false then.
template <class M, class Visit>
bool ForEachMember(const M& m, Visit&& visit) {
#if defined(__GLIBCXX__)
  if constexpr (kIsTreeMap<M>) {
    if (m.size() >= kSplitWalkMin && m.size() < std::size_t{1} << 31) {
      TreeOrder order;
      order.Collect(m.end()._M_node, m.size());
      const std::vector<const TreeNode*>& nodes = order.nodes();
      const std::size_t n = nodes.size();
      auto at = [&](std::size_t i) -> const typename M::value_type& { return *typename M::const_iterator(nodes[i]); };
      for (std::size_t i = 0; i < n; ++i) {
        // Nodes two look-aheads ahead (both ends: a node spans two cache lines), their
        // texts one look-ahead ahead (the node is in by then).
        if (i + 2 * kMemberLookahead < n) {
          const auto* node = reinterpret_cast<const char*>(nodes[i + 2 * kMemberLookahead]);
          __builtin_prefetch(node);
          __builtin_prefetch(node + sizeof(std::_Rb_tree_node<typename M::value_type>) - 1);
        }
        if (i + kMemberLookahead < n) PrefetchMember<M>(at(i + kMemberLookahead));
        if (!visit(at(i))) return false;
      }
      return true;
    }
  }
#endif
  // A second iterator a few members ahead brings in the nodes and texts while the
  // current one is visited.
  auto ahead = m.begin();
  for (int i = 0; i < kMemberLookahead && ahead != m.end(); ++i) ++ahead;
  for (const auto& kv : m) {
    if (ahead != m.end()) {
      PrefetchMember<M>(*ahead);
      ++ahead;
    }
    if (!visit(kv)) return false;
  }
  return true;
}

}  // namespace encoding::json::internal
