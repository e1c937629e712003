// TreeList<T>: the list of children of a recursive record (a job node's Next, an
// execution result's Next). It is a std::vector whose copies and whose destruction work
// with an explicit list of pending levels instead of one nested call per level, so that
// copying, assigning or dropping a tree of any depth that memory holds cannot exhaust
// the call stack. Everything else is std::vector's. The wire engine's own walks over
// such a tree (size, encoding, text form, equality, merging) are iterative as well.
//
// A record type T opts in with a function found by argument-dependent lookup, declared
// right after T:
//
//   struct Node { pbtypes::TreeList<Node> Next; ... };
//   inline pbtypes::TreeList<Node>& TreeChildrenOf(Node& n) { return n.Next; }
//
// Not synchronised: a tree is copied from one thread at a time per destination, and its
// source must not change while it is copied.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/refl.h"
#include "base/traits.h"

namespace tolvane::internal::pbtypes {

template <class T>
struct TreeAllocator {
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using is_always_equal = std::true_type;

  TreeAllocator() = default;
  template <class U>
  TreeAllocator(const TreeAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor): rebinding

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
  static void TearDownChildren(T& node);
};

template <class T>
class TreeList : public std::vector<T, TreeAllocator<T>> {
  using Base = std::vector<T, TreeAllocator<T>>;

 public:
  using Base::Base;
  TreeList() = default;
  TreeList(TreeList&&) noexcept = default;
  TreeList& operator=(TreeList&&) noexcept = default;
  ~TreeList() = default;

  // Copies the whole tree below src level by level (see CopyTree).
  TreeList(const TreeList& src) : Base() { CopyTree(src); }
  TreeList& operator=(const TreeList& src) {
    if (this != &src) {
      TreeList copy(src);
      Base::operator=(std::move(copy));  // the old children are dropped without recursion
    }
    return *this;
  }
  TreeList& operator=(std::initializer_list<T> il) {
    Base::operator=(il);
    return *this;
  }

 private:
  // A node's copy constructor copies its TreeList member, which would copy the node's
  // children, theirs, and so on down the tree. Instead the outermost copy on a thread
  // copies its own list's elements, and each list copied inside an element's copy stays
  // empty and is noted as pending with its source; the outermost copy then fills the
  // pending lists one at a time. A pending list lives inside an element that was built
  // in place in a buffer reserved whole, so its address does not change until it is
  // filled.
  struct Pending {
    TreeList* dst;
    const TreeList* src;
  };
  struct CopyState {
    bool active = false;
    std::vector<Pending> pending;
  };
  static CopyState& State() {
    thread_local CopyState state;
    return state;
  }

  void CopyTree(const TreeList& src) {
    CopyState& state = State();
    if (src.empty()) return;
    if (state.active) {
      state.pending.push_back({this, &src});
      return;
    }
    state.active = true;
    struct Reset {
      CopyState& s;
      ~Reset() {
        s.active = false;
        s.pending.clear();
      }
    } reset{state};
    state.pending.push_back({this, &src});
    while (!state.pending.empty()) {
      Pending p = state.pending.back();
      state.pending.pop_back();
      p.dst->Base::reserve(p.src->size());
      for (const T& e : *p.src) p.dst->Base::emplace_back(e);
    }
  }
};

template <class T>
void TreeAllocator<T>::TearDownChildren(T& node) {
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

}  // namespace tolvane::internal::pbtypes

// A TreeList is a list to the reflection layer and the codecs.
template <class T>
struct base::IsVector<tolvane::internal::pbtypes::TreeList<T>> : std::true_type {};
template <class T>
struct refl::TypeText<tolvane::internal::pbtypes::TreeList<T>> {
  static std::string Get() { return "[]" + refl::TypeTextOf<T>(); }
};
