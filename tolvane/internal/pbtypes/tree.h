// TreeList<T>: the list of children of a recursive record (a job node's Next, an
// execution result's Next). It is a std::vector whose allocator destroys a subtree with
// an explicit stack instead of one nested destructor call per level, so that dropping a
// tree of any depth cannot exhaust the call stack. Every other operation is std::vector's
// (copying a tree still copies it level by level).
//
// A record type T opts in with a function found by argument-dependent lookup, declared
// right after T:
//
//   struct Node { pbtypes::TreeList<Node> Next; ... };
//   inline pbtypes::TreeList<Node>& TreeChildrenOf(Node& n) { return n.Next; }
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace tolvane::internal::pbtypes {

template <class T>
struct TreeAllocator;

template <class T>
using TreeList = std::vector<T, TreeAllocator<T>>;

template <class T>
struct TreeAllocator {
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using is_always_equal = std::true_type;

  TreeAllocator() = default;
  template <class U>
  TreeAllocator(const TreeAllocator<U>&) noexcept {}  // NOLINT: rebinding

  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept { std::allocator<T>().deallocate(p, n); }

  template <class U>
  void destroy(U* p) {
    if constexpr (std::is_same_v<U, T>) TearDownChildren(*p);
    p->~U();
  }

  friend bool operator==(const TreeAllocator&, const TreeAllocator&) { return true; }

 private:
  // Empties the subtree below node one list at a time, so that each node is destroyed
  // with no children left. A node whose children are all leaves is left to its own
  // destructor: one level of nesting.
  static void TearDownChildren(T& node) {
    auto& kids = TreeChildrenOf(node);
    bool deep = false;
    for (T& k : kids) {
      if (!TreeChildrenOf(k).empty()) {
        deep = true;
        break;
      }
    }
    if (!deep) return;
    std::vector<TreeList<T>> pending;
    pending.push_back(std::move(kids));
    while (!pending.empty()) {
      TreeList<T> list = std::move(pending.back());
      pending.pop_back();
      for (T& k : list) {
        if (!TreeChildrenOf(k).empty()) pending.push_back(std::move(TreeChildrenOf(k)));
      }
    }
  }
};

}  // namespace tolvane::internal::pbtypes
